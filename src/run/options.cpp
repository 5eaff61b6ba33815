#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <cxxopts.hpp>

#include "run/large_stack.h"
#include "run/options.h"
#include "run_end.h"

namespace quorin {
namespace {

// The value type of the numeric options (-n, -b).  The whole option word
// must be the number: the parser's own conversion reads a number prefix and
// would silently take "2,5" as 2.
struct NumberArg {
  double value = 0.0;
};

// Found by argument-dependent lookup from the option parser; throws the
// parser's "failed to parse" error for anything but a number alone.  The
// number syntax is that of a stream extraction, as before (leading blanks
// are skipped); only the rest of the word must be empty.
void parse_value(const std::string& text, NumberArg& number) {
  std::istringstream in(text);
  in >> number.value;
  if (!in || in.peek() != std::istringstream::traits_type::eof()) {
    throw cxxopts::exceptions::incorrect_argument_type(text);
  }
}

const char* const kDescription =
    " - This program calculates potential of the graph nodes taking\n"
    " into account the weighed preference relation (multigraph).\n";

void declareOptions(cxxopts::Options& options) {
  options.positional_help("[optional args]").show_positional_help();
  options.add_options()
      ("h, help", "Print help", cxxopts::value<bool>())
      ("v, version", "version: beta (2019)", cxxopts::value<bool>())
      ("f, file", "File", cxxopts::value<std::string>(), "FILE");
  options.add_options("Flow")
      ("a, aggregation", "Aggregation method [sum|average]",
       cxxopts::value<std::string>()->default_value("undef"))
      ("n, fnorm", "Flow normalization", cxxopts::value<NumberArg>()->default_value("-1"))
      ("b, base", "Base for exponential fun", cxxopts::value<NumberArg>()->default_value("2"))
      ("l, logflow", "Logarithm of flow", cxxopts::value<bool>()->implicit_value("true"));
  options.add_options("Output")
      ("s, sort", "Sort result by value", cxxopts::value<bool>()->default_value("false"))
      ("r, range", "Potential range", cxxopts::value<std::string>()->default_value("0,0"))
      ("t, test", "Test rank reversal and COP", cxxopts::value<bool>()->implicit_value("true"))
      ("w, weight", "Print weight", cxxopts::value<bool>()->implicit_value("true"))
      ("o, output", "Results file: .csv, .tsv or .json (- = stdout)",
       cxxopts::value<std::string>(), "FILE")
      ("format", "Results format [csv|tsv|json]",
       cxxopts::value<std::string>(), "FORMAT")
      ("q, quiet", "No text report (errors still print)",
       cxxopts::value<bool>()->implicit_value("true"))
      ("se", "Standard errors of the potentials",
       cxxopts::value<bool>()->implicit_value("true"))
      ("plot", "Picture of the results: an SVG file", cxxopts::value<std::string>(), "FILE")
      ("progress", "Progress line on stderr, even when not a terminal",
       cxxopts::value<bool>()->implicit_value("true"))
      ("no-progress", "No progress line", cxxopts::value<bool>()->implicit_value("true"));
}

// The option parser matches every word against a std::regex, which recurses
// once per character: about 320 bytes of stack per character in an optimised
// build and 480 under the sanitizers, so a word of 27,000 characters
// overflows a stack of 8 MB.  Command lines with longer words than
// kLongWord (at most half a megabyte of recursion) are parsed on a thread
// with room for twice what the longest word needs (a word is at most
// 128 KiB on Linux); all others, as usual, on the calling thread.
constexpr std::size_t kLongWord = 1024;
constexpr std::size_t kStackPerChar = 1024;
constexpr std::size_t kStackReserve = std::size_t{8} << 20;

std::size_t longestWord(int argc, char* argv[]) {
  std::size_t longest = 0;
  for (int i = 0; i < argc; ++i) longest = std::max(longest, std::strlen(argv[i]));
  return longest;
}

cxxopts::ParseResult parseWords(cxxopts::Options& options, int argc, char* argv[]) {
  const std::size_t longest = longestWord(argc, argv);
  if (longest <= kLongWord) return options.parse(argc, argv);
  std::optional<cxxopts::ParseResult> result;
  runOnStack(kStackReserve + longest * kStackPerChar,
             [&] { result.emplace(options.parse(argc, argv)); });
  return std::move(*result);
}

// Earlier parsers moved the words they did not consume to the front of argv;
// the call line of the report shows argv after that move.  Every unmatched
// word came from argv, so an entry with the same text is found for it.
void moveUnmatchedToFront(int argc, char* argv[], const std::vector<std::string>& unmatched) {
  const std::vector<char*> original(argv, argv + argc);
  for (std::size_t i = 0; i < unmatched.size() && i + 1 < original.size(); ++i) {
    for (std::size_t j = 1; j < original.size(); ++j) {
      if (unmatched[i] == original[j]) {
        argv[i + 1] = original[j];
        break;
      }
    }
  }
}

Options optionsOf(const cxxopts::ParseResult& result) {
  Options o;
  o.file = result["f"].as<std::string>();
  o.aggregation = result["aggregation"].as<std::string>();
  o.fnorm = result["fnorm"].as<NumberArg>().value;
  o.base = result["base"].as<NumberArg>().value;
  o.range = result["range"].as<std::string>();
  o.logflow = result["logflow"].as<bool>();
  o.sort = result["sort"].as<bool>();
  o.test = result["test"].as<bool>();
  o.weight = result["weight"].as<bool>();
  o.hasAggregation = result.count("a") != 0;
  o.hasFnorm = result.count("fnorm") != 0;
  o.hasBase = result.count("base") != 0;
  o.hasRange = result.count("r") != 0;
  o.hasOutput = result.count("output") != 0;
  o.hasFormat = result.count("format") != 0;
  if (o.hasOutput) o.output = result["output"].as<std::string>();
  if (o.hasFormat) o.format = result["format"].as<std::string>();
  o.quiet = result["quiet"].as<bool>();
  o.se = result["se"].as<bool>();
  o.hasPlot = result.count("plot") != 0;
  if (o.hasPlot) o.plot = result["plot"].as<std::string>();
  o.progress = result["progress"].as<bool>();
  o.noProgress = result["no-progress"].as<bool>();
  return o;
}

void showVersion() {
  endRun(std::cout,
         "\nVersion: beta (2019)\n"
         "Contact: the quorin issue tracker (see README.md)\n"
         "Web page: README.md in the quorin source tree\n"
         "\n",
         0);
}

}  // namespace

Options parse(int argc, char* argv[]) {
  if (argc == 1) {
    endRun(std::cout, std::string("\n") + argv[0] + " -h [--help] for more details.\n\n");
  }
  try {
    cxxopts::Options options("quorin", kDescription);
    declareOptions(options);
    cxxopts::ParseResult result = parseWords(options, argc, argv);
    moveUnmatchedToFront(argc, argv, result.unmatched());
    if (result.count("help") != 0) {
      endRun(std::cout, "\n" + options.help({"", "Flow", "Output"}) + "\n", 0);
    }
    if (result.count("f") == 0) {
      endRun(std::cout, "Command line option '-f' or '--file' is missing.\n");
    }
    if (result.count("version") != 0) showVersion();
    return optionsOf(result);
  } catch (const cxxopts::exceptions::exception& e) {
    endRun(std::cout, std::string("error parsing options: ") + e.what() + "\n");
  }
}

}  // namespace quorin
