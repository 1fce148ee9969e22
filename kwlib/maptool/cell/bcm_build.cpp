/*
 * Converts a loaded plain cell into the tables of a coded cell, and can wrap that as a callback
 * returning the written cell. Tables first grow as byte vectors in the build context: shared
 * points, lines and texts, then objects with their parts and attributes. The order matters, since
 * lines look up their ends in the sorted point list, objects refer to lines and text offsets, and
 * new offsets are the vector sizes of the moment. One commit step copies the vectors into the
 * cell. Band sorting, the overview list and the road network then work on the committed tables.
 */
#include "kwlib/maptool/cell/bcm_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "codes/paperchart_codes.h"
#include "kwlib/cell/bcm_layout.h"
#include "kwlib/maptool/cell/bcm_build_steps.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "kwlib/maptool/cell/cell_cursor.h"
#include "kwlib/maptool/cell/road_net.h"
#include "kwlib/geometry/thin_polyline.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/relief/elevation_surface.h"
#include "kwlib/maptool/text/text.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool {
namespace {

namespace layout = cell::bcm;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::int32_t kMaxU24 = 0xFFFFFF;
// Shared line ends and height offsets, the values that go into a line record's start and end, must
// stay below this. Point objects have the wider limit that follows.
constexpr std::uint32_t kPointIndexLimit = 1u << 20;
constexpr std::uint32_t kObjectPointLimit = 1u << 24;
// A source line with more points becomes a zero record, and a draped result with more points is
// given up in favour of the line's own points.
constexpr std::uint32_t kMaxLinePoints = 32766;
// With at most 254 characters the pool uses the indexes 0 to 253, so the end mark 0xFF can't be
// mistaken for a character.
constexpr std::uint32_t kAlphabetPoolMax = 254;
constexpr std::uint8_t kPoolTextEnd = 0xFF;
// Stands for "no feature" in a plain object and for "no attribute record yet" in the per-object
// offsets.
constexpr std::uint32_t kVoid = 0xFFFFFFFFu;
// From this many lines or objects on, ConvertFromQnm switches to the larger thresholds: 500000
// lines still give a box threshold of 2, 500001 give 20.
constexpr std::uint32_t kLargeCell = 500001;
constexpr std::uint32_t kGridSortObjects = 1000000;
// The comparison is "more than", so a cell needs at least 10000 objects before it gets an overview
// list.
constexpr std::uint32_t kOverviewMinObjects = 9999;
constexpr std::uint32_t kOverviewListMax = 10000;
constexpr std::uint32_t kOverviewMinScale = 500000;
constexpr std::uint16_t kCodeRoadClass = paper_chart::kAttrRoadType;
constexpr std::uint16_t kCodeRoadKind = paper_chart::kAttrPermissions;
constexpr std::uint16_t kCodeNameInline = paper_chart::kAttrInformation;
constexpr std::array<std::uint16_t, 10> kFilterCodes = {132, 133, 1651, 1697, 17508, 17510, 17533, 17534, 17535, 17537};

// Both attribute coders ask this before they write anything for an attribute, so a dropped
// attribute is not checked for a valid type or reference either. The inline form keeps one code
// more than the pool form.
bool keptByFilter(std::uint16_t code, bool inlineForm) {
  return std::find(kFilterCodes.begin(), kFilterCodes.end(), code) != kFilterCodes.end() ||
         (inlineForm && code == kCodeNameInline);
}

// Writes the lowest byte first: 0x012345 in width 3 becomes 45 23 01. Higher bytes are dropped
// silently, so callers must check the range of offsets and indexes before they come here.
void putLeBytes(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Negative numbers arrive as their unsigned bit pattern and are cut to the width, which keeps the
// two's complement form: -2 in one byte is FE.
void putStoredValue(std::vector<std::uint8_t>& out, bcm::StoredType stored, std::uint32_t value) {
  out.push_back(stored.type);
  putLeBytes(out, value, stored.width);
}

// The integer a source attribute carries, for the types that carry one.
bool sourceInteger(std::uint8_t type, const std::uint8_t* entry, std::int64_t* out) {
  // The value field starts at byte 3 of the entry, behind the two code bytes and the type byte.
  // The one-byte types read only its first byte and ignore the rest.
  const std::uint32_t value = loadU32le(entry + 3);
  switch (type) {
    case 1: case 0xFC: *out = entry[3]; return true;
    // The sign comes from the low byte alone, so 0xFE gives -2.
    case 4: *out = static_cast<std::int8_t>(entry[3]); return true;
    // The low 16 bits are sign-extended: 0xFFFF gives -1 here, while the same bits under type 0xFB
    // give 65535.
    case 5: *out = static_cast<std::int16_t>(value & 0xFFFF); return true;
    case 0xFB: *out = value & 0xFFFF; return true;
    case 6: *out = static_cast<std::int32_t>(value); return true;
    // Unsigned values widen without a sign, so 0xFFFFFFFF stays 4294967295 in the 64-bit result
    // and does not turn into -1.
    case 0xFA: case 7: case 9: case 21: *out = value; return true;
    default: return false;
  }
}

// Writes an integer source attribute's type byte and value.
void putSourceInteger(std::vector<std::uint8_t>& out, std::uint8_t type, std::int64_t v) {
  // Expects a type that sourceInteger has accepted, because the default branch writes whatever
  // else arrives as stored type 2.
  switch (type) {
    case 1: case 0xFC: out.push_back(13); putLeBytes(out, static_cast<std::uint64_t>(v), 1); return;
    case 4: out.push_back(14); putLeBytes(out, static_cast<std::uint64_t>(v), 1); return;
    // The stored type follows the number and not the source type, so types 5 and 6 holding the
    // same number are written alike. The choice is made on the value as it is now, after any road
    // class or scale change.
    case 5: case 6:
      putStoredValue(out, bcm::signedValueType(static_cast<std::int32_t>(v)), static_cast<std::uint32_t>(v));
      return;
    case 0xFB: case 0xFA:
      putStoredValue(out, bcm::unsignedValueType(static_cast<std::uint32_t>(v)), static_cast<std::uint32_t>(v));
      return;
    case 7: case 9: out.push_back(10); putLeBytes(out, static_cast<std::uint64_t>(v), 4); return;
    default: out.push_back(2); putLeBytes(out, static_cast<std::uint64_t>(v), 4); return;  // 21
  }
}

// The class code and the count byte (filled in last) of a new attribute
// record; its offset.
std::size_t beginAttributeRecord(std::vector<std::uint8_t>& out, std::uint16_t classCode) {
  // The offset is taken before the first byte goes in. Callers hold it against the 24-bit limit
  // themselves and later reach the count byte at offset + 2.
  const std::size_t start = out.size();
  putLeBytes(out, classCode, 2);
  out.push_back(0);
  return start;
}

// Numbers (type 3) from the doubles table and byte texts (2, 102) from the
// byte pool, as stored types 3 and 6; false for a reference outside them.
bool isTableValueType(std::uint8_t type) { return type == 3 || type == 2 || type == 102; }
bool putTableValue(const cell::PlainCellStore& store, std::uint8_t type, std::uint32_t value,
                   std::vector<std::uint8_t>& out) {
  // By the time this runs the attribute's code is already in the stream, so a false leaves a
  // half-written record behind. The callers answer it by failing the object instead of going on
  // with the stream.
  if (type == 3) {
    if (value >= store.numbers().size()) return false;
    out.push_back(3);
    std::uint8_t bytes[8];
    platform::bytes::storeF64le(bytes, store.numbers()[value]);
    out.insert(out.end(), bytes, bytes + 8);
    return true;
  }
  const auto pool = store.byteStrings();
  // The first byte at the reference is the length, and the whole text must lie inside the pool. In
  // a pool of 10 bytes, reference 6 with length 3 just fits (6 + 1 + 3 = 10) and length 4 fails.
  // The sum is done in size_t so that a large reference can't wrap around.
  if (value >= pool.size() || std::size_t(value) + 1 + pool[value] > pool.size()) return false;
  out.push_back(6);
  // The length counts characters, not bytes. A text of 3 takes 9 bytes in all: the type, two for
  // the length and two for each character.
  putLeBytes(out, pool[value], 2);
  for (std::uint32_t i = 0; i < pool[value]; ++i) putLeBytes(out, pool[value + 1 + i], 2);
  return true;
}

// The wide text at a pool offset (up to its end mark); false outside the pool.
bool wideTextAt(std::span<const char16_t> pool, std::uint32_t offset, std::u16string_view* out) {
  // The view handed out points into the store's pool and lives no longer than it. A text that runs
  // to the pool's end without a zero unit is refused, while an offset that lies on a zero unit
  // gives an empty text.
  if (offset >= pool.size()) return false;
  const auto end = std::find(pool.begin() + offset, pool.end(), u'\0');
  if (end == pool.end()) return false;
  *out = std::u16string_view(pool.data() + offset, static_cast<std::size_t>(end - (pool.begin() + offset)));
  return true;
}

// The raw attribute entries of a plain object (7 bytes each).
bool plainFeature(const BcmBuildContext& build, std::uint32_t source, std::uint16_t* classCode, std::uint32_t* count,
                  std::span<const std::uint8_t>* entries) {
  const cell::ObjectRecord* record = build.plain->store().object(source);
  // The void test must come before the flag bit is masked off below, because a masked void number
  // would no longer equal kVoid and would be looked up as a feature.
  if (!record || record->feature == kVoid) return false;
  return build.plain->store().feature(record->feature & ~cell::kFeatureHeightsBit, classCode, count, entries);
}

// The first 132 and 133 values of one object, for the cell's scale range.
struct BcmObjectScales {
  // The flags tell an absent code from a value of 0, which the numbers alone can't do.
  bool has132 = false, has133 = false;
  std::uint32_t value132 = 0, value133 = 0;
  // When a code is repeated within one object, the smallest 132 value and the largest 133 value
  // count: 133 values of 20000 and 50000 leave 50000. Values are compared as unsigned, so -1 ranks
  // above every other number.
  void note(std::uint16_t code, std::int64_t v) {
    const std::uint32_t value = static_cast<std::uint32_t>(v);
    if (code == layout::kAttributeBelowScale) {
      value132 = has132 ? std::min(value132, value) : value;
      has132 = true;
    } else if (code == layout::kAttributeFromScale) {
      value133 = has133 ? std::max(value133, value) : value;
      has133 = true;
    }
  }
  // Passes null for a code the object did not have, so that the cell's range can tell it from a
  // real 0. The coders call this once per object, after all its attributes went through.
  void addTo(bcm::ScaleRange& range) const {
    range.addObject(has132 ? &value132 : nullptr, has133 ? &value133 : nullptr);
  }
};

// The sort in prepareCellTables and the binary search in BcmBuild_PointIndex both rely on this
// order; change it for one and the lookups of the other break.
bool sharedPointLess(const BcmSharedPoint& a, const BcmSharedPoint& b) {
  return a.x != b.x ? a.x < b.x : a.y < b.y;
}

// The runs of a plain object (line, flags) and the points of them all.
struct BcmRun {
  std::uint32_t line = 0;
  // LineParts tests the reversed and first bits of these flags when it packs the run into a part
  // record.
  std::uint32_t flags = 0;
};
// Walks the runs with NextPart, whose counter must start at 0. A box, when wanted, is built from
// all run points in reduced units; it is not touched when the object has no points. Returns false
// when there are no runs.
bool plainRuns(BcmBuildContext& build, std::uint32_t source, std::vector<BcmRun>& runs, CellBox* box) {
  runs.clear();
  std::uint32_t counter = 0, line = 0, type = 0, count = 0;
  const CellPoint* points = nullptr;
  bool any = false;
  while (build.plain->NextPart(source, &counter, &line, nullptr, &type, nullptr, &count, &points, nullptr)) {
    runs.push_back({line, type});
    for (std::uint32_t i = 0; box && i < count; ++i) {
      const CellPoint r = build.reduce(points[i]);
      // The last argument is true for the very first point only, when the box holds nothing to
      // widen yet.
      cell::widenCellBox(*box, {r.x, r.y, r.x, r.y}, !any);
      any = true;
    }
  }
  return !runs.empty();
}

// Gives the first and last horizontal band an object's box touches, plus its left edge as the tie
// key. Void objects and kinds that are not wanted get a default range, yet they still take a place
// in the callers' range lists, so positions keep matching object numbers.
bcm::BandRange bandRangeOf(CDataCellBcm& cell, std::uint32_t object, std::uint32_t bands, bool partKindsOnly) {
  cell::bcm::ObjectRecord record;
  if (!cell::bcm::readObject(cell::bcm::tableOf(cell.tables().objects), object, &record) || record.isVoid)
    return {};
  // The inline line and area kinds count only for the object sort; the companion index asks for
  // part kinds alone.
  const bool kept = record.kind == layout::kKindPoint || record.kind == layout::kKindLine ||
                    record.kind == layout::kKindArea ||
                    (!partKindsOnly && (record.kind == layout::kKindInlineLine || record.kind == layout::kKindInlineArea));
  if (!kept) return {};
  CellPoint centre;
  const CellBox* box = nullptr;
  const int kind = cell.GetObjectInfo(object, nullptr, &centre, &box, nullptr, nullptr);
  if (kind == kClassNone) return {};
  // A point, or an object without a box, is treated as a box of zero size at its centre, so its
  // first and last band are the same.
  const CellBox b = kind == kClassPoint || !box ? CellBox{centre.x, centre.y, centre.x, centre.y} : *box;
  const std::int32_t* extent = cell.params().extent;
  return {cell::bcm::bandOf(b.y0, extent[1], extent[3], bands), cell::bcm::bandOf(b.y1, extent[1], extent[3], bands),
          b.x0};
}

// Orders by first band, then last band, then left edge: bands 3 to 3 at x 900 come before bands 3
// to 4 at x 5.
bool bandLess(const bcm::BandRange& a, const bcm::BandRange& b) {
  if (a.first != b.first) return a.first < b.first;
  if (a.last != b.last) return a.last < b.last;
  return a.x0 < b.x0;
}

// The grid rows as stored: u32 values, row by row.
std::vector<std::uint8_t> gridRowBytes(const std::vector<bcm::BandRange>& sorted, std::uint32_t bands) {
  // The rows are worked out from positions in the sorted list, so the ranges must be in the order
  // in which objects, or companion entries, are finally stored.
  std::vector<std::uint8_t> bytes;
  const std::vector<std::int32_t> rows = bcm::gridRows(sorted, bands);
  bytes.reserve(rows.size() * 4);
  for (std::int32_t value : rows) putLeBytes(bytes, static_cast<std::uint32_t>(value), 4);
  return bytes;
}

// The table's item size must be set before the call, since the byte size is divided by it to get
// the item count. The old contents are freed first, so the bytes must not come from the table
// itself. A size of 0 leaves the table empty.
void assignTable(cArray& table, const void* bytes, std::size_t size) {
  cArray_Free(&table);
  if (size) cArray_Assign(&table, static_cast<std::uint32_t>(size / table.itemSize), bytes);
}

// Sorts the objects by band range; the object table is rewritten in that
// order and the old-to-new map kept. Returns the ranges in the new order.
std::vector<bcm::BandRange> sortObjectsByBands(BcmBuildContext& build, std::uint32_t bands) {
  // Reads the objects through the cell, so the tables must be committed already. The map in
  // build.reorder is written afresh on each call and leads from the order just before this sort;
  // the road network takes those numbers as source numbers, which holds after a single sort only.
  CDataCellBcm& cell = *build.cell;
  const std::uint32_t n = cell.tables().objects.count;
  std::vector<bcm::BandRange> ranges(n);
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ranges[i] = bandRangeOf(cell, i, bands, false);
    order[i] = i;
  }
  // The sort is stable, so objects with equal ranges keep their earlier order and the same input
  // gives the same table.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return bandLess(ranges[a], ranges[b]); });
  // The records are copied into a separate buffer because assignTable frees the table this pointer
  // leads into.
  const auto* old = static_cast<const std::uint8_t*>(cell.tables().objects.items);
  std::vector<std::uint8_t> rewritten(std::size_t(n) * layout::kObjectSize);
  std::vector<bcm::BandRange> sorted(n);
  build.reorder.assign(n, 0);
  for (std::uint32_t p = 0; p < n; ++p) {
    std::copy_n(old + std::size_t(order[p]) * layout::kObjectSize, layout::kObjectSize,
                rewritten.begin() + std::ptrdiff_t(p) * layout::kObjectSize);
    // The order list leads from new to old and the kept map from old to new. With order {2, 0, 1},
    // reorder becomes {1, 2, 0}: old object 2 is now number 0.
    build.reorder[order[p]] = p;
    sorted[p] = ranges[order[p]];
  }
  assignTable(cell.tables().objects, rewritten.data(), rewritten.size());
  cell.FinishBuild();
  return sorted;
}

// Takes the first match only. Callers pass -1 for an absent code and then either test for it or
// let it turn into the largest unsigned value.
std::int64_t firstValueOf(const std::vector<AttributeItem>& items, std::uint16_t code, std::int64_t absent) {
  for (const AttributeItem& item : items)
    if (item.code == code) return item.kind == cell::kAttributeWord ? std::int64_t(item.word) : item.integer;
  return absent;
}

}  // namespace

