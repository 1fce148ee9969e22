#include "support/geodesy/projection.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "platform/bytes/byte_io.h"

// Stored layout of the projection record (464 bytes, little-endian, doubles
// IEEE 754):
//
//   offset  width   field
//     0     u32     code            two letters, first × 256 + second
//     4     6       datum           at most 5 characters and a zero
//    10     6       reserved
//    16     f64     centreLat
//    24     f64     centreLon
//    32     f64     originA
//    40     f64     originB
//    48     272     params          34 slots of 8 bytes, meaning per code
//   320     f64     shiftLat
//   328     f64     shiftLon
//   336     i32 ×4  window          left, top, right, bottom
//   352     f64     scale
//   360     f64     unitsPerMm
//   368     f64     rotation
//   376     u32     initCode
//   380     4       reserved
//   384     f64     initCentreLat
//   392     f64     initCentreLon
//   400     f64 ×4  geoBounds
//   432     8       reserved
//   440     f64     initScale
//   448     f64     initParam
//   456     8       initDatum
//
// Reserved bytes are written as they are held (zero in every record the
// library makes), so a record read from a file writes back unchanged.

namespace {

// Word index and bit shift of a slot given by its record offset; false for an
// offset outside the parameter area or not on a 4-byte boundary.
bool locate(int offset, int* word, int* shift) {
  const int rel = offset - kGeodParamFirst;
  if (rel < 0 || rel >= kGeodParamBytes || rel % 4 != 0) return false;
  *word = rel / 8;
  *shift = (rel % 8) * 8;
  return true;
}

}  // namespace

double GeodProjectionParams::f64(int offset) const {
  int word = 0, shift = 0;
  const bool found = locate(offset, &word, &shift) && shift == 0;
  assert(found);
  return found ? std::bit_cast<double>(m_words[static_cast<std::size_t>(word)]) : 0.0;
}

void GeodProjectionParams::setF64(int offset, double value) {
  int word = 0, shift = 0;
  const bool found = locate(offset, &word, &shift) && shift == 0;
  assert(found);
  if (found) m_words[static_cast<std::size_t>(word)] = std::bit_cast<std::uint64_t>(value);
}

std::uint32_t GeodProjectionParams::u32(int offset) const {
  int word = 0, shift = 0;
  const bool found = locate(offset, &word, &shift);
  assert(found);
  return found ? static_cast<std::uint32_t>(m_words[static_cast<std::size_t>(word)] >> shift) : 0u;
}

void GeodProjectionParams::setU32(int offset, std::uint32_t value) {
  int word = 0, shift = 0;
  const bool found = locate(offset, &word, &shift);
  assert(found);
  if (!found) return;
  std::uint64_t& w = m_words[static_cast<std::size_t>(word)];
  w = (w & ~(std::uint64_t{0xFFFFFFFF} << shift)) | (std::uint64_t{value} << shift);
}

std::array<std::byte, kGeodProjectionSize> geodWriteProjection(const GeodProjection& r) {
  platform::bytes::ByteWriter w;
  w.u32le(r.code);
  w.bytes(r.datum.data(), r.datum.size());
  w.bytes(r.reserved10.data(), r.reserved10.size());
  w.f64le(r.centreLat);
  w.f64le(r.centreLon);
  w.f64le(r.originA);
  w.f64le(r.originB);
  for (int i = 0; i < GeodProjectionParams::kWords; ++i) w.u64le(r.params.word(i));
  w.f64le(r.shiftLat);
  w.f64le(r.shiftLon);
  for (std::int32_t v : r.window) w.i32le(v);
  w.f64le(r.scale);
  w.f64le(r.unitsPerMm);
  w.f64le(r.rotation);
  w.u32le(r.initCode);
  w.bytes(r.reserved380.data(), r.reserved380.size());
  w.f64le(r.initCentreLat);
  w.f64le(r.initCentreLon);
  for (double v : r.geoBounds) w.f64le(v);
  w.bytes(r.reserved432.data(), r.reserved432.size());
  w.f64le(r.initScale);
  w.f64le(r.initParam);
  w.bytes(r.initDatum.data(), r.initDatum.size());

  std::array<std::byte, kGeodProjectionSize> out{};
  assert(w.data().size() == out.size());
  std::memcpy(out.data(), w.data().data(), out.size());
  return out;
}

bool geodReadProjection(std::span<const std::byte> bytes, GeodProjection* record) {
  if (!record) return false;
  *record = GeodProjection{};
  if (bytes.size() < kGeodProjectionSize) return false;
  platform::bytes::ByteReader in(bytes.first(kGeodProjectionSize));
  GeodProjection r;
  r.code = in.u32le();
  in.bytes(r.datum.data(), r.datum.size());
  in.bytes(r.reserved10.data(), r.reserved10.size());
  r.centreLat = in.f64le();
  r.centreLon = in.f64le();
  r.originA = in.f64le();
  r.originB = in.f64le();
  for (int i = 0; i < GeodProjectionParams::kWords; ++i) r.params.setWord(i, in.u64le());
  r.shiftLat = in.f64le();
  r.shiftLon = in.f64le();
  for (std::int32_t& v : r.window) v = in.i32le();
  r.scale = in.f64le();
  r.unitsPerMm = in.f64le();
  r.rotation = in.f64le();
  r.initCode = in.u32le();
  in.bytes(r.reserved380.data(), r.reserved380.size());
  r.initCentreLat = in.f64le();
  r.initCentreLon = in.f64le();
  for (double& v : r.geoBounds) v = in.f64le();
  in.bytes(r.reserved432.data(), r.reserved432.size());
  r.initScale = in.f64le();
  r.initParam = in.f64le();
  in.bytes(r.initDatum.data(), r.initDatum.size());
  if (!in.ok() || in.remaining() != 0) return false;
  *record = r;
  return true;
}

std::string_view geodDatumText(const GeodProjection& record) {
  const char* text = record.datum.data();
  std::size_t n = 0;
  while (n < record.datum.size() && text[n] != '\0') ++n;
  return {text, n};
}

void geodSetDatum(GeodProjection* record, const char* code) {
  if (!record) return;
  record->datum.fill('\0');
  record->initDatum.fill('\0');
  if (!code) return;
  for (int i = 0; i < kGeodDatumChars && code[i] != '\0'; ++i) {
    record->datum[static_cast<std::size_t>(i)] = code[i];
    record->initDatum[static_cast<std::size_t>(i)] = code[i];
  }
}
