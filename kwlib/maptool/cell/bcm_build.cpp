#include "kwlib/maptool/cell/bcm_build.h"

#include <algorithm>
#include <array>

#include "kwlib/cell/bcm_layout.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/text/text.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool {
namespace {

namespace layout = cell::bcm;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::int32_t kMaxU24 = 0xFFFFFF;
constexpr std::uint32_t kPointIndexLimit = 1u << 20;
constexpr std::uint32_t kObjectPointLimit = 1u << 24;
constexpr std::uint32_t kMaxLineIndex = 0xFFFFF;
constexpr std::uint32_t kMaxLinePoints = 32766;
constexpr std::uint32_t kShortBoxLimit = 0xFFFF;
constexpr std::uint32_t kAlphabetPoolMax = 254;
constexpr std::uint8_t kPoolTextEnd = 0xFF;
constexpr std::uint32_t kVoid = 0xFFFFFFFFu;
constexpr std::uint32_t kLargeCell = 500001;
constexpr std::uint32_t kGridSortObjects = 1000000;
constexpr std::uint32_t kOverviewMinObjects = 9999;
constexpr std::uint32_t kOverviewListMax = 10000;
constexpr std::uint32_t kOverviewMinScale = 500000;
constexpr std::uint16_t kCodeRoadClass = 17508;
constexpr std::uint16_t kCodeRoadKind = 17537;
constexpr std::uint16_t kCodeNameInline = 102;
constexpr std::array<std::uint16_t, 10> kFilterCodes = {132, 133, 1651, 1697, 17508, 17510, 17533, 17534, 17535, 17537};

bool keptByFilter(std::uint16_t code, bool inlineForm) {
  return std::find(kFilterCodes.begin(), kFilterCodes.end(), code) != kFilterCodes.end() ||
         (inlineForm && code == kCodeNameInline);
}

void putLeBytes(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putSignedValue(std::vector<std::uint8_t>& out, std::int32_t v) {
  if (v >= -127 && v <= 127) {
    out.push_back(14);
    putLeBytes(out, static_cast<std::uint32_t>(v), 1);
  } else if (v >= -32767 && v <= 32767) {
    out.push_back(12);
    putLeBytes(out, static_cast<std::uint32_t>(v), 2);
  } else {
    out.push_back(1);
    putLeBytes(out, static_cast<std::uint32_t>(v), 4);
  }
}

void putUnsignedValue(std::vector<std::uint8_t>& out, std::uint32_t v) {
  if (v <= 0xFF) {
    out.push_back(13);
    putLeBytes(out, v, 1);
  } else if (v <= 0xFFFF) {
    out.push_back(11);
    putLeBytes(out, v, 2);
  } else {
    out.push_back(10);
    putLeBytes(out, v, 4);
  }
}

// The integer a source attribute carries, for the types that carry one.
bool sourceInteger(std::uint8_t type, const std::uint8_t* entry, std::int64_t* out) {
  const std::uint32_t value = loadU32le(entry + 3);
  switch (type) {
    case 1: case 0xFC: *out = entry[3]; return true;
    case 4: *out = static_cast<std::int8_t>(entry[3]); return true;
    case 5: *out = static_cast<std::int16_t>(value & 0xFFFF); return true;
    case 0xFB: *out = value & 0xFFFF; return true;
    case 6: *out = static_cast<std::int32_t>(value); return true;
    case 0xFA: case 7: case 9: case 21: *out = value; return true;
    default: return false;
  }
}

// Writes an integer source attribute's type byte and value.
void putSourceInteger(std::vector<std::uint8_t>& out, std::uint8_t type, std::int64_t v) {
  switch (type) {
    case 1: case 0xFC: out.push_back(13); putLeBytes(out, static_cast<std::uint64_t>(v), 1); return;
    case 4: out.push_back(14); putLeBytes(out, static_cast<std::uint64_t>(v), 1); return;
    case 5: case 6: putSignedValue(out, static_cast<std::int32_t>(v)); return;
    case 0xFB: case 0xFA: putUnsignedValue(out, static_cast<std::uint32_t>(v)); return;
    case 7: case 9: out.push_back(10); putLeBytes(out, static_cast<std::uint64_t>(v), 4); return;
    default: out.push_back(2); putLeBytes(out, static_cast<std::uint64_t>(v), 4); return;  // 21
  }
}

// The wide text at a pool offset (up to its end mark); false outside the pool.
bool wideTextAt(std::span<const char16_t> pool, std::uint32_t offset, std::u16string_view* out) {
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
  if (!record || record->feature == kVoid) return false;
  return build.plain->store().feature(record->feature & ~cell::kFeatureHeightsBit, classCode, count, entries);
}

struct BcmScaleValues {
  bool has132 = false, has133 = false;
};

void noteScale(CellParams& params, std::uint16_t code, std::int64_t v, BcmScaleValues& seen) {
  const std::uint32_t value = static_cast<std::uint32_t>(v);
  if (code == layout::kAttributeBelowScale) {
    seen.has132 = true;
    if (value < static_cast<std::uint32_t>(params.smallestShownScale))
      params.smallestShownScale = static_cast<std::int32_t>(value);
  } else if (code == layout::kAttributeFromScale) {
    seen.has133 = true;
    if (value > static_cast<std::uint32_t>(params.largestShownScale))
      params.largestShownScale = static_cast<std::int32_t>(value);
  }
}

void finishScale(CellParams& params, const BcmScaleValues& seen) {
  if (!seen.has133) params.largestShownScale = -1;
  if (!seen.has132) params.smallestShownScale = 0;
}

bool sharedPointLess(const BcmSharedPoint& a, const BcmSharedPoint& b) {
  return a.x != b.x ? a.x < b.x : a.y < b.y;
}

// The runs of a plain object (line, flags) and the points of them all.
struct BcmRun {
  std::uint32_t line = 0;
  std::uint32_t flags = 0;
};
bool plainRuns(BcmBuildContext& build, std::uint32_t source, std::vector<BcmRun>& runs, CellBox* box) {
  runs.clear();
  std::uint32_t counter = 0, line = 0, type = 0, count = 0;
  const CellPoint* points = nullptr;
  bool any = false;
  while (build.plain->NextPart(source, &counter, &line, nullptr, &type, nullptr, &count, &points, nullptr)) {
    runs.push_back({line, type});
    for (std::uint32_t i = 0; box && i < count; ++i) {
      const CellPoint r = build.reduce(points[i]);
      cell::widenCellBox(*box, {r.x, r.y, r.x, r.y}, !any);
      any = true;
    }
  }
  return !runs.empty();
}

BcmBandRange bandRangeOf(CDataCellBcm& cell, std::uint32_t object, std::uint32_t bands, bool partKindsOnly) {
  cell::bcm::ObjectRecord record;
  if (!cell::bcm::readObject(cell::bcm::tableOf(cell.tables().objects), object, &record) || record.isVoid)
    return {};
  const bool kept = record.kind == layout::kKindPoint || record.kind == layout::kKindLine ||
                    record.kind == layout::kKindArea ||
                    (!partKindsOnly && (record.kind == layout::kKindInlineLine || record.kind == layout::kKindInlineArea));
  if (!kept) return {};
  CellPoint centre;
  const CellBox* box = nullptr;
  const int kind = cell.GetObjectInfo(object, nullptr, &centre, &box, nullptr, nullptr);
  if (kind == kClassNone) return {};
  const CellBox b = kind == kClassPoint || !box ? CellBox{centre.x, centre.y, centre.x, centre.y} : *box;
  const std::int32_t* extent = cell.params().extent;
  return {cell::bcm::bandOf(b.y0, extent[1], extent[3], bands), cell::bcm::bandOf(b.y1, extent[1], extent[3], bands),
          b.x0};
}

bool bandLess(const BcmBandRange& a, const BcmBandRange& b) {
  if (a.first != b.first) return a.first < b.first;
  if (a.last != b.last) return a.last < b.last;
  return a.x0 < b.x0;
}

// Rows of bands + 1 values over the objects in their sorted order: value 0
// the row's first object, value k how many of its leading objects end
// before band k; rows without objects hold -1 throughout.
std::vector<std::uint8_t> gridRows(const std::vector<BcmBandRange>& sorted, std::uint32_t bands) {
  const std::size_t width = bands + 1;
  std::vector<std::int64_t> rows(bands * width, -1);
  for (std::size_t p = 0; p < sorted.size(); ++p) {
    std::int64_t* row = &rows[sorted[p].first * width];
    if (row[0] < 0) row[0] = static_cast<std::int64_t>(p);
    std::int64_t& endsAt = row[sorted[p].last + 1];
    endsAt = endsAt < 0 ? 1 : endsAt + 1;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(rows.size() * 4);
  for (std::uint32_t r = 0; r < bands; ++r) {
    std::int64_t* row = &rows[r * width];
    if (row[0] >= 0) {
      std::int64_t running = 0;
      for (std::size_t k = 1; k < width; ++k) {
        if (row[k] > 0) running += row[k];
        row[k] = running;
      }
    }
    for (std::size_t k = 0; k < width; ++k) putLeBytes(bytes, static_cast<std::uint64_t>(row[k]), 4);
  }
  return bytes;
}

void assignTable(cArray& table, const void* bytes, std::size_t size) {
  cArray_Free(&table);
  if (size) cArray_Assign(&table, static_cast<std::uint32_t>(size / table.itemSize), bytes);
}

// Sorts the objects by band range; the object table is rewritten in that
// order and the old-to-new map kept. Returns the ranges in the new order.
std::vector<BcmBandRange> sortObjectsByBands(BcmBuildContext& build, std::uint32_t bands) {
  CDataCellBcm& cell = *build.cell;
  const std::uint32_t n = cell.tables().objects.count;
  std::vector<BcmBandRange> ranges(n);
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ranges[i] = bandRangeOf(cell, i, bands, false);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return bandLess(ranges[a], ranges[b]); });
  const auto* old = static_cast<const std::uint8_t*>(cell.tables().objects.items);
  std::vector<std::uint8_t> rewritten(std::size_t(n) * layout::kObjectSize);
  std::vector<BcmBandRange> sorted(n);
  build.reorder.assign(n, 0);
  for (std::uint32_t p = 0; p < n; ++p) {
    std::copy_n(old + std::size_t(order[p]) * layout::kObjectSize, layout::kObjectSize,
                rewritten.begin() + std::ptrdiff_t(p) * layout::kObjectSize);
    build.reorder[order[p]] = p;
    sorted[p] = ranges[order[p]];
  }
  assignTable(cell.tables().objects, rewritten.data(), rewritten.size());
  cell.FinishBuild();
  return sorted;
}

// The classes of road kept for the overview list.
std::vector<std::int64_t> overviewRoadClasses(std::int32_t roadSet, bool countryRoadsOnly) {
  if (countryRoadsOnly) {
    switch (roadSet) {
      case 1: return {9, 10, 16, 19, 20};
      case 2: return {9, 16, 19};
      case 3: return {16};
      default: return {9, 16, 19, 20};
    }
  }
  if (roadSet == 2) return {9, 16, 19};
  return {1, 9, 10, 16, 19, 20};
}

std::int64_t firstValueOf(const std::vector<AttributeItem>& items, std::uint16_t code, std::int64_t absent) {
  for (const AttributeItem& item : items)
    if (item.code == code) return item.kind == cell::kAttributeWord ? std::int64_t(item.word) : item.integer;
  return absent;
}

}  // namespace