CellPoint BcmBuildContext::reduce(CellPoint p) const { return reduceCell(toCell(p)); }

// Points in the short form are stored without their low bits and are shifted back up here; other
// forms pass through unchanged. The shift runs on unsigned numbers, so a bit pushed out at the top
// is simply lost.
CellPoint BcmBuildContext::toCell(CellPoint p) const {
  if (!plain || plain->pointForm() != cell::PointForm::kShort) return p;
  const std::int32_t shift = cell->params().shift;
  return {static_cast<std::int32_t>(std::uint32_t(p.x) << shift), static_cast<std::int32_t>(std::uint32_t(p.y) << shift)};
}

// Drops the low bits, then moves the result to the cell's origin and clamps it to 0 and above.
// With shift 4 and origin 100, 3200 becomes 200 - 100 = 100, and 1000 becomes 62 - 100, which is
// raised to 0.
CellPoint BcmBuildContext::reduceCell(CellPoint p) const {
  const CellParams& params = cell->params();
  const auto one = [&](std::int32_t v, std::int32_t origin) {
    // The difference is taken in 64 bits because a large value minus a negative origin can leave
    // the 32-bit range.
    const std::int64_t r = std::int64_t(v >> params.shift) - origin;
    return r < 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(r, 0x7FFFFFFF));
  };
  return {one(p.x, params.originX), one(p.y, params.originY)};
}

// Finds a reduced point in the shared list and gives its number in the point table, adding it
// there on first use. The list must be sorted and complete by now. Returns -1 for a point that is
// not listed and for an index beyond the limit, which callers treat as a failure.
std::int32_t BcmBuild_PointIndex(BcmBuildContext& build, CellPoint reduced, bool forPointObject) {
  BcmSharedPoint key;
  key.x = reduced.x;
  key.y = reduced.y;
  const auto it = std::lower_bound(build.sharedPoints.begin(), build.sharedPoints.end(), key, sharedPointLess);
  const bool found = it != build.sharedPoints.end() && it->x == reduced.x && it->y == reduced.y;
  if (!found) return -1;
  // A number already given to a line end is reused, by point objects too.
  if (it->index >= 0) return it->index;
  const std::uint32_t index = build.pointCount();
  if (index >= (forPointObject ? kObjectPointLimit : kPointIndexLimit)) return -1;
  // The entry width must agree with the one the cell uses, which follows from the same
  // short-coordinates choice made in BcmBuild_BeginTables.
  const unsigned width = build.shortCoordinates ? 2 : 3;
  putLeBytes(build.points, static_cast<std::uint32_t>(reduced.x), width);
  putLeBytes(build.points, static_cast<std::uint32_t>(reduced.y), width);
  // Only line ends remember their number. A point object's index may go up to 24 bits, more than a
  // line record takes, so it is not offered for sharing; two point objects at one place without a
  // line end there get an entry each.
  if (!forPointObject) it->index = static_cast<std::int32_t>(index);
  return static_cast<std::int32_t>(index);
}

// Puts the object's box into the part table ahead of its part records and has the record's flags
// say so. It must therefore run before BcmBuild_LineParts. An object without runs is left as it is
// and counts as a success.
bool BcmBuild_StoreObjectBox(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record) {
  std::vector<BcmRun> runs;
  CellBox box;
  if (!plainRuns(build, source, runs, &box)) return true;
  if (box.x0 < 0 || box.y0 < 0) return false;
  // Taken before the box is written, so the reference leads to the box when there is one.
  record.reference = static_cast<std::uint32_t>(build.parts.size() / layout::kPartSize);
  return bcm::boxRecords(static_cast<std::uint32_t>(box.x0), static_cast<std::uint32_t>(box.y0),
                         static_cast<std::uint32_t>(box.x1), static_cast<std::uint32_t>(box.y1), build.parts,
                         &record.flags);
}

bool BcmBuild_LineParts(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record) {
  std::vector<BcmRun> runs;
  plainRuns(build, source, runs, nullptr);
  // With a box in front, the reference already points at it and must stay; without one, it is set
  // to the first part record, the next one to be written.
  if (!(record.flags & layout::kObjectBox)) record.reference = static_cast<std::uint32_t>(build.parts.size() / 3);
  // The record's count has 16 bits, so more than 65535 runs fail the object instead of being cut.
  if (runs.size() > 0xFFFF) return false;
  for (const BcmRun& run : runs) {
    std::uint32_t value = 0;
    if (!bcm::partRecord(run.line, run.flags & kPartReversed, run.flags & kPartFirst, &value)) return false;
    putLeBytes(build.parts, value, 3);
  }
  record.count = static_cast<std::uint16_t>(runs.size());
  return true;
}

bool BcmBuild_AreaParts(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record) {
  if (!BcmBuild_LineParts(build, source, record)) return false;
  build.parts.insert(build.parts.end(), {0xFF, 0x00, 0x00});
  return true;
}

