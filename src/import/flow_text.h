// The text of a flow file.
#pragma once

#include <string>
#include <vector>

#include "import/forms.h"

namespace quorin::importer {

struct FlowContent {
  std::string name;                    // written as it stands
  std::vector<std::string> vertices;   // safe names, by vertex index
  const Comparisons* arcs = nullptr;
  std::string aggregate;               // empty: no aggmethod statement
  bool ratios = false;                 // the values are ratios (judgement matrix)
  std::string origin;                  // what the first comment line says
};

// The flow file: a comment, flowname, vertices, idxin (heads), idxout
// (tails), flowvalues and, when set, aggmethod.  Long lists continue on
// further lines, broken only after a comma, since the reader joins lines
// without a separator.
std::string flowText(const FlowContent& content);

}  // namespace quorin::importer
