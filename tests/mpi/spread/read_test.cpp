// Reading a flow file in stretches on all ranks against quorin's reader:
// every golden flow file (the same slices of the same lists, the same
// settings, or the same message and status), and random files whose lists
// are cut by the ranks next to comments, braces, blanks and line ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "distributed_support.h"
#include "flow.h"
#include "mpi/spread/distributed_flow.h"
#include "run_end.h"
#include "support/flow_fixture.h"

namespace quorin::mpi {
namespace {

using namespace testing_support;

// Reads `path` on all ranks and compares with quorin's reader; returns
// whether the ranks read it in stretches (rather than rank 0 alone).
bool expectQuorinsRead(const std::string& path) {
  const Ranks ranks = worldRanks();
  std::shared_ptr<Flow> whole;
  const quorin::testing_support::Ended want = quorin::testing_support::endOf([&] { whole = txtFlow(path).makeFlow(); });
  DistributedFlow read;
  const quorin::testing_support::Ended got = quorin::testing_support::endOf([&] { read = readDistributedFlow(ranks, path); });
  EXPECT_EQ(got.status, want.status) << path;
  // Only rank 0 writes; the others' messages would be duplicates.
  EXPECT_EQ(got.out, ranks.leader() ? want.out : "") << path;
  EXPECT_EQ(got.err, ranks.leader() ? want.err : "") << path;
  if (want.status != -1 || got.status != -1) return false;
  EXPECT_EQ(read.name, whole->getName()) << path;
  EXPECT_EQ(read.aggregation, whole->getAggmethod()) << path;
  EXPECT_EQ(read.base, whole->getBase()) << path;
  EXPECT_EQ(read.flownorm, whole->getFlownorm()) << path;
  EXPECT_EQ(read.xrange, whole->getXrange()) << path;
  EXPECT_EQ(read.vertexCount, static_cast<std::int64_t>(whole->getNnum())) << path;
  EXPECT_EQ(read.fileArcCount, static_cast<std::int64_t>(whole->getidxin().size())) << path;
  EXPECT_EQ(read.names, sliceOf(whole->getVnames(), read.vertexBegin, read.vertexEnd)) << path;
  const std::int64_t begin = read.fileArcBegin;
  const std::int64_t end = begin + static_cast<std::int64_t>(read.fileHeads.size());
  EXPECT_LE(end, read.fileArcCount) << path;
  if (end > read.fileArcCount) return false;
  EXPECT_EQ(read.fileHeads, sliceOf(whole->getidxin(), begin, end)) << path;
  EXPECT_EQ(read.fileTails, sliceOf(whole->getidxout(), begin, end)) << path;
  EXPECT_EQ(read.fileValues, sliceOf(whole->getdf(), begin, end)) << path;
  // The slices cover the lists once: the blocks follow each other.
  std::int64_t held[2] = {end - begin, read.vertexEnd - read.vertexBegin};
  std::int64_t total[2] = {0, 0};
  MPI_Allreduce(held, total, 2, MPI_INT64_T, MPI_SUM, ranks.comm);
  EXPECT_EQ(total[0], read.fileArcCount) << path;
  EXPECT_EQ(total[1], read.vertexCount) << path;
  return !read.readByLeader;
}

TEST(DistributedRead, GoldenFlowFiles) {
  int split = 0;
  for (const std::string& file : goldenFlowFiles())
    if (expectQuorinsRead(file)) ++split;
  // Most golden files are regular: the ranks must have split them.
  EXPECT_GT(split, 30);
}

// A file's own path for this test, the same on every rank.
std::string scratchPath(const std::string& name) {
  int pid = static_cast<int>(::getpid());
  MPI_Bcast(&pid, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return (std::filesystem::temp_directory_path() / ("quorin-mpi-read-" + std::to_string(pid) + "-" + name))
      .string();
}

void writeOnLeader(const std::string& path, const std::string& text) {
  const Ranks ranks = worldRanks();
  if (ranks.leader()) std::ofstream(path, std::ios::binary) << text;
  MPI_Barrier(ranks.comm);
}

// Elements written with the forms the reader allows between and around
// them: blanks, tabs, line ends, braces, comments.
std::string decorated(const std::vector<std::string>& elements, std::mt19937& random) {
  static const char* const kGaps[] = {"", " ", "\n", "\t", " # a comment, with commas {}\n", "\r\n", "  "};
  const auto gap = [&] { return std::string(kGaps[random() % 7]); };
  std::string text = "{" + gap();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) text += gap() + "," + gap();
    text += elements[i];
  }
  if (!elements.empty() && random() % 4 == 0) text += ",";  // a final comma adds no element
  return text + gap() + "}";
}

std::string randomFlowText(std::mt19937& random) {
  const int n = 1 + static_cast<int>(random() % 30);
  const int m = static_cast<int>(random() % 60);
  std::vector<std::string> names;
  for (int v = 0; v < n; ++v) names.push_back(random() % 3 == 0 ? "V " + std::to_string(v) : "v" + std::to_string(v));
  std::vector<std::string> heads;
  std::vector<std::string> tails;
  std::vector<std::string> values;
  for (int e = 0; e < m && n > 1; ++e) {
    const int h = static_cast<int>(random() % static_cast<unsigned>(n));
    int t = static_cast<int>(random() % static_cast<unsigned>(n - 1));
    if (t >= h) ++t;
    heads.push_back(std::to_string(h));
    tails.push_back(random() % 5 == 0 ? std::to_string(t) + ".0" : std::to_string(t));
    values.push_back(random() % 4 == 0 ? std::to_string(1 + random() % 9) + "/3" : std::to_string(random() % 1000) + ".25");
  }
  std::string text = "# a flow\nflowname: {random flow};\n";
  if (random() % 2 == 0) text += "aggmethod: {sum};\n";
  if (random() % 3 == 0) text += "flownorm: {10};\n";
  text += "vertices: " + decorated(names, random) + ";\n";
  text += "idxin: " + decorated(heads, random) + ";\n";
  if (random() % 3 == 0) text += "base: {3};\n";
  text += "idxout: " + decorated(tails, random) + ";\n";
  text += "flowvalues: " + decorated(values, random) + ";\n";
  return text;
}

TEST(DistributedRead, RandomFilesCutAnywhere) {
  std::mt19937 random(2026);
  const std::string path = scratchPath("random.flow");
  for (int round = 0; round < 60; ++round) {
    writeOnLeader(path, randomFlowText(random));
    EXPECT_TRUE(expectQuorinsRead(path)) << "round " << round << " went to quorin's reader";
  }
  if (worldRanks().leader()) std::remove(path.c_str());
}

// Faults that only the checks of the whole list find, whichever rank holds
// them; and forms the ranks leave to quorin's reader.
TEST(DistributedRead, FaultsAndUnusualForms) {
  const std::vector<std::string> files = {
      // a repeated name, far apart
      "flowname: f;\nvertices: {a,b,c,d,e,f,g,h,a};\nidxin: {0,1};\nidxout: {1,2};\nflowvalues: {1,2};\n",
      // a loop in the last arc
      "flowname: f;\nvertices: {a,b,c};\nidxin: {0,1,2};\nidxout: {1,2,2};\nflowvalues: {1,2,3};\n",
      // an index too large, and lists of different lengths
      "flowname: f;\nvertices: {a,b,c};\nidxin: {0,1,3};\nidxout: {1,2,0};\nflowvalues: {1,2,3};\n",
      "flowname: f;\nvertices: {a,b,c};\nidxin: {0,1,2};\nidxout: {1,2,0};\nflowvalues: {1,2};\n",
      // a faulty number after a faulty setting: the setting comes first
      "flowname: f;\nbase: {1};\nvertices: {a,b,c};\nidxin: {0,1,x};\nidxout: {1,2,0};\nflowvalues: {1,2,3};\n",
      "flowname: f;\nvertices: {a,b,c};\nidxin: {0,1,2};\nbase: {0.5};\nidxout: {1,2,0};\nflowvalues: {1,2,3};\n",
      // a list given twice is appended by quorin's reader
      "flowname: f;\nvertices: {a,b,c};\nidxin: {0};\nidxin: {1};\nidxout: {1,2};\nflowvalues: {1,2};\n",
      // an infinite range end is announced while reading
      "flowname: f;\nXrange: {0,Inf};\nvertices: {a,b};\nidxin: {0};\nidxout: {1};\nflowvalues: {1};\n",
      // no flow name, and an empty file
      "vertices: {a,b};\nidxin: {0};\nidxout: {1};\nflowvalues: {1};\n",
      "",
  };
  const std::string path = scratchPath("faults.flow");
  for (const std::string& text : files) {
    writeOnLeader(path, text);
    expectQuorinsRead(path);
  }
  if (worldRanks().leader()) std::remove(path.c_str());
}

}  // namespace
}  // namespace quorin::mpi
