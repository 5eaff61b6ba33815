// Fuzz target: the flow-file reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "flow.h"
#include "harness.h"
#include "run_end.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorin::fuzz::silenceStandardStreams();
  quorin::fuzz::removeFlowFileAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorin::fuzz::writeFlowFile(data, size);
  try {
    quorin::txtFlow reader(quorin::fuzz::flowPath());
    const std::shared_ptr<quorin::Flow> flow = reader.makeFlow();
  } catch (const quorin::RunEnded&) {
    // A rejected file: its message was printed, as in a run.
  }
  return 0;
}
