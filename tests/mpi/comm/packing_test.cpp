// Messages between ranks: what a Packer writes reads back the same, into
// either kind of buffer, and a message cut anywhere throws instead of being
// read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mpi/comm/packing.h"

namespace quorin::mpi {
namespace {

struct Pair {
  int vertex;
  double value;
};

// A message that is not a plain value: its fields, declared once.
struct Named {
  std::string name;
  std::vector<Pair> pairs;
};

template <typename Io, typename Row>
FieldsOf<Row, Named> fields(Io& io, Row& row) {
  io(row.name, row.pairs);
}

template <typename Buffer>
Buffer packed() {
  Buffer buffer;
  Packer out(buffer);
  out.put(7);
  out.put(std::string("a\0b", 3));  // a name may hold any byte
  out.put(std::string());
  out.put(Pair{-3, 0.25});
  out.put(std::vector<double>{1.5, -2.0});
  out.put(std::string(300, 'x'));  // a length above one byte
  const std::vector<Named> named{{"n", {{1, 2.0}, {3, 4.0}}}, {"", {}}};
  out(named, 5);
  return buffer;
}

// Reads back what packed() wrote; throws where the message is cut.
void expectPacked(const char* at, const char* end) {
  Unpacker in(at, end);
  EXPECT_EQ(in.next<int>(), 7);
  std::string text;
  in.get(text);
  EXPECT_EQ(text, std::string("a\0b", 3));
  in.get(text);
  EXPECT_EQ(text, "");
  const auto pair = in.next<Pair>();
  EXPECT_EQ(pair.vertex, -3);
  EXPECT_EQ(pair.value, 0.25);
  std::vector<double> list;
  in.get(list);
  EXPECT_EQ(list, (std::vector<double>{1.5, -2.0}));
  in.get(text);
  EXPECT_EQ(text, std::string(300, 'x'));
  std::vector<Named> named;
  int five = 0;
  in(named, five);
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].name, "n");
  ASSERT_EQ(named[0].pairs.size(), 2u);
  EXPECT_EQ(named[0].pairs[1].vertex, 3);
  EXPECT_EQ(named[0].pairs[1].value, 4.0);
  EXPECT_EQ(named[1].name, "");
  EXPECT_TRUE(named[1].pairs.empty());
  EXPECT_EQ(five, 5);
  EXPECT_TRUE(in.done());
}

TEST(Packing, ReadsBackWhatWasWrittenInEitherBuffer) {
  const std::string text = packed<std::string>();
  const std::vector<char> bytes = packed<std::vector<char>>();
  ASSERT_EQ(std::string(bytes.begin(), bytes.end()), text);
  expectPacked(text.data(), text.data() + text.size());
}

TEST(Packing, AMessageCutAnywhereThrows) {
  const std::string text = packed<std::string>();
  for (std::size_t size = 0; size < text.size(); ++size)
    EXPECT_THROW(expectPacked(text.data(), text.data() + size), std::runtime_error) << "cut at " << size;
}

}  // namespace
}  // namespace quorin::mpi
