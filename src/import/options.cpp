/*
 * Turns the command line into an Options value or ends the run. parseOptions() walks the words
 * once, looks each option up in kOptionWords and passes its value to apply(), which parses it at
 * once; a word that is not an option goes to setInput(). Rules that involve several options wait
 * for checkCombination() after the last word, so options may come in any order. Usage errors leave
 * through usageError(), which does not return, while --help and --version print their text and
 * throw RunEnded.
 */
#include "import/options.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/blanks.h"
#include "import/fail.h"
#include "import/output.h"
#include "run_end.h"

#ifndef QUORIN_VERSION
// A build that defines this must give a string literal, since --version joins it to the literals
// around it.
#define QUORIN_VERSION "unknown"
#endif

namespace quorin::importer {
namespace {

const char* const kHelp =
    "Usage: quorin-import [options] FILE\n"
    "\n"
    "Converts a CSV table of comparisons into a flow file for quorin.\n"
    "FILE is a CSV file, or - for standard input. The flow file goes to\n"
    "standard output; messages go to standard error.\n"
    "\n"
    "Options:\n"
    "  --form FORM         how the rows read (default: pairs)\n"
    "                        pairs   head,tail[,value]: head preferred to tail\n"
    "                                by value (default 1)\n"
    "                        scores  a,b,score_a,score_b: one game per row\n"
    "                        matrix  a judgement matrix, names in the first row\n"
    "                                and the first column\n"
    "  --header            the first row is a header (pairs and scores)\n"
    "  --columns LIST      the fields the form reads, in its order, separated by\n"
    "                      commas: header names (with --header) or numbers from\n"
    "                      1; other fields are ignored (pairs and scores)\n"
    "  --missing LIST      cell texts that mean \"not compared\", separated by\n"
    "                      commas (default: the empty cell); a row with one is\n"
    "                      skipped, a matrix cell with one is empty\n"
    "  --name TEXT         flow name (default: the input file's name without\n"
    "                      its extension; stdin for standard input)\n"
    "  --aggregate METHOD  sum or average: how quorin merges repeated\n"
    "                      comparisons of the same pair\n"
    "  --delimiter C       field delimiter: , (default), ; or tab (also \\t)\n"
    "  -o, --output FILE   write the flow file to FILE, not standard output\n"
    "  -h, --help          print this help and stop\n"
    "      --version       print the version and stop\n";

const char* const kTryHelp = "\nTry 'quorin-import --help'.";

// Being [[noreturn]], this lets the parse functions below end in an error without a return value.
[[noreturn]] void usageError(const std::string& message) { fail(message + kTryHelp); }

Form parseForm(std::string_view value) {
  if (value == "pairs") return Form::pairs;
  if (value == "scores") return Form::scores;
  if (value == "matrix") return Form::matrix;
  usageError("--form must be pairs, scores or matrix, not " + quoted(value));
}

std::string parseAggregate(std::string_view value) {
  if (value == "sum" || value == "average") return std::string(value);
  usageError("--aggregate must be sum or average, not " + quoted(value));
}

// A tab is hard to type on a command line, so "\t" and "tab" stand for it.
// The quote and the line ends have fixed roles in CSV.
char parseDelimiter(std::string_view value) {
  if (value == "\\t" || value == "tab") return '\t';
  // The size counts bytes, so a character that UTF-8 encodes in several bytes is refused.
  if (value.size() == 1 && value[0] != '"' && value[0] != '\n' && value[0] != '\r')
    return value[0];
  usageError("--delimiter must be one character other than a quote or a line end (\\t or tab "
             "for a tab), not " + quoted(value));
}

// The entries of a comma-separated list, each without surrounding blanks.
std::vector<std::string_view> listEntries(std::string_view value) {
  // The entries are views into `value` and must not outlive its text. There is one more entry than
  // there are commas: "a,,b" gives three, the middle one empty, and an empty list gives a single
  // empty entry.
  std::vector<std::string_view> entries;
  while (true) {
    const std::size_t comma = value.find(',');
    // At the last entry `comma` is npos, and substr then takes the whole rest.
    entries.push_back(trimmed(value.substr(0, comma)));
    if (comma == std::string_view::npos) return entries;
    value.remove_prefix(comma + 1);
  }
}

// A text of digits only is a field number; anything else names a header field.
ColumnEntry parseColumnEntry(std::string_view entry, std::string_view list) {
  if (entry.empty()) usageError("--columns has an empty entry in " + quoted(list));
  ColumnEntry column;
  // The empty entry is refused first because all_of holds for an empty range. "-1" and "1.5"
  // contain other characters than digits and so count as header names, while a header made of
  // digits alone can be picked only by its position.
  if (!std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    column.name = entry;
    return column;
  }
  const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(),
                                            column.number);
  // With digits only, the one conversion error left is a number too large for the field. Zero is
  // refused here because checkColumns() takes number 0 to mean an entry given by name.
  if (error != std::errc() || column.number == 0)
    usageError("--columns: " + quoted(entry) + " is not a field number; fields count from 1");
  return column;
}

std::vector<ColumnEntry> parseColumns(std::string_view value) {
  std::vector<ColumnEntry> columns;
  for (const std::string_view entry : listEntries(value)) {
    ColumnEntry column = parseColumnEntry(entry, value);
    // Numbers are compared by value, so "1,01" counts as a repeat. A name and a number that mean
    // the same column pass here, since the header row has not been read yet.
    for (const ColumnEntry& earlier : columns)
      if (earlier.number == column.number && earlier.name == column.name)
        usageError("--columns lists " + quoted(entry) + " twice");
    columns.push_back(std::move(column));
  }
  return columns;
}

// The result replaces the earlier list of missing texts instead of adding to it. Empty entries are
// kept: "NA" gives one text, "NA," gives NA and the empty text.
std::vector<std::string> parseMissing(std::string_view value) {
  std::vector<std::string> texts;
  for (const std::string_view entry : listEntries(value)) texts.emplace_back(entry);
  return texts;
}

enum class Key {
  form, header, columns, missing, name, aggregate, delimiter, output, help, version, unknown
};

// takesValue decides whether parseOptions() may consume the next word as the value, so a wrong
// flag here would shift the reading of the words that follow.
struct OptionWord {
  std::string_view word;
  Key key;
  bool takesValue;
};

constexpr OptionWord kOptionWords[] = {
    {"--form", Key::form, true},           {"--header", Key::header, false},
    {"--columns", Key::columns, true},     {"--missing", Key::missing, true},
    {"--name", Key::name, true},           {"--aggregate", Key::aggregate, true},
    {"--delimiter", Key::delimiter, true}, {"--output", Key::output, true},
    {"-o", Key::output, true},             {"--help", Key::help, false},
    {"-h", Key::help, false},              {"--version", Key::version, false},
};

// Only the full word matches: an abbreviation such as "--col" gives null, which the caller reports
// as an unknown option.
const OptionWord* findOptionWord(std::string_view word) {
  for (const OptionWord& entry : kOptionWords)
    if (entry.word == word) return &entry;
  return nullptr;
}

// A repeated option overwrites the earlier value: "--form scores --form pairs" leaves pairs. Since
// --help and --version act as soon as they are reached, they need no input file, but a fault in an
// earlier word still ends the run first.
void apply(Options& options, Key key, std::string_view value) {
  switch (key) {
    case Key::form: options.form = parseForm(value); break;
    case Key::header: options.header = true; break;
    case Key::columns: options.columns = parseColumns(value); break;
    case Key::missing: options.missing = parseMissing(value); break;
    case Key::name:
      // Records that --name was given, even when its text is empty.
      options.hasName = true;
      options.name = value;
      break;
    case Key::aggregate: options.aggregate = parseAggregate(value); break;
    case Key::delimiter: options.delimiter = parseDelimiter(value); break;
    case Key::output:
      // Without -o the flow goes to standard output; an empty name is a slip.
      if (value.empty()) usageError("-o needs a file name, not an empty one");
      options.output = value;
      break;
    // Written like the flow, so that a failed write ends the run with status 1.
    case Key::help: writeStandardOutput(kHelp); throw RunEnded{0};
    case Key::version: writeStandardOutput("quorin-import " QUORIN_VERSION "\n"); throw RunEnded{0};
    case Key::unknown: break;
  }
}

// Unlike a repeated option, a second input ends the run instead of replacing the first. The empty
// word reaches this function too, because parseOptions() treats words shorter than two characters
// as inputs.
void setInput(Options& options, std::string_view word, bool& seen) {
  if (seen)
    usageError("more than one input: " + quoted(options.input) + " and " + quoted(word));
  if (word.empty()) usageError("the input file name is empty");
  options.input = word;
  seen = true;
}

void checkColumns(const Options& options) {
  // An empty vector means that --columns was not given: listEntries() returns at least one entry
  // and parseColumnEntry() refuses an empty one.
  if (options.columns.empty()) return;
  if (options.form == Form::matrix)
    usageError("--columns does not apply to the matrix form, which reads every column");
  const std::size_t n = options.columns.size();
  const bool pairs = options.form == Form::pairs;
  // The matrix form has already ended the run above, so a form other than pairs is scores here.
  if (pairs ? n < 2 || n > 3 : n != 4)
    usageError("--columns lists " + std::to_string(n) + (n == 1 ? " field" : " fields") +
               ", but the " + (pairs ? "pairs form reads 2 or 3 (head,tail[,value])"
                                     : "scores form reads 4 (a,b,score_a,score_b)"));
  if (options.header) return;
  for (const ColumnEntry& column : options.columns)
    if (column.number == 0)
      usageError("--columns names the field " + quoted(column.name) +
                 ", which needs --header; without a header row, give field numbers");
}

// Runs once after all words are read, because each check needs the final value of more than one
// option or the knowledge that no input came.
void checkCombination(const Options& options, bool inputSeen) {
  if (!inputSeen) usageError("no input: give a CSV file, or - for standard input");
  if (options.header && options.form == Form::matrix)
    usageError("--header does not apply to the matrix form, whose first row always holds the "
               "names");
  checkColumns(options);
  if (options.output == "-") usageError("-o needs a file name; the flow file goes to standard "
                                        "output without -o");
}

}  // namespace

