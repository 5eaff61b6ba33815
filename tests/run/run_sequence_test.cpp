#include <gtest/gtest.h>

#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/run_sequence.h"

namespace quorin {
namespace {

// Steps that record the calls the sequence makes, and print a mark for
// each list so that the report's order shows.
class RecordingSteps : public RunSteps {
 public:
  std::vector<std::string> calls;
  bool convergedAnswer = true;
  std::string throwIn;  // the step that throws, if any
  bool throwMemory = false;

  ReportSink& sink() override { return sink_; }
  std::string read(const Options&) override { return step("read"), "demo"; }
  void showEdgelist() override { step("edgelist"), std::cout << "[edges]\n"; }
  void prepare(const Options&) override { step("prepare"); }
  void showComponents() override { step("components"), std::cout << "[components]\n"; }
  void solve(const RunRequest&) override { step("solve"); }
  void runTests() override { step("tests"); }
  void settleRange(const std::optional<std::pair<double, double>>& given) override {
    step(given ? "range" : "no range");
  }
  void standardErrors(const RunRequest&) override { step("se"); }
  void potentialBlocks(const RunRequest&) override { step("potentials"), std::cout << "[potentials]\n"; }
  void weightBlocks(const RunRequest&) override { step("weights"), std::cout << "[weights]\n"; }
  FooterSettings footer() const override { return {"sum", 2.0, -1.0, {0.0, 0.0}}; }
  void writeOutputs(const RunRequest&) override { step("outputs"); }
  bool converged() override { return step("converged"), convergedAnswer; }

 private:
  void step(const std::string& name) {
    calls.push_back(name);
    if (name == throwIn && throwMemory) throw std::bad_alloc();
    if (name == throwIn) throw std::runtime_error("broken " + name);
  }
  ReportSink sink_;
};

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome runWith(RecordingSteps& steps, std::vector<std::string> words) {
  words.insert(words.begin(), "quorin");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::ostringstream out, err;
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  const int status = runToStatus(steps, static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  return {status, out.str(), err.str()};
}

std::string joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& c : calls) text += (text.empty() ? "" : " ") + c;
  return text;
}

TEST(RunSequence, StepsInOrderAroundTheSharedReport) {
  RecordingSteps steps;
  const Outcome o = runWith(steps, {"-f", "x.flow", "-w", "-r", "0,1", "--se"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(joined(steps.calls), "read edgelist prepare components solve converged range se potentials weights");
  EXPECT_EQ(o.out,
            "\n\n ------------------------- \n      FLOW to POTENTIAL:\n    project name:  demo\n"
            " -------------------------\n\n[edges]\n[components]\n(0,1)\n"
            "  Potential\n  ---------\n[potentials]\n\n  Weight\n  ------\n[weights]\n\n"
            "  aggregation: sum\n  base: 2\n  call: quorin -f x.flow -w -r 0,1 --se \n\n");
  EXPECT_EQ(o.err, "");
}

TEST(RunSequence, QuietSkipsTheListsAndTestModeEndsAfterTheTests) {
  RecordingSteps quiet;
  EXPECT_EQ(runWith(quiet, {"-f", "x.flow", "-q", "-o", "r.csv"}).status, 0);
  EXPECT_EQ(joined(quiet.calls), "read prepare solve converged no range outputs");

  RecordingSteps test;
  EXPECT_EQ(runWith(test, {"-f", "x.flow", "-t"}).status, 0);
  EXPECT_EQ(joined(test.calls), "read edgelist prepare components solve converged tests");
}

TEST(RunSequence, StatusTwoWhenASolveDidNotConverge) {
  RecordingSteps steps;
  steps.convergedAnswer = false;
  EXPECT_EQ(runWith(steps, {"-f", "x.flow"}).status, 2);
}

// One catch site: any error ends the run with status 1 and one message;
// running out of memory names the stage.
TEST(RunSequence, ErrorsEndTheRunWithOneMessage) {
  struct Case {
    std::string step;
    bool memory;
    std::string err;
  };
  const Case cases[] = {
      {"read", false, "quorin: broken read\n"},
      {"solve", true, "quorin: out of memory while solving\n"},
      {"potentials", true, "quorin: out of memory while printing the report\n"},
      {"outputs", false, "quorin: broken outputs\n"},
  };
  for (const Case& c : cases) {
    RecordingSteps steps;
    steps.throwIn = c.step;
    steps.throwMemory = c.memory;
    const Outcome o = runWith(steps, {"-f", "x.flow", "-o", "r.csv"});
    EXPECT_EQ(o.status, 1) << c.step;
    EXPECT_EQ(o.err, c.err) << c.step;
    EXPECT_EQ(steps.calls.back(), c.step) << "nothing runs after the error";
  }
  // A command line that cannot be followed is refused before any step.
  RecordingSteps refused;
  const Outcome o = runWith(refused, {"-f", "x.flow", "-o", "r.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(refused.calls.empty());
}

}  // namespace
}  // namespace quorin