bool BcmBuild_CodeAttributesPool(BcmBuildContext& build, std::uint32_t source, bool filter, bool slash,
                                 cell::bcm::ObjectRecord& record) {
  std::uint16_t classCode = 0;
  std::uint32_t n = 0;
  std::span<const std::uint8_t> entries;
  if (!plainFeature(build, source, &classCode, &n, &entries) || n > cell::kMaxCellAttributes) return false;
  const cell::PlainCellStore& store = build.plain->store();
  // The road kind is needed before the main loop, since the road class it affects may come earlier
  // in the entries. Only the low byte is compared, and when the code is repeated the last integer
  // value decides.
  bool roadKindOne = false;
  for (std::uint32_t k = 0; k < n; ++k) {
    std::int64_t v = 0;
    if (loadU16le(&entries[7 * k]) == kCodeRoadKind && sourceInteger(entries[7 * k + 2], &entries[7 * k], &v))
      roadKindOne = (v & 0xFF) == 1;
  }
  std::vector<std::uint8_t>& out = build.attributes;
  const std::size_t start = beginAttributeRecord(out, classCode);
  if (start > static_cast<std::size_t>(kMaxU24)) return false;
  std::uint32_t kept = 0;
  BcmObjectScales seen;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t* entry = &entries[7 * k];
    const std::uint16_t code = loadU16le(entry);
    const std::uint8_t type = entry[2];
    const std::uint32_t value = loadU32le(entry + 3);
    if (filter && !keptByFilter(code, false)) continue;
    putLeBytes(out, code, 2);
    std::int64_t integer = 0;
    if (sourceInteger(type, entry, &integer)) {
      // The changed road class is what gets stored, and putSourceInteger picks the width from it
      // and not from the source value.
      if (code == kCodeRoadClass) integer = bcm::roadClass(static_cast<std::int32_t>(integer), roadKindOne);
      seen.note(code, integer);
      putSourceInteger(out, type, integer);
    } else if (isTableValueType(type)) {
      if (!putTableValue(store, type, value, out)) return false;
    } else if (type == 8) {
      std::u16string_view text;
      // The reference is kept as it stands, in three bytes. That works because the coded pool has
      // one entry per unit of the source pool, so offsets are the same in both.
      if (value > static_cast<std::uint32_t>(kMaxU24) || !wideTextAt(store.texts(), value, &text)) return false;
      out.push_back(4);
      putLeBytes(out, value, 3);
      const std::size_t slashAt = text.find(u'/');
      // A text at 100 reading "AB/CD" has its slash at 2, so pool byte 102 becomes the end mark.
      // The search runs on the unchanged source pool. The cut shows for every attribute that
      // shares the text, and it is skipped when the byte pool is empty because the texts stayed
      // 16-bit.
      if (slash && slashAt != std::u16string_view::npos && value + slashAt < build.textPool.size())
        build.textPool[value + slashAt] = kPoolTextEnd;
    } else {
      return false;
    }
    ++kept;
  }
  // The number of kept attributes fits the byte because the source count was checked on entry and
  // filtering can only lower it.
  out[start + 2] = static_cast<std::uint8_t>(kept);
  // The scales are added only when the whole object has been coded, so a failed object does not
  // widen the cell's range.
  seen.addTo(build.scales);
  record.attributes = static_cast<std::uint32_t>(start);
  if (source < build.objectAttributes.size()) build.objectAttributes[source] = record.attributes;
  return true;
}

// Returns the record's offset in the attribute stream, or -1 when the object fails. It needs the
// sorted alphabet from BcmBuild_TextTables. With the name table in use, the coded text is also
// stored beside the record under the source object's number.
std::int64_t BcmBuild_CodeAttributesInline(BcmBuildContext& build, bool writeText, bool filter, std::uint32_t source,
                                           const QnmMap* map, bool useNameTable) {
  std::uint16_t classCode = 0;
  std::uint32_t n = 0;
  std::span<const std::uint8_t> entries;
  if (!plainFeature(build, source, &classCode, &n, &entries) || n > cell::kMaxCellAttributes) return -1;
  const cell::PlainCellStore& store = build.plain->store();
  // A region map's main roads with a scale limit get the map's largest scale.
  bool raiseScale = false;
  // Looks over all entries first, because the scale to be raised may come before the road class
  // that decides about it. Both must be present, and the low byte of the last integer road class
  // must be 10.
  if (filter && build.options.overviewRoadSet == 1 && map && map->Field(kFieldRegionWasSet) == 1) {
    bool hasScale = false, mainRoad = false;
    for (std::uint32_t k = 0; k < n; ++k) {
      std::int64_t v = 0;
      const std::uint16_t code = loadU16le(&entries[7 * k]);
      if (code == layout::kAttributeFromScale) hasScale = true;
      if (code == kCodeRoadClass && sourceInteger(entries[7 * k + 2], &entries[7 * k], &v)) mainRoad = (v & 0xFF) == 10;
    }
    raiseScale = hasScale && mainRoad;
  }
  std::vector<std::uint8_t>& out = build.attributes;
  const std::size_t start = beginAttributeRecord(out, classCode);
  if (start > static_cast<std::size_t>(kMaxU24)) return -1;
  std::uint32_t kept = 0;
  BcmObjectScales seen;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t* entry = &entries[7 * k];
    const std::uint16_t code = loadU16le(entry);
    const std::uint8_t type = entry[2];
    const std::uint32_t value = loadU32le(entry + 3);
    if (filter && !keptByFilter(code, true)) continue;
    std::int64_t integer = 0;
    if (type == 8) {
      std::u16string_view text;
      if (!wideTextAt(store.texts(), value, &text)) return -1;
      // "Main (old)" becomes "Main". Only one blank is taken off, so two blanks before the bracket
      // leave one behind, and a text that starts with the bracket becomes empty.
      const std::size_t bracket = text.find(u'(');
      if (bracket != std::u16string_view::npos) {
        text = text.substr(0, bracket);
        if (!text.empty() && text.back() == u' ') text.remove_suffix(1);
      }
      std::vector<std::uint8_t> coded{15};
      for (char16_t unit : text) {
        // The search needs the alphabet sorted and gives the character's index. With the alphabet
        // A, B, C the text "CAB" is coded as 15, 3, 1, 2, 0: the type byte, the indexes plus 1 and
        // the end.
        const auto at = std::lower_bound(build.alphabet.begin(), build.alphabet.end(), unit);
        const std::size_t index = static_cast<std::size_t>(at - build.alphabet.begin());
        // Codes are index + 1 in one byte, 0 ends the text: a larger index fails.
        if (at == build.alphabet.end() || *at != unit || index + 1 > 0xFF) return -1;
        coded.push_back(static_cast<std::uint8_t>(index + 1));
      }
      coded.push_back(0);
      if (useNameTable) {
        // Two numbers per source object: the byte count, which includes the type byte and the
        // closing 0, and the offset into the name bytes. If an object has several texts, the last
        // one stays in the table while the bytes of the others remain unused.
        if (build.nameTable.size() < 2 * (std::size_t(source) + 1)) build.nameTable.resize(2 * (std::size_t(source) + 1), 0);
        build.nameTable[2 * source] = static_cast<std::uint32_t>(coded.size());
        build.nameTable[2 * source + 1] = static_cast<std::uint32_t>(build.nameBytes.size());
        build.nameBytes.insert(build.nameBytes.end(), coded.begin(), coded.end());
      }
      // The text has reached the name table by now. Leaving here keeps it out of the record and
      // out of the count byte, so the code is written only after this test.
      if (!writeText && filter) continue;
      putLeBytes(out, code, 2);
      out.insert(out.end(), coded.begin(), coded.end());
    } else if (sourceInteger(type, entry, &integer)) {
      // The value is replaced before it is noted, so the cell's scale range sees the raised scale
      // as well. The map can be used without a test because raiseScale is set only when there is
      // one.
      if (raiseScale && code == layout::kAttributeFromScale) integer = static_cast<std::uint32_t>(map->Field(6));
      seen.note(code, integer);
      putLeBytes(out, code, 2);
      putSourceInteger(out, type, integer);
    } else if (isTableValueType(type)) {
      putLeBytes(out, code, 2);
      if (!putTableValue(store, type, value, out)) return -1;
    } else {
      return -1;
    }
    ++kept;
  }
  out[start + 2] = static_cast<std::uint8_t>(kept);
  seen.addTo(build.scales);
  if (source < build.objectAttributes.size()) build.objectAttributes[source] = static_cast<std::uint32_t>(start);
  return static_cast<std::int64_t>(start);
}

// Adds up the points of all runs as they come; a point that occurs in two runs is counted twice.
std::uint32_t BcmBuild_ObjectPointCount(BcmBuildContext& build, std::uint32_t source) {
  std::uint32_t counter = 0, count = 0, total = 0;
  while (build.plain->NextPart(source, &counter, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr))
    total += count;
  return total;
}

bcm::BandRange BcmBuild_BandRange(const CDataCellBcm& cell, std::uint32_t object, std::uint32_t bands) {
  return bandRangeOf(const_cast<CDataCellBcm&>(cell), object, bands, false);
}

// Differs from the plain band range in two ways: it uses a fixed 256 bands, and it gives inline
// lines and areas the default range.
bcm::BandRange BcmBuild_BandRange256(const CDataCellBcm& cell, std::uint32_t object) {
  return bandRangeOf(const_cast<CDataCellBcm&>(cell), object, 256, true);
}

// Sorts the object table itself into 40 bands and stores the grid rows for it. The overview list
// comes last because it stores object numbers, which the sort has just changed.
bool BcmBuild_Grid40(BcmBuildContext& build, std::int32_t overviewScaleRecord) {
  constexpr std::uint32_t kBands = 40;
  const std::vector<bcm::BandRange> sorted = sortObjectsByBands(build, kBands);
  const std::vector<std::uint8_t> rows = gridRowBytes(sorted, kBands);
  CDataCellBcm& cell = *build.cell;
  // assignTable divides by the item size, so it has to be set before the rows go in.
  cell.tables().grid.itemSize = layout::kGridRow41;
  assignTable(cell.tables().grid, rows.data(), rows.size());
  cell.params().gridRows = kBands;
  cell.FinishBuild();
  return BuildOverviewList(build, false, false, overviewScaleRecord);
}

// The form with 256 bands, again by sorting the object table. It builds no overview list; a caller
// that wants one must ask for it afterwards, when the object numbers are final.
bool BcmBuild_Grid256(BcmBuildContext& build) {
  constexpr std::uint32_t kBands = 256;
  const std::vector<bcm::BandRange> sorted = sortObjectsByBands(build, kBands);
  const std::vector<std::uint8_t> rows = gridRowBytes(sorted, kBands);
  CDataCellBcm& cell = *build.cell;
  cell.tables().grid.itemSize = layout::kGridRow257;
  assignTable(cell.tables().grid, rows.data(), rows.size());
  cell.params().gridRows = kBands;
  cell.params().flags |= layout::kFlag257Rows;
  // The text tables can go because the inline coder writes no references into them. The alphabet
  // stays, since inline texts and names are coded as indexes into it.
  cArray_Free(&cell.tables().textBuffer);
  cArray_Free(&cell.tables().textPool);
  cell.FinishBuild();
  return true;
}