CellPoint BcmBuildContext::reduce(CellPoint p) const {
  const CellParams& params = cell->params();
  const bool shifted = plain && plain->pointForm() == cell::PointForm::kShort;
  const auto one = [&](std::int32_t v, std::int32_t origin) {
    const std::int64_t r = (shifted ? std::int64_t(v) : std::int64_t(v >> params.shift)) - origin;
    return r < 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(r, 0x7FFFFFFF));
  };
  return {one(p.x, params.originX), one(p.y, params.originY)};
}

std::int32_t BcmBuild_PointIndex(BcmBuildContext& build, CellPoint reduced, bool forPointObject) {
  BcmSharedPoint key;
  key.x = reduced.x;
  key.y = reduced.y;
  const auto it = std::lower_bound(build.sharedPoints.begin(), build.sharedPoints.end(), key, sharedPointLess);
  const bool found = it != build.sharedPoints.end() && it->x == reduced.x && it->y == reduced.y;
  if (!found) return -1;
  if (it->index >= 0) return it->index;
  const std::uint32_t index = build.pointCount();
  if (index >= (forPointObject ? kObjectPointLimit : kPointIndexLimit)) return -1;
  const unsigned width = build.shortCoordinates ? 2 : 3;
  putLeBytes(build.points, static_cast<std::uint32_t>(reduced.x), width);
  putLeBytes(build.points, static_cast<std::uint32_t>(reduced.y), width);
  if (!forPointObject) it->index = static_cast<std::int32_t>(index);
  return static_cast<std::int32_t>(index);
}

