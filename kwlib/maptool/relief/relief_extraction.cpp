/*
 * Reads the height lines and height points from a map's relief cells, converts them to map
 * coordinates and hands them to the relief model, the elevation surface or both; either may be
 * null. One walk over the cells serves both through callbacks. The first walk fills the model,
 * which is then built, and notes whether there are relief cells at all. Only if there are, and a
 * surface is given, does a second walk collect the single points as its spot heights.
 */
#include "kwlib/maptool/relief/relief_extraction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kwlib/map/map_records.h"
#include "kwlib/maptool/cell/cell_cursor.h"
#include "kwlib/maptool/cell/cell_polyline.h"
#include "kwlib/maptool/map/qnm_map.h"

namespace mt = kwlib::maptool;

namespace {

// The object's height: attribute 17550 (a number, or a float stored as its
// bits) times the factor; false without it.
bool objectHeight(mt::KwDataCell* cell, std::uint32_t object, float factor, std::vector<mt::AttributeItem>* items,
                  float* height) {
  std::uint32_t count = 0;
  if (!cell->GetAttributes(object, nullptr, &count, items, nullptr)) return false;
  for (const mt::AttributeItem& item : *items) {
    if (item.code != kReliefHeightAttribute) continue;
    float value = 0;
    switch (item.kind) {
      case kwlib::cell::kAttributeNumber:
        value = static_cast<float>(item.number);
        break;
      case kwlib::cell::kAttributeInteger:
        value = static_cast<float>(item.integer);
        break;
      case kwlib::cell::kAttributeWord:
        // The bits are copied, not converted: the word 0x41200000 becomes 10.0, while the number
        // kinds above convert their value. The first item with the height attribute decides, and
        // one of another kind means no height.
        std::memcpy(&value, &item.word, sizeof value);
        break;
      default:
        return false;
    }
    *height = value * factor;
    return true;
  }
  return false;
}

ReliefPoint mapPoint(const mt::MapView& view, std::int32_t x, std::int32_t y, float z) {
  mt::IntPoint32 geo;
  mt::MapView_DeviceToGeoPoint(&view, {x, y}, &geo);
  return {geo.x, geo.y, z};
}

// One pass over the relief cells: every line and point handed to the sinks.
template <typename Line, typename Point>
bool walkRelief(mt::QnmMap* map, float factor, bool* found, Line onLine, Point onPoint) {
  const cArray& cells = map->tables().cells;
  mt::CellCursor cursor;
  mt::CellCursor_Init(&cursor);
  bool ok = true;
  std::vector<mt::AttributeItem> items;
  for (std::uint32_t c = 0; ok && c < cells.count; ++c) {
    kwlib::catalog::QnmCell record;
    if (!kwlib::catalog::readCell(cells, c, &record) || !(record.flags & kReliefCellFlag)) continue;
    // Set as soon as a flagged cell is met, before it is opened, so it says nothing about whether
    // heights were read.
    if (found) *found = true;
    if (!mt::CellCursor_OpenCell(&cursor, 0, map, static_cast<std::int32_t>(c))) {
      ok = false;
      break;
    }
    mt::KwDataCell* cell = cursor.cell.get();
    const std::int32_t objects = cell->GetParams()->objectCount;
    for (std::int32_t o = 0; ok && o < objects; ++o) {
      const auto object = static_cast<std::uint32_t>(o);
      mt::CellPoint centre;
      const int geometry = cell->GetObjectInfo(object, nullptr, &centre, nullptr, nullptr, nullptr);
      float height = 0;
      if ((geometry != mt::kClassLine && geometry != mt::kClassPoint) ||
          !objectHeight(cell, object, factor, &items, &height))
        continue;
      if (geometry == mt::kClassPoint) {
        ok = onPoint(mapPoint(cursor.view, centre.x, centre.y, height));
        continue;
      }
      const std::vector<mt::CellPoint> points = mt::Cell_ObjectPolyline(cell, object);
      if (points.size() < 2) continue;
      std::vector<ReliefPoint> line;
      line.reserve(points.size());
      for (const mt::CellPoint& p : points) line.push_back(mapPoint(cursor.view, p.x, p.y, height));
      // A refusal by the callback ends both loops through ok instead of a return, so that the
      // cursor is still freed below.
      ok = onLine(line);
    }
  }
  mt::CellCursor_Free(&cursor);
  return ok;
}

}  // namespace

bool Relief_Extract(mt::QnmMap* map, KwHeightAnalyzer* model, KwElevationTools* surface, float factor,
                    bool* reliefFound) {
  bool found = false;
  if (reliefFound) *reliefFound = false;
  if (map == nullptr) return false;
  if (model) {
    model->reset();
    // Has to follow reset, which puts the scale back to 1. The model only keeps the factor here;
    // the heights it receives are already multiplied by it.
    model->setHeightScale(factor);
  }
  const bool gathered = walkRelief(
      map, factor, &found,
      [&](const std::vector<ReliefPoint>& line) {
        if (!model) return true;
        if (!model->startHeightLine(static_cast<std::uint32_t>(line.size()))) return false;
        for (const ReliefPoint& p : line)
          if (!model->addHeightLinePoint(p.x, p.y, p.z)) return false;
        return true;
      },
      [&](const ReliefPoint& p) { return !model || model->addHeightPoint(p.x, p.y, p.z); });
  // Written before the failure check, so the caller learns of relief cells even when reading them
  // failed.
  if (reliefFound) *reliefFound = found;
  if (!gathered) return false;
  // build needs a box with width and height, so a map with just one height point makes the whole
  // call fail here.
  if (model && found && !model->build()) return false;
  if (surface && found) {
    ReliefVector<ReliefPoint> spots;
    const bool spotted = walkRelief(
        map, factor, nullptr, [](const std::vector<ReliefPoint>&) { return true; },
        [&](const ReliefPoint& p) {
          spots.push_back(p);
          return true;
        });
    if (!spotted) return false;
    if (!spots.empty()) {
      // Has to come before setSpots, because prepare empties the spots as well. It also drops the
      // surface's earlier triangles and switches it to point mode; without any spots the surface
      // is left as it was.
      surface->prepare(-1);
      surface->setSpots(std::move(spots));
    }
  }
  return true;
}
