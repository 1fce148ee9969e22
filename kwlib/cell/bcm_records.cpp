#include "kwlib/cell/bcm_records.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes/byte_io.h"

namespace kwlib::cell::bcm {
namespace {

using platform::bytes::loadLe;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::uint32_t kBcmLineStartBits = 0xFFFFF;
constexpr std::uint8_t kBcmTextEnd = 0xFF;
constexpr std::uint8_t kBcmTriangleMark = 0xFF;

std::uint32_t bcmU24(const std::uint8_t* p) { return static_cast<std::uint32_t>(loadLe(p, 3)); }

bool bcmAllBytes(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
  return std::all_of(p, p + n, [value](std::uint8_t b) { return b == value; });
}

// The first point's index of a line: the point index itself, or the first
// three bytes of its line-extras record when it has heights.
bool bcmLineStart(const CellGeometry& cell, const LineRecord& line, std::uint32_t* start, std::uint32_t* heightsAt) {
  if (!(line.flags & kLineHeights)) {
    *start = line.start;
    return true;
  }
  const auto extras = cell.lineExtras.bytes();
  const std::uint64_t at = std::uint64_t(line.start) * 2;
  if (at + 4 > extras.size()) return false;
  *start = bcmU24(extras.data() + at);
  *heightsAt = line.start + 2;
  return true;
}

// One text of the work: where its units come from and how many it needs.
struct BcmPendingText {
  std::uint32_t item = 0;
  std::uint8_t type = 0;
  std::size_t at = 0;  // pool offset (4), stream offset of the first unit (6) or code (15)
  std::uint32_t length = 0;
};

bool bcmAlphabetUnit(const TableBytes& alphabet, std::uint32_t code, char16_t* unit) {
  const std::uint8_t* entry = alphabet.item(code);
  if (!entry || alphabet.itemSize != 2) return false;
  *unit = static_cast<char16_t>(loadU16le(entry));
  return true;
}

// Reads one attribute's value from the record; texts are only located.
bool bcmReadValue(std::span<const std::uint8_t> record, std::size_t& at, std::uint8_t type, const TextTables& texts,
                  const AttributeRules& rules, AttributeItem& item, BcmPendingText& text) {
  const auto need = [&](std::size_t n) { return at + n <= record.size(); };
  const std::uint8_t* p = record.data() + at;
  switch (type) {
    case 1:
    case 10:
      if (!need(4)) return false;
      item.kind = kAttributeInteger;
      item.integer = static_cast<std::int32_t>(loadU32le(p));
      at += 4;
      return true;
    case 2:
      if (!need(4)) return false;
      item.kind = kAttributeWord;
      item.word = loadU32le(p);
      item.integer = static_cast<std::int32_t>(item.word);
      at += 4;
      return true;
    case 3:
      if (!need(8)) return false;
      item.kind = kAttributeNumber;
      item.number = platform::bytes::loadF64le(p);
      at += 8;
      return true;
    case 4: {
      if (!need(3)) return false;
      const std::uint32_t offset = bcmU24(p);
      at += 3;
      const auto pool = texts.pool.bytes();
      if (offset >= pool.size()) return false;
      const auto end = std::find(pool.begin() + offset, pool.end(), kBcmTextEnd);
      if (end == pool.end()) return false;
      item.kind = kAttributeText;
      text = {0, type, offset, static_cast<std::uint32_t>(end - (pool.begin() + offset))};
      return true;
    }
    case 6: {
      if (!need(2)) return false;
      const std::uint32_t n = loadU16le(p);
      if (!need(2 + std::size_t(n) * 2)) return false;
      item.kind = kAttributeCounted;
      text = {0, type, at + 2, n};
      at += 2 + std::size_t(n) * 2;
      return true;
    }
    case 11:
    case 12:
      if (!need(2)) return false;
      item.kind = kAttributeInteger;
      item.integer = type == 11 ? std::int32_t(loadU16le(p)) : std::int32_t(static_cast<std::int16_t>(loadU16le(p)));
      at += 2;
      return true;
    case 13:
    case 14:
      if (!need(1)) return false;
      item.kind = kAttributeInteger;
      item.integer = type == 13 ? std::int32_t(p[0]) : std::int32_t(static_cast<std::int8_t>(p[0]));
      at += 1;
      return true;
    case 15: {
      if (!rules.typeFifteen) return false;
      const auto end = std::find(record.begin() + at, record.end(), std::uint8_t{0});
      if (end == record.end()) return false;
      item.kind = kAttributeText;
      text = {0, type, at, static_cast<std::uint32_t>(end - (record.begin() + at))};
      at += text.length + 1;
      return true;
    }
    default: return false;
  }
}

bool bcmWriteText(const BcmPendingText& text, std::span<const std::uint8_t> record, const TextTables& texts,
                  std::vector<char16_t>& work, const char16_t** out) {
  const std::size_t start = work.size();
  char16_t unit = 0;
  switch (text.type) {
    case 4: {
      const std::uint8_t* codes = texts.pool.data + text.at;
      for (std::uint32_t i = 0; i < text.length; ++i) {
        if (!bcmAlphabetUnit(texts.alphabet, codes[i], &unit)) return false;
        work.push_back(unit);
      }
      work.push_back(0);
      break;
    }
    case 15:
      for (std::uint32_t i = 0; i < text.length; ++i) {
        if (!bcmAlphabetUnit(texts.alphabet, record[text.at + i] - 1u, &unit)) return false;
        work.push_back(unit);
      }
      work.push_back(0);
      break;
    case 6:
      work.push_back(static_cast<char16_t>(text.length));
      for (std::uint32_t i = 0; i < text.length; ++i)
        work.push_back(static_cast<char16_t>(loadU16le(record.data() + text.at + 2 * i)));
      break;
    default: return false;
  }
  *out = work.data() + start;
  return true;
}

// Moves past one attribute's value without reading texts: false when the
// value does not fit the record or the type is unknown.
bool bcmSkipValue(std::span<const std::uint8_t> record, std::size_t& at, std::uint8_t type) {
  std::size_t width = 0;
  switch (type) {
    case 1:
    case 2:
    case 10: width = 4; break;
    case 3: width = 8; break;
    case 4: width = 3; break;
    case 11:
    case 12: width = 2; break;
    case 13:
    case 14: width = 1; break;
    case 6:
      if (record.size() - at < 2) return false;
      width = 2 + std::size_t(loadU16le(record.data() + at)) * 2;
      break;
    case 15: {
      const auto end = std::find(record.begin() + at, record.end(), std::uint8_t{0});
      if (end == record.end()) return false;
      width = static_cast<std::size_t>(end - (record.begin() + at)) + 1;
      break;
    }
    default: return false;
  }
  if (record.size() - at < width) return false;
  at += width;
  return true;
}

// The record of an object's attributes: from the offset to the stream's end.
std::span<const std::uint8_t> bcmRecordAt(const TableBytes& stream, std::uint32_t offset) {
  const auto bytes = stream.bytes();
  if (offset > bytes.size() || bytes.size() - offset < 3) return {};
  return bytes.subspan(offset);
}

}  // namespace

TableBytes tableOf(const cArray& array) {
  return {static_cast<const std::uint8_t*>(array.items), array.items ? array.count : 0u, array.itemSize};
}

bool readObject(const TableBytes& objects, std::uint32_t index, ObjectRecord* out) {
  const std::uint8_t* p = objects.itemSize == kObjectSize ? objects.item(index) : nullptr;
  if (!p) return false;
  out->flags = p[0];
  out->kind = p[0] & kObjectKindBits;
  out->count = loadU16le(p + 1);
  out->reference = bcmU24(p + 3);
  out->attributes = bcmU24(p + 6);
  out->isVoid = bcmAllBytes(p, kObjectSize, 0xFF);
  return true;
}

void putObject(std::uint8_t* out, const ObjectRecord& record) {
  platform::bytes::BytePutter put(out);
  put.u8(static_cast<std::uint8_t>((record.flags & ~kObjectKindBits) | (record.kind & kObjectKindBits)));
  put.u16le(record.count);
  put.u24le(record.reference);
  put.u24le(record.attributes);
}

PartReference decodePartReference(std::uint32_t value) {
  return {(value >> 5) + ((value >> 4) & 1) * (1u << 19), value & 0x0F};
}

std::uint32_t encodePartReference(std::uint32_t line, std::uint32_t flags) {
  return ((line & 0x7FFFF) << 5) | (((line >> 19) & 1) << 4) | (flags & 0x0F);
}

bool readLine(const TableBytes& lines, std::uint32_t index, LineRecord* out) {
  const std::uint8_t* p = lines.itemSize == kLineSize ? lines.item(index) : nullptr;
  if (!p) return false;
  out->start = bcmU24(p) & kBcmLineStartBits;
  out->flags = p[2] & 0xF0;
  out->end = bcmU24(p + 3);
  out->isVoid = bcmAllBytes(p, kLineSize, 0xFF);
  return true;
}

void putLine(std::uint8_t* out, const LineRecord& record) {
  platform::bytes::BytePutter put(out);
  put.u24le((record.start & kBcmLineStartBits) | ((record.flags & 0xF0) << 16));
  put.u24le(record.end);
}

bool placeLineGeometry(std::uint64_t offset, LineRecord& record, std::vector<std::uint8_t>& bytes) {
  if (offset < kFarGeometry) {
    record.end = static_cast<std::uint32_t>(offset);
    return true;
  }
  if (offset - kFarGeometry >= kFarGeometry) return false;
  const auto real = static_cast<std::uint8_t>((record.flags & (kLineBox | kLineShortBox)) | ((record.start >> 16) & 0x0F));
  bytes.insert(bytes.begin(), real);
  record.flags = (record.flags & ~kLineBox) | kLineShortBox;
  record.end = static_cast<std::uint32_t>(offset - kFarGeometry);
  return true;
}

CellPoint CellGeometry::toMap(std::int32_t x, std::int32_t y) const {
  const auto shifted = [this](std::int32_t value, std::int32_t origin) {
    const std::uint32_t sum = static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(origin);
    return static_cast<std::int32_t>(shift >= 0 && shift < 32 ? sum << shift : 0u);
  };
  return {shifted(x, originX), shifted(y, originY)};
}

CellGeometry geometryOf(const CellParams& params) {
  CellGeometry cell;
  cell.pointEntrySize = params.shortCoordinates ? kShortPointSize : kPointSize;
  cell.shift = params.shift;
  cell.originX = params.originX;
  cell.originY = params.originY;
  return cell;
}

bool readPoint(const CellGeometry& cell, std::uint32_t index, std::int32_t* x, std::int32_t* y, bool* isVoid) {
  const std::uint32_t width = cell.pointEntrySize / 2;
  const std::uint64_t at = std::uint64_t(index) * cell.pointEntrySize;
  const auto bytes = cell.points.bytes();
  if (width < 2 || at + cell.pointEntrySize > bytes.size()) return false;
  const std::uint8_t* p = bytes.data() + at;
  *x = static_cast<std::int32_t>(loadLe(p, width));
  *y = static_cast<std::int32_t>(loadLe(p + width, width));
  if (isVoid) *isVoid = bcmAllBytes(p, cell.pointEntrySize, 0xFF);
  return true;
}

bool readStoredBox(const CellGeometry& cell, std::span<const std::uint8_t> bytes, std::size_t at, bool shortBox,
                   CellBox* box) {
  const std::size_t width = shortBox ? 2 : 3;
  if (at > bytes.size() || bytes.size() - at < 4 * width) return false;
  std::int32_t v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = static_cast<std::int32_t>(loadLe(bytes.data() + at + i * width, width));
  const CellPoint low = cell.toMap(v[0], v[1]), high = cell.toMap(v[2], v[3]);
  *box = {low.x, low.y, high.x, high.y};
  return true;
}

bool readCountCode(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint32_t* count) {
  if (at >= bytes.size()) return false;
  std::uint32_t value = bytes[at++];
  if (value & 1) {
    if (at >= bytes.size()) return false;
    value |= std::uint32_t(bytes[at++]) << 8;
  }
  *count = value;
  return true;
}

LineStatus decodeLine(const CellGeometry& cell, const LineRules& rules, std::uint32_t line, std::uint32_t maxPoints,
                      LineShape* shape, std::vector<CellPoint>* points) {
  LineRecord record;
  if (!readLine(cell.lines, line, &record) || record.isVoid) return LineStatus::kFailed;
  LineShape local;
  LineShape& out = shape ? *shape : local;
  out = LineShape{};
  const auto geometry = cell.geometry.bytes();
  std::size_t at = record.end;
  if ((record.flags & kLineCoded) && rules.farGeometry && (record.flags & kLineShortBox) &&
      !(record.flags & kLineBox)) {
    const std::uint64_t far = std::uint64_t(record.end) + kFarGeometry;
    if (far >= geometry.size()) return LineStatus::kFailed;
    const std::uint8_t real = static_cast<std::uint8_t>((record.flags & 0xB0) | geometry[far]);
    record.flags = real & 0xF0;
    record.start = (record.start & 0xFFFF) | (std::uint32_t(real & 0x0F) << 16);
    at = static_cast<std::size_t>(far + 1);
  }
  out.flags = record.flags;
  std::uint32_t first = 0, last = record.end, interior = 0;
  if (!bcmLineStart(cell, record, &first, &out.heightsAt)) return LineStatus::kFailed;
  bool storedBox = false;
  if (record.flags & (kLineCoded | kLineBox)) {
    if (record.flags & kLineBox) {
      if (!readStoredBox(cell, geometry, at, record.flags & kLineShortBox, &out.box)) return LineStatus::kFailed;
      at += record.flags & kLineShortBox ? 8 : 12;
      storedBox = true;
    }
    if (at > geometry.size() || geometry.size() - at < 3) return LineStatus::kFailed;
    last = bcmU24(geometry.data() + at);
    at += 3;
    if (record.flags & kLineCoded) {
      std::uint32_t code = 0;
      if (!readCountCode(geometry, at, &code)) return LineStatus::kFailed;
      interior = code >> 1;
    }
  }
  std::int32_t x = 0, y = 0, lastX = 0, lastY = 0;
  bool firstVoid = false, lastVoid = false;
  if (!readPoint(cell, first, &x, &y, &firstVoid) || !readPoint(cell, last, &lastX, &lastY, &lastVoid))
    return LineStatus::kFailed;
  if (rules.voidPointsEmpty && (firstVoid || lastVoid)) {
    out.box = CellBox{};
    if (points) points->clear();
    return LineStatus::kOk;
  }
  out.count = interior + 2;
  if (out.count > maxPoints) return LineStatus::kTooLong;
  if (!points && storedBox) return LineStatus::kOk;
  std::vector<CellPoint> own;
  std::vector<CellPoint>& list = points ? *points : own;
  list.clear();
  list.reserve(out.count);
  list.push_back(cell.toMap(x, y));
  for (std::uint32_t i = 0; i < interior; ++i) {
    if (!takeDifferenceCode(geometry, at, x, 3, rules.absolute) ||
        !takeDifferenceCode(geometry, at, y, 3, rules.absolute))
      return LineStatus::kFailed;
    list.push_back(cell.toMap(x, y));
  }
  list.push_back(cell.toMap(lastX, lastY));
  if (!storedBox) out.box = boxOfPoints(list);
  return LineStatus::kOk;
}

bool readLineHeights(const CellGeometry& cell, const LineShape& shape, std::vector<std::int16_t>& out) {
  out.clear();
  if (!(shape.flags & kLineHeights)) return false;
  const auto extras = cell.lineExtras.bytes();
  const std::uint64_t at = std::uint64_t(shape.heightsAt) * 2;
  if (at > extras.size() || (extras.size() - at) / 2 < shape.count) return false;
  out.resize(shape.count);
  for (std::uint32_t i = 0; i < shape.count; ++i)
    out[i] = static_cast<std::int16_t>(loadU16le(extras.data() + at + 2 * i));
  return true;
}

std::optional<std::uint32_t> readTriangleHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at >= bytes.size() || bytes.size() - at < 3 || bytes[at] != kBcmTriangleMark) return std::nullopt;
  return loadU16le(bytes.data() + at + 1);
}