Options parseOptions(int argc, const char* const argv[]) {
  Options options;
  bool inputSeen = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // The length test lets "-" through as an input, the name for standard input. After "--" a file
    // whose name starts with a dash can be given, such as "-x.csv".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      setInput(options, word, inputSeen);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "-oFILE" carry their value in the same word.
    std::string_view name = word;
    std::string_view attached;
    bool hasAttached = false;
    if (word[1] == '-') {
      // The first "=" splits the word, so "--name=a=b" gives the value "a=b". "--name=" has an
      // attached value that is empty, which hasAttached tells apart from no value at all.
      const std::size_t eq = word.find('=');
      if (eq != std::string_view::npos) {
        name = word.substr(0, eq);
        attached = word.substr(eq + 1);
        hasAttached = true;
      }
    } else if (word.size() > 2) {
      // A short option is one letter and the rest is its value, so letters cannot be bundled:
      // "-hx" is reported as a value given to -h.
      name = word.substr(0, 2);
      attached = word.substr(2);
      hasAttached = true;
    }
    const OptionWord* option = findOptionWord(name);
    if (option == nullptr) usageError("unknown option " + quoted(word));
    if (!option->takesValue) {
      if (hasAttached) usageError("option " + quoted(name) + " takes no value");
      apply(options, option->key, {});
    } else if (hasAttached) {
      apply(options, option->key, attached);
    } else {
      if (i + 1 >= argc) usageError("option " + quoted(name) + " needs a value");
      // The next word is taken whatever it looks like: "--name --header" sets the name to
      // "--header" and does not turn the header on. The increment keeps the loop from reading that
      // word again.
      apply(options, option->key, argv[++i]);
    }
  }
  checkCombination(options, inputSeen);
  return options;
}

}  // namespace quorin::importer
