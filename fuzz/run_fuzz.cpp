// Fuzz target: a whole run on (option words, flow file bytes).
//
// Input format: the first line holds the option words, separated by single
// blanks (two blanks make an empty word); every "@" in a word stands for
// the path of the flow file.  The rest of the input, after the first line
// feed, is the flow file.  Example:  "-f @ -w -s\nflowname: {x}; ..."
// Inputs with a "/" in a word are skipped, so that runs read no other file,
// and so are runs that would write a file (-o FILE, --plot FILE), so that
// the fuzzer does not fill its working folder.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "harness.h"
#include "run_end.h"

namespace {

std::vector<std::string> optionWords(const std::string& line) {
  std::vector<std::string> words{"quorin"};
  if (line.empty()) return words;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = line.find(' ', start);
    std::string word = line.substr(start, blank - start);
    for (std::size_t at = word.find('@'); at != std::string::npos; at = word.find('@', at)) {
      word.replace(at, 1, quorin::fuzz::flowPath());
      at += quorin::fuzz::flowPath().size();
    }
    words.push_back(std::move(word));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return words;
}

// Whether the command line, as the option parser reads it, names a file to
// write.  The parser moves words within its argv, so it gets a copy.
bool writesFiles(std::vector<char*> argv) {
  try {
    const quorin::Options options = quorin::parse(static_cast<int>(argv.size()) - 1, argv.data());
    return (options.hasOutput && options.output != "-") || options.hasPlot;
  } catch (const quorin::RunEnded&) {
    return false;  // help, version and option errors write no file
  } catch (const std::exception&) {
    return false;  // the run reports it as usual
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorin::fuzz::silenceStandardStreams();
  quorin::fuzz::removeFlowFileAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::string all(text, size);
  const std::size_t lineEnd = all.find('\n');
  const std::string line = all.substr(0, lineEnd);
  if (line.find('/') != std::string::npos) return -1;  // keeps it out of the corpus
  const std::size_t fileStart = lineEnd == std::string::npos ? size : lineEnd + 1;
  quorin::fuzz::writeFlowFile(data + fileStart, size - fileStart);

  std::vector<std::string> words = optionWords(line);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (writesFiles(argv)) return -1;  // keeps it out of the corpus
  quorin::runToStatus(static_cast<int>(words.size()), argv.data());
  return 0;
}
