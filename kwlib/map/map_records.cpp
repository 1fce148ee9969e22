/*
 * Converts layer, group and cell records between structs and little-endian bytes held in generic
 * arrays. A read function and its put function list the same fields in the same order, and that
 * order is the format: change one and the other must follow. Reading and overwriting go through
 * recordAt, which refuses a wrong index or item size, while appending grows the array and then
 * fills the new slot.
 */
#include "kwlib/map/map_records.h"

#include <algorithm>

#include "kwlib/array/array_ops.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::catalog {
namespace {

using platform::bytes::BytePutter;
using platform::bytes::ByteReader;

const std::uint8_t* recordAt(const cArray& table, std::uint32_t i, std::uint16_t size) {
  // An index equal to count is already out of range, so an empty table gives null even for index
  // 0.
  if (i >= table.count || table.itemSize != size || !table.items) return nullptr;
  return static_cast<const std::uint8_t*>(table.items) + std::size_t(i) * size;
}

void readBox(ByteReader& in, Box* box) {
  box->west = in.i32le();
  box->south = in.i32le();
  box->east = in.i32le();
  box->north = in.i32le();
}

void putBox(BytePutter& out, const Box& box) {
  out.i32le(box.west);
  out.i32le(box.south);
  out.i32le(box.east);
  out.i32le(box.north);
}

// BytePutter gets a start address and no length, so the slot must have room for the fields: 4 + 4
// + 16 + 2 + 2 + 4 + 4 = 36 bytes.
void putLayer(std::uint8_t* at, const QnmLayer& r) {
  BytePutter out(at);
  out.u32le(r.name);
  out.u32le(r.wideName);
  putBox(out, r.box);
  // The group index and count take 16 bits in the record, so values above 65535 do not fit.
  out.u16le(r.firstGroup);
  out.u16le(r.groupCount);
  out.u32le(r.visible);
  out.u32le(r.poi);
}

void putGroup(std::uint8_t* at, const QnmCellGroup& r) {
  BytePutter out(at);
  out.i32le(r.firstScale);
  out.i32le(r.secondScale);
  out.i32le(r.priority);
  out.u32le(r.name);
  putBox(out, r.box);
  out.u16le(r.firstCell);
  out.u16le(r.cellCount);
}

// Name and box take 20 bytes and four 4-byte fields follow, so reserved36 begins at byte 36;
// reserved52 and reserved56 match their offsets too.
void putCell(std::uint8_t* at, const QnmCell& r) {
  BytePutter out(at);
  out.u32le(r.name);
  putBox(out, r.box);
  out.i32le(r.cacheSlot);
  out.i32le(r.areaHeight);
  out.i32le(r.kind);
  out.u32le(r.flags);
  out.i32le(r.reserved36);
  out.i32le(r.priority);
  out.u32le(r.memberOffset);
  out.u32le(r.memberSize);
  out.u32le(r.reserved52);
  out.u32le(r.reserved56);
}

template <typename Record, typename Put>
bool writeRecord(cArray& table, std::uint32_t i, std::uint16_t size, const Record& record, Put put) {
  // The cast drops a const that recordAt added; the table itself is writable here.
  auto* at = const_cast<std::uint8_t*>(recordAt(table, i, size));
  if (!at) return false;
  put(at, record);
  return true;
}

template <typename Record, typename Put>
bool appendRecord(cArray& table, std::uint16_t size, const Record& record, Put put) {
  // A mismatch is refused before growing, so the table stays unchanged.
  if (table.itemSize != size) return false;
  auto* at = static_cast<std::uint8_t*>(detail::arrayAddMany(&table, 1, nullptr, nullptr));
  if (!at) return false;
  put(at, record);
  return true;
}

}  // namespace

// The comparison is plain, so widening must start from real bounds: a box of zeros widened by west
// 10, south 20, east 30, north 40 becomes 0, 0, 30, 40.
void Box::widen(const Box& other) {
  west = std::min(west, other.west);
  south = std::min(south, other.south);
  east = std::max(east, other.east);
  north = std::max(north, other.north);
}

bool readLayer(const cArray& table, std::uint32_t i, QnmLayer* out) {
  const std::uint8_t* at = recordAt(table, i, kLayerSize);
  // On a refused index or item size, out keeps its former contents.
  if (!at) return false;
  ByteReader in(std::span(at, kLayerSize));
  out->name = in.u32le();
  out->wideName = in.u32le();
  readBox(in, &out->box);
  out->firstGroup = in.u16le();
  out->groupCount = in.u16le();
  out->visible = in.u32le();
  out->poi = in.u32le();
  return in.ok();
}

bool readGroup(const cArray& table, std::uint32_t i, QnmCellGroup* out) {
  const std::uint8_t* at = recordAt(table, i, kGroupSize);
  if (!at) return false;
  ByteReader in(std::span(at, kGroupSize));
  out->firstScale = in.i32le();
  out->secondScale = in.i32le();
  out->priority = in.i32le();
  out->name = in.u32le();
  readBox(in, &out->box);
  out->firstCell = in.u16le();
  out->cellCount = in.u16le();
  return in.ok();
}

bool readCell(const cArray& table, std::uint32_t i, QnmCell* out) {
  const std::uint8_t* at = recordAt(table, i, kCellSize);
  if (!at) return false;
  ByteReader in(std::span(at, kCellSize));
  out->name = in.u32le();
  readBox(in, &out->box);
  out->cacheSlot = in.i32le();
  out->areaHeight = in.i32le();
  out->kind = in.i32le();
  out->flags = in.u32le();
  out->reserved36 = in.i32le();
  out->priority = in.i32le();
  out->memberOffset = in.u32le();
  out->memberSize = in.u32le();
  out->reserved52 = in.u32le();
  out->reserved56 = in.u32le();
  return in.ok();
}

// The wrappers pair a record size with the put function of the same record; a mixed pair would
// write fields past the slot or in the wrong places.
bool writeLayer(cArray& table, std::uint32_t i, const QnmLayer& r) { return writeRecord(table, i, kLayerSize, r, putLayer); }
bool writeGroup(cArray& table, std::uint32_t i, const QnmCellGroup& r) { return writeRecord(table, i, kGroupSize, r, putGroup); }
bool writeCell(cArray& table, std::uint32_t i, const QnmCell& r) { return writeRecord(table, i, kCellSize, r, putCell); }
bool appendLayer(cArray& table, const QnmLayer& r) { return appendRecord(table, kLayerSize, r, putLayer); }
bool appendGroup(cArray& table, const QnmCellGroup& r) { return appendRecord(table, kGroupSize, r, putGroup); }
bool appendCell(cArray& table, const QnmCell& r) { return appendRecord(table, kCellSize, r, putCell); }

}  // namespace kwlib::catalog
