// Parts of the potential and weight tables for callers that hold a
// component's values in slices (quorin-mpi): labels and the range check
// follow the same rules as for a whole component.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quorin {

// The label of a vertex in the weight table: a name of the form p.q (p, q
// integers, not both 0) is labelled with q - 1; any other name is its own
// label.
std::string weightLabel(const std::string& name);

// A range whose lower end, once an infinite end has taken the component's
// own extreme (its potentials run from lo to hi), is not below its upper end
// would print the component's ranking reversed or flat: the message of that
// error, if any.  {-Inf, Inf} keeps the component as it is and is always
// valid.
std::optional<std::string> rangeProblem(std::pair<double, double> range, int component, double lo, double hi);

}  // namespace quorin
