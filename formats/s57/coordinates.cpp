/*
 * Turns the binary coordinate fields of a vector record into chart points and depths, and tests
 * points against the bounds of a cell's catalogue entry. Both readers empty their output, then
 * hand callbacks to forEachTuple, which walks the matching fields in record order, so a geometry
 * split over several fields comes out as one list. A failure leaves a message pending and returns
 * false; tuples of earlier fields may then still be in the vectors, so callers must go by the
 * result. The limit check works in the same integer units as the points, scaled by the cell's
 * COMF.
 */
#include "formats/s57/coordinates.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/c_locale.h"

namespace formats::s57 {

namespace {

using detail::kDegreesPerRadian;

constexpr int kOutsideCellCheck = 500;

// Calls room(n) with the number of tuples of width values of a field of tag,
// then take(reader) for each of them, field after field; false when a field
// is not a whole number of tuples.
template <typename Room, typename Take>
bool forEachTuple(const Iso8211Record& record, const char (&tag)[5], std::size_t width, Room room, Take take) {
  for (const Iso8211DirEntry& entry : record.entries) {
    if (!Iso8211_IsTag(entry.tag, tag)) continue;
    const auto length = static_cast<std::size_t>(entry.length);
    const std::size_t values = length > 0 ? length - 1 : 0;  // less the field terminator
    // Checked before room and take, so a bad field adds nothing. With width 2 a tuple is 8 bytes:
    // a field of 17 bytes leaves 16 and gives two pairs, one of 21 leaves 20 and fails.
    if (values % (4 * width) != 0) return false;
    FieldReader reader(record.fieldBytes(entry), values);
    room(values / (4 * width));
    for (std::size_t i = 0; i < values / (4 * width); ++i) take(reader);
  }
  return true;
}

std::string degreesText(double value) {
  char text[32];
  // Held until the function returns, so that the number is written with a decimal point whatever
  // locale the program runs in.
  platform::win::CLocaleScope cLocale;
  std::snprintf(text, sizeof text, "%.8lf", value);
  return text;
}

}  // namespace

bool S57_ReadCoords2D(const Iso8211Record& record, std::vector<_xy_>& points) {
  points.clear();
  // An edge's points are reserved at once, not grown a doubling at a time.
  const auto room = [&](std::size_t tuples) { points.reserve(points.size() + tuples); };
  const bool whole = forEachTuple(record, "SG2D", 2, room, [&](FieldReader& reader) {
    // Latitude is stored first. Two statements fix the order; calls placed straight into {x, y}
    // would run left to right and swap the axes.
    const std::int32_t y = reader.b24();
    const std::int32_t x = reader.b24();
    points.push_back({x, y});
  });
  if (!whole) S57Log_SetError(kMsgBadCoordinateCount, nullptr, 0);
  return whole;
}

bool S57_ReadCoords3D(const Iso8211Record& record, std::uint32_t somf, std::vector<_xy_>& points,
                  std::vector<std::int32_t>& depths) {
  points.clear();
  depths.clear();
  // SOMF is the divisor below, so 0 has to be turned away before any depth is worked out.
  if (somf == 0) {
    S57Log_SetError(kMsgBadDepth, "SOMF 0", 0);
    return false;
  }
  const auto room = [&](std::size_t tuples) {
    points.reserve(points.size() + tuples);
    depths.reserve(depths.size() + tuples);
  };
  const bool whole = forEachTuple(record, "SG3D", 3, room, [&](FieldReader& reader) {
    const std::int32_t y = reader.b24();
    const std::int32_t x = reader.b24();
    const std::int32_t depth = reader.b24();
    points.push_back({x, y});
    // With SOMF 10 a stored 123 is 12.3 units and becomes 1230. The cast to double also keeps
    // negative depths negative, which mixing signed with unsigned integers would not.
    depths.push_back(static_cast<std::int32_t>(std::lround(static_cast<double>(depth) / somf * 100.0)));
  });
  if (!whole) S57Log_SetError(kMsgBadCoordinateCount, nullptr, 0);
  return whole;
}

int S57_CheckCellLimits(const CellContext& cell, const std::vector<_xy_>& points) {
  const S57CatalogEntry* entry = cell.entry;
  // Equal south and north, or equal west and east, count as no bounds given.
  if (!entry || entry->slat == entry->nlat || entry->wlon == entry->elon) return 0;
  const double factor = cell.comf;
  const double south = entry->slat * kDegreesPerRadian;
  const double north = entry->nlat * kDegreesPerRadian;
  const double west = entry->wlon * kDegreesPerRadian;
  const double east = entry->elon * kDegreesPerRadian;
  // Rounding outwards keeps a point on the border inside: a south limit of 500000000.4 units
  // becomes 500000000.
  const double yMin = std::floor(south * factor);
  const double yMax = std::ceil(north * factor);
  const double xMin = std::floor(west * factor);
  const double xMax = std::ceil(east * factor);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool latitudeOut = points[i].y < yMin || points[i].y > yMax;
    const bool longitudeOut = points[i].x < xMin || points[i].x > xMax;
    if (!latitudeOut && !longitudeOut) continue;
    std::string detail = "Vertex #" + std::to_string(i + 1) + " ";
    if (latitudeOut) {
      detail += "Latitude: " + degreesText(points[i].y / factor) + ", CATD.SLAT: " + degreesText(south) +
                ", CATD.NLAT: " + degreesText(north);
    }
    if (longitudeOut) {
      if (latitudeOut) detail += ", ";
      detail += "Longitude: " + degreesText(points[i].x / factor) + ", CATD.WLON: " + degreesText(west) +
                ", CATD.ELON: " + degreesText(east);
    }
    S57Log_SetError(kMsgOutsideCell, detail.c_str(), kOutsideCellCheck);
    return static_cast<int>(i + 1);
  }
  return 0;
}

}  // namespace formats::s57