bool decodeTriangleNumbers(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t n,
                           std::vector<std::uint16_t>& out) {
  out.clear();
  if (n == 0) return true;
  if (at >= bytes.size() || bytes.size() - at < 2) return false;
  out.reserve(n);
  std::uint16_t value = loadU16le(bytes.data() + at);
  at += 2;
  out.push_back(value);
  while (out.size() < n) {
    if (at >= bytes.size()) return false;
    const std::uint8_t o = bytes[at];
    if (o & 1) {
      value = static_cast<std::uint16_t>(value + (static_cast<std::int8_t>(o) >> 1));
      at += 1;
    } else {
      if (at + 2 > bytes.size()) return false;
      value = static_cast<std::uint16_t>(loadU16le(bytes.data() + at) >> 1);
      at += 2;
    }
    out.push_back(value);
  }
  return true;
}

bool decodeAttributes(const TableBytes& stream, std::uint32_t offset, const TextTables& texts,
                      const AttributeRules& rules, std::uint16_t* classCode, std::uint32_t* count,
                      std::vector<AttributeItem>* items, std::vector<char16_t>& textWork) {
  const auto record = bcmRecordAt(stream, offset);
  if (record.empty()) return false;
  const std::uint32_t n = record[2];
  if (classCode) *classCode = loadU16le(record.data());
  if (count) *count = n;
  if (!items) return true;
  std::vector<AttributeItem> decoded(n);
  std::vector<BcmPendingText> pending;
  std::size_t at = 3, units = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (record.size() - at < 3) return false;
    AttributeItem& item = decoded[k];
    item.code = loadU16le(record.data() + at);
    const std::uint8_t type = record[at + 2];
    at += 3;
    BcmPendingText text;
    if (!bcmReadValue(record, at, type, texts, rules, item, text)) return false;
    if (text.type == 0) continue;
    text.item = k;
    pending.push_back(text);
    units += std::size_t(text.length) + 1;
  }
  const bool noWork = rules.textRoom && *rules.textRoom == 0;
  if (!noWork && rules.textRoom && units > *rules.textRoom) return false;
  textWork.clear();
  textWork.reserve(noWork ? 0 : units);
  for (const BcmPendingText& text : pending) {
    if (noWork) continue;
    if (!bcmWriteText(text, record, texts, textWork, &decoded[text.item].text)) return false;
  }
  *items = std::move(decoded);
  return true;
}

