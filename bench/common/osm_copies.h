#pragma once
// An OpenStreetMap file written as n copies of itself side by side (or in
// rows of copies), for the benchmarks that measure how the import and export
// grow with the map. The first copy's bounds are widened over every copy.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The number in the attribute's quotes that starts at text[at]: a longitude
// or latitude in decimal degrees moved by shift, or an id moved by offset.
inline std::size_t copyNumber(const std::string& text, std::size_t at, bool coordinate, long long offset,
                              double shift, std::string& out) {
  const std::size_t end = text.find('"', at);
  const std::string value = text.substr(at, end - at);
  if (coordinate) {
    char moved[32];
    std::snprintf(moved, sizeof moved, "%.7f", std::strtod(value.c_str(), nullptr) + shift);
    out += moved;
  } else {
    out += std::to_string(std::strtoll(value.c_str(), nullptr, 10) + offset);
  }
  return end;
}

// Where a copy goes: degrees east and north of the file.
struct CopyShift {
  double east = 0, north = 0;
};

// The elements of the OpenStreetMap text from bodyStart to bodyEnd with
// every id and reference moved by offset and every coordinate by the shift.
inline std::string movedElements(const std::string& text, std::size_t bodyStart, std::size_t bodyEnd,
                                 long long offset, CopyShift shift) {
  std::string out;
  out.reserve(bodyEnd - bodyStart + (bodyEnd - bodyStart) / 16);
  enum Kind { kId, kEast, kNorth };
  static const struct {
    const char* key;
    Kind kind;
  } kAttributes[] = {{" id=\"", kId}, {" ref=\"", kId}, {" lon=\"", kEast}, {" lat=\"", kNorth}};
  // Where each attribute occurs next: searched again only once passed, so
  // a key that no longer occurs is not looked for to the end at every step.
  std::size_t nextOf[std::size(kAttributes)];
  for (std::size_t k = 0; k < std::size(kAttributes); ++k) nextOf[k] = text.find(kAttributes[k].key, bodyStart);
  std::size_t at = bodyStart;
  while (at < bodyEnd) {
    std::size_t next = bodyEnd, length = 0;
    Kind kind = kId;
    for (std::size_t k = 0; k < std::size(kAttributes); ++k) {
      const auto& attribute = kAttributes[k];
      if (nextOf[k] != std::string::npos && nextOf[k] < at) nextOf[k] = text.find(attribute.key, at);
      const std::size_t found = nextOf[k];
      if (found < next) {
        next = found;
        length = std::strlen(attribute.key);
        kind = attribute.kind;
      }
    }
    if (next >= bodyEnd) break;
    out.append(text, at, next + length - at);
    if (kind == kNorth && shift.north == 0) {  // copies in one row keep their latitudes as written
      at = next + length;
      continue;
    }
    at = copyNumber(text, next + length, kind != kId, offset, kind == kEast ? shift.east : shift.north, out);
  }
  out.append(text, at, bodyEnd - at);
  return out;
}

// The first line of the elements with its bounds' east and north edges
// moved by the shift, when that line is a bounds line: the bounds then
// cover every copy. A reader that clips to the bounds (as mkgmap does)
// would otherwise keep the first copy only, whatever the count.
inline void widenBounds(std::string& elements, CopyShift shift) {
  const std::size_t lineEnd = elements.find('\n');
  const std::size_t bounds = elements.find("<bounds ");
  if (bounds == std::string::npos || bounds > lineEnd) return;
  for (const auto& [key, degrees] : {std::pair{" maxlon=\"", shift.east}, std::pair{" maxlat=\"", shift.north}}) {
    const std::size_t at = elements.find(key, bounds);
    if (at == std::string::npos || at > lineEnd) continue;
    const std::size_t valueStart = at + std::strlen(key);
    std::string moved;
    const std::size_t valueEnd = copyNumber(elements, valueStart, true, 0, degrees, moved);
    elements.replace(valueStart, valueEnd - valueStart, moved);
  }
}

// How the copies lie: in one row from west to east, or in rows of about the
// square root of their count, from south to north (a country-shaped map
// rather than one thin strip).
enum class CopyLayout { kStrip, kSquare };

// The number of copies in a row of the layout.
inline int copiesPerRow(int n, CopyLayout layout) {
  int perRow = n;
  if (layout == CopyLayout::kSquare)
    while (perRow > 1 && (perRow - 1) * (perRow - 1) >= n) --perRow;
  return perRow;
}

// Writes n copies of the file side by side, in rows of the given number of
// copies (0: one row) each north of the one before; false when it cannot.
inline bool writeCopies(const std::string& osm, int n, const std::string& path, int perRow = 0) {
  std::ifstream in(osm, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  const std::size_t osmLine = text.find("<osm");
  if (!in || osmLine == std::string::npos || text.rfind("</osm>") == std::string::npos) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.find('\n', osmLine) + 1));
  // Ids of every kind stay apart from those of the other copies. The reader
  // wants every node before the first way and every way before the first
  // relation, so the copies are written kind by kind, each copy's part made
  // as it is written (a whole layout may not fit in memory).
  constexpr long long kIdStep = 10000000000LL;
  constexpr double kEastDegrees = 0.3, kNorthDegrees = 0.8;
  if (perRow <= 0) perRow = n;
  const auto shiftOf = [&](int k) { return CopyShift{kEastDegrees * (k % perRow), kNorthDegrees * (k / perRow)}; };
  const std::size_t bodyStart = text.find('\n', osmLine) + 1, bodyEnd = text.rfind("</osm>");
  const auto firstOf = [&](const char* element) {
    const std::size_t found = text.find(element, bodyStart);
    return found == std::string::npos || found > bodyEnd ? bodyEnd : text.rfind('\n', found) + 1;
  };
  const std::size_t ways = firstOf("<way "), relations = std::max(ways, firstOf("<relation "));
  const std::size_t parts[] = {bodyStart, ways, relations, bodyEnd};
  // Only the first copy keeps the bounds line (indented or not), widened over every copy.
  const std::size_t firstElement = text.find_first_not_of(" \t", bodyStart);
  const bool bounds = text.compare(firstElement, 8, "<bounds ") == 0;
  for (int kind = 0; kind < 3; ++kind) {
    for (int k = 0; k < n; ++k) {
      std::string part = movedElements(text, parts[kind], parts[kind + 1], k * kIdStep, shiftOf(k));
      if (kind == 0 && k == 0) widenBounds(part, {kEastDegrees * (std::min(n, perRow) - 1), shiftOf(n - 1).north});
      if (kind == 0 && k != 0 && bounds) part.erase(0, part.find('\n') + 1);
      out.write(part.data(), static_cast<std::streamsize>(part.size()));
    }
  }
  out << "</osm>\n";
  return static_cast<bool>(out);
}

}  // namespace bench
