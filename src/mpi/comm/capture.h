// Standard output into a string while a Capture lives: parts of the report
// made on one rank and written by rank 0.
#pragma once

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace quorin::mpi {

class Capture {
 public:
  Capture() : previous_(std::cout.rdbuf(text_.rdbuf())) {}
  ~Capture() { std::cout.rdbuf(previous_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

}  // namespace quorin::mpi
