/*
 * Builds the tables of a coded cell as raw bytes and joins them into one image. Records refer to
 * each other by number or offset, so points must be added before their lines, lines before the
 * objects made of them, and attributes before the objects that carry them. The points of each line
 * are also kept decoded, in step with the line table, so that object boxes can be computed from
 * them. The add methods for lines and objects keep the matching counts in params current; extents
 * and grids are left to the caller, as the band cell shows.
 */
#include "tests/kwlib/kit/bcm_kit.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kwlib/cell/difference_code.h"
#include "kwlib/packed/scramble.h"

namespace kwtest {
namespace {

// Writes the low n bytes, lowest first, and drops the rest, so a negative number cast to unsigned
// keeps its two's complement form: -2 in three bytes is FE FF FF.
void bcmPutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Overwrites bytes already present; at + n must not pass the end of the string.
void bcmStoreLe(std::string& out, std::size_t at, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

KitBcmCell::KitBcmCell(bool shortCoordinates) {
  params.shortCoordinates = shortCoordinates ? 1 : 0;
  // Shift, unit and mask must agree: a shift of 2 gives a unit of 4, and a mask of -4 clears the
  // two low bits.
  params.shift = 2;
  params.unit = 4;
  params.mask = -4;
  params.originX = 1000;
  params.originY = 2000;
  params.overviewScale = -1;
  params.largestShownScale = -1;
  params.largestVertexCount = 1000;
  params.largestPartCount = 8;
  params.largestText = 64;
  // Line 0 belongs to no object.
  lines.assign(6, 0);
  params.edgeCount = 1;
  m_linePoints.emplace_back();
}

// With the constructor's origin and shift, a reduced 0 maps to (0 + 1000) << 2 = 4000.
std::int32_t KitBcmCell::mapX(std::int32_t x) const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x + params.originX) << params.shift);
}
std::int32_t KitBcmCell::mapY(std::int32_t y) const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(y + params.originY) << params.shift);
}

void KitBcmCell::putPointBytes(std::vector<std::uint8_t>& out, std::int32_t v, std::uint32_t width) const {
  bcmPutLe(out, static_cast<std::uint32_t>(v), static_cast<int>(width));
}

std::uint32_t KitBcmCell::addPoint(KitBcmPoint p) {
  const std::uint32_t index = pointCount();
  putPointBytes(points, p.x, pointSize() / 2);
  putPointBytes(points, p.y, pointSize() / 2);
  return index;
}

std::uint32_t KitBcmCell::addLine(std::uint32_t first, std::uint32_t last, const std::vector<KitBcmPoint>& interior,
                                  KitBox box, const std::vector<std::int16_t>& heights) {
  const std::uint32_t index = lineCount();
  // Reads the coordinates back without extending a sign, so a negative reduced coordinate would
  // return as a large positive one.
  const auto pointAt = [&](std::uint32_t n) {
    const std::uint32_t w = pointSize() / 2;
    KitBcmPoint p;
    for (std::uint32_t i = 0; i < w; ++i) {
      p.x |= std::int32_t(points[n * pointSize() + i]) << (8 * i);
      p.y |= std::int32_t(points[n * pointSize() + w + i]) << (8 * i);
    }
    return p;
  };
  std::vector<KitBcmPoint> all{pointAt(first)};
  all.insert(all.end(), interior.begin(), interior.end());
  all.push_back(pointAt(last));
  m_linePoints.push_back(all);
  std::uint32_t flags = 0, start = first, end = last;
  if (!heights.empty()) {
    flags |= 0x80;
    // With heights, the start field no longer holds the point number but an index into the extras,
    // counted in 2-byte items. The entry opens with the point number and a zero byte, four bytes
    // in all, so the heights stay on item borders.
    start = static_cast<std::uint32_t>(lineExtras.size() / 2);
    bcmPutLe(lineExtras, first, 3);
    lineExtras.push_back(0);
    for (std::int16_t h : heights) bcmPutLe(lineExtras, static_cast<std::uint16_t>(h), 2);
  }
  if (!interior.empty() || box != KitBox::kNone) {
    flags |= 0x10;
    // The end field becomes a byte offset into the geometry, where the record holds the optional
    // box, the last point's number, the interior count and the coded interior. A box alone is
    // enough to need such a record, with a count of 0.
    end = static_cast<std::uint32_t>(geometry.size());
    if (box != KitBox::kNone) {
      flags |= box == KitBox::kShort ? 0x60 : 0x20;
      std::int32_t x0 = all[0].x, y0 = all[0].y, x1 = x0, y1 = y0;
      for (const KitBcmPoint& p : all) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
      for (std::int32_t v : {x0, y0, x1, y1})
        bcmPutLe(geometry, static_cast<std::uint32_t>(v), box == KitBox::kShort ? 2 : 3);
    }
    bcmPutLe(geometry, last, 3);
    const std::uint32_t n = static_cast<std::uint32_t>(interior.size());
    // The lowest bit tells the length of the count: 3 points give the byte 06, while 200 give 401,
    // stored as 91 01. Two bytes can hold at most 32767 points.
    if (n < 128) {
      geometry.push_back(static_cast<std::uint8_t>(2 * n));
    } else {
      bcmPutLe(geometry, 2 * n + 1, 2);
    }
    // Differences start from the line's first point; the last point is not coded here, as its
    // number is already in the record.
    KitBcmPoint previous = all[0];
    for (const KitBcmPoint& p : interior) {
      kwlib::cell::putDifferenceCode(geometry, p.x - previous.x, p.x);
      kwlib::cell::putDifferenceCode(geometry, p.y - previous.y, p.y);
      previous = p;
    }
  }
  // The start value has 20 bits and the flags take the top four of the 24, so start 5 with flag
  // 0x10 is stored as 05 00 10.
  bcmPutLe(lines, (start & 0xFFFFF) | (flags << 16), 3);
  bcmPutLe(lines, end, 3);
  params.edgeCount = static_cast<std::int32_t>(lineCount());
  return index;
}