bool passesScale(const TableBytes& stream, std::uint32_t offset, std::uint32_t threshold, bool secondAlways) {
  const auto record = bcmRecordAt(stream, offset);
  if (record.empty()) return false;
  const std::uint32_t n = std::min<std::uint32_t>(record[2], 2);
  std::size_t at = 3;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (record.size() - at < 3) return false;
    const std::uint16_t code = loadU16le(record.data() + at);
    const std::uint8_t type = record[at + 2];
    at += 3;
    const std::size_t start = at;
    if (!bcmSkipValue(record, at, type)) return false;
    if (code != kAttributeBelowScale && code != kAttributeFromScale) {
      if (k == 0 && !secondAlways) return true;
      continue;
    }
    const std::uint8_t* p = record.data() + start;
    std::uint32_t value = code == kAttributeBelowScale ? 0u : 0xFFFFFFFFu;
    if (type == 1)
      value = loadU32le(p);
    else if (type == 12)
      value = static_cast<std::uint32_t>(std::int32_t(static_cast<std::int16_t>(loadU16le(p))));
    else if (type == 14)
      value = static_cast<std::uint32_t>(std::int32_t(static_cast<std::int8_t>(p[0])));
    if (code == kAttributeBelowScale ? value >= threshold : value < threshold) return false;
  }
  return true;
}

