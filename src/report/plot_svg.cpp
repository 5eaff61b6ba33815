#include "report/plot_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "number_text.h"
#include "solve/scaling.h"

// Helpers live in a namespace of their own: the report library compiles as
// one unit, where anonymous namespaces of its files meet.
namespace quorin::svgplot {
namespace {

// Geometry in SVG user units (pixels).
constexpr double kMargin = 16;
constexpr double kRow = 18;          // one alternative's row
constexpr double kGap = 12;          // between the names and the axis
constexpr double kAxisWidth = 440;   // the potential axis
constexpr double kGraphGap = 28;     // between the axis and the graph
constexpr double kGraphWidth = 230;  // the widest curve of the graph
constexpr double kHistogram = 64;    // height of a histogram's bars
// A generous average advance of the 12-pixel sans-serif face, so that
// estimated name widths rather overshoot than overlap.
constexpr double kCharWidth = 7.2;
constexpr std::size_t kNameChars = 40;  // longer names are cut, with an ellipsis
// A dot's hover text and the title cut names longer than this; an arc's
// hover text, of which a picture has up to 24,000, cuts its two names as the
// list does.  So names of any length leave the picture's size bounded.
constexpr std::size_t kHoverNameChars = 100;

constexpr char32_t kReplacement = 0xFFFD;

// ---- Text --------------------------------------------------------------

// The code point at text[i] and its length in bytes; kReplacement and one
// byte where the bytes are not well-formed UTF-8.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (i + length > text.size()) return {kReplacement, 1};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return {kReplacement, 1};
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {kReplacement, 1};
  return {code, length};
}

// The characters XML 1.0 allows in a document.
bool allowedInXml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendXmlChar(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&apos;"; return;
    default: appendUtf8(out, allowedInXml(c) ? c : kReplacement);
  }
}

// Characters of `text` as appendXml writes them.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decodeAt(text, i).second) ++count;
  return count;
}

// Appends `text` as XML character data or attribute text, cut to `limit`
// characters (the last one an ellipsis) when it is longer.
void appendXml(std::string& out, std::string_view text,
               std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  const bool cut = limit != std::numeric_limits<std::size_t>::max() &&
                   characterCount(text) > limit;
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (cut && written + 1 == limit) {
      appendUtf8(out, 0x2026);
      return;
    }
    const auto [code, length] = decodeAt(text, i);
    appendXmlChar(out, code);
    i += length;
    ++written;
  }
}

std::string shownName(std::string_view name) {
  std::string out;
  appendXml(out, name, kNameChars);
  return out;
}

std::size_t shownLength(std::string_view name) {
  return std::min(characterCount(name), kNameChars);
}

// A coordinate with one decimal.
void appendCoord(std::string& out, double value) {
  char buffer[32];
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, value,
                                  std::chars_format::fixed, 1);
  out.append(buffer, static_cast<std::size_t>(done.ptr - buffer));
}

std::string opacityText(double value) {
  char buffer[32];
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, value,
                                  std::chars_format::fixed, 2);
  return std::string(buffer, done.ptr);
}

std::string coord(double value) {
  std::string out;
  appendCoord(out, value);
  return out;
}

// A number for the eye: six significant digits, as the report prints it.
std::string number(double value) {
  std::string out;
  appendNumber(out, value);
  return out;
}

// The same for a difference of finite values computed as `plain`, or where
// that overflowed, as ten times `tenth`: the difference formed on tenths of
// its terms, which stays finite.
std::string number(double plain, double tenth) {
  if (std::isfinite(plain)) return number(plain);
  std::string text = number(tenth);  // beyond the doubles / 10: "d.ddddde+307"
  const std::size_t e = text.find('e');
  const int exponent = std::stoi(text.substr(e + 1)) + 1;
  text.resize(e + 1);
  text += exponent < 0 ? '-' : '+';
  text += std::to_string(std::abs(exponent));
  return text;
}

// A count with thousands separated: 12,345.
std::string count(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t k = digits.size(); k > 3; k -= 3) digits.insert(k - 3, ",");
  return digits;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return count(n) + " " + (n == 1 ? one : many);
}

// <text> at (x, y) with the given attributes; `body` is XML already.
void appendText(std::string& out, double x, double y, const char* attributes,
                const std::string& body) {
  out += "<text x=\"" + coord(x) + "\" y=\"" + coord(y) + "\"";
  if (*attributes != '\0') out += std::string(" ") + attributes;
  out += ">" + body + "</text>\n";
}