std::vector<KitBcmPoint> KitBcmCell::linePoints(std::uint32_t line) const { return m_linePoints.at(line); }

// Appends nine bytes. The reference is a point number for point objects and a 3-byte record number
// in the parts table for part objects.
std::uint32_t KitBcmCell::addObjectRecord(std::uint8_t flags, std::uint16_t count, std::uint32_t reference,
                                          std::uint32_t attributeOffset) {
  const std::uint32_t index = objectCount();
  objects.push_back(flags);
  bcmPutLe(objects, count, 2);
  bcmPutLe(objects, reference, 3);
  bcmPutLe(objects, attributeOffset, 3);
  params.objectCount = static_cast<std::int32_t>(objectCount());
  return index;
}

std::uint32_t KitBcmCell::addPointObject(std::uint32_t point, std::uint32_t attributeOffset, std::uint8_t flags) {
  return addObjectRecord(static_cast<std::uint8_t>(1 | flags), 1, point, attributeOffset);
}

std::uint32_t KitBcmCell::addPartObject(std::uint32_t kind, const std::vector<KitBcmPart>& partList, KitBox box,
                                        std::uint32_t attributeOffset, const std::vector<std::uint16_t>& triangles,
                                        std::uint8_t flags) {
  // The parts table is addressed in 3-byte records, so whatever is appended must fill whole
  // records, or the next object's reference would be wrong. With a box, the reference points at
  // the box, and the parts follow it.
  const std::uint32_t reference = static_cast<std::uint32_t>(parts.size() / 3);
  std::uint8_t objectFlags = static_cast<std::uint8_t>(kind | flags);
  if (box != KitBox::kNone) {
    objectFlags |= box == KitBox::kShort ? 0x60 : 0x20;
    bool firstPoint = true;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const KitBcmPart& part : partList)
      for (const KitBcmPoint& p : m_linePoints.at(part.line)) {
        // The first point sets all four sides; starting from zeros would stretch the box to the
        // origin.
        if (firstPoint) x0 = x1 = p.x, y0 = y1 = p.y, firstPoint = false;
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
    const int width = box == KitBox::kShort ? 2 : 3;
    for (std::int32_t v : {x0, y0, x1, y1}) bcmPutLe(parts, static_cast<std::uint32_t>(v), width);
    if (box == KitBox::kShort) parts.push_back(0);  // 8 bytes take three records
  }
  for (const KitBcmPart& part : partList)
    bcmPutLe(parts, ((part.line & 0x7FFFF) << 5) | (((part.line >> 19) & 1) << 4) | (part.flags & 0xF), 3);
  if (!triangles.empty()) {
    parts.push_back(0xFF);
    bcmPutLe(parts, triangles.size() / 3, 2);
    bcmPutLe(parts, triangles[0], 2);
    // Small steps take one odd byte, 2d + 1, and other numbers two bytes with the lowest bit
    // clear. After 5, the number 7 is coded as 05 and 100 as C8 00. The clear bit leaves 15 bits
    // for the number itself.
    for (std::size_t i = 1; i < triangles.size(); ++i) {
      const int d = int(triangles[i]) - triangles[i - 1];
      if (d >= -64 && d <= 63)
        parts.push_back(static_cast<std::uint8_t>((d * 2 + 1) & 0xFF));
      else
        bcmPutLe(parts, std::uint32_t(triangles[i]) << 1, 2);
    }
    while (parts.size() % 3) parts.push_back(0);
  }
  return addObjectRecord(objectFlags, static_cast<std::uint16_t>(partList.size()), reference, attributeOffset);
}

