// Writes a random flow of any size quickly, for the largest benchmarks:
//   quorin_make_random_flow N M OUTPUT [SEED]
// The same family and layout as `make_family.py random N M`: M arcs between
// random pairs of distinct vertices of N, named v0, v1, ...; every flow
// value is x[head] - x[tail] plus Gaussian noise (sigma 0.5), written with
// four decimals, for hidden potentials x uniform in [-5, 5].  The random
// numbers differ from make_family.py's; the arcs are drawn three times from
// the same seed (once per list) so that none is held in memory.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Arc {
  long head;
  long tail;
  double noise;
};

class Arcs {
 public:
  Arcs(long n, unsigned seed) : random_(seed), vertex_(0, n - 1), other_(0, n - 2), noise_(0.0, 0.5) {}
  Arc next() {
    const long h = vertex_(random_);
    long t = other_(random_);
    if (t >= h) ++t;
    return {h, t, noise_(random_)};
  }

 private:
  std::mt19937_64 random_;
  std::uniform_int_distribution<long> vertex_;
  std::uniform_int_distribution<long> other_;
  std::normal_distribution<double> noise_;
};

// Writes `keyword: {...};` with 20 items a line, item(i) for i < count.
template <typename Item>
void writeList(std::FILE* out, const char* keyword, long count, Item item) {
  std::string text = std::string(keyword) + ": {";
  for (long i = 0; i < count; ++i) {
    if (i > 0) text += i % 20 == 0 ? ",\n " : ",";
    item(i, text);
    if (text.size() > (1 << 20)) {
      std::fwrite(text.data(), 1, text.size(), out);
      text.clear();
    }
  }
  text += "};\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s N M OUTPUT [SEED]\n", argv[0]);
    return 2;
  }
  const long n = std::atol(argv[1]);
  const long m = std::atol(argv[2]);
  const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 7u;
  if (n < 2 || m < 1) return 2;
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) return 1;
  std::vector<double> x(static_cast<std::size_t>(n));
  std::mt19937_64 potentials(seed + 1);
  std::uniform_real_distribution<double> uniform(-5.0, 5.0);
  for (double& value : x) value = uniform(potentials);

  std::fprintf(out, "# random %ld %ld: %ld vertices, %ld arcs\n", n, m, n, m);
  std::fprintf(out, "flowname: {random %ld %ld};\n", n, m);
  writeList(out, "vertices", n, [](long v, std::string& text) { text += 'v' + std::to_string(v); });
  Arcs heads(n, seed);
  writeList(out, "idxin", m, [&](long, std::string& text) { text += std::to_string(heads.next().head); });
  Arcs tails(n, seed);
  writeList(out, "idxout", m, [&](long, std::string& text) { text += std::to_string(tails.next().tail); });
  Arcs values(n, seed);
  writeList(out, "flowvalues", m, [&](long, std::string& text) {
    const Arc arc = values.next();
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.4f",
                                     x[static_cast<std::size_t>(arc.head)] - x[static_cast<std::size_t>(arc.tail)] + arc.noise);
    text.append(buffer, static_cast<std::size_t>(length));
  });
  return std::fclose(out) == 0 ? 0 : 1;
}