// ---- Scales ------------------------------------------------------------

// Potentials onto the horizontal axis.
struct Axis {
  double lo = 0.0;
  double hi = 1.0;
  double left = 0.0;
  double width = kAxisWidth;

  // An infinite value (a bar's end beyond the doubles) at the axis's end.
  double x(double value) const {
    if (std::isinf(value)) return value < 0 ? left : left + width;
    return left + fractionBetween(value, lo, hi) * width;
  }
};

// Round values 1, 2 or 5 times a power of ten, about six across the range.
std::vector<double> ticksOf(double lo, double hi) {
  const double raw = std::isfinite(hi - lo) ? (hi - lo) / 6.0 : hi / 6.0 - lo / 6.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  const double step =
      (fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0) * magnitude;
  std::vector<double> ticks;
  // At most a dozen ticks, whatever rounding does to the count.
  // hi + step * 1e-9 may round up to infinity at the largest doubles.
  for (double k = std::ceil(lo / step);
       k * step <= hi + step * 1e-9 && std::isfinite(k * step) && ticks.size() < 12; k += 1.0)
    ticks.push_back(std::fabs(k) < 0.5 ? 0.0 : k * step);
  return ticks;
}

// ---- Colours of the residuals ------------------------------------------

struct ResidualClass {
  double below;     // share of the largest value
  const char* colour;
  const char* label;
  double emphasis;  // opacity relative to the others
};

// From well explained to badly explained; the palette reads in grey too.
constexpr ResidualClass kResidualClasses[] = {
    {0.10, "#2c7bb6", "under 10%", 0.6},
    {0.25, "#74add1", "10\xE2\x80\x93" "25%", 0.7},
    {0.50, "#f39c4b", "25\xE2\x80\x93" "50%", 1.0},
    {std::numeric_limits<double>::infinity(), "#d7191c", "50% or more", 1.3},
};

// A share that is not a number (a residual beyond the doubles over a
// largest value beyond them) counts as badly explained.
std::size_t residualClass(double share) {
  constexpr std::size_t last = std::size(kResidualClasses) - 1;
  std::size_t k = 0;
  while (k < last && !(share < kResidualClasses[k].below)) ++k;
  return k;
}

// ---- One panel ---------------------------------------------------------

bool finite(double value) { return std::isfinite(value); }

std::size_t rowsOf(const PlotPanel& panel) {
  return panel.top.size() + (panel.large ? 1 + panel.bottom.size() : 0);
}

// Where the parts of every panel go, shared by all panels of a picture.
struct Layout {
  double rankRight = 0.0;  // ranks end here
  double nameRight = 0.0;  // names end here
  Axis axis;
  double graphLeft = 0.0;  // the graph's vertical line
  double width = 0.0;
};

class PanelWriter {
 public:
  PanelWriter(std::string& out, const Layout& layout) : out_(out), layout_(layout) {}

  // Draws `panel` from `top` down and returns the height used.
  double write(const PlotPanel& panel, double top) {
    panel_ = &panel;
    axis_ = layout_.axis;
    axis_.lo = panel.axisLo;
    axis_.hi = panel.axisHi;
    double y = top;
    y += writeTitle(y);
    rowsTop_ = y;
    writeRows();
    y += kRow * static_cast<double>(rowsOf(panel));
    writeAxis(y);
    y += 40;
    if (panel.large) y += writeHistogram(y);
    return y - top;
  }

 private:
  double rowY(std::size_t row) const { return rowsTop_ + kRow * (static_cast<double>(row) + 0.5); }
  double rowsBottom() const { return rowsTop_ + kRow * static_cast<double>(rowsOf(*panel_)); }

