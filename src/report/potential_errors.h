// The potential table of the text report with standard errors (--se).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "solve/results.h"

namespace quorin {

class Flow;

// The parts of a component's block, for callers that hold its rows in
// slices (quorin-mpi).  `defined`: the component has a sigma.
std::string errorTableHeading(int id, bool defined, bool sort);
// A row: the label right-aligned in 9, the value as printed, and with
// `defined` the SE after the values padded to `width` (the widest value
// text of the component).
void appendErrorRow(std::string& text, const std::string& label, const std::string& value, std::size_t width,
                    bool defined, double se);
// The lines after the rows: sigma or why there is none, and how an
// estimate was found (`accuracy` set only for an estimate).
std::string errorTableFooter(const std::optional<double>& sigma, const std::optional<double>& accuracy,
                             int probes);
// A standard error `se` of potentials from lo to hi in the units of their
// values mapped onto scaledLo .. scaledHi: se · |scaledHi - scaledLo| /
// (hi - lo) (se itself when lo == hi).  Finite wherever that is, at any
// range: evaluated as se times the stretch while both are normal numbers,
// else without an intermediate step that overflows or underflows.
double errorInRange(double se, double lo, double hi, double scaledLo, double scaledHi);

// A component's block without its inconsistency lines; nameOf(k) is the
// name of the component's vertex k.
std::string componentErrorsText(const ComponentResult& component,
                                const std::function<const std::string&(std::size_t)>& nameOf, bool sort);

// Writes the blocks of the potential table as Flow::printPotentialOf does, but for
// `results` (collected from `flow`, standard errors added): each potential is
// followed by "± SE", the potentials in one column so that the errors line
// up.  The SE is in the units printed, so it is scaled with the range when
// one is in force.  Each component then gets a line with sigma (in the units
// of the flow values), or one saying why there is none, a line with the
// accuracy when the errors are estimated, and its inconsistency lines.
void printPotentialBlocksWithErrors(const Flow& flow, const Results& results, bool sort);

}  // namespace quorin
