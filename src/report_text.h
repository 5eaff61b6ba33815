// The report's fixed texts that more than one printout writes: quorin's
// own printouts of a whole flow and quorin-mpi's of a flow in slices print
// the same labels from here.
#pragma once

#include <string>
#include <string_view>

namespace quorin::reportText {

// The edge list: a heading with the flow's name between its opening and
// closing, then each list after its label (an opening brace follows) and,
// for the first lists, " (size: N)".
inline constexpr std::string_view kEdgelistOpening = "  Showing edgelist: (";
inline constexpr std::string_view kEdgelistClosing = "): \n";
inline constexpr std::string_view kNamesLabel = "    names: ";
inline constexpr std::string_view kNoEdges = "    edges: {}";
inline constexpr std::string_view kHeadsLabel = "    idxin: ";
inline constexpr std::string_view kTailsLabel = "   idxout: ";
inline constexpr std::string_view kValuesLabel = "       df: ";
inline constexpr std::string_view kSizeOpening = " (size: ";

// The components: one line "    K -> {v,...}" each, then the isolated
// vertices.
inline constexpr std::string_view kComponentsHeading = "  Showing components:\n";
inline std::string componentOpening(int k) { return "    " + std::to_string(k) + " -> {"; }
inline constexpr std::string_view kIsolatedOpening = "    isolated_vertices: {";

// The heading of a component's block in the potential table ("X", with
// "X ± SE" where it shows standard errors) or the weight table ("W").
inline std::string blockHeading(int component, std::string_view what) {
  return "Comp_" + std::to_string(component) + " (node -> " + std::string(what) + ")";
}

// The headings of the two tables.
inline constexpr std::string_view kPotentialHeading = "  Potential\n  ---------\n";
inline constexpr std::string_view kWeightHeading = "  Weight\n  ------\n";

}  // namespace quorin::reportText
