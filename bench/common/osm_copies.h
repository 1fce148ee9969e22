#pragma once
// An OpenStreetMap file written as n copies of itself side by side, for the
// benchmarks that measure how the import and export grow with the map: in a
// strip from west to east, or in a square of rows from south to north (a
// country-shaped map rather than one thin strip). The first copy's bounds
// are widened over every copy.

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
inline std::size_t copyNumber(const std::string& text, std::size_t at, bool degrees, long long offset,
                              double shift, std::string& out) {
  const std::size_t end = text.find('"', at);
  const std::string value = text.substr(at, end - at);
  if (degrees) {
    char moved[32];
    std::snprintf(moved, sizeof moved, "%.7f", std::strtod(value.c_str(), nullptr) + shift);
    out += moved;
  } else {
    out += std::to_string(std::strtoll(value.c_str(), nullptr, 10) + offset);
  }
  return end;
}

// The elements of the OpenStreetMap text (between its "<osm" line and
// "</osm>") with every id and reference moved by offset, every longitude by
// east degrees and every latitude by north degrees.
inline std::string movedElements(const std::string& text, long long offset, double east, double north = 0) {
  const std::size_t bodyStart = text.find('\n', text.find("<osm")) + 1;
  const std::size_t bodyEnd = text.rfind("</osm>");
  std::string out;
  out.reserve(bodyEnd - bodyStart + (bodyEnd - bodyStart) / 16);
  enum class Moved { kId, kLongitude, kLatitude };
  static const struct {
    const char* key;
    Moved moved;
  } kAttributes[] = {
      {" id=\"", Moved::kId}, {" ref=\"", Moved::kId}, {" lon=\"", Moved::kLongitude}, {" lat=\"", Moved::kLatitude}};
  // Where each attribute occurs next: searched again only once passed, so
  // a key that no longer occurs is not looked for to the end at every step.
  std::size_t nextOf[std::size(kAttributes)];
  for (std::size_t k = 0; k < std::size(kAttributes); ++k) nextOf[k] = text.find(kAttributes[k].key, bodyStart);
  std::size_t at = bodyStart;
  while (at < bodyEnd) {
    std::size_t next = bodyEnd, length = 0;
    Moved moved = Moved::kId;
    for (std::size_t k = 0; k < std::size(kAttributes); ++k) {
      const auto& attribute = kAttributes[k];
      if (nextOf[k] != std::string::npos && nextOf[k] < at) nextOf[k] = text.find(attribute.key, at);
      const std::size_t found = nextOf[k];
      if (found < next) {
        next = found;
        length = std::strlen(attribute.key);
        moved = attribute.moved;
      }
    }
    if (next >= bodyEnd) break;
    out.append(text, at, next + length - at);
    const double shift = moved == Moved::kLongitude ? east : north;
    at = copyNumber(text, next + length, moved != Moved::kId, offset, shift, out);
  }
  out.append(text, at, bodyEnd - at);
  // Only the first copy keeps the bounds line (indented or not).
  const std::size_t firstElement = text.find_first_not_of(" \t", bodyStart);
  if (offset != 0 && text.compare(firstElement, 8, "<bounds ") == 0) out.erase(0, out.find('\n') + 1);
  return out;
}

// The first line of the elements with its bounds' east and north edges
// moved by east and north degrees, when that line is a bounds line: the
// bounds then cover every copy. A reader that clips to the bounds (as mkgmap
// does) would otherwise keep the first copy only, whatever the count.
inline void widenBounds(std::string& elements, double east, double north) {
  const std::size_t lineEnd = elements.find('\n');
  const std::size_t bounds = elements.find("<bounds ");
  if (bounds == std::string::npos || bounds > lineEnd) return;
  for (const auto& [key, shift] : {std::pair<std::string, double>{" maxlon=\"", east}, {" maxlat=\"", north}}) {
    const std::size_t at = elements.find(key, bounds);
    if (at == std::string::npos || at > lineEnd) continue;
    const std::size_t valueStart = at + key.size();
    std::string moved;
    const std::size_t valueEnd = copyNumber(elements, valueStart, true, 0, shift, moved);
    elements.replace(valueStart, valueEnd - valueStart, moved);
  }
}

// How the copies lie: in one row from west to east, or in rows of about the
// square root of their count, from south to north.
enum class CopyLayout { kStrip, kSquare };

// Writes n copies of the file side by side; false when it cannot.
inline bool writeCopies(const std::string& osm, int n, const std::string& path,
                        CopyLayout layout = CopyLayout::kStrip) {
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
  // relation, so the copies are written kind by kind.
  constexpr long long kIdStep = 10000000000LL;
  constexpr double kShiftDegrees = 0.3;
  int perRow = n;
  if (layout == CopyLayout::kSquare)
    while (perRow > 1 && (perRow - 1) * (perRow - 1) >= n) --perRow;
  std::vector<std::string> copies;
  for (int k = 0; k < n; ++k)
    copies.push_back(movedElements(text, k * kIdStep, kShiftDegrees * (k % perRow), kShiftDegrees * (k / perRow)));
  if (!copies.empty())
    widenBounds(copies.front(), kShiftDegrees * (std::min(n, perRow) - 1), kShiftDegrees * ((n - 1) / perRow));
  const auto firstOf = [](const std::string& copy, const char* element) {
    const std::size_t found = copy.find(element);
    return found == std::string::npos ? copy.size() : copy.rfind('\n', found) + 1;
  };
  for (int kind = 0; kind < 3; ++kind) {
    for (const std::string& copy : copies) {
      const std::size_t ways = firstOf(copy, "<way "), relations = std::max(ways, firstOf(copy, "<relation "));
      const std::size_t from = kind == 0 ? 0 : kind == 1 ? ways : relations;
      const std::size_t to = kind == 0 ? ways : kind == 1 ? relations : copy.size();
      out.write(copy.data() + from, static_cast<std::streamsize>(to - from));
    }
  }
  out << "</osm>\n";
  return static_cast<bool>(out);
}

}  // namespace bench
