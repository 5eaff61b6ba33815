// One entry of a vertex's incidence list: the vertex at the other end of the
// arc and the arc's index.  The neighbour is stored so that a walk over the
// graph reads it from the list itself instead of from the arc arrays.
#pragma once

namespace quorin {

struct IncidentArc {
  int neighbour;
  int arc;
};

}  // namespace quorin
