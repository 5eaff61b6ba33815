#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <string_view>
#include <utility>

#include "flow.h"
#include "graph/repeated_name.h"
#include "number_text.h"
#include "parallel.h"
#include "report_text.h"

namespace quorin {

Edgelist::Edgelist(std::string name) : name_(std::move(name)) {}

std::string Edgelist::getName() const { return name_; }

// ---------------------------------------------------------------- appenders

void Edgelist::idxin(int value) { idxin_.push_back(value); }

void Edgelist::idxout(int value) { idxout_.push_back(value); }

void Edgelist::df(double value) {
  keepSourceValues();
  df_.push_back(value);
}

void Edgelist::keepSourceValues() {
  if (!sourceIsDf_) return;
  df_source_ = df_;
  sourceIsDf_ = false;
}

namespace {

// Appends `values`, taking over their storage when there is nothing before
// them: a list of a hundred million arcs is not copied.
template <typename T>
void appendList(std::vector<T>& list, std::vector<T>&& values) {
  if (list.empty())
    list = std::move(values);
  else
    list.insert(list.end(), values.begin(), values.end());
}

}  // namespace

void Edgelist::idxin(std::vector<int> values) {
  appendList(idxin_, std::move(values));
  enum_ = idxin_.size();
}

void Edgelist::idxout(std::vector<int> values) { appendList(idxout_, std::move(values)); }

void Edgelist::df(std::vector<double> values) {
  appendList(df_, std::move(values));
  std::vector<double>().swap(df_source_);
  sourceIsDf_ = true;
}

void Edgelist::reload_idxin(std::vector<int> values) {
  if (values.empty()) values = idxin_;
  idxin_.clear();
  idxin(std::move(values));
}

void Edgelist::reload_idxout(std::vector<int> values) {
  if (values.empty()) values = idxout_;
  idxout_.clear();
  idxout(std::move(values));
}

void Edgelist::reload_df(std::vector<double> values) {
  if (values.empty()) values = df_;
  df_.clear();
  df(std::move(values));
}

namespace {

NameList nameListOf(const std::vector<std::string>& names) {
  NameList list;
  std::size_t bytes = 0;
  for (const std::string& name : names) bytes += name.size();
  list.reserve(names.size(), bytes);
  for (const std::string& name : names) list.push_back(name);
  return list;
}

}  // namespace

void Edgelist::addNodes(const std::vector<std::string>& names) { addNodes(nameListOf(names)); }

// Numbers the given names from 0 whatever the list held before; a repeated
// name keeps the index of its last occurrence in nameidx_.
void Edgelist::addNodes(NameList names) {
  const std::size_t n = names.size();
  idxnodes_.reserve(idxnodes_.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    idxnodes_.push_back(static_cast<int>(i));
    if (nameMapsKept_) {
      idxname_[static_cast<int>(i)] = std::string(names[i]);
      nameidx_[std::string(names[i])] = static_cast<int>(i);
    }
  }
  if (vnames_.empty())
    vnames_ = std::move(names);
  else
    vnames_.append(names);
  nameMapsMade_ = nameMapsKept_;
  nnum_ = n;
}

// Replays addNodes: position p of vnames_ and idxnodes_ was added together.
void Edgelist::makeNameMaps() const {
  if (nameMapsMade_) return;
  idxname_.clear();
  nameidx_.clear();
  const std::size_t n = std::min(vnames_.size(), idxnodes_.size());
  for (std::size_t p = 0; p < n; ++p) {
    idxname_[idxnodes_[p]] = std::string(vnames_[p]);
    nameidx_[std::string(vnames_[p])] = idxnodes_[p];
  }
  nameMapsMade_ = true;
}

const std::map<int, std::string>& Edgelist::getIdxname() const {
  makeNameMaps();
  return idxname_;
}

const std::map<std::string, int>& Edgelist::getNameidx() const {
  makeNameMaps();
  return nameidx_;
}

// The maps can no longer be derived from the names once these are replaced.
void Edgelist::setNodes(const std::vector<std::string>& names) {
  makeNameMaps();
  nameMapsKept_ = true;
  vnames_ = nameListOf(names);
}

void Edgelist::setVnames(const std::vector<std::string>& names) { setNodes(names); }

// The first text stored for a key is the one kept.
void Edgelist::addToInfo(const std::string& key, const std::string& text) {
  info_.emplace(key, text);
  infoFlags_[key] = true;
}

bool Edgelist::isLoaded(const std::string& key) { return infoFlags_[key]; }

// ------------------------------------------------------------------- checks

// Only the first failing check is reported: each one ends the run.
void Edgelist::checkEdgelist() {
  checkName();
  checkNodes();
  checkUnique();
  checkSize();
  checkLoops();
  checkIdxs();
}

void Edgelist::checkName() const {
  if (name_.empty()) endRun(std::cerr, "\n  Error! Edgelist name is undefined .... exiting\n\n");
}

void Edgelist::checkNodes() const {
  if (vnames_.empty())
    endRun(std::cout, "  Input error! Edgelist::checkNodes()  Nodes are not loaded.\n\n");
}

void Edgelist::checkUnique() const {
  const auto repeat = firstRepeatedName(vnames_, repeatedNameBuckets(vnames_.size()));
  if (!repeat) return;
  std::ostringstream message;
  message << "  Input error! Vertex name '" << vnames_[repeat->second] << "' is repeated at positions "
          << repeat->first << " and " << repeat->second << ".\n\n";
  endRun(std::cout, message.str());
}

void Edgelist::checkSize() const {
  if (idxin_.size() == idxout_.size() && idxin_.size() == df_.size()) return;
  const ErrorText error;  // the lists shown are part of the message
  std::cout << "\nError! Wrong edge size. " << "\n";
  showEdges(false, 10);
  endRun(std::cout, "");
}

void Edgelist::checkLoops() const {
  const std::size_t arcs = std::min(idxin_.size(), idxout_.size());
  for (std::size_t e = 0; e < arcs; ++e) {
    if (idxout_[e] != idxin_[e]) continue;
    std::ostringstream message;
    message << "  Loops are not allowed." << "\n"
            << "  " << idxout_[e] << " -> " << idxin_[e] << "\n";
    endRun(std::cout, message.str());
  }
}

namespace {

// A negative index wraps to a huge unsigned number and so fails the bound.
void checkIndexList(const std::vector<int>& indices, std::size_t bound, const char* label) {
  for (std::size_t e = 0; e < indices.size(); ++e) {
    const auto index = static_cast<std::uint64_t>(indices[e]);
    if (index < bound) continue;
    std::ostringstream message;
    message << " \nInput error. Index to big! Should be less then " << bound << "\n"
            << label << index << " at position " << e << ".\n\n";
    endRun(std::cout, message.str());
  }
}

}  // namespace

void Edgelist::checkIdxs() const {
  checkIndexList(idxin_, nnum_, "   idx_in = ");
  checkIndexList(idxout_, nnum_, "   idx_out = ");
}

bool Edgelist::flowHasNegativeValue() const {
  return std::any_of(df_.begin(), df_.end(), [](double value) { return value < 0.0; });
}

// --------------------------------------------------------------- printouts

namespace {

// Writes "{" a,b,... "}": a list may hold millions of items, formatted in
// blocks on the threads; add(text, i) adds item i with its comma.
template <typename Add>
void writeBraced(std::size_t count, Add add) {
  std::cout << '{';
  writeInBlocks(std::cout, count, 8192, add);
  std::cout << '}';
}

template <typename Number>
void printNumbers(const std::vector<Number>& values) {
  writeBraced(values.size(), [&](TextBuffer& text, std::size_t i) {
    char* out = text.room(1 + kNumberTextMax);
    if (i != 0) *out++ = ',';
    text.done(writeNumber(out, values[i]));
  });
}

}  // namespace

void Edgelist::printArcLines(const std::vector<double>& values, int width) const {
  std::cout << std::setw(width) << reportText::kHeadsLabel;
  printNumbers(idxin_);
  std::cout << reportText::kSizeOpening << idxin_.size() << ")" << "\n";
  std::cout << std::setw(width) << reportText::kTailsLabel;
  printNumbers(idxout_);
  std::cout << "\n";
  std::cout << std::setw(width) << reportText::kValuesLabel;
  printNumbers(values);
  std::cout << "\n";
}

// Reverses the negative arcs of the list itself before printing it.
void Edgelist::showEdgelist(bool source, int width) {
  makePositive();
  const std::vector<double>& values = source ? getdf_source() : df_;
  std::cout << std::setw(width + 6) << reportText::kEdgelistOpening << name_ << reportText::kEdgelistClosing;
  if (!vnames_.empty()) {
    std::cout << std::setw(width) << reportText::kNamesLabel;
    writeBraced(vnames_.size(), [&](TextBuffer& text, std::size_t i) {
      const std::string_view name = vnames_[i];
      char* out = text.room(1 + name.size());
      if (i != 0) *out++ = ',';
      text.done(writePadded(out, name, 0));
    });
    std::cout << reportText::kSizeOpening << vnames_.size() << ")" << "\n";
  }
  if (nnum_ == 0)
    std::cout << std::setw(width) << reportText::kNoEdges << "\n";
  else
    printArcLines(values, width);
  std::cout << "\n";
}

void Edgelist::showEdges(bool source, int width) const {
  std::cout << std::setw(width + 6) << "  Showing edges: (" << name_ << ")" << "\n";
  printArcLines(source ? getdf_source() : df_, width);
}

// ----------------------------------------------------------- transformations

namespace {

// One arc keyed by its vertex pair, smaller index first, with its value
// signed so that it runs from the larger index to the smaller one.
struct KeyedArc {
  int lo;
  int hi;
  double value;
};

std::string formatted(const char* format, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

std::string formatted(const char* format, double a, double b) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

}  // namespace

namespace {

bool pairBefore(const KeyedArc& a, const KeyedArc& b) {
  return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
}

// Cuts [0, count) into one slice per thread (none under kSliceMin items):
// slices run side by side; a stable sort or an in-order merge has one result
// whatever the cut, so the number of threads never shows in it.
constexpr std::size_t kSliceMin = 1 << 16;

std::size_t sliceSize(std::size_t count) {
  const auto threads = static_cast<std::size_t>(threadCount());
  const std::size_t slices = std::max<std::size_t>(1, std::min(threads, count / kSliceMin));
  return std::max<std::size_t>(1, (count + slices - 1) / slices);
}

// Stable counting sort on one key, all keys in [0, bound): each slice counts
// its keys, and the slices then place their arcs side by side, slice s of a
// key after the same key's arcs of slices before it.
void stableOrderBy(std::vector<KeyedArc>& arcs, int KeyedArc::*key, std::size_t bound) {
  const std::size_t size = sliceSize(arcs.size());
  const std::size_t slices = (arcs.size() + size - 1) / size;
  std::vector<std::vector<std::size_t>> next(slices, std::vector<std::size_t>(bound, 0));
  forEachBlock(arcs.size(), size, [&](std::size_t slice, std::size_t begin, std::size_t end) {
    std::vector<std::size_t>& count = next[slice];
    for (std::size_t i = begin; i < end; ++i) ++count[static_cast<std::size_t>(arcs[i].*key)];
  });
  std::size_t place = 0;
  for (std::size_t k = 0; k < bound; ++k)
    for (std::vector<std::size_t>& count : next) {
      const std::size_t here = count[k];
      count[k] = place;
      place += here;
    }
  std::vector<KeyedArc> sorted(arcs.size());
  forEachBlock(arcs.size(), size, [&](std::size_t slice, std::size_t begin, std::size_t end) {
    std::vector<std::size_t>& start = next[slice];
    for (std::size_t i = begin; i < end; ++i)
      sorted[start[static_cast<std::size_t>(arcs[i].*key)]++] = arcs[i];
  });
  arcs.swap(sorted);
}

// Whether arcs are in pair order: each slice checks its own arcs and the
// step from the slice before.
bool inPairOrder(const std::vector<KeyedArc>& arcs) {
  const std::size_t size = sliceSize(arcs.size());
  std::vector<char> ordered((arcs.size() + size - 1) / size, 1);
  forEachBlock(arcs.size(), size, [&](std::size_t slice, std::size_t begin, std::size_t end) {
    const auto first = arcs.begin() + static_cast<std::ptrdiff_t>(begin > 0 ? begin - 1 : 0);
    ordered[slice] = std::is_sorted(first, arcs.begin() + static_cast<std::ptrdiff_t>(end), pairBefore);
  });
  return std::all_of(ordered.begin(), ordered.end(), [](char flag) { return flag != 0; });
}

// Orders by vertex pair, keeping list order within a pair.  A list already
// in order (as when nothing is merged and arcs come pair by pair) is only
// checked; otherwise two counting passes, by the larger index and then by the
// smaller one, sort it in linear time.
void orderByPair(std::vector<KeyedArc>& arcs) {
  if (inPairOrder(arcs)) return;
  int lowest = 0;
  int highest = 0;
  for (const KeyedArc& arc : arcs) {
    lowest = std::min(lowest, arc.lo);
    highest = std::max(highest, arc.hi);
  }
  if (lowest < 0) {  // indices that loading would have refused
    std::stable_sort(arcs.begin(), arcs.end(), pairBefore);
    return;
  }
  const std::size_t bound = static_cast<std::size_t>(highest) + 1;
  stableOrderBy(arcs, &KeyedArc::hi, bound);
  stableOrderBy(arcs, &KeyedArc::lo, bound);
}

bool samePair(const KeyedArc& a, const KeyedArc& b) { return a.lo == b.lo && a.hi == b.hi; }

// Where the merge slices of arcs in pair order begin, each at the first arc
// of a pair, and the end: a pair is merged within one slice.
std::vector<std::size_t> pairSlices(const std::vector<KeyedArc>& arcs) {
  const std::size_t size = sliceSize(arcs.size());
  const std::size_t slices = (arcs.size() + size - 1) / size;
  std::vector<std::size_t> cut(slices + 1, arcs.size());
  cut[0] = 0;
  for (std::size_t slice = 1; slice < slices; ++slice) {
    std::size_t at = std::max(slice * size, cut[slice - 1]);
    while (at > 0 && at < arcs.size() && samePair(arcs[at - 1], arcs[at])) ++at;
    cut[slice] = at;
  }
  return cut;
}

// Merges the runs of equal pairs in arcs[begin, end) into one arc each,
// summed in list order (averaged on request), written from `begin` on;
// returns how many there are.
std::size_t mergePairs(std::vector<KeyedArc>& arcs, std::size_t begin, std::size_t end,
                       bool average) {
  std::size_t kept = begin;
  for (std::size_t first = begin; first < end;) {
    double sum = 0.0;
    std::size_t last = first;
    for (; last < end && samePair(arcs[last], arcs[first]); ++last) sum += arcs[last].value;
    arcs[kept++] = {arcs[first].lo, arcs[first].hi,
                    average ? sum / static_cast<double>(last - first) : sum};
    first = last;
  }
  return kept - begin;
}

}  // namespace

// Keeping each pair's values in list order makes the sums come out as a
// running sum in list order would.
void Edgelist::aggregate() {
  if (std::find(aggmethods_.begin(), aggmethods_.end(), aggmethod_) == aggmethods_.end()) {
    std::ostringstream message;
    message << "\n  Input error (Edgelist::aggmethod_) = '" << aggmethod_ << "'\n"
            << "  Aggregation method should be: " << "[" << sjoin(aggmethods_, ',') << "]\n"
            << "\n\n";
    endRun(std::cout, message.str());
  }
  const bool average = aggmethod_ == "average";
  if (!average && aggmethod_ != "sum") return;

  const std::size_t arcs = std::min({enum_, idxin_.size(), idxout_.size(), df_.size()});
  std::vector<KeyedArc> keyed(arcs);
  forEachBlock(arcs, kSliceMin, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      const int h = idxin_[e];
      const int t = idxout_[e];
      keyed[e] = h < t ? KeyedArc{h, t, df_[e]} : KeyedArc{t, h, -df_[e]};
    }
  });
  // The lists are replaced as a whole (without arcs, a reload keeps them):
  // their storage goes before the aggregated lists are made.
  if (arcs > 0) {
    std::vector<int>().swap(idxin_);
    std::vector<int>().swap(idxout_);
    std::vector<double>().swap(df_);
  }
  orderByPair(keyed);

