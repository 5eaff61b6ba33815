// Messages between ranks as bytes: plain values and texts appended in one
// order by the sender and read back in the same order by the receiver (all
// ranks run the same build, so values travel as their bytes).
//
// A message type that is not a plain value declares its fields once, for
// both directions, as a function found beside Packer and Unpacker:
//   template <typename Io, typename Row>  // Row: T, or const T to send
//   FieldsOf<Row, T> fields(Io& io, Row& row) { io(row.name, row.value); }
// Packer and Unpacker then send and receive the type, and lists of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorin::mpi {

class Unpacker;

// The return type of the fields function of T: void, for T and const T.
template <typename Row, typename T>
using FieldsOf = std::enable_if_t<std::is_same_v<std::remove_const_t<Row>, T>>;

// Whether T declares its fields (see above).
template <typename T, typename = void>
struct HasFields : std::false_type {};
template <typename T>
struct HasFields<T, std::void_t<decltype(fields(std::declval<Unpacker&>(), std::declval<T&>()))>>
    : std::true_type {};

// Appends to a caller's buffer (std::string or std::vector<char>).  A text
// goes as a 4-byte length and its bytes; a list as an 8-byte count and its
// items.
template <typename Buffer>
class Packer {
 public:
  explicit Packer(Buffer& out) : out_(out) {}

  template <typename T>
  void put(const T& value) {
    if constexpr (HasFields<T>::value) {
      fields(*this, value);
    } else {
      static_assert(std::is_trivially_copyable_v<T>, "only plain values travel as their bytes");
      const char* bytes = reinterpret_cast<const char*>(&value);
      out_.insert(out_.end(), bytes, bytes + sizeof value);
    }
  }
  void put(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("a text of 4 GB or more cannot go to another rank");
    put(static_cast<std::uint32_t>(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  }
  void put(const std::string& text) { put(std::string_view(text)); }
  template <typename T>
  void put(const std::vector<T>& items) {
    put(static_cast<std::uint64_t>(items.size()));
    for (const T& item : items) put(item);
  }
  // Each value in turn.
  template <typename... T>
  void operator()(const T&... values) {
    (put(values), ...);
  }

 private:
  Buffer& out_;
};

// Reads what a Packer wrote; a message shorter than what is read from it
// throws instead of reading past its end.
class Unpacker {
 public:
  Unpacker(const char* at, const char* end) : at_(at), end_(end) {}
  template <typename Bytes>
  explicit Unpacker(const Bytes& bytes) : Unpacker(bytes.data(), bytes.data() + bytes.size()) {}

  bool done() const { return at_ == end_; }
  template <typename T>
  void get(T& value) {
    if constexpr (HasFields<T>::value) {
      fields(*this, value);
    } else {
      static_assert(std::is_trivially_copyable_v<T>, "only plain values travel as their bytes");
      take(&value, sizeof value);
    }
  }
  void get(std::string& text) {
    std::uint32_t size = 0;
    get(size);
    check(size);
    text.assign(at_, size);
    at_ += size;
  }
  template <typename T>
  T next() {
    T value{};
    get(value);
    return value;
  }
  template <typename T>
  void get(std::vector<T>& items) {
    const auto size = next<std::uint64_t>();
    items.resize(static_cast<std::size_t>(size));
    for (T& item : items) get(item);
  }
  template <typename... T>
  void operator()(T&... values) {
    (get(values), ...);
  }

 private:
  void check(std::size_t size) const {
    if (size > static_cast<std::size_t>(end_ - at_)) throw std::runtime_error("a message between ranks arrived cut");
  }
  void take(void* to, std::size_t size) {
    check(size);
    std::memcpy(to, at_, size);
    at_ += size;
  }
  const char* at_;
  const char* end_;
};

}  // namespace quorin::mpi
