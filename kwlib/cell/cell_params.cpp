/*
 * Converts the cell parameter block between its struct and its 120 stored bytes one field at a
 * time, so struct padding and the host's byte order stay out of the stored form; writer and reader
 * walk the same field order, and a change to one needs the same change in the other.
 */
#include "kwlib/cell/cell_params.h"

#include <bit>
#include <span>

#include "platform/bytes/byte_io.h"

namespace kwlib::cell {

void writeCellParams(const CellParams& p, std::uint8_t* out) {
  // The putter starts again at offset 0 after the clearing pass, so the fields land on zeroed
  // bytes; out must have room for all 120.
  platform::bytes::BytePutter put(out);
  put.zeros(kCellParamsSize);
  put = platform::bytes::BytePutter(out);
  const auto f64 = [&](double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    put.u32le(static_cast<std::uint32_t>(bits));
    put.u32le(static_cast<std::uint32_t>(bits >> 32));
  };
  f64(p.firstAngle);
  f64(p.secondAngle);
  put.i32le(p.scale);
  put.i32le(p.size);
  f64(p.thirdAngle);
  for (std::int32_t v : p.extent) put.i32le(v);
  put.i32le(p.objectCount);
  put.i32le(p.edgeCount);
  f64(p.unitFactor);
  for (std::int32_t v : {p.unit, p.mask, p.shift, p.shortCoordinates, p.originX, p.originY}) put.i32le(v);
  // A negative height keeps its bit pattern: -5 goes out as 0xFFFB and comes back as -5 through
  // i16le.
  put.u16le(static_cast<std::uint16_t>(p.lowestHeight));
  put.u16le(static_cast<std::uint16_t>(p.highestHeight));
  put.i32le(p.largestText);
  put.u16le(p.largestVertexCount);
  put.u16le(p.largestPartCount);
  put.i32le(p.gridRows);
  put.i32le(p.overviewScale);
  put.u32le(p.flags);
  put.i32le(p.largestShownScale);
  put.i32le(p.smallestShownScale);
}

void readCellParams(const std::uint8_t* in, CellParams* p) {
  // The length comes from the constant, so in must point at 120 readable bytes.
  platform::bytes::ByteReader r(std::span(in, kCellParamsSize));
  p->firstAngle = r.f64le();
  p->secondAngle = r.f64le();
  p->scale = r.i32le();
  p->size = r.i32le();
  p->thirdAngle = r.f64le();
  for (std::int32_t& v : p->extent) v = r.i32le();
  p->objectCount = r.i32le();
  p->edgeCount = r.i32le();
  p->unitFactor = r.f64le();
  for (std::int32_t* v : {&p->unit, &p->mask, &p->shift, &p->shortCoordinates, &p->originX, &p->originY}) *v = r.i32le();
  p->lowestHeight = r.i16le();
  p->highestHeight = r.i16le();
  p->largestText = r.i32le();
  p->largestVertexCount = r.u16le();
  p->largestPartCount = r.u16le();
  p->gridRows = r.i32le();
  p->overviewScale = r.i32le();
  p->flags = r.u32le();
  p->largestShownScale = r.i32le();
  p->smallestShownScale = r.i32le();
}

}  // namespace kwlib::cell