bool BcmBuild_StoreObjectBox(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record) {
  std::vector<BcmRun> runs;
  CellBox box;
  if (!plainRuns(build, source, runs, &box)) return true;
  if (box.x1 > kMaxU24 || box.y1 > kMaxU24 || box.x0 > kMaxU24 || box.y0 > kMaxU24) return false;
  record.reference = static_cast<std::uint32_t>(build.parts.size() / layout::kPartSize);
  const bool shortBox = std::uint32_t(box.x1) < kShortBoxLimit && std::uint32_t(box.y1) < kShortBoxLimit;
  const unsigned width = shortBox ? 2 : 3;
  for (std::int32_t v : {box.x0, box.y0, box.x1, box.y1}) putLeBytes(build.parts, static_cast<std::uint32_t>(v), width);
  if (shortBox) build.parts.push_back(0);  // three records: the ninth byte carries nothing
  record.flags |= shortBox ? (layout::kObjectBox | layout::kObjectShortBox) : layout::kObjectBox;
  return true;
}

bool BcmBuild_LineParts(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record) {
  std::vector<BcmRun> runs;
  plainRuns(build, source, runs, nullptr);
  if (!(record.flags & layout::kObjectBox)) record.reference = static_cast<std::uint32_t>(build.parts.size() / 3);
  if (runs.size() > 0xFFFF) return false;
  for (const BcmRun& run : runs) {
    if (run.line > kMaxLineIndex) return false;
    const std::uint32_t flags = (run.flags & kPartFirst ? 1u : 2u) | (run.flags & kPartReversed);
    putLeBytes(build.parts, cell::bcm::encodePartReference(run.line, flags), 3);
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
  bool roadKindOne = false;
  for (std::uint32_t k = 0; k < n; ++k) {
    std::int64_t v = 0;
    if (loadU16le(&entries[7 * k]) == kCodeRoadKind && sourceInteger(entries[7 * k + 2], &entries[7 * k], &v))
      roadKindOne = (v & 0xFF) == 1;
  }
  std::vector<std::uint8_t>& out = build.attributes;
  const std::size_t start = out.size();
  if (start > kMaxU24) return false;
  putLeBytes(out, classCode, 2);
  out.push_back(0);
  std::uint32_t kept = 0;
  BcmScaleValues seen;
  CellParams& params = build.cell->params();
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t* entry = &entries[7 * k];
    const std::uint16_t code = loadU16le(entry);
    const std::uint8_t type = entry[2];
    const std::uint32_t value = loadU32le(entry + 3);
    if (filter && !keptByFilter(code, false)) continue;
    putLeBytes(out, code, 2);
    std::int64_t integer = 0;
    if (sourceInteger(type, entry, &integer)) {
      if (code == kCodeRoadClass) {
        if (roadKindOne) integer = 12;
        else if ((integer & 0xFF) == 19 || (integer & 0xFF) == 20) integer = 16;
      }
      noteScale(params, code, integer, seen);
      putSourceInteger(out, type, integer);
    } else if (type == 3) {
      if (value >= store.numbers().size()) return false;
      out.push_back(3);
      std::uint8_t bytes[8];
      platform::bytes::storeF64le(bytes, store.numbers()[value]);
      out.insert(out.end(), bytes, bytes + 8);
    } else if (type == 2 || type == 102) {
      const auto pool = store.byteStrings();
      if (value >= pool.size() || std::size_t(value) + 1 + pool[value] > pool.size()) return false;
      out.push_back(6);
      putLeBytes(out, pool[value], 2);
      for (std::uint32_t i = 0; i < pool[value]; ++i) putLeBytes(out, pool[value + 1 + i], 2);
    } else if (type == 8) {
      std::u16string_view text;
      if (value > static_cast<std::uint32_t>(kMaxU24) || !wideTextAt(store.texts(), value, &text)) return false;
      out.push_back(4);
      putLeBytes(out, value, 3);
      const std::size_t slashAt = text.find(u'/');
      if (slash && slashAt != std::u16string_view::npos && value + slashAt < build.textPool.size())
        build.textPool[value + slashAt] = kPoolTextEnd;
    } else {
      return false;
    }
    ++kept;
  }
  out[start + 2] = static_cast<std::uint8_t>(kept);
  finishScale(params, seen);
  record.attributes = static_cast<std::uint32_t>(start);
  if (source < build.objectAttributes.size()) build.objectAttributes[source] = record.attributes;
  return true;
}