// Adds a second order by 256 bands without touching the object table. The companion table lists
// object numbers in that order and the rows refer to positions in it. It has to run after any sort
// of the objects, as it would otherwise hold outdated numbers.
bool BcmBuild_CompanionIndex(BcmBuildContext& build, std::int32_t overviewScaleRecord) {
  CDataCellBcm& cell = *build.cell;
  cell.params().flags |= layout::kFlag257Rows;
  const std::uint32_t n = cell.tables().objects.count;
  std::vector<bcm::BandRange> ranges(n);
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ranges[i] = BcmBuild_BandRange256(cell, i);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return bandLess(ranges[a], ranges[b]); });
  std::vector<std::uint8_t> companion;
  std::vector<bcm::BandRange> sorted(n);
  for (std::uint32_t p = 0; p < n; ++p) {
    // Three bytes per object number: if object 4 sorts first, the table starts with 4, 0, 0.
    putLeBytes(companion, order[p], 3);
    sorted[p] = ranges[order[p]];
  }
  assignTable(cell.tables().companion, companion.data(), companion.size());
  const std::vector<std::uint8_t> rows = gridRowBytes(sorted, 256);
  assignTable(cell.tables().grid257, rows.data(), rows.size());
  // The skip argument is set, so this call only resets the overview scale and drops the list.
  if (!BuildOverviewList(build, false, true, overviewScaleRecord)) return false;
  cArray_Free(&cell.tables().alphabet);
  cArray_Free(&cell.tables().textBuffer);
  cArray_Free(&cell.tables().textPool);
  cell.FinishBuild();
  return true;
}

// Lists the objects to draw at the overview scale as three-byte object numbers. The scale and the
// old list are reset before the early return, so a skipped call leaves the cell without either and
// still succeeds.
bool BuildOverviewList(BcmBuildContext& build, bool roadsOnly, bool skip, std::int32_t scaleRecord) {
  CDataCellBcm& cell = *build.cell;
  CellParams& params = cell.params();
  params.overviewScale = -1;
  cArray_Free(&cell.tables().overview);
  const std::int32_t mapType = build.options.mapType;
  const std::uint32_t objects = cell.tables().objects.count;
  // The scale is compared as unsigned. A cell without a largest scale carries -1 here, which
  // counts as a huge number and so passes the minimum.
  if (static_cast<std::uint32_t>(params.largestShownScale) < kOverviewMinScale || skip || mapType == 4 ||
      objects <= kOverviewMinObjects)
    return true;
  // A negative scale record turns into a large unsigned number and ends up as the cap of
  // 100000000.
  std::uint32_t scale = std::min<std::uint32_t>(static_cast<std::uint32_t>(scaleRecord), 100000000u);
  if (mapType == 1) {
    if (scale == 1500000) scale = 2000000;
    else if (scale == 750000) scale = 600000;
  } else if (mapType == 2) {
    scale = std::min<std::uint32_t>(scale, 10000000u);
  } else if (mapType == 3) {
    scale = 3000000;
  }
  params.overviewScale = static_cast<std::int32_t>(scale);

  struct Candidate {
    std::uint32_t object;
    std::int64_t roadClass;
  };
  std::vector<Candidate> candidates;
  std::vector<AttributeItem> items;
  for (std::uint32_t o = 0; o < objects; ++o) {
    if (!cell.GetAttributes(o, nullptr, nullptr, &items, nullptr)) continue;
    // An object without a from scale gives -1, the largest unsigned value, and therefore
    // qualifies. With an overview scale of 2000000, others need at least 1000000.
    const auto fromScale = static_cast<std::uint32_t>(firstValueOf(items, layout::kAttributeFromScale, -1));
    if (fromScale >= scale / 2) candidates.push_back({o, firstValueOf(items, kCodeRoadClass, -1)});
  }
  std::vector<std::uint32_t> list;
  for (const Candidate& c : candidates) list.push_back(c.object);
  // Up to 10000 candidates are kept as they are. Above that, the list is rebuilt from road
  // classes, but only if some candidate falls outside the counted classes. This is no hard cap:
  // the rebuilt list may still be longer.
  if (list.size() > kOverviewListMax) {
    const auto keep = [](const std::vector<std::int32_t>& classes, std::int64_t r) {
      return std::find(classes.begin(), classes.end(), r) != classes.end();
    };
    const auto roadSet = static_cast<std::uint32_t>(build.options.overviewRoadSet);
    const auto counted = bcm::overviewRoadClasses(roadsOnly, mapType, roadSet);
    // Built with a map type argument of its own instead of the cell's, so the classes that fill
    // the list can differ from those that decided whether to rebuild it.
    const auto rebuilt = bcm::overviewRoadClasses(roadsOnly, roadsOnly ? 2 : 0, roadSet);
    const auto roads = std::count_if(candidates.begin(), candidates.end(),
                                     [&](const Candidate& c) { return keep(counted, c.roadClass); });
    if (static_cast<std::size_t>(roads) < list.size()) {
      list.clear();
      for (const Candidate& c : candidates)
        if (keep(rebuilt, c.roadClass)) list.push_back(c.object);
    }
  }
  std::sort(list.begin(), list.end());
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t o : list) putLeBytes(bytes, o, 3);
  assignTable(cell.tables().overview, bytes.data(), bytes.size());
  return true;
}

// Thins a line's points (reduced) in place with distances of 5 and 20 times
// the dropped coordinate bits; the number of points kept, ends included.
std::size_t thinLinePoints(const BcmBuildContext& build, std::vector<CellPoint>& reduced) {
  // The distances are rounded down to reduced units. With shift 4 the dropped part is 15, so they
  // become 75 >> 4 = 4 and 300 >> 4 = 18; with shift 0 both are 0.
  const std::int32_t shift = build.cell->params().shift;
  const std::int64_t dropped = shift > 0 && shift < 31 ? (std::int64_t(1) << shift) - 1 : 0;
  std::vector<IntPoint> points(reduced.size());
  for (std::size_t i = 0; i < reduced.size(); ++i) points[i] = {reduced[i].x, reduced[i].y};
  ThinPolylineParams params;
  ThinPolyline_Init(&params, static_cast<std::int32_t>((5 * dropped) >> shift),
                    static_cast<std::int32_t>((20 * dropped) >> shift));
  const std::int32_t kept = ThinPolyline(&params, points.data(), static_cast<std::int32_t>(points.size()));
  // An unusable result leaves the line whole: the input is overwritten only below this test, and
  // the full count is returned.
  if (kept < 2 || static_cast<std::size_t>(kept) > reduced.size()) return reduced.size();
  reduced.resize(static_cast<std::size_t>(kept));
  for (std::size_t i = 0; i < reduced.size(); ++i) reduced[i] = {points[i].x, points[i].y};
  return reduced.size();
}

// Resets the context and the cell and takes over the plain cell's parameters; every builder has to
// start here. The name table and name bytes are not cleared, so the route builders do that
// themselves.
bool BcmBuild_BeginTables(BcmBuildContext& build) {
  CDataCellBcm& cell = *build.cell;
  const cell::PlainCellStore& store = build.plain->store();
  cell.Clear();
  CellParams& params = cell.params();
  params = store.params();
  if (store.grid()) std::copy_n(store.grid(), 6, cell.groupGrid());
  build.scales = bcm::ScaleRange{};
  // Groups are not built here: the grouped form's flag does not carry over.
  params.flags &= ~layout::kFlagGrouped;
  const auto reducedExtent = [&](int high, std::int32_t origin) {
    return (std::int64_t(params.extent[high]) >> params.shift) - origin;
  };
  // Two-byte coordinates are used only if the reduced extent fits on both axes. A high edge of
  // 1000000 with shift 4 and origin 0 gives 62500, which is within 65534. The choice sets the
  // width of every point table entry.
  build.shortCoordinates = reducedExtent(2, params.originX) <= 0xFFFE && reducedExtent(3, params.originY) <= 0xFFFE;
  params.shortCoordinates = build.shortCoordinates ? 1 : 0;
  for (auto* table : {&build.objects, &build.parts, &build.lines, &build.points, &build.geometry, &build.attributes,
                      &build.lineExtras, &build.textPool})
    table->clear();
  build.alphabet.clear();
  build.textBuffer.clear();
  build.sharedPoints.clear();
  build.reorder.clear();
  const std::uint32_t objectCount = store.objectCount();
  // Indexed by source object number. The attribute coders fill in an offset for each object they
  // code; the others keep kVoid.
  build.objectAttributes.assign(objectCount, kVoid);
  MapView_SetCellFrame(&build.view, params);

  // The largest decoded size of one object's texts.
  std::int64_t largestText = 0;
  for (std::uint32_t o = 0; o < objectCount; ++o) {
    std::uint16_t classCode = 0;
    std::uint32_t n = 0;
    std::span<const std::uint8_t> entries;
    if (!plainFeature(build, o, &classCode, &n, &entries)) continue;
    // Summed over all attributes of one object, end marks included: a wide text of 5 adds 6 and a
    // byte text of 5 adds 12. References outside a pool are passed over here, as the coders refuse
    // them later.
    std::int64_t sum = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint8_t type = entries[7 * k + 2];
      const std::uint32_t value = loadU32le(&entries[7 * k + 3]);
      std::u16string_view text;
      if (type == 8 && wideTextAt(store.texts(), value, &text)) sum += std::int64_t(text.size()) + 1;
      if ((type == 2 || type == 102) && value < store.byteStrings().size())
        sum += 2 * std::int64_t(store.byteStrings()[value]) + 2;
    }
    largestText = std::max(largestText, sum);
  }
  params.largestText = static_cast<std::int32_t>(largestText);
  return true;
}

void BcmBuild_TextTables(BcmBuildContext& build) {
  // An alphabet of 1 to 254 characters codes the pool in bytes.
  const auto wide = build.plain->store().texts();
  // The alphabet is the sorted set of characters in the pool. The zero unit ends texts and is no
  // character; being the smallest, it can only be at the front, where it is removed.
  build.alphabet.assign(wide.begin(), wide.end());
  std::sort(build.alphabet.begin(), build.alphabet.end());
  build.alphabet.erase(std::unique(build.alphabet.begin(), build.alphabet.end()), build.alphabet.end());
  if (!build.alphabet.empty() && build.alphabet.front() == 0) build.alphabet.erase(build.alphabet.begin());
  if (!build.alphabet.empty() && build.alphabet.size() <= kAlphabetPoolMax) {
    // Each unit becomes exactly one byte, so a text keeps its offset and references from
    // attributes stay valid. The bytes are plain indexes from 0, unlike the inline texts, which
    // add 1.
    build.textPool.reserve(wide.size());
    for (char16_t unit : wide) {
      const auto at = std::lower_bound(build.alphabet.begin(), build.alphabet.end(), unit);
      build.textPool.push_back(unit == 0 ? kPoolTextEnd : static_cast<std::uint8_t>(at - build.alphabet.begin()));
    }
  } else {
    // Too many characters for a byte, or none at all: the texts stay as 16-bit units and the byte
    // pool stays empty, which also turns the slash cut off.
    build.textBuffer.assign(wide.begin(), wide.end());
  }
}