  // Pairs are merged in place, slice by slice, then the lists made at their
  // final size.
  const std::vector<std::size_t> cut = pairSlices(keyed);
  const std::size_t slices = cut.size() - 1;
  std::vector<std::size_t> offset(slices + 1, 0);
  forEachBlock(slices, 1, [&](std::size_t slice, std::size_t, std::size_t) {
    offset[slice + 1] = mergePairs(keyed, cut[slice], cut[slice + 1], average);
  });
  for (std::size_t slice = 0; slice < slices; ++slice) offset[slice + 1] += offset[slice];
  std::vector<int> heads(offset[slices]);
  std::vector<int> tails(offset[slices]);
  std::vector<double> values(offset[slices]);
  forEachBlock(slices, 1, [&](std::size_t slice, std::size_t, std::size_t) {
    for (std::size_t p = offset[slice]; p < offset[slice + 1]; ++p) {
      const KeyedArc& arc = keyed[cut[slice] + (p - offset[slice])];
      heads[p] = arc.lo;
      tails[p] = arc.hi;
      values[p] = arc.value;
    }
  });
  std::vector<KeyedArc>().swap(keyed);
  reload_idxin(std::move(heads));
  reload_idxout(std::move(tails));
  reload_df(std::move(values));
}

double largestMagnitude(const std::vector<double>& values) {
  double largest = -1.0;
  for (const double value : values)
    if (!std::isnan(value)) largest = std::max(largest, std::fabs(value));
  return largest;
}