std::int64_t BcmBuild_CodeAttributesInline(BcmBuildContext& build, bool writeText, bool filter, std::uint32_t source,
                                           const QnmMap* map, bool useNameTable) {
  std::uint16_t classCode = 0;
  std::uint32_t n = 0;
  std::span<const std::uint8_t> entries;
  if (!plainFeature(build, source, &classCode, &n, &entries) || n > cell::kMaxCellAttributes) return -1;
  const cell::PlainCellStore& store = build.plain->store();
  // A region map's main roads with a scale limit get the map's largest scale.
  bool raiseScale = false;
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
  const std::size_t start = out.size();
  if (start > kMaxU24) return -1;
  putLeBytes(out, classCode, 2);
  out.push_back(0);
  std::uint32_t kept = 0;
  BcmScaleValues seen;
  CellParams& params = build.cell->params();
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
      const std::size_t bracket = text.find(u'(');
      if (bracket != std::u16string_view::npos) {
        text = text.substr(0, bracket);
        if (!text.empty() && text.back() == u' ') text.remove_suffix(1);
      }
      std::vector<std::uint8_t> coded{15};
      for (char16_t unit : text) {
        const auto at = std::lower_bound(build.alphabet.begin(), build.alphabet.end(), unit);
        const std::size_t index = static_cast<std::size_t>(at - build.alphabet.begin());
        // Codes are index + 1 in one byte, 0 ends the text: a larger index fails.
        if (at == build.alphabet.end() || *at != unit || index + 1 > 0xFF) return -1;
        coded.push_back(static_cast<std::uint8_t>(index + 1));
      }
      coded.push_back(0);
      if (useNameTable) {
        if (build.nameTable.size() < 2 * (std::size_t(source) + 1)) build.nameTable.resize(2 * (std::size_t(source) + 1), 0);
        build.nameTable[2 * source] = static_cast<std::uint32_t>(coded.size());
        build.nameTable[2 * source + 1] = static_cast<std::uint32_t>(build.nameBytes.size());
        build.nameBytes.insert(build.nameBytes.end(), coded.begin(), coded.end());
      }
      if (!writeText && filter) continue;
      putLeBytes(out, code, 2);
      out.insert(out.end(), coded.begin(), coded.end());
    } else if (sourceInteger(type, entry, &integer)) {
      if (raiseScale && code == layout::kAttributeFromScale) integer = static_cast<std::uint32_t>(map->Field(6));
      noteScale(params, code, integer, seen);
      putLeBytes(out, code, 2);
      putSourceInteger(out, type, integer);
    } else if (type == 3) {
      if (value >= store.numbers().size()) return -1;
      putLeBytes(out, code, 2);
      out.push_back(3);
      std::uint8_t bytes[8];
      platform::bytes::storeF64le(bytes, store.numbers()[value]);
      out.insert(out.end(), bytes, bytes + 8);
    } else if (type == 2 || type == 102) {
      const auto pool = store.byteStrings();
      if (value >= pool.size() || std::size_t(value) + 1 + pool[value] > pool.size()) return -1;
      putLeBytes(out, code, 2);
      out.push_back(6);
      putLeBytes(out, pool[value], 2);
      for (std::uint32_t i = 0; i < pool[value]; ++i) putLeBytes(out, pool[value + 1 + i], 2);
    } else {
      return -1;
    }
    ++kept;
  }
  out[start + 2] = static_cast<std::uint8_t>(kept);
  finishScale(params, seen);
  if (source < build.objectAttributes.size()) build.objectAttributes[source] = static_cast<std::uint32_t>(start);
  return static_cast<std::int64_t>(start);
}