  // The title, a line of facts and, where the panel leaves something out or
  // adds marks, a line saying so; returns the height used.
  double writeTitle(double y) {
    const std::size_t n = panel_->vertices;
    appendText(out_, kMargin, y + 16, "font-size=\"15\" font-weight=\"bold\"",
               "Component " + std::to_string(panel_->id));
    std::string facts = plural(n, "alternative", "alternatives") + " \xC2\xB7 " +
                        plural(panel_->arcs, "comparison", "comparisons");
    if (finite(panel_->inconsistencyDeg))
      facts += " \xC2\xB7 inconsistency " + number(panel_->inconsistencyDeg) + "\xC2\xB0";
    appendText(out_, kMargin, y + 33, "fill=\"#555\"", facts);
    std::vector<std::string> notes;
    if (panel_->withSe) notes.emplace_back("bars: \xC2\xB1" "1.96 standard errors");
    if (panel_->large)
      notes.push_back("the top and bottom " + count(panel_->top.size()) + " listed");
    if (panel_->graph && panel_->graphArcs.size() < panel_->graphTotal)
      notes.push_back("the " + count(panel_->graphArcs.size()) + " worst-explained of " +
                      count(panel_->graphTotal) + " arcs drawn");
    if (notes.empty()) return 40;
    std::string line;
    for (const std::string& note : notes) line += (line.empty() ? "" : " \xC2\xB7 ") + note;
    appendText(out_, kMargin, y + 49, "fill=\"#555\"", line);
    return 56;
  }

  void writeRows() {
    const std::vector<double> ticks = ticksOf(axis_.lo, axis_.hi);
    out_ += "<g class=\"rows\">\n";
    for (std::size_t row = 0; row < rowsOf(*panel_); row += 2)
      out_ += "<rect x=\"" + coord(kMargin) + "\" y=\"" + coord(rowY(row) - kRow / 2) +
              "\" width=\"" + coord(axis_.left + axis_.width - kMargin) + "\" height=\"" +
              coord(kRow) + "\" fill=\"#f1f4f8\"/>\n";
    for (const double t : ticks)
      out_ += "<line x1=\"" + coord(axis_.x(t)) + "\" y1=\"" + coord(rowsTop_) + "\" x2=\"" +
              coord(axis_.x(t)) + "\" y2=\"" + coord(rowsBottom()) +
              "\" stroke=\"#d5dbe3\" stroke-width=\"1\"/>\n";
    for (std::size_t k = 0; k < panel_->top.size(); ++k) writeRow(k, panel_->top[k]);
    if (panel_->large) {
      const std::size_t between = panel_->vertices - panel_->top.size() - panel_->bottom.size();
      appendText(out_, layout_.nameRight, rowY(panel_->top.size()) + 4,
                 "text-anchor=\"end\" fill=\"#555\" font-style=\"italic\"",
                 "\xE2\x8B\xAE " + count(between) + " more");
      for (std::size_t k = 0; k < panel_->bottom.size(); ++k)
        writeRow(panel_->top.size() + 1 + k, panel_->bottom[k]);
    }
    out_ += "</g>\n";
    if (panel_->graph) writeGraph();
  }

  void writeRow(std::size_t row, const PlotRow& listed) {
    const double y = rowY(row);
    const int rank = listed.rank;
    if (rank > 0)
      appendText(out_, layout_.rankRight, y + 4, "text-anchor=\"end\" fill=\"#777\"",
                 std::to_string(rank));
    appendText(out_, layout_.nameRight, y + 4, "text-anchor=\"end\"", shownName(listed.name));
    const double p = listed.potential;
    if (!finite(p)) return;
    const double se = listed.se;
    std::string tip;
    appendXml(tip, listed.name, kHoverNameChars);
    tip += ": potential " + number(p);
    if (rank > 0) tip += ", rank " + std::to_string(rank);
    if (finite(se)) tip += ", standard error " + number(se);
    out_ += "<g><title>" + tip + "</title>\n";
    if (finite(se) && se > 0) {
      const double a = axis_.x(p - 1.96 * se);
      const double b = axis_.x(p + 1.96 * se);
      out_ += "<path d=\"M" + coord(a) + " " + coord(y) + "H" + coord(b) + "M" + coord(a) + " " +
              coord(y - 4) + "v8M" + coord(b) + " " + coord(y - 4) +
              "v8\" stroke=\"#1f3b5a\" stroke-width=\"1.2\" fill=\"none\"/>\n";
    }
    out_ += "<circle cx=\"" + coord(axis_.x(p)) + "\" cy=\"" + coord(y) +
            "\" r=\"4\" fill=\"#1f3b5a\"/>\n</g>\n";
  }

