/*
 * Carries one import from the command line to the written flow file. The options are parsed and
 * the flow name settled first, then a FormReader takes in the CSV rows, and its arcs and names
 * become one text. That text is delivered last, so a failure while reading leaves the output
 * untouched. Notes go to standard error, which keeps standard output for the flow file alone.
 */
#include "import/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "import/fail.h"
#include "import/flow_text.h"
#include "import/forms.h"
#include "import/names.h"
#include "import/options.h"
#include "import/output.h"

namespace quorin::importer {
namespace {

// Closes the input unless it is standard input.
class Input {
 public:
  explicit Input(const std::string& name) {
    if (name == "-") {
      file_ = stdin;
      return;
    }
    file_ = std::fopen(name.c_str(), "rb");
    if (file_ == nullptr) fail("cannot open " + quoted(name) + ": " + std::strerror(errno));
    // Set only after a successful open, so the destructor leaves stdin open.
    owned_ = true;
  }
  ~Input() {
    if (owned_) std::fclose(file_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

// The input file's name without folders and without its last extension.
std::string defaultFlowName(const std::string& input) {
  if (input == "-") return "stdin";
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  std::string name = input.substr(input.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  // A dot in first place starts no extension: ".csv" stays as it is, while "a/b.tar.gz" gives
  // "b.tar".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

const char* formWord(Form form) {
  switch (form) {
    case Form::scores: return "scores";
    case Form::matrix: return "matrix";
    case Form::pairs: break;
  }
  return "pairs";
}

// Tells apart three empty results: no rows at all, a header alone, and data that gave no arc.
void checkSomethingRead(const FormReader& reader) {
  if (reader.arcs().size() != 0) return;
  if (!reader.sawData())
    fail(reader.sawHeader() ? "the input has no rows after its header" : "the input is empty");
  fail("the input holds no comparison");
}

}  // namespace

int run(int argc, const char* const argv[]) {
  const Options options = parseOptions(argc, argv);
  const std::string flowName = options.hasName
                                   ? checkedFlowName(options.name, true)
                                   : checkedFlowName(defaultFlowName(options.input), false);
  const std::unique_ptr<FormReader> reader = makeFormReader(options);
  std::size_t rows = 0;
  {
    // The inner scope closes the file as soon as the rows are read.
    const Input input(options.input);
    rows = readCsv(input.file(), options.delimiter, options.input.c_str(), *reader);
  }
  reader->finish(rows);
  // Before the check, so that an input whose every row was skipped says why.
  std::cerr << reader->skippedNote() << std::flush;
  checkSomethingRead(*reader);

  FlowContent content;
  content.name = flowName;
  content.vertices = reader->names().safeNames();
  // The arcs are lent by address, so the reader must outlive the flowText call.
  content.arcs = &reader->arcs();
  content.aggregate = options.aggregate;
  content.ratios = options.form == Form::matrix;
  content.origin = std::string("Flow file written by quorin-import from a table in ") +
                   formWord(options.form) + " form.";
  const std::string text = flowText(content);

  std::cerr << renamedNote(reader->names()) << std::flush;
  if (options.output.empty())
    writeStandardOutput(text);
  else
    writeFileAtomically(options.output, text);
  return 0;
}

}  // namespace quorin::importer