std::uint32_t BcmBuild_PutCount(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::size_t before = out.size();
  if (!bcm::putCountCode(out, value)) return 0;
  return static_cast<std::uint32_t>(out.size() - before);
}

void BcmBuild_RewriteCount(std::uint8_t* place, std::uint32_t width, std::uint32_t value) {
  if (width == 1) {
    place[0] = static_cast<std::uint8_t>(value * 2);
  } else {
    const std::uint32_t code = value * 2 + 1;
    place[0] = static_cast<std::uint8_t>(code);
    place[1] = static_cast<std::uint8_t>(code >> 8);
  }
}

CellPoint Bcm_BoxCentre(const CellBox& box) { return {(box.x0 >> 1) + (box.x1 >> 1), (box.y0 >> 1) + (box.y1 >> 1)}; }

std::uint32_t BcmBuild_ObjectPointCount(BcmBuildContext& build, std::uint32_t source) {
  std::uint32_t counter = 0, count = 0, total = 0;
  while (build.plain->NextPart(source, &counter, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr))
    total += count;
  return total;
}

BcmBandRange BcmBuild_BandRange(const CDataCellBcm& cell, std::uint32_t object, std::uint32_t bands) {
  return bandRangeOf(const_cast<CDataCellBcm&>(cell), object, bands, false);
}

BcmBandRange BcmBuild_BandRange256(const CDataCellBcm& cell, std::uint32_t object) {
  return bandRangeOf(const_cast<CDataCellBcm&>(cell), object, 256, true);
}