// Cuts toward zero and holds the result in 16 bits: 12.37 gives 123, -0.19 gives -1, and 4000
// would be 40000 and becomes 32767.
std::int16_t BcmBuild_HeightTenths(double height) {
  return static_cast<std::int16_t>(std::clamp(std::trunc(height * 10.0), -32768.0, 32767.0));
}

namespace {

// How the line table is filled: the main pass as the lines come; route cells
// thinned (unless the area filter is on) and draped over the elevation
// surface, their heights as height x 10 or, in grouped cells, (height + 1) x
// 10. A hook sees each line (its map-unit points) before its record is added.
using BcmLineHook = std::function<void(const std::vector<CellPoint>& points)>;
struct BcmLineOptions {
  // Applies only to lines with more points than the box threshold and without heights of their
  // own.
  bool thin = false;
  bool route = false;  // route cells: draping, and bit 31 on the heights a line brings
  bool heightPlusOne = false;
  BcmLineHook hook;
};

// The line's points as coded, in reduced units, with their heights when the
// line has any; false for a line that cannot be coded (a zero record).
struct BcmCodedLine {
  std::vector<CellPoint> reduced;
  // Either empty or exactly one height per point in reduced; the line table writes them without a
  // count of their own.
  std::vector<std::int16_t> heights;
  bool draped = false;
  bool thinned = false;
  // The point count before thinning. It still decides whether the line gets a box and how wide its
  // count code is.
  std::size_t unthinned = 0;
};

// Drapes a line (cell coordinates) over the elevation surface when its box
// overlaps the surface's; the draped points keep the line's end points.
bool drapeRouteLine(BcmBuildContext& build, const std::vector<CellPoint>& cellPoints, bool plusOne,
                    BcmCodedLine& coded) {
  // Returns false without touching the coded line when there is no usable surface, no overlap or
  // no usable result, so the caller can go on with the line's own points.
  const KwElevationTools* surface = build.surface;
  if (!surface || !surface->indexed() || cellPoints.size() < 2) return false;
  const CellBox box = cell::boxOfPoints(cellPoints);
  IntPoint32 geoBox[2];
  MapView_DeviceRectToGeo(geoBox, &build.view, {box.x0, box.y0, box.x1, box.y1});
  // Both boxes are compared in geographic coordinates and with strict signs, so a line that only
  // touches the surface's edge is not draped.
  if (!(geoBox[0].x < surface->xmax() && geoBox[1].x > surface->xmin() && geoBox[0].y < surface->ymax() &&
        geoBox[1].y > surface->ymin()))
    return false;
  std::vector<IntPoint32> geo(cellPoints.size());
  std::vector<IntPoint32> device(cellPoints.size());
  for (std::size_t i = 0; i < cellPoints.size(); ++i) device[i] = {cellPoints[i].x, cellPoints[i].y};
  MapView_DeviceToGeo(device.data(), &build.view, geo.data(), static_cast<std::uint32_t>(geo.size()));
  std::vector<IntPoint> input(geo.size());
  for (std::size_t i = 0; i < geo.size(); ++i) input[i] = {geo[i].x, geo[i].y};
  const std::uint32_t n = build.surface->drape(input.data(), static_cast<std::uint32_t>(input.size()));
  // A draped line longer than a line record holds keeps its own points.
  if (n < 2 || n > kMaxLinePoints) return false;
  const auto& out = surface->drapeOut();
  coded.reduced.resize(n);
  coded.heights.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    IntPoint32 back;
    MapView_GeoToDevice({out[i].x, out[i].y}, &build.view, &back);
    // The end points are taken from the line itself and not from the way to geographic coordinates
    // and back. A rounding step there would move them off the shared point list, and the failed
    // lookup would end the whole build.
    const CellPoint at = i == 0 ? cellPoints.front() : i + 1 == n ? cellPoints.back() : CellPoint{back.x, back.y};
    coded.reduced[i] = build.reduceCell(at);
    // A height of 3.27 is stored as 32, or as 42 when the extra 1 is asked for.
    coded.heights[i] = BcmBuild_HeightTenths(double(out[i].z) + (plusOne ? 1.0 : 0.0));
  }
  coded.draped = true;
  return true;
}

// The points of plain line e as they are coded: thinned above the box
// threshold when asked (lines with heights of their own keep every point),
// then draped in route cells.
void codedLinePoints(BcmBuildContext& build, std::uint32_t e, const std::vector<CellPoint>& linePoints,
                     const BcmLineOptions& options, BcmCodedLine& coded) {
  // Heights of the line's own come one per source point, which is why such a line must not be
  // thinned: the heights would no longer match its points.
  const std::int16_t* ownHeights = build.plain->store().edgeHeights(e);
  const std::size_t n = linePoints.size();
  coded = BcmCodedLine{};
  coded.unthinned = n;
  coded.reduced.resize(n);
  for (std::size_t i = 0; i < n; ++i) coded.reduced[i] = build.reduce(linePoints[i]);
  // Draping needs full cell coordinates, so they are kept beside the reduced ones and have to lose
  // the same points when the line is thinned.
  std::vector<CellPoint> cellPoints(n);
  for (std::size_t i = 0; i < n; ++i) cellPoints[i] = build.toCell(linePoints[i]);
  if (options.thin && n > build.options.boxThreshold && !ownHeights) {
    const std::vector<CellPoint> all = coded.reduced;
    thinLinePoints(build, coded.reduced);
    coded.thinned = coded.reduced.size() != n;
    if (coded.thinned) {
      // The kept points are a subsequence: their cell coordinates follow.
      std::vector<CellPoint> kept;
      kept.reserve(coded.reduced.size());
      for (std::size_t i = 0, k = 0; i < n && k < coded.reduced.size(); ++i)
        if (all[i].x == coded.reduced[k].x && all[i].y == coded.reduced[k].y) {
          kept.push_back(cellPoints[i]);
          ++k;
        }
      // Only a complete match is used. Otherwise the cell coordinates are cleared, and
      // drapeRouteLine turns down a line with fewer than two points.
      if (kept.size() == coded.reduced.size()) cellPoints = std::move(kept);
      else cellPoints.clear();  // not a subsequence: left undraped
    }
  }
  // Draped heights replace the line's own, which are used only when draping did not happen.
  if (options.route && drapeRouteLine(build, cellPoints, options.heightPlusOne, coded)) return;
  if (ownHeights) coded.heights.assign(ownHeights, ownHeights + n);
}

// What the main pass and the part-based builders share: parameters, the
// shared point list, the line table and the texts.
bool prepareCellTables(BcmBuildContext& build, const BcmLineOptions& lineOptions) {
  // Runs in a fixed order: parameters, shared points, lines, texts. The objects come afterwards,
  // in the callers, because they look up points and need the finished alphabet or text pool.
  if (!BcmBuild_BeginTables(build)) return false;
  const cell::PlainCellStore& store = build.plain->store();
  const std::uint32_t objectCount = store.objectCount();

  // Point objects and line ends into the shared list.
  for (std::uint32_t o = 0; o < objectCount; ++o) {
    CellPoint centre;
    if (build.plain->ObjectExists(o) &&
        build.plain->GetObjectInfo(o, nullptr, &centre, nullptr, nullptr, nullptr) == kClassPoint) {
      const CellPoint r = build.reduce(centre);
      // An index of -1 means the point has no place in the point table yet. It gets one when a
      // line or object first asks for it, so listed points that are never asked for take no space.
      build.sharedPoints.push_back({r.x, r.y, {0, 0}, -1});
    }
  }
  std::vector<CellPoint> linePoints;
  const std::uint32_t edgeCount = store.edgeCount();
  for (std::uint32_t e = 1; e < edgeCount; ++e) {
    if (!store.edgePoints(e, linePoints) || linePoints.size() < 2) continue;
    for (const CellPoint& p : {linePoints.front(), linePoints.back()}) {
      const CellPoint r = build.reduce(p);
      build.sharedPoints.push_back({r.x, r.y, {0, 0}, -1});
    }
  }
  // Line ends and point objects that fall on the same reduced place become one entry. Nothing may
  // be added after this sort, as the lookups search by halving.
  std::sort(build.sharedPoints.begin(), build.sharedPoints.end(), sharedPointLess);
  build.sharedPoints.erase(std::unique(build.sharedPoints.begin(), build.sharedPoints.end(),
                                       [](const BcmSharedPoint& a, const BcmSharedPoint& b) {
                                         return a.x == b.x && a.y == b.y;
                                       }),
                           build.sharedPoints.end());

  // The line table: record 0 and every line that cannot be coded are zero.
  build.lines.assign(layout::kLineSize, 0);
  BcmCodedLine coded;
  for (std::uint32_t e = 1; e < std::max<std::uint32_t>(edgeCount, 1); ++e) {
    std::uint8_t record[layout::kLineSize] = {};
    const bool read = store.edgePoints(e, linePoints);
    // Without this, the hook would be given the points of the line read before.
    if (!read) linePoints.clear();
    // Called while the tables still end before this line, so their sizes are the first indexes the
    // line is going to use.
    if (lineOptions.hook) lineOptions.hook(linePoints);
    if (!read || linePoints.size() < 2 || linePoints.size() > kMaxLinePoints) {
      // The zero record holds the line's place: part records refer to lines by their plain number,
      // so skipping one would shift all later lines.
      build.lines.insert(build.lines.end(), record, record + layout::kLineSize);
      continue;
    }
    codedLinePoints(build, e, linePoints, lineOptions, coded);
    const std::vector<CellPoint>& reduced = coded.reduced;
    const std::size_t n = reduced.size();
    const std::int32_t first = BcmBuild_PointIndex(build, reduced.front());
    const std::int32_t last = BcmBuild_PointIndex(build, reduced.back());
    if (first < 0 || last < 0) return false;
    cell::bcm::LineRecord line;
    line.start = static_cast<std::uint32_t>(first);
    line.end = static_cast<std::uint32_t>(last);
    // The count code is chosen for the points the line came with; thinning
    // rewrites it in that width. A draped line is counted as draped.
    const std::size_t counted = coded.draped ? n : coded.unthinned;
    // A line of two points needs no geometry, as its record names both end points. For longer
    // lines the end field becomes the geometry offset and the last point's index moves into the
    // geometry, behind the box if there is one.
    if (counted > 2) {
      if (build.geometry.size() > static_cast<std::size_t>(kMaxU24)) return false;
      line.end = static_cast<std::uint32_t>(build.geometry.size());
      line.flags = layout::kLineCoded;
      if (counted > build.options.boxThreshold) {
        CellBox box = cell::boxOfPoints(reduced);
        // Both high corners must stay below 65535 for two bytes per value; otherwise three are
        // used, and a corner beyond 24 bits fails the cell.
        const bool shortBox = std::uint32_t(box.x1) < 0xFFFFu && std::uint32_t(box.y1) < 0xFFFFu;
        if (!shortBox && (box.x1 > kMaxU24 || box.y1 > kMaxU24)) return false;
        for (std::int32_t v : {box.x0, box.y0, box.x1, box.y1})
          putLeBytes(build.geometry, static_cast<std::uint32_t>(v), shortBox ? 2 : 3);
        line.flags |= shortBox ? (layout::kLineBox | layout::kLineShortBox) : layout::kLineBox;
      }
      putLeBytes(build.geometry, static_cast<std::uint32_t>(last), 3);
      const std::size_t countAt = build.geometry.size();
      if (!bcm::putCountCode(build.geometry, static_cast<std::uint32_t>(counted - 2))) return false;
      // If 300 points were thinned to 40, the code was written for 298 inner points and is now
      // rewritten as 38 in the same width. A line thinned down to its two ends keeps its geometry
      // entry with an inner count of 0.
      if (n != counted && !bcm::rewriteCount(build.geometry.data() + countAt,
                                             static_cast<std::uint32_t>(build.geometry.size() - countAt),
                                             static_cast<std::uint32_t>(n - 2)))
        return false;
      // Only inner points are written. The first one is passed along as the place to start from,
      // and both ends are in the point table.
      bcm::putLinePoints(build.geometry, reduced.front(), std::span(reduced).subspan(1, n - 2));
    }
    if (!coded.heights.empty()) {
      // Height blocks are addressed in units of two bytes. A block is the start point's index in
      // four bytes and then the heights: 3 points take 4 + 6 = 10 bytes, so the next block begins
      // 5 units later.
      const std::size_t at = build.lineExtras.size() / 2;
      if (at >= kPointIndexLimit) return false;
      // Route cells mark the heights a line brings with bit 31; draped
      // heights go without it.
      const std::uint32_t mark = lineOptions.route && !coded.draped ? 0x80000000u : 0;
      putLeBytes(build.lineExtras, static_cast<std::uint32_t>(first) | mark, 4);
      for (std::int16_t h : coded.heights) putLeBytes(build.lineExtras, static_cast<std::uint16_t>(h), 2);
      // The start field now leads to the height block, which is why the point index was written at
      // the block's head. The flag tells readers to take that detour.
      line.start = static_cast<std::uint32_t>(at);
      line.flags |= layout::kLineHeights;
    }
    cell::bcm::putLine(record, line);
    build.lines.insert(build.lines.end(), record, record + layout::kLineSize);
  }
  // Must happen before any object is coded: the pool coder cuts texts in the byte pool, and the
  // inline coder needs the alphabet.
  BcmBuild_TextTables(build);
  return true;
}

}  // namespace