  void writeAxis(double y) {
    const double right = axis_.left + axis_.width;
    out_ += "<g class=\"axis\">\n<line x1=\"" + coord(axis_.left) + "\" y1=\"" + coord(y) +
            "\" x2=\"" + coord(right) + "\" y2=\"" + coord(y) +
            "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
    for (const double t : ticksOf(axis_.lo, axis_.hi)) {
      const double x = axis_.x(t);
      out_ += "<line x1=\"" + coord(x) + "\" y1=\"" + coord(y) + "\" x2=\"" + coord(x) +
              "\" y2=\"" + coord(y + 5) + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
      appendText(out_, x, y + 18, "text-anchor=\"middle\"", number(t));
    }
    appendText(out_, axis_.left + axis_.width / 2, y + 34, "text-anchor=\"middle\" fill=\"#555\"",
               "potential");
    out_ += "</g>\n";
  }

  // The comparison graph: a curve per arc between the rows of its ends.
  void writeGraph() {
    const std::vector<PlotArc>& arcs = panel_->graphArcs;
    const double x = layout_.graphLeft;
    out_ += "<g class=\"graph\" fill=\"none\">\n<line x1=\"" + coord(x) + "\" y1=\"" +
            coord(rowsTop_) + "\" x2=\"" + coord(x) + "\" y2=\"" + coord(rowsBottom()) +
            "\" stroke=\"#bbb\" stroke-width=\"1\"/>\n";
    const double largest = panel_->largestValue > 0 ? panel_->largestValue : 1.0;
    // Many arcs are drawn thinner and lighter, so that the colours of the
    // worst-explained ones still stand out.
    const double many = std::max(1.0, static_cast<double>(arcs.size()) / 60.0);
    const double widest = std::max(2.0, 5.0 / std::sqrt(many));
    const double opacity = std::max(0.45, 0.9 / std::sqrt(many));
    // The longest possible curve takes the whole width; shorter ones keep
    // their proportions, so that curves of different spans part.
    const double bulge = std::min(2.5, kGraphWidth / std::max(kRow, (rowsBottom() - rowsTop_) / 2));
    std::vector<std::size_t> order(arcs.size());
    std::vector<double> share(arcs.size());
    std::vector<double> difference(arcs.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      order[k] = k;
      difference[k] = panel_->top[arcs[k].head].potential - panel_->top[arcs[k].tail].potential;
      share[k] = std::fabs(arcs[k].value - difference[k]) / largest;
    }
    // The worst-explained arcs are drawn last, over the others.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return share[a] < share[b]; });
    for (const std::size_t k : order) {
      if (arcs[k].head == arcs[k].tail) continue;
      const double yHead = rowY(arcs[k].head);
      const double yTail = rowY(arcs[k].tail);
      const double upper = std::min(yHead, yTail);
      const double lower = std::max(yHead, yTail);
      const double ry = (lower - upper) / 2;
      const double rx = ry * bulge;
      const ResidualClass& kind = kResidualClasses[residualClass(share[k])];
      const double width = 0.8 + productQuotient(widest - 0.8, std::fabs(arcs[k].value), largest);
      const bool against = arcs[k].value * difference[k] < 0;
      out_ += "<path d=\"M" + coord(x) + " " + coord(upper) + "A" + coord(rx) + " " + coord(ry) +
              " 0 0 1 " + coord(x) + " " + coord(lower) + "\" stroke=\"" + kind.colour +
              "\" stroke-width=\"" + coord(width) + "\" stroke-opacity=\"" +
              opacityText(std::min(1.0, opacity * kind.emphasis)) + "\"" +
              (against ? " stroke-dasharray=\"5 3\"" : "") + "><title>" + arcTip(k, difference[k]) +
              "</title></path>\n";
    }
    for (std::size_t k = 0; k < panel_->top.size(); ++k)
      out_ += "<circle cx=\"" + coord(x) + "\" cy=\"" + coord(rowY(k)) +
              "\" r=\"2.5\" fill=\"#1f3b5a\"/>\n";
    out_ += "</g>\n";
  }

  std::string arcTip(std::size_t k, double difference) const {
    const PlotArc& arc = panel_->graphArcs[k];
    const double head = panel_->top[arc.head].potential;
    const double tail = panel_->top[arc.tail].potential;
    const double differenceTenth = head / 10 - tail / 10;
    std::string tip;
    tip += shownName(panel_->top[arc.tail].name);
    tip += " \xE2\x86\x92 ";
    tip += shownName(panel_->top[arc.head].name);
    tip += ": value " + number(arc.value) + ", potential difference " + number(difference, differenceTenth) +
           ", residual " + number(arc.value - difference, arc.value / 10 - differenceTenth);
    return tip;
  }