bool BcmBuild_Grid40(BcmBuildContext& build, std::int32_t overviewScaleRecord) {
  constexpr std::uint32_t kBands = 40;
  const std::vector<BcmBandRange> sorted = sortObjectsByBands(build, kBands);
  const std::vector<std::uint8_t> rows = gridRows(sorted, kBands);
  CDataCellBcm& cell = *build.cell;
  cell.tables().grid.itemSize = layout::kGridRow41;
  assignTable(cell.tables().grid, rows.data(), rows.size());
  cell.params().gridRows = kBands;
  cell.FinishBuild();
  return BuildOverviewList(build, false, false, overviewScaleRecord);
}

bool BcmBuild_Grid256(BcmBuildContext& build) {
  constexpr std::uint32_t kBands = 256;
  const std::vector<BcmBandRange> sorted = sortObjectsByBands(build, kBands);
  const std::vector<std::uint8_t> rows = gridRows(sorted, kBands);
  CDataCellBcm& cell = *build.cell;
  cell.tables().grid.itemSize = layout::kGridRow257;
  assignTable(cell.tables().grid, rows.data(), rows.size());
  cell.params().gridRows = kBands;
  cell.params().flags |= layout::kFlag257Rows;
  cArray_Free(&cell.tables().textBuffer);
  cArray_Free(&cell.tables().textPool);
  cell.FinishBuild();
  return true;
}

bool BcmBuild_CompanionIndex(BcmBuildContext& build, std::int32_t overviewScaleRecord) {
  CDataCellBcm& cell = *build.cell;
  cell.params().flags |= layout::kFlag257Rows;
  const std::uint32_t n = cell.tables().objects.count;
  std::vector<BcmBandRange> ranges(n);
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ranges[i] = BcmBuild_BandRange256(cell, i);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return bandLess(ranges[a], ranges[b]); });
  std::vector<std::uint8_t> companion;
  std::vector<BcmBandRange> sorted(n);
  for (std::uint32_t p = 0; p < n; ++p) {
    putLeBytes(companion, order[p], 3);
    sorted[p] = ranges[order[p]];
  }
  assignTable(cell.tables().companion, companion.data(), companion.size());
  const std::vector<std::uint8_t> rows = gridRows(sorted, 256);
  assignTable(cell.tables().grid257, rows.data(), rows.size());
  if (!BuildOverviewList(build, false, true, overviewScaleRecord)) return false;
  cArray_Free(&cell.tables().alphabet);
  cArray_Free(&cell.tables().textBuffer);
  cArray_Free(&cell.tables().textPool);
  cell.FinishBuild();
  return true;
}

