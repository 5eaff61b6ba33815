// Names stored back to back in one buffer: a list of millions of vertex
// names costs its bytes and one offset per name, not a string object each.
// Copies share the buffer until one of them changes (the names by index of
// a prepared flow are, as a rule, its vertex list unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

class NameList {
 public:
  std::size_t size() const { return data_ ? data_->ends.size() : 0; }
  bool empty() const { return size() == 0; }
  // Bytes of all names together.
  std::size_t bytes() const { return data_ ? data_->chars.size() : 0; }

  std::string_view operator[](std::size_t i) const {
    const std::vector<std::uint64_t>& ends = data_->ends;
    const std::size_t begin = i == 0 ? 0 : static_cast<std::size_t>(ends[i - 1]);
    return std::string_view(data_->chars.data() + begin,
                            static_cast<std::size_t>(ends[i]) - begin);
  }
  std::string_view at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("NameList::at");
    return (*this)[i];
  }

  // The names as plain arrays, for loops over millions of them: name i is
  // chars[ends[i - 1] .. ends[i]) (from 0 for the first).  Valid while the
  // list is not changed; null for an empty list.
  struct View {
    const char* chars = nullptr;
    const std::uint64_t* ends = nullptr;
    std::string_view operator[](std::size_t i) const {
      const std::uint64_t begin = i == 0 ? 0 : ends[i - 1];
      return std::string_view(chars + begin, static_cast<std::size_t>(ends[i] - begin));
    }
  };
  View view() const { return data_ ? View{data_->chars.data(), data_->ends.data()} : View{}; }

  void reserve(std::size_t names, std::size_t bytes) {
    Data& data = own();
    data.ends.reserve(names);
    data.chars.reserve(bytes);
  }
  void push_back(std::string_view name) {
    Data& data = own();
    data.chars.append(name.data(), name.size());
    data.ends.push_back(data.chars.size());
  }
  void append(const NameList& other) {
    if (other.empty()) return;
    const std::shared_ptr<const Data> keep = other.data_;  // `other` may be this list
    Data& data = own();
    const std::uint64_t shift = data.chars.size();
    data.chars += keep->chars;
    data.ends.reserve(data.ends.size() + keep->ends.size());
    for (const std::uint64_t end : keep->ends) data.ends.push_back(shift + end);
  }
  void clear() { data_.reset(); }

  std::vector<std::string> toStrings() const {
    std::vector<std::string> names;
    names.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) names.emplace_back((*this)[i]);
    return names;
  }

  friend bool operator==(const NameList& a, const NameList& b) {
    if (a.data_ == b.data_) return true;
    if (a.size() != b.size()) return false;
    return a.empty() || (a.data_->ends == b.data_->ends && a.data_->chars == b.data_->chars);
  }
  friend bool operator!=(const NameList& a, const NameList& b) { return !(a == b); }

 private:
  struct Data {
    std::string chars;
    std::vector<std::uint64_t> ends;  // where each name ends in chars
  };

  // The buffer, made this list's own before it changes.
  Data& own() {
    if (!data_)
      data_ = std::make_shared<Data>();
    else if (data_.use_count() > 1)
      data_ = std::make_shared<Data>(*data_);
    return *data_;
  }

  std::shared_ptr<Data> data_;
};

}  // namespace quorin
