// Names stored back to back in one buffer: a list of millions of vertex
// names costs its bytes and one offset per name, not a string object each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

class NameList {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Bytes of all names together.
  std::size_t bytes() const { return chars_.size(); }

  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : static_cast<std::size_t>(ends_[i - 1]);
    return std::string_view(chars_.data() + begin, static_cast<std::size_t>(ends_[i]) - begin);
  }

  std::string_view at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("NameList::at");
    return (*this)[i];
  }

  void reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(names);
    chars_.reserve(bytes);
  }
  void push_back(std::string_view name) {
    chars_.append(name.data(), name.size());
    ends_.push_back(chars_.size());
  }
  void append(const NameList& other) {
    const std::uint64_t shift = chars_.size();
    chars_ += other.chars_;
    ends_.reserve(ends_.size() + other.ends_.size());
    for (const std::uint64_t end : other.ends_) ends_.push_back(shift + end);
  }
  void clear() {
    chars_.clear();
    ends_.clear();
  }

  std::vector<std::string> toStrings() const {
    std::vector<std::string> names;
    names.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) names.emplace_back((*this)[i]);
    return names;
  }

  friend bool operator==(const NameList& a, const NameList& b) {
    return a.ends_ == b.ends_ && a.chars_ == b.chars_;
  }
  friend bool operator!=(const NameList& a, const NameList& b) { return !(a == b); }

 private:
  std::string chars_;
  std::vector<std::uint64_t> ends_;  // where each name ends in chars_
};

}  // namespace quorin