// Returns the character's place in the alphabet and adds it at the end when new. Keep to 255
// different characters: code 255 would read as the end mark in the pool, and would wrap to 0 in
// text attributes stored as code plus one.
std::uint8_t KitBcmCell::alphabetCode(char16_t unit) {
  for (std::size_t i = 0; i < alphabet.size() / 2; ++i)
    if (char16_t(alphabet[2 * i] | alphabet[2 * i + 1] << 8) == unit) return static_cast<std::uint8_t>(i);
  bcmPutLe(alphabet, unit, 2);
  return static_cast<std::uint8_t>(alphabet.size() / 2 - 1);
}

std::uint32_t KitBcmCell::addPoolText(const std::u16string& text) {
  const std::uint32_t offset = static_cast<std::uint32_t>(textPool.size());
  for (char16_t unit : text) textPool.push_back(alphabetCode(unit));
  textPool.push_back(0xFF);
  return offset;
}

// The record is a class code, a one-byte count and the attributes, so a list holds at most 255.
// Type 4 stores only an offset, its text going to the pool, while types 6 and 15 hold their text
// in place.
std::uint32_t KitBcmCell::addAttributes(std::uint16_t classCode, const std::vector<KitBcmAttribute>& list) {
  const std::uint32_t offset = static_cast<std::uint32_t>(attributes.size());
  bcmPutLe(attributes, classCode, 2);
  attributes.push_back(static_cast<std::uint8_t>(list.size()));
  for (const KitBcmAttribute& a : list) {
    bcmPutLe(attributes, a.code, 2);
    attributes.push_back(a.type);
    switch (a.type) {
      case 1:
      case 2:
      case 10: bcmPutLe(attributes, static_cast<std::uint64_t>(a.integer), 4); break;
      case 3: bcmPutLe(attributes, std::bit_cast<std::uint64_t>(a.number), 8); break;
      case 4: bcmPutLe(attributes, addPoolText(a.text), 3); break;
      case 6:
        bcmPutLe(attributes, a.text.size(), 2);
        for (char16_t unit : a.text) bcmPutLe(attributes, unit, 2);
        break;
      case 11:
      case 12: bcmPutLe(attributes, static_cast<std::uint64_t>(a.integer), 2); break;
      case 13:
      case 14: bcmPutLe(attributes, static_cast<std::uint64_t>(a.integer), 1); break;
      case 15:
        // Codes are raised by one so that 0 is free to end the text.
        for (char16_t unit : a.text) attributes.push_back(static_cast<std::uint8_t>(alphabetCode(unit) + 1));
        attributes.push_back(0);
        break;
      default: break;
    }
  }
  return offset;
}