void scaleToNorm(std::vector<double>& values, double largest, double norm) {
  for (double& value : values) {
    // norm * value / largest, the digits every flow has had; where the
    // product leaves the normal doubles, value / largest (in [-1, 1]) is
    // taken first, so that nothing overflows or underflows.
    const double product = norm * value;
    const bool fits = std::isnormal(product) || (product == 0.0 && value == 0.0);
    value = fits ? product / largest : value / largest * norm;
  }
}

void Edgelist::normalize(double norm) {
  infoFlags_["flownorm"] = false;
  if (!(norm > 0.0)) return;
  flownorm_ = norm;
  const double largest = largestMagnitude(df_);
  if (df_.empty() || !(largest > 0.0)) return;
  std::vector<double> scaled = df_;
  scaleToNorm(scaled, largest, norm);
  df_.clear();
  df(std::move(scaled));
  addToInfo("flownorm", formatted("flow normalized to: %g", norm));
}

void Edgelist::multiply(double factor) {
  keepSourceValues();
  for (double& value : df_) value *= factor;
}

std::string logarithmRefusal(const std::vector<double>& values, bool zero) {
  return std::string(" Can't take logarithm! Flow has ") + (zero ? "zero" : "negative") +
         " values:\n   - flowvalues = [" + sjoin(values, ',') + "]\n";
}

