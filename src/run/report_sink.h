// Where the report goes.  The report has two kinds of text: what the
// leader writes once (headings, the banner, the footer), and lists every
// process holds a slice of, written slice after slice in the order of the
// processes.  A run on one process is its own leader and holds every slice
// whole, so both are plain writes to standard output; quorin-mpi's ranks
// send their slices to rank 0.
#pragma once

#include <iostream>
#include <string>
#include <string_view>

namespace quorin {

class ReportSink {
 public:
  virtual ~ReportSink() = default;

  // Whether this process writes the report (and the messages of the run).
  virtual bool leader() const { return true; }

  // Written once, by the leader; the others pass it by.
  void lead(std::string_view text) {
    if (leader()) std::cout << text;
  }

  // Collective: this process's slice of a text every process holds part of,
  // written after the slices of the processes before it.
  virtual void inRankOrder(const std::string& slice) { std::cout << slice; }
};

}  // namespace quorin
