// FSPT: 8-byte pointers of NAME (RCNM b11, RCID b14), ORNT, USAG, MASK
// (b11 each; ORNT 1 forward, 2 reverse; USAG 1 exterior, 2 interior,
// 3 truncated exterior; MASK 1 mask, 2 show; 255 not relevant).

#include "formats/s57/feature_geometry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_table.h"
#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/s57_messages.h"

namespace formats::s57 {

namespace {

using detail::kNotRelevant;

constexpr std::size_t kFsptPointerSize = 8;
constexpr std::size_t kDx90PointerSize = 12;
constexpr std::uint8_t kForward = 1;
constexpr std::uint8_t kReverse = 2;
constexpr std::uint8_t kExterior = 1;
constexpr std::uint8_t kInterior = 2;
constexpr std::uint8_t kTruncated = 3;
constexpr std::uint8_t kMask = 1;
constexpr std::uint8_t kShow = 2;
// Marks of edge references in lines and rings.
constexpr std::uint32_t kRefReversed = 0x10;
// The marks share one reference with the edge index and are tested bit by bit. A reversed, masked
// interior edge carries 0x10 + 0x40 + 0x80 = 0xD0.
constexpr std::uint32_t kRefTruncated = 0x20;
constexpr std::uint32_t kRefMasked = 0x40;
constexpr std::uint32_t kRefInterior = 0x80;

// Both formats are brought to this one form, with the DX90 letters turned into the FSPT codes, so
// the geometry builders below work on one set of values. An FSPT name fills the first five bytes
// of name; the rest stay zero from the initialiser.
struct SpatialPointer {
  std::uint8_t name[kChElementIdSize] = {};
  std::uint8_t orientation = 0;
  std::uint8_t usage = 0;
  std::uint8_t mask = 0;
};

// DX90 OBPT: 12-character entries of the element name and the ORNT ("F", "R"
// or "N") and USAG ("E", "I", "C" or "N") letters; no MASK.
bool readDx90Pointers(const Iso8211Record& record, std::vector<SpatialPointer>& pointers) {
  // A record without the field is no error: the list stays empty, and S57_FeatureGeometry then
  // attaches nothing.
  const Iso8211DirEntry* entry = Iso8211_FindField("OBPT", &record);
  if (!entry) return true;
  const std::uint8_t* bytes = record.fieldBytes(*entry);
  auto length = static_cast<std::size_t>(entry->length);
  // The terminator may be there or not: 25 bytes ending in one and 24 bytes without one both give
  // two pointers.
  if (length > 0 && bytes[length - 1] == ISO8211_FIELD_TERMINATOR) --length;
  // An empty field or a broken last entry refuses the field before a single pointer is added.
  if (length < kDx90PointerSize || length % kDx90PointerSize != 0) return false;
  for (std::size_t at = 0; at < length; at += kDx90PointerSize) {
    SpatialPointer pointer;
    std::copy(bytes + at, bytes + at + kChElementIdSize, pointer.name);
    const char ornt = static_cast<char>(bytes[at + kChElementIdSize]);
    const char usag = static_cast<char>(bytes[at + kChElementIdSize + 1]);
    // A letter other than F or R becomes 255, just as N does, so the later checks see an unknown
    // letter as "not relevant".
    pointer.orientation = ornt == 'F' ? kForward : ornt == 'R' ? kReverse : kNotRelevant;
    pointer.usage = usag == 'E' ? kExterior : usag == 'I' ? kInterior : usag == 'C' ? kTruncated : kNotRelevant;
    // The default of 0 would not do here: 0 is no valid MASK, and the point and area builders
    // throw on it.
    pointer.mask = kNotRelevant;
    pointers.push_back(pointer);
  }
  return true;
}

// Pointers of several FSPT fields go into one list in record order, so a long boundary may be
// split over fields. After false the list may hold the pointers of earlier fields and must not be
// used.
bool readPointers(const Iso8211Record& record, std::vector<SpatialPointer>& pointers) {
  for (const Iso8211DirEntry& entry : record.entries) {
    if (!Iso8211_IsTag(entry.tag, "FSPT")) continue;
    const std::uint8_t* bytes = record.fieldBytes(entry);
    const auto length = static_cast<std::size_t>(entry.length);
    // The terminator is required here, and whole pointers must precede it: 17 bytes are 2 * 8 + 1.
    // A field of the terminator alone passes and adds nothing.
    if (length == 0 || bytes[length - 1] != ISO8211_FIELD_TERMINATOR || (length - 1) % kFsptPointerSize != 0) return false;
    pointers.reserve(pointers.size() + (length - 1) / kFsptPointerSize);
    // The strict comparison keeps the terminator out of the pointers: with 17 bytes, at takes 0
    // and 8 and stops at 16, as 24 is not below 17.
    for (std::size_t at = 0; at + kFsptPointerSize < length; at += kFsptPointerSize) {
      SpatialPointer pointer;
      for (int i = 0; i < 5; ++i) pointer.name[i] = bytes[at + static_cast<std::size_t>(i)];
      pointer.orientation = bytes[at + 5];
      pointer.usage = bytes[at + 6];
      pointer.mask = bytes[at + 7];
      pointers.push_back(pointer);
    }
  }
  return true;
}

// Thrown by the builders for faults that leave no geometry, and caught in S57_FeatureGeometry,
// which reports them. Faults that the geometry can survive go straight to reportWithFeature, and
// building goes on.
struct GeometryFailure {
  int code;
  std::string text;
  int checkNumber;
};

// ORNT 2 alone sets the reversed mark, so a value that lineGeometry has reported as bad is taken
// as forward. The result of the name lookup is not tested here; it goes on to the engine with the
// reference.
std::uint32_t edgeRef(const CellContext& cell, const SpatialPointer& pointer) {
  const std::int32_t edge = findNamedEdge(cell, pointer.name);
  return chMakeRef(edge, pointer.orientation == kReverse ? kRefReversed : 0);
}

// A pointer as the messages show it: "VC-0000000123<255><255><255>" (record
// name, ORNT, USAG, MASK), or the DX90 record name.
std::string pointerText(const CellContext& cell, const SpatialPointer& pointer) {
  if (cell.dx90) return std::string(reinterpret_cast<const char*>(pointer.name), kChElementIdSize);
  const std::uint8_t rcnm = pointer.name[0];
  const char* prefix = rcnm == kChRecordIsolatedNode ? "VI" : rcnm == kChRecordConnectedNode ? "VC" : rcnm == kChRecordEdge ? "VE" : "??";
  // RCID is stored low byte first: the bytes 7B 00 00 00 give 123, printed as 0000000123.
  const unsigned long rcid = static_cast<unsigned long>(pointer.name[1]) | static_cast<unsigned long>(pointer.name[2]) << 8 |
                             static_cast<unsigned long>(pointer.name[3]) << 16 | static_cast<unsigned long>(pointer.name[4]) << 24;
  char text[48];
  std::snprintf(text, sizeof text, "%s-%010lu<%3.3u><%3.3u><%3.3u>", prefix, rcid, unsigned{pointer.orientation},
                unsigned{pointer.usage}, unsigned{pointer.mask});
  return text;
}

// The node or sounding set the pointer names. One that names neither would
// leave the feature a point without a position, which a save would then
// write without geometry: it fails as a line of unknown edges does.
ChElementRef pointGeometry(CellContext& cell, ChFeature* feature, const std::vector<SpatialPointer>& pointers) {
  // Needs at least one pointer; S57_FeatureGeometry returns earlier on an empty list.
  const SpatialPointer& pointer = pointers.front();
  // A point has neither direction nor side, so ORNT, USAG and MASK must all be 255.
  if (pointer.usage != kNotRelevant || pointer.orientation != kNotRelevant) throw GeometryFailure{kMsgBadOrientationOrUsage, "", 10};
  if (pointer.mask != kNotRelevant) throw GeometryFailure{kMsgBadMask, "", 10};
  // Further pointers are reported and ignored; the first one gives the position.
  if (pointers.size() > 1) reportWithFeature(cell, feature, kMsgTooManyReferences, "too many references", 86);
  // Nodes are tried before sounding sets. An index of 0 means that the name was not found, so it
  // must not become a reference.
  if (const std::int32_t node = findNamedNode(cell, pointer.name)) return chMakeRef(node, kChKindNode);
  if (const std::int32_t points = findNamedEdge(cell, pointer.name)) return chMakeRef(points, kChKind3DEdge);
  throw GeometryFailure{kMsgBadSpatialName, pointerText(cell, pointer) + ": no such node or sounding set", 10};
}

// A line of count references from refs; failureText() gives what the message
// of a line that cannot be made names (made only then: a cell makes
// thousands of lines).
template <typename FailureText>
std::int32_t makeLine(CellContext& cell, const ChElementRef* refs, std::size_t count, FailureText failureText) {
  std::int32_t line = 0;
  const int result = ch_CreateLine(cell.topology, &line, static_cast<std::int32_t>(count), refs);
  // The engine's result is added to the base, so each kind of failure gets a message code of its
  // own, and no index from a failed call reaches the callers.
  if (result != CH_OK) throw GeometryFailure{kMsgLineEngineBase + result, failureText(), 0};
  return line;
}

// More lenient than areaGeometry: a bad ORNT, USAG or MASK is reported for its pointer, and the
// edge still joins the line. What fails the feature here is the engine refusing the line.
ChElementRef lineGeometry(CellContext& cell, ChFeature* feature, const std::vector<SpatialPointer>& pointers) {
  std::vector<ChElementRef> refs;
  refs.reserve(pointers.size());
  for (const SpatialPointer& pointer : pointers) {
    if (pointer.usage != kNotRelevant || (pointer.orientation != kForward && pointer.orientation != kReverse)) {
      // ORNT 255 has its own code, which is also used when USAG is wrong in the same pointer.
      reportWithFeature(cell, feature, pointer.orientation == kNotRelevant ? kMsgUndefinedOrientation : kMsgBadOrientationOrUsage,
                        "", 9);
    }
    ChElementRef ref = edgeRef(cell, pointer);
    if (pointer.mask == kMask) ref |= kRefMasked;
    else if (pointer.mask != kShow && pointer.mask != kNotRelevant) reportWithFeature(cell, feature, kMsgBadMask, "", 9);
    refs.push_back(ref);
  }
  const std::int32_t line =
      makeLine(cell, refs.data(), refs.size(), [&refs] { return "edges involved: " + std::to_string(refs.size()); });
  return chMakeRef(line, kChKindLine);
}

// The node where the reference starts (end false) or stops (end true) in the direction it is
// walked. For an edge from node 4 to node 9, a forward reference starts at 4 and a reversed one at
// 9.
std::int32_t nodeAt(const ChTopology* topology, ChElementRef ref, bool end) {
  const chart::model::EdgeRow edge = chart::model::Elements(topology).edges()[chRefIndex(ref)];
  const bool reversed = (ref & kRefReversed) != 0;
  return end != reversed ? edge.endNode() : edge.beginNode();
}

// The exterior ring from the leading exterior references, then one ring per
// closed run of the interior ones; the references become ring lines.
std::vector<ChElementRef> S57_AreaRings(CellContext& cell, const std::vector<ChElementRef>& refs) {
  // The list must not be empty. An area has to open with an exterior reference, as the first ring
  // made is its outer contour.
  if ((refs.front() & kRefInterior) != 0) throw GeometryFailure{kMsgUnknownEdgesOfLine, "external contour", 0};
  std::size_t exteriorEnd = 0;
  while (exteriorEnd < refs.size() && (refs[exteriorEnd] & kRefInterior) == 0) ++exteriorEnd;
  std::vector<ChElementRef> rings;
  const std::int32_t exterior =
      makeLine(cell, refs.data(), exteriorEnd, [] { return std::string("external contour"); });
  ch_SetLineClosed(cell.topology, exterior, 1);
  rings.push_back(chMakeRef(exterior, 0));
  // From the first interior reference on, all must be interior. This is checked before the holes
  // are cut, because the loop below goes by nodes alone and would take a late exterior edge into a
  // hole. With exterior, exterior, interior, exterior the message names pointer #3, counted from
  // 0.
  for (std::size_t i = exteriorEnd; i < refs.size(); ++i) {
    if ((refs[i] & kRefInterior) == 0) {
      throw GeometryFailure{kMsgInteriorBeforeExterior, "edge pointer #" + std::to_string(i) + " in OBPT", 18};
    }
  }
  // The pointers do not say where one hole ends, so the nodes decide: a ring runs to the first
  // edge that comes back to its starting node. The edges 4-5, 5-4, 8-8 give a ring of two edges
  // and then a ring of one.
  for (std::size_t first = exteriorEnd; first < refs.size();) {
    const std::int32_t start = nodeAt(cell.topology, refs[first], false);
    std::size_t last = first;
    // An edge that closes on itself, or the last one left, is a ring alone and needs no search.
    if (first + 1 < refs.size() && nodeAt(cell.topology, refs[first], true) != start) {
      // If no edge returns to the start, all the remaining references go into this one ring, and
      // makeLine throws if the engine refuses it.
      last = refs.size() - 1;
      for (std::size_t j = first + 1; j < refs.size(); ++j) {
        if (nodeAt(cell.topology, refs[j], true) == start) {
          last = j;
          break;
        }
      }
    }
    const std::int32_t ring =
        makeLine(cell, refs.data() + first, last + 1 - first, [] { return std::string("internal contour"); });
    ch_SetLineClosed(cell.topology, ring, 0);
    rings.push_back(chMakeRef(ring, 0));
    first = last + 1;
  }
  return rings;
}

// A bad ORNT, USAG or MASK in any pointer ends the whole area, unlike in lineGeometry. The order
// of the pointers is kept, since S57_AreaRings cuts the rings from it.
ChElementRef areaGeometry(CellContext& cell, ChFeature* feature, const std::vector<SpatialPointer>& pointers) {
  std::vector<ChElementRef> refs;
  refs.reserve(pointers.size());
  for (const SpatialPointer& pointer : pointers) {
    // DX90 areas take any USAG letter.
    const bool usageKnown = cell.dx90 || pointer.usage == kExterior || pointer.usage == kInterior || pointer.usage == kTruncated;
    if (!usageKnown || (pointer.orientation != kForward && pointer.orientation != kReverse)) {
      throw GeometryFailure{kMsgBadOrientationOrUsage, "", 88};
    }
    if (pointer.mask != kMask && pointer.mask != kShow && pointer.mask != kNotRelevant) throw GeometryFailure{kMsgBadMask, "", 88};
    // Reported only: with ORNT 1, USAG 3 and MASK 1 the edge goes on with both marks, 0x20 + 0x40
    // = 0x60.
    if (pointer.usage == kTruncated && pointer.mask != kNotRelevant) reportWithFeature(cell, feature, kMsgTruncatedWithMask, "", 515);
    ChElementRef ref = edgeRef(cell, pointer);
    if (pointer.usage == kInterior) ref |= kRefInterior;
    // A truncated edge gets no interior mark, so S57_AreaRings counts it with the exterior ring.
    if (pointer.usage == kTruncated) ref |= kRefTruncated;
    if (pointer.mask == kMask) ref |= kRefMasked;
    refs.push_back(ref);
  }
  const std::vector<ChElementRef> rings = S57_AreaRings(cell, refs);
  std::int32_t area = 0;
  // The exterior ring comes first in the array, and the holes follow in pointer order.
  const int result = ch_CreateArea(cell.topology, &area, static_cast<std::int32_t>(rings.size()), rings.data());
  if (result != CH_OK) throw GeometryFailure{kMsgAreaEngineBase + result, "contours involved: " + std::to_string(rings.size()), 0};
  return chMakeRef(area, kChKindArea);
}

// The kind was set from PRIM before the pointers were read. It is taken back on failure, so that
// the feature does not claim a geometry it lacks.
void clearGeometryKind(ChFeature* feature) { chart::model::FeatureRowWriter(feature).setGeometryKind(kChGeomNone); }

}  // namespace

// The feature's geometry kind must be set before the call, as it chooses the builder. A false
// result makes S57_FeatureRecord stop before the feature pointers.
bool S57_FeatureGeometry(CellContext& cell, ChFeature* feature, const Iso8211Record& record) {
  const int kind = ch_GetFeatureGeomKind(feature);
  // Pointers in the record of a feature without a geometry kind are not looked at.
  if (kind == 0) return true;
  std::vector<SpatialPointer> pointers;
  if (!(cell.dx90 ? readDx90Pointers(record, pointers) : readPointers(record, pointers))) {
    clearGeometryKind(feature);
    reportWithFeature(cell, feature, kMsgBadFeaturePointers, "", 0);
    return false;
  }
  // No pointers is not a failure: nothing is reported and the caller goes on. The builders rely on
  // this return, as they read the first element unchecked.
  if (pointers.empty()) return true;
  try {
    ChElementRef geometry = 0;
    switch (kind) {
      case kChGeomPoint: geometry = pointGeometry(cell, feature, pointers); break;
      case kChGeomLine: geometry = lineGeometry(cell, feature, pointers); break;
      // Any kind other than point and line is built as an area.
      default: geometry = areaGeometry(cell, feature, pointers); break;
    }
    if (ch_SetFeatureGeometry(feature, 1, &geometry, cell.chart) != 0) clearGeometryKind(feature);
    return true;
  } catch (const GeometryFailure& failure) {
    clearGeometryKind(feature);
    reportWithFeature(cell, feature, failure.code, failure.text, failure.checkNumber);
    return false;
  }
}

}  // namespace formats::s57