// Copies the finished vectors into the cell and derives its counts from their sizes. Grid rows and
// overview are reset here, so they can only be built after it. The vectors keep their contents,
// and the grouped builder still takes its totals from them.
void BcmBuild_CommitTables(BcmBuildContext& build) {
  CDataCellBcm& cell = *build.cell;
  CellParams& params = cell.params();
  const std::uint32_t objectCount = static_cast<std::uint32_t>(build.objects.size() / layout::kObjectSize);
  params.smallestShownScale = static_cast<std::int32_t>(build.scales.smallest);
  params.largestShownScale = static_cast<std::int32_t>(build.scales.largest);
  // A largest scale of 0 is stored as -1 and a smallest of -1 as 0. BuildOverviewList relies on
  // the first, reading -1 as a huge number.
  if (params.largestShownScale == 0) params.largestShownScale = -1;
  if (params.smallestShownScale == -1) params.smallestShownScale = 0;
  params.overviewScale = -1;
  params.gridRows = 0;
  params.objectCount = static_cast<std::int32_t>(objectCount);
  params.edgeCount = static_cast<std::int32_t>(build.lines.size() / layout::kLineSize);
  BcmTables& tables = cell.tables();
  // Has to come before the point table is assigned, because the item count is the byte size
  // divided by the entry size set here.
  cell.SetPointEntrySize();
  assignTable(tables.objects, build.objects.data(), build.objects.size());
  assignTable(tables.parts, build.parts.data(), build.parts.size());
  assignTable(tables.lines, build.lines.data(), build.lines.size());
  assignTable(tables.points, build.points.data(), build.points.size());
  assignTable(tables.geometry, build.geometry.data(), build.geometry.size());
  assignTable(tables.attributes, build.attributes.data(), build.attributes.size());
  assignTable(tables.lineExtras, build.lineExtras.data(), build.lineExtras.size());
  std::vector<std::uint8_t> units;
  for (char16_t unit : build.alphabet) putLeBytes(units, unit, 2);
  assignTable(tables.alphabet, units.data(), units.size());
  units.clear();
  for (char16_t unit : build.textBuffer) putLeBytes(units, unit, 2);
  assignTable(tables.textBuffer, units.data(), units.size());
  assignTable(tables.textPool, build.textPool.data(), build.textPool.size());
  cell.FinishBuild();
}

// The alternative forms go to builders of their own; the main pass below codes all lines, then all
// objects with pool texts. A false result may leave the cell partly filled, so callers must not
// use it then.
bool BuildFromPlain(BcmBuildContext& build, const BcmBuildRequest& request) {
  if (!build.cell || !build.plain) return false;
  if (request.alternative)
    return request.firstFlag ? BcmBuild_PartBased(build, request) : BcmBuild_Inline(build, request);
  if (!prepareCellTables(build, {})) return false;
  CDataCellBcm& cell = *build.cell;
  const cell::PlainCellStore& store = build.plain->store();
  const std::uint32_t objectCount = store.objectCount();
  // Objects in the plain order.
  for (std::uint32_t o = 0; o < objectCount; ++o) {
    std::uint8_t bytes[layout::kObjectSize];
    // An object that is not stored keeps a record of 0xFF bytes, so object numbers stay equal to
    // the plain cell's.
    std::fill(std::begin(bytes), std::end(bytes), 0xFF);
    CellPoint centre;
    const int kind = build.plain->ObjectExists(o)
                         ? build.plain->GetObjectInfo(o, nullptr, &centre, nullptr, nullptr, nullptr)
                         : kClassNone;
    cell::bcm::ObjectRecord record;
    bool stored = true;
    if (kind == kClassPoint) {
      const CellPoint r = build.reduce(centre);
      if (r.x > kMaxU24 || r.y > kMaxU24) {
        stored = false;  // a point beyond 24 bits is left out
      } else {
        const std::int32_t index = BcmBuild_PointIndex(build, r, true);
        if (index < 0) return false;
        record.kind = layout::kKindPoint;
        record.count = 1;
        record.reference = static_cast<std::uint32_t>(index);
      }
    } else if (kind == kClassLine || kind == kClassArea) {
      record.kind = kind == kClassLine ? layout::kKindLine : layout::kKindArea;
      // The box goes in first, as LineParts decides by the box flag whether to set the reference.
      if (!BcmBuild_StoreObjectBox(build, o, record)) return false;
      const bool parts = kind == kClassLine ? BcmBuild_LineParts(build, o, record) : BcmBuild_AreaParts(build, o, record);
      if (!parts || build.parts.size() / layout::kPartSize > static_cast<std::size_t>(kMaxU24)) return false;
    } else {
      stored = false;
    }
    if (stored) {
      if (build.plain->HasHeights(o)) record.flags |= layout::kObjectHeights;
      // The request's first flag doubles as the attribute filter here, and further down it asks
      // for the 40-band grid and the companion index.
      if (!BcmBuild_CodeAttributesPool(build, o, request.firstFlag, request.slash, record)) return false;
      cell::bcm::putObject(bytes, record);
    }
    build.objects.insert(build.objects.end(), bytes, bytes + layout::kObjectSize);
  }

  BcmBuild_CommitTables(build);

  if (request.firstFlag) {
    // The order counts: the companion index numbers the objects as the 40-band sort has left them.
    if (!BcmBuild_Grid40(build, request.overviewScaleRecord) ||
        !BcmBuild_CompanionIndex(build, request.overviewScaleRecord))
      return false;
  } else if (request.secondFlag && objectCount > kGridSortObjects) {
    if (!BcmBuild_Grid40(build, request.overviewScaleRecord)) return false;
  }
  cell.FinishBuild();
  return true;
}

// Loads the source into the plain cell, sets the options and builds. The settings must be in place
// before loading. The context keeps pointers to both cells and to the relief and surface, so these
// must outlive any use of the context.
bool ConvertFromQnm(const BcmConvertRequest& request, CDataCell& plain, CDataCellBcm& cell, BcmBuildContext& build) {
  if (!request.map) return false;
  plain.Clear();
  if (!plain.SetConversionSettings(request.cellName, *request.map, request.firstFlag, request.secondFlag, request.osm,
                                   request.bitsRemove.empty() ? nullptr : request.bitsRemove.c_str()))
    return false;
  // Bytes given in the request take precedence over loading by the load settings.
  const bool loaded = request.bytes.empty() ? plain.Load(request.load) : plain.LoadBytes(request.bytes, request.load);
  if (!loaded) return false;
  build.cell = &cell;
  build.plain = &plain;
  build.relief = request.relief;
  build.surface = request.surface;
  BcmConversionOptions& options = build.options;
  options = BcmConversionOptions{};
  options.boxThreshold = plain.store().edgeCount() < kLargeCell ? 2 : 20;
  options.secondThreshold = plain.store().objectCount() < kLargeCell ? 4 : 40;
  options.mapType = plain.MapType();
  options.extra = request.extra;
  // An empty setting means "not given" and leaves the default; any other text is read as a number
  // and cut to an integer.
  const auto number = [](const std::string& text, std::int32_t fallback) {
    return text.empty() ? fallback : static_cast<std::int32_t>(str_ToDouble(text.c_str()));
  };
  options.overviewRoadSet = number(request.overviewRoadSet, options.overviewRoadSet);
  options.overviewGenType = number(request.overviewGenType, options.overviewGenType);
  options.levelOfDetail = number(request.levelOfDetail, options.levelOfDetail);
  if (!request.coeff3dNorm.empty()) options.coeff3dNorm = static_cast<float>(str_ToDouble(request.coeff3dNorm.c_str()));
  BcmBuildRequest buildRequest;
  buildRequest.alternative = request.alternative;
  buildRequest.firstFlag = request.firstFlag;
  buildRequest.secondFlag = request.secondFlag;
  buildRequest.slash = request.slash;
  // Map types 1 and 3 use the area filter, which in the route builders turns line thinning off.
  buildRequest.areaFilter = options.mapType == 1 || options.mapType == 3;
  buildRequest.overviewScaleRecord = number(request.largestScale, request.map->Field(6));
  buildRequest.osm = request.osm;
  buildRequest.map = request.countsMap;
  return BuildFromPlain(build, buildRequest);
}

