#include <iomanip>
#include <iostream>
#include <utility>

#include "flow.h"

namespace quorin {

// Sizes nothing: the structures are sized when the flow is prepared.
Flow::Flow(std::string name) : Edgelist(name), flowName_(std::move(name)) {}

std::string Flow::getName() const { return flowName_; }

void Flow::loadEdges(std::vector<std::string> names, std::vector<int> heads,
                     std::vector<int> tails, std::vector<double> values) {
  addNodes(names);
  std::vector<std::string>().swap(names);
  loadArcs(std::move(heads), std::move(tails), std::move(values));
}

void Flow::loadEdgeLists(NameList names, std::vector<int> heads, std::vector<int> tails,
                         std::vector<double> values) {
  addNodes(std::move(names));
  loadArcs(std::move(heads), std::move(tails), std::move(values));
}

void Flow::loadArcs(std::vector<int> heads, std::vector<int> tails, std::vector<double> values) {
  idxin(std::move(heads));
  idxout(std::move(tails));
  df(std::move(values));
  checkEdgelist();
  status_["edges"] = true;
}

// Only the vertex names and the arcs of `list` are taken, none of its settings.
void Flow::loadEdges(const std::shared_ptr<Edgelist>& list) {
  loadEdges(list->getVnames(), list->getidxin(), list->getidxout(), list->getdf());
}

void Flow::reloadEdges() {
  reload_idxin();
  reload_idxout();
  reload_df();
  checkEdgelist();
  status_["edges"] = true;
  status_["join"] = false;
}

namespace {

std::string vertexNamesError(const std::string& name, const std::vector<std::string>& names,
                             const std::string& otherName,
                             const std::vector<std::string>& otherNames) {
  std::string message = " Vertex names error!\n \n";
  message += name + ": " + sjoin(names, ',') + "\n";
  message += otherName + ": " + sjoin(otherNames, ',') + "\n\n";
  return message;
}

}  // namespace

// Appended arcs are not checked again: the vertex lists are required to be
// equal, and each flow's arcs were checked against its own list when loaded.
void Flow::joinEdges(const std::shared_ptr<Flow>& other) {
  std::string joinedName = getName();
  if (status_["edges"]) {
    if (vnames_ != other->vnames_)
      endRun(std::cout,
             vertexNamesError(joinedName, vnames_.toStrings(), other->getName(),
                              other->vnames_.toStrings()));
    idxin(other->idxin_);
    idxout(other->idxout_);
    df(other->df_);
    status_["join"] = true;
    joinedName += "+" + other->getName();
  } else {
    loadEdgeLists(other->vnames_, other->idxin_, other->idxout_, other->df_);
  }
  flowName_ = joinedName;
  name_ = joinedName;
}

// A multimap inserts after the existing pairs of the same name.
void Flow::addAttr(std::string name, std::string value) {
  attrs_.emplace(std::move(name), std::move(value));
}

// A name without an index (topology not built yet) prints as 0.
void Flow::printVertices() {
  const std::map<std::string, int>& indices = getNameToIdx();
  for (std::size_t i = 0; i < vnames_.size(); ++i) {
    const std::string name(vnames_[i]);
    const auto found = indices.find(name);
    const int idx = found == indices.end() ? 0 : found->second;
    std::cout << idx << "." << name << ", ";
  }
  std::cout << "\n";
}

void Flow::showInconsistency() const {
  std::cout << std::setw(8) << "inc:" << ":" << "\n";
  for (const auto& [component, index] : incIdx_)
    std::cout << std::setw(8) << component << " -> " << index << "\n";
}

}  // namespace quorin