  // The histogram of all potentials, under the axis; returns its height.
  double writeHistogram(double top) {
    const std::vector<std::size_t>& bins = panel_->bins;
    const std::size_t counted = std::accumulate(bins.begin(), bins.end(), std::size_t{0});
    const std::size_t most = *std::max_element(bins.begin(), bins.end());
    const double base = top + 16 + kHistogram;
    appendText(out_, axis_.left, top + 10, "fill=\"#555\"",
               "all " + count(counted) + " potentials (tallest bar: " + count(most) + ")");
    const double binWidth = axis_.width / kPlotBins;
    out_ += "<g class=\"histogram\" fill=\"#6b8fb5\">\n";
    for (int k = 0; k < kPlotBins; ++k) {
      const std::size_t n = bins[static_cast<std::size_t>(k)];
      if (n == 0) continue;
      const double h = std::max(1.0, kHistogram * static_cast<double>(n) / static_cast<double>(most));
      out_ += "<rect x=\"" + coord(axis_.left + binWidth * k + 0.5) + "\" y=\"" + coord(base - h) +
              "\" width=\"" + coord(binWidth - 1) + "\" height=\"" + coord(h) + "\"/>\n";
    }
    out_ += "</g>\n<line x1=\"" + coord(axis_.left) + "\" y1=\"" + coord(base) + "\" x2=\"" +
            coord(axis_.left + axis_.width) + "\" y2=\"" + coord(base) +
            "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
    return base - top + 16;
  }

  std::string& out_;
  const Layout& layout_;
  const PlotPanel* panel_ = nullptr;
  Axis axis_;
  double rowsTop_ = 0.0;
};

// ---- The document ------------------------------------------------------

// "3, 5, 13–40": the ids of the components left out, runs shortened.
std::string leftOutIds(const PlotPicture& picture, const PlotLimits& limits) {
  const std::vector<std::pair<int, int>>& runs = picture.leftOut;
  std::string text;
  for (std::size_t r = 0; r < runs.size() && r < limits.leftOutRuns; ++r) {
    if (r > 0) text += ", ";
    text += std::to_string(runs[r].first);
    if (runs[r].second != runs[r].first)
      text += (runs[r].second == runs[r].first + 1 ? ", " : "\xE2\x80\x93") +
              std::to_string(runs[r].second);
  }
  if (runs.size() > limits.leftOutRuns) text += ", \xE2\x80\xA6";
  return text;
}

std::string isolatedLine(const PlotPicture& picture) {
  std::string line = "Not compared with any other: " + plural(picture.isolatedCount, "alternative", "alternatives") + " (";
  for (std::size_t k = 0; k < picture.isolatedNames.size(); ++k) {
    if (k > 0) line += ", ";
    line += shownName(picture.isolatedNames[k]);
  }
  if (picture.isolatedCount > picture.isolatedNames.size()) line += ", \xE2\x80\xA6";
  return line + ")";
}

// The header lines as XML text, before the legend.
std::vector<std::string> headerLines(const PlotPicture& picture, const PlotLimits& limits) {
  std::vector<std::string> lines;
  const std::size_t all = picture.componentCount;
  const std::size_t drawn = picture.panels.size();
  if (all == 0)
    lines.emplace_back("No component has potentials.");
  else if (drawn < all)
    lines.push_back("The " + count(drawn) + " largest of " + count(all) +
                    " components are shown; left out: " + leftOutIds(picture, limits) + ".");
  else
    lines.push_back(plural(all, "component", "components") + ".");
  if (picture.isolatedCount > 0) lines.push_back(isolatedLine(picture));
  return lines;
}

class DocumentWriter {
 public:
  DocumentWriter(const PlotPicture& picture, const PlotLimits& limits) : picture_(picture), limits_(limits) {}