bool BuildOverviewList(BcmBuildContext& build, bool roadsOnly, bool skip, std::int32_t scaleRecord) {
  CDataCellBcm& cell = *build.cell;
  CellParams& params = cell.params();
  params.overviewScale = -1;
  cArray_Free(&cell.tables().overview);
  const std::int32_t mapType = build.options.mapType;
  const std::uint32_t objects = cell.tables().objects.count;
  if (static_cast<std::uint32_t>(params.largestShownScale) < kOverviewMinScale || skip || mapType == 4 ||
      objects <= kOverviewMinObjects)
    return true;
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
    const auto fromScale = static_cast<std::uint32_t>(firstValueOf(items, layout::kAttributeFromScale, -1));
    if (fromScale >= scale / 2) candidates.push_back({o, firstValueOf(items, kCodeRoadClass, -1)});
  }
  std::vector<std::uint32_t> list;
  for (const Candidate& c : candidates) list.push_back(c.object);
  if (list.size() > kOverviewListMax) {
    const auto keep = [](const std::vector<std::int64_t>& classes, std::int64_t r) {
      return std::find(classes.begin(), classes.end(), r) != classes.end();
    };
    const auto counted = overviewRoadClasses(build.options.overviewRoadSet, roadsOnly && mapType == 2);
    const auto rebuilt = overviewRoadClasses(build.options.overviewRoadSet, roadsOnly);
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

bool BuildFromPlain(BcmBuildContext& build, const BcmBuildRequest& request) {
  if (!build.cell || !build.plain) return false;
  // The inline and part-based builders are not part of the main pass.
  if (request.alternative) return false;
  CDataCellBcm& cell = *build.cell;
  const cell::PlainCellStore& store = build.plain->store();
  cell.Clear();
  CellParams& params = cell.params();
  params = store.params();
  if (store.grid()) std::copy_n(store.grid(), 6, cell.groupGrid());
  params.smallestShownScale = -1;
  params.largestShownScale = 0;
  // Groups are not built here: the grouped form's flag does not carry over.
  params.flags &= ~layout::kFlagGrouped;
  const auto reducedExtent = [&](int high, std::int32_t origin) {
    return (std::int64_t(params.extent[high]) >> params.shift) - origin;
  };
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
  build.objectAttributes.assign(objectCount, kVoid);

  // Point objects and line ends into the shared list; the largest decoded text.
  std::int64_t largestText = 0;
  for (std::uint32_t o = 0; o < objectCount; ++o) {
    CellPoint centre;
    if (build.plain->ObjectExists(o) &&
        build.plain->GetObjectInfo(o, nullptr, &centre, nullptr, nullptr, nullptr) == kClassPoint) {
      const CellPoint r = build.reduce(centre);
      build.sharedPoints.push_back({r.x, r.y, {0, 0}, -1});
    }
    std::uint16_t classCode = 0;
    std::uint32_t n = 0;
    std::span<const std::uint8_t> entries;
    if (!plainFeature(build, o, &classCode, &n, &entries)) continue;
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
  std::vector<CellPoint> linePoints;
  const std::uint32_t edgeCount = store.edgeCount();
  for (std::uint32_t e = 1; e < edgeCount; ++e) {
    if (!store.edgePoints(e, linePoints) || linePoints.size() < 2) continue;
    for (const CellPoint& p : {linePoints.front(), linePoints.back()}) {
      const CellPoint r = build.reduce(p);
      build.sharedPoints.push_back({r.x, r.y, {0, 0}, -1});
    }
  }
  std::sort(build.sharedPoints.begin(), build.sharedPoints.end(), sharedPointLess);
  build.sharedPoints.erase(std::unique(build.sharedPoints.begin(), build.sharedPoints.end(),
                                       [](const BcmSharedPoint& a, const BcmSharedPoint& b) {
                                         return a.x == b.x && a.y == b.y;
                                       }),
                           build.sharedPoints.end());

  // The line table: record 0 and every line that cannot be coded are zero.
  build.lines.assign(layout::kLineSize, 0);
  std::vector<CellPoint> reduced;
  for (std::uint32_t e = 1; e < std::max<std::uint32_t>(edgeCount, 1); ++e) {
    std::uint8_t record[layout::kLineSize] = {};
    const bool read = store.edgePoints(e, linePoints);
    const std::size_t n = linePoints.size();
    if (!read || n < 2 || n > kMaxLinePoints) {
      build.lines.insert(build.lines.end(), record, record + layout::kLineSize);
      continue;
    }
    reduced.resize(n);
    for (std::size_t i = 0; i < n; ++i) reduced[i] = build.reduce(linePoints[i]);
    const std::int32_t first = BcmBuild_PointIndex(build, reduced.front());
    const std::int32_t last = BcmBuild_PointIndex(build, reduced.back());
    if (first < 0 || last < 0) return false;
    cell::bcm::LineRecord line;
    line.start = static_cast<std::uint32_t>(first);
    line.end = static_cast<std::uint32_t>(last);
    if (n > 2) {
      if (build.geometry.size() > static_cast<std::size_t>(kMaxU24)) return false;
      line.end = static_cast<std::uint32_t>(build.geometry.size());
      line.flags = layout::kLineCoded;
      if (n > build.options.boxThreshold) {
        CellBox box = cell::boxOfPoints(reduced);
        const bool shortBox = std::uint32_t(box.x1) < kShortBoxLimit && std::uint32_t(box.y1) < kShortBoxLimit;
        if (!shortBox && (box.x1 > kMaxU24 || box.y1 > kMaxU24)) return false;
        for (std::int32_t v : {box.x0, box.y0, box.x1, box.y1})
          putLeBytes(build.geometry, static_cast<std::uint32_t>(v), shortBox ? 2 : 3);
        line.flags |= shortBox ? (layout::kLineBox | layout::kLineShortBox) : layout::kLineBox;
      }
      putLeBytes(build.geometry, static_cast<std::uint32_t>(last), 3);
      if (!bcm::putCountCode(build.geometry, static_cast<std::uint32_t>(n - 2))) return false;
      bcm::putLinePoints(build.geometry, reduced.front(), std::span(reduced).subspan(1, n - 2));
    }
    if (const std::int16_t* heights = store.edgeHeights(e)) {
      const std::size_t at = build.lineExtras.size() / 2;
      if (at >= kPointIndexLimit) return false;
      putLeBytes(build.lineExtras, static_cast<std::uint32_t>(first), 4);
      for (std::size_t i = 0; i < n; ++i) putLeBytes(build.lineExtras, static_cast<std::uint16_t>(heights[i]), 2);
      line.start = static_cast<std::uint32_t>(at);
      line.flags |= layout::kLineHeights;
    }
    cell::bcm::putLine(record, line);
    build.lines.insert(build.lines.end(), record, record + layout::kLineSize);
  }

  // Texts: an alphabet of 1 to 254 characters codes the pool in bytes.
  const auto wide = store.texts();
  build.alphabet.assign(wide.begin(), wide.end());
  std::sort(build.alphabet.begin(), build.alphabet.end());
  build.alphabet.erase(std::unique(build.alphabet.begin(), build.alphabet.end()), build.alphabet.end());
  if (!build.alphabet.empty() && build.alphabet.front() == 0) build.alphabet.erase(build.alphabet.begin());
  if (!build.alphabet.empty() && build.alphabet.size() <= kAlphabetPoolMax) {
    build.textPool.reserve(wide.size());
    for (char16_t unit : wide) {
      const auto at = std::lower_bound(build.alphabet.begin(), build.alphabet.end(), unit);
      build.textPool.push_back(unit == 0 ? kPoolTextEnd : static_cast<std::uint8_t>(at - build.alphabet.begin()));
    }
  } else {
    build.textBuffer.assign(wide.begin(), wide.end());
  }

  // Objects in the plain order.
  for (std::uint32_t o = 0; o < objectCount; ++o) {
    std::uint8_t bytes[layout::kObjectSize];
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
      if (!BcmBuild_StoreObjectBox(build, o, record)) return false;
      const bool parts = kind == kClassLine ? BcmBuild_LineParts(build, o, record) : BcmBuild_AreaParts(build, o, record);
      if (!parts || build.parts.size() / layout::kPartSize > static_cast<std::size_t>(kMaxU24)) return false;
    } else {
      stored = false;
    }
    if (stored) {
      if (build.plain->HasHeights(o)) record.flags |= layout::kObjectHeights;
      if (!BcmBuild_CodeAttributesPool(build, o, request.firstFlag, request.slash, record)) return false;
      cell::bcm::putObject(bytes, record);
    }
    build.objects.insert(build.objects.end(), bytes, bytes + layout::kObjectSize);
  }

  // Finish the parameters and hand the tables to the cell.
  if (params.largestShownScale == 0) params.largestShownScale = -1;
  if (params.smallestShownScale == -1) params.smallestShownScale = 0;
  params.overviewScale = -1;
  params.gridRows = 0;
  params.objectCount = static_cast<std::int32_t>(objectCount);
  params.edgeCount = static_cast<std::int32_t>(build.lines.size() / layout::kLineSize);
  BcmTables& tables = cell.tables();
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

  if (request.firstFlag) {
    if (!BcmBuild_Grid40(build, request.overviewScaleRecord) ||
        !BcmBuild_CompanionIndex(build, request.overviewScaleRecord))
      return false;
  } else if (request.secondFlag && objectCount > kGridSortObjects) {
    if (!BcmBuild_Grid40(build, request.overviewScaleRecord)) return false;
  }
  cell.FinishBuild();
  return true;
}

bool ConvertFromQnm(const BcmConvertRequest& request, CDataCell& plain, CDataCellBcm& cell, BcmBuildContext& build) {
  if (!request.map) return false;
  plain.Clear();
  if (!plain.SetConversionSettings(request.cellName, *request.map, request.firstFlag, request.secondFlag, request.osm,
                                   request.bitsRemove.empty() ? nullptr : request.bitsRemove.c_str()))
    return false;
  const bool loaded = request.bytes.empty() ? plain.Load(request.load) : plain.LoadBytes(request.bytes, request.load);
  if (!loaded) return false;
  build.cell = &cell;
  build.plain = &plain;
  BcmConversionOptions& options = build.options;
  options = BcmConversionOptions{};
  options.boxThreshold = plain.store().edgeCount() < kLargeCell ? 2 : 20;
  options.secondThreshold = plain.store().objectCount() < kLargeCell ? 4 : 40;
  options.mapType = plain.MapType();
  options.extra = request.extra;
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
  buildRequest.areaFilter = options.mapType == 1 || options.mapType == 3;
  buildRequest.overviewScaleRecord = number(request.largestScale, request.map->Field(6));
  return BuildFromPlain(build, buildRequest);
}

}  // namespace kwlib::maptool