std::uint32_t bandOf(std::int32_t y, std::int32_t ymin, std::int32_t ymax, std::uint32_t n) {
  if (n == 0) return 0;
  const double span = double(ymax) - double(ymin);
  const double value = span != 0 ? double(n) * (double(y) - double(ymin)) / span : 0.0;
  if (!(value > 0)) return 0;
  if (value >= double(n - 1)) return n - 1;
  return static_cast<std::uint32_t>(value);
}

std::uint32_t gridValue(const TableBytes& grid, std::uint32_t row, std::uint32_t k) {
  const std::uint8_t* p = grid.item(row);
  if (!p || std::uint64_t(k) * 4 + 4 > grid.itemSize) return 0;
  return loadU32le(p + 4 * std::size_t(k));
}

bool nextGridRun(const TableBytes& grid, std::uint32_t row, std::uint32_t last, std::uint32_t firstRow,
                 std::uint32_t limit, GridRun* out) {
  for (std::uint32_t r = row; r <= last && r < grid.count; ++r) {
    const std::uint32_t first = gridValue(grid, r, 0);
    if (first == kEmptyGridRow) continue;
    std::uint32_t end = limit;
    for (std::uint32_t later = r + 1; later < grid.count; ++later) {
      const std::uint32_t next = gridValue(grid, later, 0);
      if (next != kEmptyGridRow) {
        end = next;
        break;
      }
    }
    const std::uint64_t skip = r < firstRow ? gridValue(grid, r, firstRow) : 0;
    out->row = r;
    out->first = first;
    out->position = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + skip, limit));
    out->end = std::min(end, limit);
    return true;
  }
  return false;
}

}  // namespace kwlib::cell::bcm