// The callback holds its own copy of the settings but only the bare error pointer, so that, and
// whatever the settings point to, must live as long as the callback. The cells and the context are
// new for each call, so nothing carries over from one cell to the next.
CellConverter MakeBcmCellConverter(const BcmConvertRequest& settings, std::int32_t* lastError) {
  return [settings, lastError](const char* name, const cArray& cellData, cArray* bcmCell, std::uint32_t* parameter) {
    if (!name || !cellData.items || cellData.count == 0) return false;
    BcmConvertRequest request = settings;
    request.cellName = name;
    request.load.name = name;
    // The item count is taken as the number of bytes, so the array must have one-byte items.
    request.bytes = {static_cast<const std::uint8_t*>(cellData.items), cellData.count};
    CDataCell plain;
    CDataCellBcm cell;
    BcmBuildContext build;
    const bool converted = ConvertFromQnm(request, plain, cell, build);
    // Stored before the result is tested, so the caller gets the plain cell's error code after a
    // failure too.
    if (lastError) *lastError = plain.LastError();
    if (!converted) return false;
    std::string bcmName = name;
    const std::size_t dot = bcmName.rfind('.');
    // Only the part after the last dot is replaced: "a.b.qnm" becomes "a.b.bcm", and a name
    // without a dot just gets the ending. The key below is made from this new name, not from the
    // source name.
    bcmName = (dot == std::string::npos ? bcmName : bcmName.substr(0, dot)) + ".bcm";
    std::uint8_t key[cell::bcm::kKeySize];
    CDataCellBcm::MemberKey(bcmName.c_str(), key);
    if (!cell.WriteCell(false, bcmCell, static_cast<std::uint16_t>(settings.map ? settings.map->Field(kFieldVersion) : 0),
                        static_cast<std::uint16_t>(settings.map ? settings.map->Field(kFieldSubversion) : 0), key))
      return false;
    if (parameter) *parameter = cell.params().flags;
    return true;
  };
}

// One object of a route cell: points and lines; objects without geometry
// keep their attributes only; areas fail the cell.
bool appendRouteObject(BcmBuildContext& build, std::uint32_t o, bool writeText, const QnmMap* map) {
  const cell::PlainCellStore& store = build.plain->store();
  std::uint8_t bytes[layout::kObjectSize];
  std::fill(std::begin(bytes), std::end(bytes), 0xFF);
  const cell::ObjectRecord* source = store.object(o);
  // An object without a feature still adds a record of 0xFF bytes, which keeps the numbering in
  // step with the plain cell.
  if (!source || source->feature == kVoid) {
    build.objects.insert(build.objects.end(), bytes, bytes + layout::kObjectSize);
    return true;
  }
  CellPoint centre;
  const int kind = build.plain->ObjectExists(o)
                       ? build.plain->GetObjectInfo(o, nullptr, &centre, nullptr, nullptr, nullptr)
                       : kClassNone;
  cell::bcm::ObjectRecord record;
  record.kind = 0;
  if (kind == kClassPoint) {
    const CellPoint r = build.reduce(centre);
    // Stricter than the main pass, which leaves such a point out: here a point beyond 24 bits
    // fails the whole cell.
    const std::int32_t index = r.x <= kMaxU24 && r.y <= kMaxU24 ? BcmBuild_PointIndex(build, r, true) : -1;
    if (index < 0) return false;
    record.kind = layout::kKindPoint;
    record.count = 1;
    record.reference = static_cast<std::uint32_t>(index);
  } else if (kind == kClassLine) {
    record.kind = layout::kKindLine;
    if (!BcmBuild_StoreObjectBox(build, o, record) || !BcmBuild_LineParts(build, o, record)) return false;
  } else if (kind != kClassNone) {
    return false;  // areas have no place in a route cell
  }
  if (build.plain->HasHeights(o)) record.flags |= layout::kObjectHeights;
  // The filter is always on and names always go to the name table. writeText only decides whether
  // the text is in the record as well.
  const std::int64_t offset = BcmBuild_CodeAttributesInline(build, writeText, true, o, map, true);
  if (offset < 0) return false;
  record.attributes = static_cast<std::uint32_t>(offset);
  cell::bcm::putObject(bytes, record);
  build.objects.insert(build.objects.end(), bytes, bytes + layout::kObjectSize);
  return true;
}