void takeLogarithms(std::vector<double>& values, double base) {
  const double lnBase = std::log(base);
  for (double& value : values) value = std::log(value) / lnBase;
}

void Edgelist::logFlow() {
  if (std::find(df_.begin(), df_.end(), 0.0) != df_.end()) endRun(std::cout, logarithmRefusal(df_, true));
  if (flowHasNegativeValue()) endRun(std::cout, logarithmRefusal(df_, false));
  std::vector<double> logs(df_.begin(), df_.begin() + static_cast<std::ptrdiff_t>(std::min(enum_, df_.size())));
  takeLogarithms(logs, base_);
  df_.clear();
  df(std::move(logs));
}

// The source value of a reversed arc is negated too, so it keeps describing
// the arc in its new direction.
void makeArcsPositive(std::vector<int>& heads, std::vector<int>& tails, std::vector<double>& values,
                      std::vector<double>* source) {
  const std::size_t arcs = std::min({heads.size(), tails.size(), values.size()});
  for (std::size_t e = 0; e < arcs; ++e) {
    if (!(values[e] < 0.0)) continue;
    std::swap(heads[e], tails[e]);
    values[e] = -values[e];
    if (source != nullptr && e < source->size()) (*source)[e] = -(*source)[e];
  }
}

// While the source values are the values themselves, reversing the values
// reverses them too.
void Edgelist::makePositive() { makeArcsPositive(idxin_, idxout_, df_, sourceIsDf_ ? nullptr : &df_source_); }

void Edgelist::setXrange(std::pair<double, double> range) {
  infoFlags_["xrange"] = false;
  if (range.first == range.second) return;
  Xrange_ = range;
  addToInfo("xrange", formatted("xrange: [%g,%g]", range.first, range.second));
}

// Any non-empty method is stored; aggregate is where it is validated.
void Edgelist::setAggmethod(const std::string& method) {
  infoFlags_["aggmethod"] = false;
  if (method.empty()) return;
  aggmethod_ = method;
  addToInfo("aggmethod", method);
}

// Vertex names are taken only when this list has none; otherwise they are
// not compared.
void Edgelist::join(const std::shared_ptr<Edgelist>& other) {
  if (name_.empty()) endRun(std::cout, "\n Edgelist has no name\n");
  if (vnames_.empty()) addNodes(other->vnames_);
  idxin(other->idxin_);
  idxout(other->idxout_);
  df(other->df_);
  name_ = getName() + "+" + other->getName();
}

void Edgelist::join(std::unique_ptr<Edgelist> other) {
  join(std::shared_ptr<Edgelist>(std::move(other)));
}

}  // namespace quorin