// Starts from a zeroed header of 312 bytes, then appends the tables in the order listed and writes
// each one's offset and item count back into its header slot. Fields not set here stay zero.
std::string KitBcmCell::wholeImage(const std::uint8_t* key, std::uint16_t mapVersion,
                                   std::uint16_t mapSubVersion) const {
  std::string out(312, '\0');
  // Stored lowest byte first, this reads "SMCB" in the image.
  bcmStoreLe(out, 0, 0x42434D53, 4);
  bcmStoreLe(out, 4, 3, 2);
  bcmStoreLe(out, 8, mapVersion, 2);
  bcmStoreLe(out, 10, mapSubVersion, 2);
  bcmStoreLe(out, 20, 312, 4);
  std::uint8_t block[kwlib::cell::kCellParamsSize];
  kwlib::cell::writeCellParams(params, block);
  std::memcpy(out.data() + 24, block, sizeof block);
  for (int i = 0; i < 6; ++i) bcmStoreLe(out, 268 + 4 * i, static_cast<std::uint32_t>(groupGrid[i]), 4);
  struct Table {
    const std::vector<std::uint8_t>* bytes;
    std::uint32_t at;
    std::uint32_t itemSize;
    bool scrambled;
  };
  const Table tables[] = {
      {&objects, 144, 9, false},          {&parts, 160, 3, false},         {&lines, 168, 6, false},
      {&points, 176, pointSize(), false}, {&geometry, 184, 1, false},      {&attributes, 192, 1, false},
      {&lineExtras, 200, 2, false},       {&alphabet, 208, 2, false},      {&textBuffer, 216, 2, false},
      {&textPool, 224, 1, false},         {&grid, 152, gridRowSize, true}, {&overview, 232, 3, false},
      {&companion, 244, 3, false},        {&grid257, 252, 1028, true}};
  for (const Table& t : tables) {
    const std::size_t at = out.size();
    std::string bytes(t.bytes->begin(), t.bytes->end());
    // The key restarts with each table and repeats after 31 bytes, so at least that many must be
    // readable. Padding comes afterwards and stays plain zero.
    if (t.scrambled && key)
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % 31]);
    out += bytes;
    while (out.size() % 4) out.push_back('\0');
    // The header and each padded table end on a multiple of 4, so this offset does too. The count
    // uses the unpadded size: seven 6-byte points get two zero bytes but still count as 7.
    bcmStoreLe(out, t.at, at, 4);
    bcmStoreLe(out, t.at + 4, t.bytes->size() / t.itemSize, 4);
  }
  return out;
}

KitBcmCell kitBcmBandCell() {
  KitBcmCell kit(false);
  kit.params.extent[1] = kit.mapY(0);
  kit.params.extent[3] = kit.mapY(4000);
  // The 4000 reduced units make rows of 100, so the line from y 60 to 1500 covers rows 0 to 15.
  kit.params.gridRows = 40;
  const std::uint32_t none = kit.addAttributes(1, {});
  kit.addPointObject(kit.addPoint({0, 50}), none);
  // The two points may be added in either order, since each call returns its own point's number.
  const std::uint32_t up = kit.addLine(kit.addPoint({0, 60}), kit.addPoint({10, 1500}));
  kit.addPartObject(2, {{up, 0}}, KitBox::kNone, none);
  kit.addPointObject(kit.addPoint({5, 1050}), none);
  kit.addPointObject(kit.addPoint({5, 2050}), none);
  kit.grid.assign(40 * 164, 0);
  const auto set = [&](int row, int k, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) kit.grid[row * 164 + 4 * k + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // A row holds 41 entries of 4 bytes. Entry 0 is the number of the row's first object, or all
  // ones for a row where none starts.
  for (int r = 0; r < 40; ++r) set(r, 0, 0xFFFFFFFFu);
  set(0, 0, 0);
  // Row 0 starts objects 0 and 1: the point has ended before row 1, the line only before row 16,
  // so the count goes from 1 to 2 after entry 15.
  for (int k = 1; k <= 40; ++k) set(0, k, k <= 15 ? 1 : 2);
  set(10, 0, 2);
  for (int k = 11; k <= 40; ++k) set(10, k, 1);
  set(20, 0, 3);
  for (int k = 21; k <= 40; ++k) set(20, k, 1);
  return kit;
}

std::vector<std::uint8_t> kitBcmKey(const std::string& namePart) {
  std::vector<std::uint8_t> key(kwlib::kSystemBaseKey, kwlib::kSystemBaseKey + 32);
  // The name repeats over the 32 bytes; an empty one skips the loop and leaves the base key as it
  // is.
  for (std::size_t i = 0; i < 32 && !namePart.empty(); ++i)
    key[i] ^= static_cast<std::uint8_t>(namePart[i % namePart.size()]);
  return key;
}

}  // namespace kwtest
