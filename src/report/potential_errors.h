// The potential table of the text report with standard errors (--se).
#pragma once

#include "solve/results.h"

namespace quorin {

class Flow;

// Writes the potential section as Flow::printPotential does, but for
// `results` (collected from `flow`, standard errors added): each potential is
// followed by "± SE", the potentials in one column so that the errors line
// up.  The SE is in the units printed, so it is scaled with the range when
// one is in force.  Each component then gets a line with sigma (in the units
// of the flow values), or one saying why there is none, a line with the
// accuracy when the errors are estimated, and its inconsistency lines.
void printPotentialWithErrors(const Flow& flow, const Results& results, bool sort);

}  // namespace quorin