  std::string write() {
    const std::vector<PlotPanel>& panels = picture_.panels;
    const std::vector<std::string> lines = headerLines(picture_, limits_);
    const Layout layout = layoutOf(panels, lines);

    std::string body;
    double y = kMargin;
    std::string title;
    appendXml(title, picture_.flowName, kHoverNameChars);
    appendText(body, kMargin, y + 18, "font-size=\"18\" font-weight=\"bold\"",
               "Potentials of " + title);
    y += 28;
    for (const std::string& line : lines) {
      appendText(body, kMargin, y + 14, "fill=\"#333\"", line);
      y += 20;
    }
    y += writeLegend(body, y, panels);
    PanelWriter writer(body, layout);
    for (const PlotPanel& panel : panels) y += writer.write(panel, y + 14) + 14;
    y += kMargin;

    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coord(layout.width) +
        "\" height=\"" + coord(y) + "\" viewBox=\"0 0 " + coord(layout.width) + " " + coord(y) +
        "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"12\">\n<title>";
    out += "Potentials of " + title + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += body;
    out += "</svg>\n";
    return out;
  }

 private:
  static Layout layoutOf(const std::vector<PlotPanel>& panels, const std::vector<std::string>& lines) {
    std::size_t longest = 4;
    std::size_t largest = 1;
    bool graph = false;
    for (const PlotPanel& panel : panels) {
      largest = std::max(largest, panel.vertices);
      for (const PlotRow& row : panel.top) longest = std::max(longest, shownLength(row.name));
      for (const PlotRow& row : panel.bottom) longest = std::max(longest, shownLength(row.name));
      graph = graph || panel.graph;
    }
    Layout layout;
    layout.rankRight = kMargin + kCharWidth * static_cast<double>(std::to_string(largest).size());
    layout.nameRight = layout.rankRight + 12 + kCharWidth * static_cast<double>(longest);
    layout.axis.left = layout.nameRight + kGap + 8;
    layout.graphLeft = layout.axis.left + kAxisWidth + kGraphGap;
    layout.width = graph ? layout.graphLeft + kGraphWidth + kMargin
                         : layout.axis.left + kAxisWidth + kMargin;
    // Header lines are mostly ASCII; escapes make the estimate generous.
    for (const std::string& line : lines)
      layout.width = std::max(layout.width, 2 * kMargin + 6.6 * static_cast<double>(line.size()));
    return layout;
  }

  // The legend of the marks the panels use; returns its height.
  static double writeLegend(std::string& out, double top, const std::vector<PlotPanel>& panels) {
    const bool graph = std::any_of(panels.begin(), panels.end(), [](const PlotPanel& p) { return p.graph; });
    if (!graph) return 4;
    double x = kMargin;
    const double y = top + 14;
    appendText(out, x, y, "fill=\"#333\"",
               "Arcs: width = value; colour = |residual| as a share of the component\xE2\x80\x99s "
               "largest value:");
    const double y2 = y + 20;
    for (const ResidualClass& kind : kResidualClasses) {
      out += "<line x1=\"" + coord(x) + "\" y1=\"" + coord(y2 - 4) + "\" x2=\"" + coord(x + 22) +
             "\" y2=\"" + coord(y2 - 4) + "\" stroke=\"" + kind.colour +
             "\" stroke-width=\"4\"/>\n";
      appendText(out, x + 28, y2, "", kind.label);
      x += 28 + kCharWidth * static_cast<double>(characterCount(kind.label)) + 18;
    }
    x = kMargin;
    const double y3 = y2 + 20;
    out += "<line x1=\"" + coord(x) + "\" y1=\"" + coord(y3 - 4) + "\" x2=\"" + coord(x + 22) +
           "\" y2=\"" + coord(y3 - 4) +
           "\" stroke=\"#555\" stroke-width=\"2\" stroke-dasharray=\"5 3\"/>\n";
    appendText(out, x + 28, y3, "",
               "dashed: the potentials rank the pair the other way round than the arc");
    return 66;
  }

  const PlotPicture& picture_;
  const PlotLimits& limits_;
};

}  // namespace
}  // namespace quorin::svgplot

namespace quorin {

std::string plotSvg(const PlotPicture& picture, const PlotLimits& limits) {
  return svgplot::DocumentWriter(picture, limits).write();
}

std::string plotSvg(const Results& results, const std::vector<ResultArcs>& arcs, const PlotLimits& limits) {
  return plotSvg(plotPictureOf(results, arcs, limits), limits);
}

}  // namespace quorin
