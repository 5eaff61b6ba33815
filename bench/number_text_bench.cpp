// Checks the report's number text against printf("%g") on many values and
// times both: number_text_bench [MILLIONS] [SEED].
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "number_text.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A mix of report-like values, decimal ties nudged by an ulp, and random bits.
std::vector<double> makeValues(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> decade(-20, 24);
  std::uniform_int_distribution<long long> sixDigits(100000, 9999999);
  std::vector<double> values;
  values.reserve(count);
  while (values.size() < count) {
    // The number of values made so far picks the kind, so the four kinds take turns and each makes
    // up a quarter of the list.
    switch (values.size() % 4) {
      case 0:
        values.push_back(unit(random) * 10.0);
        break;
      case 1:
        values.push_back(unit(random) * std::pow(10.0, decade(random)));
        break;
      case 2: {
        // %g keeps six significant digits, so a 5 in seventh place is the hard case. A draw of
        // 123456 with decade 3 gives 1234565 * 10^-4 = 123.4565, halfway between 123.456 and
        // 123.457. The double nearest to it decides the rounding, and about half of the values are
        // moved one step towards zero to try the neighbour too.
        const double tie = static_cast<double>(sixDigits(random) * 10 + 5) * std::pow(10.0, decade(random) - 7);
        values.push_back(random() % 2 ? std::nextafter(tie, 0.0) : tie);
        break;
      }
      default: {
        // Copying 64 random bits can yield any double, including subnormals, infinities and NaNs,
        // which the arithmetic cases above do not aim at. memcpy does this without breaking the
        // aliasing rules.
        const std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
      }
    }
  }
  return values;
}

}  // namespace

int main(int argc, char* argv[]) {
  const double millions = argc > 1 ? std::atof(argv[1]) : 20.0;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  const auto count = static_cast<std::size_t>(millions * 1e6);
  const std::vector<double> values = makeValues(count, seed);

  auto start = std::chrono::steady_clock::now();
  // Neither string reserves space, so both timings include the same kind of growth as well as the
  // formatting. The comma after each value lets the two texts be split again below.
  std::string fast;
  for (const double value : values) {
    quorin::appendNumber(fast, value);
    fast += ',';
  }
  const double fastSeconds = secondsSince(start);

  start = std::chrono::steady_clock::now();
  std::string reference;
  char buffer[64];
  for (const double value : values) {
    const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    reference.append(buffer, static_cast<std::size_t>(length));
    reference += ',';
  }
  const double referenceSeconds = secondsSince(start);

  std::size_t mismatches = 0;
  // The whole texts are compared first, and only if they differ are they walked value by value.
  // Both cursors advance on their own, since the two texts of one value may differ in length.
  if (fast != reference) {
    std::size_t a = 0;
    std::size_t b = 0;
    for (const double value : values) {
      const std::size_t aEnd = fast.find(',', a);
      const std::size_t bEnd = reference.find(',', b);
      // The increment sits behind the comparison, so every differing value is counted but only the
      // first ten are printed. %a shows the exact bits of the value, which %g would round away.
      if (fast.compare(a, aEnd - a, reference, b, bEnd - b) != 0 && ++mismatches <= 10)
        std::printf("mismatch %a: %s vs %s\n", value, fast.substr(a, aEnd - a).c_str(),
                    reference.substr(b, bEnd - b).c_str());
      a = aEnd + 1;
      b = bEnd + 1;
    }
  }
  std::printf("%zu values, %zu mismatches; appendNumber %.3f s (%.1f ns each), printf %.3f s\n",
              values.size(), mismatches, fastSeconds, fastSeconds / static_cast<double>(count) * 1e9,
              referenceSeconds);
  return mismatches == 0 ? 0 : 1;
}