// Finds the grid cell that holds the centre of a box. The grid array is columns, rows, low x, low
// y, high x, high y.
void BcmBuild_GroupCell(const std::int32_t (&groupGrid)[6], const CellBox& box, std::uint32_t* column,
                        std::uint32_t* row) {
  std::int32_t cx = 0, cy = 0;
  bcm::boxCentre(box.x0, box.y0, box.x1, box.y1, &cx, &cy);
  const auto place = [](std::int32_t c, std::int32_t low, std::int32_t high, std::int32_t n) -> std::uint32_t {
    if (n <= 0) return 0;
    // With low 0, high 1000 and 4 columns each is 250 wide: a centre at 600 gives 2.4 and so
    // column 2, while 1000 gives 4 and is held at 3.
    const double size = (double(high) - double(low)) / n;
    const double value = size != 0 ? (double(c) - double(low)) / size : 0.0;
    // Written as a negated test so that a value that is not a number also ends in cell 0, together
    // with centres below the low edge.
    if (!(value > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(value, double(n - 1)));
  };
  *column = place(cx, groupGrid[2], groupGrid[4], groupGrid[0]);
  *row = place(cy, groupGrid[3], groupGrid[5], groupGrid[1]);
}

// Returns 1 or 0 and reads the plain cell, so it needs the source number and not the sorted one.
// For map type 2 with the osm flag every object counts, whatever its class.
int BcmBuild_IsOverviewRoad(BcmBuildContext& build, std::uint32_t source, bool osm) {
  if (build.options.mapType == 2 && osm) return 1;
  std::vector<AttributeItem> items;
  if (!build.plain->GetAttributes(source, nullptr, nullptr, &items, nullptr)) return 0;
  const std::int64_t r = firstValueOf(items, kCodeRoadClass, -1);
  if (r < 0) return 0;
  std::vector<std::int64_t> classes;
  switch (build.options.overviewRoadSet) {
    case 1: classes = {10, 16, 19, 20}; break;
    case 2: classes = {16, 19}; break;
    case 3: classes = {16}; break;
    default: classes = {16, 19, 20};
  }
  return std::find(classes.begin(), classes.end(), r) != classes.end() ? 1 : 0;
}

// Both results are runs of low bits. For map type 2 with shift 4 and generalisation 0 the
// exponents are 8 and 11, giving 255 and 2047; generalisation 2 lowers them to 6 and 9, giving 63
// and 511.
void BcmBuild_RoadExponents(BcmConversionOptions& options, std::int32_t shift, std::int32_t overviewScale,
                            std::uint32_t* toleranceUnit, std::uint32_t* snappingMask) {
  std::int32_t a = shift + 6, b = shift + 8;  // type 4
  // A negative overview scale becomes a large unsigned number and so takes the branch for the
  // coarser scales.
  if (options.mapType == 1 && static_cast<std::uint32_t>(overviewScale) <= 500000u) {
    a = shift + 8;
    b = shift + 7;
  } else if (options.mapType == 1 || options.mapType == 3) {
    a = shift + 10;
    b = shift + 9;
  } else if (options.mapType == 2) {
    a = shift + 4;
    b = shift + 7;
  }
  // The cap is written back into the options, so later readers see at most 3 as well.
  options.overviewGenType = std::min(options.overviewGenType, 3);
  // Keeping the exponents within 0 to 31 keeps the shifts below defined for a 32-bit number.
  a = std::clamp(a - options.overviewGenType, 0, 31);
  b = std::clamp(b - options.overviewGenType, 0, 31);
  *toleranceUnit = (1u << a) - 1;
  *snappingMask = (1u << b) - 1;
}

// Codes a route cell: lines thinned or draped, names in a table of their own, objects sorted into
// 256 bands, then the overview list and the road network. Cells with a group grid go to the
// grouped builder, and map type 0 is refused.
bool BcmBuild_PartBased(BcmBuildContext& build, const BcmBuildRequest& request) {
  if (build.options.mapType == 0) return false;
  if (build.plain->store().params().flags & layout::kFlagGrouped) return BcmBuild_Grouped(build, request);
  BcmLineOptions lines;
  lines.thin = !request.areaFilter;
  lines.route = true;
  if (!prepareCellTables(build, lines)) return false;
  CDataCellBcm& cell = *build.cell;
  const cell::PlainCellStore& store = build.plain->store();
  const std::uint32_t objectCount = store.objectCount();
  // Must be empty at the start: the stored offsets count from the beginning of the name bytes, and
  // the table is indexed by source object.
  build.nameTable.assign(2 * std::size_t(objectCount), 0);
  build.nameBytes.clear();
  for (std::uint32_t o = 0; o < objectCount; ++o)
    if (!appendRouteObject(build, o, false, request.map)) return false;
  BcmBuild_CommitTables(build);
  if (request.map) {
    catalog::MapTables& values = request.map->tables();
    // The counts are valid only after the commit. A first load writes to values 30 and 31 and
    // clears 32; otherwise 123 and 124 take them and the first three stay untouched.
    if (request.firstLoadValue) {
      catalog::setValue(values, 30, cell.params().objectCount);
      catalog::setValue(values, 31, cell.params().edgeCount);
      catalog::setValue(values, 32, 0);
    } else {
      catalog::setValue(values, 123, cell.params().objectCount);
      catalog::setValue(values, 124, cell.params().edgeCount);
    }
  }
  // The sort comes before the overview list and the network, since both store or read object
  // numbers in the new order.
  BcmBuild_Grid256(build);
  if (!BuildOverviewList(build, request.osm, build.options.levelOfDetail != 0, request.overviewScaleRecord)) return false;
  BcmBuild_RoadNetwork(build, request.osm);  // a network that cannot be built leaves the cell without one
  cell.FinishBuild();
  return true;
}

namespace {

bool bcmRoadNetworkSteps(BcmBuildContext& build, bool osm) {
  CDataCellBcm& cell = *build.cell;
  // Source numbers of the (reordered) objects, for names and road tests.
  const std::uint32_t objects = cell.tables().objects.count;
  // Turns the old-to-new map round: reorder {1, 2, 0} gives sourceOf {2, 0, 1}. Without a sort the
  // numbers stay as they are.
  std::vector<std::uint32_t> sourceOf(objects);
  for (std::uint32_t o = 0; o < objects; ++o) sourceOf[o] = o;
  for (std::uint32_t old = 0; old < build.reorder.size(); ++old)
    if (build.reorder[old] < objects) sourceOf[build.reorder[old]] = old;
  if (osm && cell.tables().overview.count > 0) {
    auto* entries = static_cast<std::uint8_t*>(cell.tables().overview.items);
    std::vector<std::uint32_t> list(cell.tables().overview.count);
    for (std::size_t i = 0; i < list.size(); ++i)
      list[i] = entries[3 * i] | std::uint32_t(entries[3 * i + 1]) << 8 | std::uint32_t(entries[3 * i + 2]) << 16;
    // Moves the overview roads to the front and keeps the order within both parts, so the list is
    // no longer ascending as a whole. It is written back in place, since the number of entries
    // stays the same.
    std::stable_partition(list.begin(), list.end(), [&](std::uint32_t o) {
      return o < objects && BcmBuild_IsOverviewRoad(build, sourceOf[o], osm) == 1;
    });
    for (std::size_t i = 0; i < list.size(); ++i)
      for (unsigned b = 0; b < 3; ++b) entries[3 * i + b] = static_cast<std::uint8_t>(list[i] >> (8 * b));
  }
  // No overview scale means there is no network to build, which counts as success.
  if (cell.params().overviewScale == -1) return true;
  std::uint32_t tolerance = 0, mask = 0;
  BcmBuild_RoadExponents(build.options, cell.params().shift, cell.params().overviewScale, &tolerance, &mask);
  // Names were stored by source number; the network works with the sorted numbers, so each count
  // and offset pair is moved to its object's new place.
  std::vector<std::uint32_t> names(2 * std::size_t(objects), 0);
  for (std::uint32_t o = 0; o < objects; ++o)
    if (2 * std::size_t(sourceOf[o]) + 1 < build.nameTable.size()) {
      names[2 * o] = build.nameTable[2 * sourceOf[o]];
      names[2 * o + 1] = build.nameTable[2 * sourceOf[o] + 1];
    }
  RoadNetBuilder net;
  if (!net.Collect(cell, tolerance, mask, names)) return false;
  net.DropLoops();
  if (!net.DropDuplicates()) return false;
  if (!net.MergeThroughNodes() || !net.DropDeadEnds(build.options.mapType) || !net.DropTinyEdges()) return false;
  // Dropping edges can open new places to merge and the other way round, so the steps are
  // repeated. Three rounds are a fixed number, not a run until nothing changes.
  for (int round = 0; round < 3; ++round)
    if (!net.MergeThroughNodes() || !net.DropDuplicates() || !net.DropDeadEnds(build.options.mapType) ||
        !net.DropTinyEdges())
      return false;
  if (!net.MergeThroughNodes() || !net.DropDuplicates() || !net.DropDeadEnds(build.options.mapType)) return false;
  return net.Rebuild() && net.Write(names, build.nameBytes);
}

}  // namespace

bool BcmBuild_RoadNetwork(BcmBuildContext& build, bool osm) {
  // The merging announces the network in the cell flags: a network that is
  // not written must not stay announced.
  const std::uint32_t flags = build.cell->params().flags;
  if (bcmRoadNetworkSteps(build, osm)) return true;
  // Only the flags are put back. An overview list that was rearranged before the failure stays as
  // it is.
  build.cell->params().flags = flags;
  return false;
}

namespace {

// Group bookkeeping of the grouped builder: the group items fall in (never
// before the current one, so groups stay contiguous) and the first indexes
// each group records when its first item arrives.
class BcmGroupTracker {
 public:
  // One entry more than there are groups, to close the table. Each range starts out as "no item"
  // with a count of 0. The grid is held by reference and must outlive the tracker.
  BcmGroupTracker(const std::int32_t (&grid)[6], const CellBox& cellBox, std::uint32_t groups)
      : m_grid(grid), m_cellBox(cellBox), m_groups(groups + 1) {
    for (BcmGroup& group : m_groups)
      for (auto& range : group.ranges) range[0] = 0xFFFFFFFFu, range[1] = 0;
  }
  // The group of an item with these map-unit points (none: the cell's box).
  std::uint32_t place(const std::vector<CellPoint>& points, std::uint32_t& current, bool& started) {
    const CellBox box = points.empty() ? m_cellBox : cell::boxOfPoints(points);
    std::uint32_t column = 0, row = 0;
    BcmBuild_GroupCell(m_grid, box, &column, &row);
    // Groups are numbered row by row. If the last item was in group 5 and the next falls in group
    // 3, it is put in 5, so each group's items stay in one run.
    std::uint32_t group = row * static_cast<std::uint32_t>(m_grid[0]) + column;
    if (started && group < current) group = current;
    // The started flag lets the very first item open its group even when that is group 0, the
    // value current begins with.
    const bool opens = !started || group != current;
    started = true;
    current = group;
    return opens ? group : kNoOpening;
  }
  void setFirst(std::uint32_t group, BcmRange range, std::size_t first) {
    m_groups[group].ranges[range][0] = static_cast<std::uint32_t>(first);
  }
  // Counts from the first indexes of the groups that follow (or the end).
  void finish(const std::size_t (&totals)[kRangeCount]) {
    for (std::uint32_t r = 0; r < kRangeCount; ++r) {
      std::size_t end = totals[r];
      // Goes backwards and leaves out the closing entry. With a total of 10, group 0 starting at 0
      // and group 2 at 4, group 2 gets 6 and group 0 gets 4; group 1 never opened and keeps a
      // count of 0.
      for (std::size_t g = m_groups.size() - 1; g-- > 0;) {
        std::uint32_t& first = m_groups[g].ranges[r][0];
        if (first == 0xFFFFFFFFu) continue;
        m_groups[g].ranges[r][1] = static_cast<std::uint32_t>(end - first);
        end = first;
      }
    }
  }
  std::vector<BcmGroup>& groups() { return m_groups; }
  static constexpr std::uint32_t kNoOpening = 0xFFFFFFFFu;

 private:
  const std::int32_t (&m_grid)[6];
  CellBox m_cellBox;
  std::vector<BcmGroup> m_groups;
};

}  // namespace

// Codes a route cell whose tables are cut into groups of a grid. Lines pass the tracker first and
// objects second, each noting the first indexes of every group they open. The objects are not
// sorted by bands afterwards, as that would tear the groups' ranges apart.
bool BcmBuild_Grouped(BcmBuildContext& build, const BcmBuildRequest& request) {
  const cell::PlainCellStore& store = build.plain->store();
  if (!store.grid() || store.grid()[0] <= 0 || store.grid()[1] <= 0) return false;
  std::int32_t grid[6];
  std::copy_n(store.grid(), 6, grid);
  const std::uint64_t groupCount = std::uint64_t(grid[0]) * std::uint64_t(grid[1]);
  if (groupCount > 0xFFFFFF) return false;
  const CellBox cellBox{store.params().extent[0], store.params().extent[1], store.params().extent[2],
                        store.params().extent[3]};
  BcmGroupTracker tracker(grid, cellBox, static_cast<std::uint32_t>(groupCount));
  std::uint32_t current = 0;
  bool started = false;
  const BcmLineHook lineHook = [&](const std::vector<CellPoint>& points) {
    // Short points are shifted up first, because the grid and the cell's box are in full
    // coordinates.
    std::vector<CellPoint> mapPoints = points;
    if (build.plain->pointForm() == cell::PointForm::kShort)
      for (CellPoint& p : mapPoints) p = {p.x << store.params().shift, p.y << store.params().shift};
    const std::uint32_t opened = tracker.place(mapPoints, current, started);
    if (opened == BcmGroupTracker::kNoOpening) return;
    tracker.setFirst(opened, kRangeLines, build.lines.size() / layout::kLineSize);
    tracker.setFirst(opened, kRangePoints, build.pointCount());
    tracker.setFirst(opened, kRangeGeometry, build.geometry.size());
    tracker.setFirst(opened, kRangeLineExtras, build.lineExtras.size() / 2);
  };
  BcmLineOptions lines;
  lines.thin = !request.areaFilter;
  lines.route = true;
  lines.heightPlusOne = true;
  lines.hook = lineHook;
  if (!prepareCellTables(build, lines)) return false;
  // Taken before the objects are added, because point objects append to the point table: this is
  // where the lines' own share ends.
  const std::size_t linePoints = build.pointCount(), lineGeometry = build.geometry.size();
  CDataCellBcm& cell = *build.cell;
  // BcmBuild_BeginTables clears this flag, so it can only be set after the tables are prepared.
  cell.params().flags |= layout::kFlagGrouped;
  const std::uint32_t objectCount = store.objectCount();
  build.nameTable.assign(2 * std::size_t(objectCount), 0);
  build.nameBytes.clear();
  // The objects start their own walk through the groups. If the lines' last group were kept, every
  // object would be pushed into that group or a later one.
  current = 0;
  started = false;
  std::vector<CellPoint> objectPoints;
  for (std::uint32_t o = 0; o < objectCount; ++o) {
    objectPoints.clear();
    std::uint32_t counter = 0, count = 0;
    const CellPoint* points = nullptr;
    CellPoint centre;
    const int kind = build.plain->ObjectExists(o)
                         ? build.plain->GetObjectInfo(o, nullptr, &centre, nullptr, nullptr, nullptr)
                         : kClassNone;
    if (kind == kClassPoint) objectPoints.push_back(centre);
    while (kind == kClassLine &&
           build.plain->NextPart(o, &counter, nullptr, nullptr, nullptr, nullptr, &count, &points, nullptr))
      objectPoints.insert(objectPoints.end(), points, points + count);
    if (build.plain->pointForm() == cell::PointForm::kShort)
      for (CellPoint& p : objectPoints) p = {p.x << store.params().shift, p.y << store.params().shift};
    // Has to be asked before the object is appended, so that the sizes noted below are the
    // object's own first indexes.
    const std::uint32_t opened = tracker.place(objectPoints, current, started);
    if (opened != BcmGroupTracker::kNoOpening) {
      tracker.setFirst(opened, kRangeObjects, build.objects.size() / layout::kObjectSize);
      tracker.setFirst(opened, kRangeParts, build.parts.size() / layout::kPartSize);
      tracker.setFirst(opened, kRangeAttributes, build.attributes.size());
      tracker.setFirst(opened, kRangePoints2, build.pointCount());
      tracker.setFirst(opened, kRangeGeometry2, build.geometry.size());
    }
    // Texts are written into the records here as well as into the name table, unlike in the
    // part-based builder.
    if (!appendRouteObject(build, o, true, request.map)) return false;
  }
  BcmBuild_CommitTables(build);
  CellParams& params = cell.params();
  if (request.map) {
    catalog::setValue(request.map->tables(), 30, params.objectCount);
    catalog::setValue(request.map->tables(), 31, params.edgeCount);
    catalog::setValue(request.map->tables(), 32, 0);
  }
  // The skip argument is always set, so grouped cells end up without an overview list or scale.
  if (!BuildOverviewList(build, request.osm, true, request.overviewScaleRecord)) return false;
  // The lines' point range ends where the objects' points begin, and so on:
  // each range's count runs to the next first index of the same table.
  const std::size_t totals[kRangeCount] = {build.lines.size() / layout::kLineSize, linePoints,
                                           lineGeometry, build.lineExtras.size() / 2,
                                           build.objects.size() / layout::kObjectSize,
                                           build.parts.size() / layout::kPartSize, build.attributes.size(),
                                           build.pointCount(), build.geometry.size()};
  tracker.finish(totals);
  std::vector<BcmGroup>& groups = tracker.groups();
  for (auto& range : groups.back().ranges) range[0] = 0xFFFFFFFFu, range[1] = 0;  // nothing was appended
  groups.back().blockOffset = 0xFFFFFFFFu;
  groups.back().blockLength = 0;
  cArray_Free(&cell.tables().groups);
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    if (!cArray_InsertN(&cell.tables().groups, g, 1, nullptr) || !writeGroup(cell.tables().groups, g, groups[g]))
      return false;
  }
  std::copy_n(grid, 6, cell.groupGrid());
  // The records hold their texts inline, coded with the alphabet, so the text tables can go while
  // the alphabet stays.
  cArray_Free(&cell.tables().textBuffer);
  cArray_Free(&cell.tables().textPool);
  cell.FinishBuild();
  return true;
}

}  // namespace kwlib::maptool
