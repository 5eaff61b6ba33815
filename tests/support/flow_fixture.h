// Shared helpers for unit tests: build a flow from plain lists and capture
// what an operation prints.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow.h"

namespace quorin::testing_support {

// A loaded flow with vertices `names` and arcs (heads[e] <- tails[e], values[e]).
inline std::shared_ptr<Flow> loadedFlow(std::vector<std::string> names, std::vector<int> heads,
                                        std::vector<int> tails, std::vector<double> values,
                                        const std::string& method = "undef") {
  auto flow = std::make_shared<Flow>("test");
  flow->loadEdges(std::move(names), std::move(heads), std::move(tails), std::move(values));
  flow->setAggmethod(method);
  return flow;
}

// The same flow, prepared (normalisation, aggregation, structure).
inline std::shared_ptr<Flow> preparedFlow(std::vector<std::string> names, std::vector<int> heads,
                                          std::vector<int> tails, std::vector<double> values,
                                          const std::string& method = "undef") {
  auto flow = loadedFlow(std::move(names), std::move(heads), std::move(tails), std::move(values), method);
  flow->makeFlow();
  return flow;
}

// Vertex names "0", "1", ... for n vertices.
inline std::vector<std::string> numberedNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(std::to_string(i));
  return names;
}

// Runs `action` and returns what it wrote to standard output.
template <typename Action>
std::string stdoutOf(Action&& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

// Runs `action`, which must end the run; returns (stdout, stderr, status).
struct Ended {
  std::string out;
  std::string err;
  int status = -1;
};
template <typename Action>
Ended endOf(Action&& action) {
  Ended ended;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    action();
  } catch (const RunEnded& end) {
    ended.status = end.status;
  }
  ended.out = ::testing::internal::GetCapturedStdout();
  ended.err = ::testing::internal::GetCapturedStderr();
  return ended;
}

}  // namespace quorin::testing_support
