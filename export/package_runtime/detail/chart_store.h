#pragma once
// The arrays of a jChart and the field access to its byte-packed records
// (layouts in export/package_runtime/run_chart.h). Only the run-time's readers,
// import and writer use these directly.

#include <cstdint>
#include <memory>

#include "export/package_runtime/detail/chart_bytes.h"
#include "export/package_runtime/geo_mercator.h"
#include "export/package_runtime/run_chart.h"
#include "platform/bytes/byte_io.h"

namespace runtime::detail {

// The element pool and the byte-string pool grow to multiples of this.
inline constexpr std::size_t kPoolStep = 1024;

struct ChartStore {
  // State 3: the one block that every other array views.
  ChartBytes oneBlock;
  // Vertex blocks, element lists and attribute entries, by offset.
  ChartBytes pool;
  ChartBytes byteStrings;
  ChartBytes numbers;  // f64 each
  ChartBytes texts;    // UTF-16 units
  ChartBytes nodes, edges, lines, areas, features, references;
  std::unique_ptr<jGeoMercator> projection;
  ChartState state = ChartState::kEmpty;
  std::uint32_t dictionary[4] = {};

  void release();
};

using platform::bytes::loadI32le;
using platform::bytes::loadLe;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;
using platform::bytes::storeLe;
using platform::bytes::storeU16le;
using platform::bytes::storeU32le;

inline std::uint32_t load24(const std::uint8_t* p) { return static_cast<std::uint32_t>(loadLe(p, 3)); }
inline void store24(std::uint8_t* p, std::uint32_t v) { storeLe(p, v, 3); }

inline std::uint32_t recordCount(const ChartBytes& array, std::size_t recordSize) {
  return static_cast<std::uint32_t>(array.size() / recordSize);
}

// Nodes.
inline ChartPoint nodeAt(const ChartStore& s, std::uint32_t i) {
  const std::uint8_t* p = s.nodes.data() + kNodeRecordSize * i;
  return {loadI32le(p), loadI32le(p + 4)};
}
inline void setNode(ChartStore& s, std::uint32_t i, ChartPoint point) {
  std::uint8_t* p = s.nodes.data() + kNodeRecordSize * i;
  storeU32le(p, static_cast<std::uint32_t>(point.x));
  storeU32le(p + 4, static_cast<std::uint32_t>(point.y));
}

// Edges: u24 count word, u32 offset.
inline std::uint32_t edgeWord(const ChartStore& s, std::uint32_t i) {
  return load24(s.edges.data() + kEdgeRecordSize * i);
}
inline std::uint32_t edgeOffset(const ChartStore& s, std::uint32_t i) {
  return loadU32le(s.edges.data() + kEdgeRecordSize * i + 3);
}
inline void setEdge(ChartStore& s, std::uint32_t i, std::uint32_t word, std::uint32_t offset) {
  std::uint8_t* p = s.edges.data() + kEdgeRecordSize * i;
  store24(p, word);
  storeU32le(p + 3, offset);
}

// Lines and areas: u32 offset, u24 count word.
inline std::uint32_t listOffset(const ChartBytes& array, std::uint32_t i) {
  return loadU32le(array.data() + kLineRecordSize * i);
}
inline std::uint32_t listWord(const ChartBytes& array, std::uint32_t i) {
  return load24(array.data() + kLineRecordSize * i + 4);
}
inline void setList(ChartBytes& array, std::uint32_t i, std::uint32_t offset, std::uint32_t word) {
  std::uint8_t* p = array.data() + kLineRecordSize * i;
  storeU32le(p, offset);
  store24(p + 4, word);
}

// Features: u16 class, u16 count and slot, u32 offset.
inline std::uint16_t featureClass(const ChartStore& s, std::uint32_t f) {
  return loadU16le(s.features.data() + kFeatureRecordSize * f);
}
inline std::uint16_t featureCountSlot(const ChartStore& s, std::uint32_t f) {
  return loadU16le(s.features.data() + kFeatureRecordSize * f + 2);
}
inline std::uint32_t featureOffset(const ChartStore& s, std::uint32_t f) {
  return loadU32le(s.features.data() + kFeatureRecordSize * f + 4);
}
inline void setFeature(ChartStore& s, std::uint32_t f, std::uint16_t classCode, std::uint16_t countSlot,
                       std::uint32_t offset) {
  std::uint8_t* p = s.features.data() + kFeatureRecordSize * f;
  storeU16le(p, classCode);
  storeU16le(p + 2, countSlot);
  storeU32le(p + 4, offset);
}

// Attribute entries: u16 code, u8 type, 4 value bytes.
inline ChartAttr attrAt(const std::uint8_t* p) { return {loadU16le(p), p[2], loadU32le(p + 3)}; }
inline void storeAttr(std::uint8_t* p, const ChartAttr& a) {
  storeU16le(p, a.code);
  p[2] = a.type;
  storeU32le(p + 3, a.value);
}

// References: i32 feature + 1, u32 element.
inline ChartReference referenceAt(const ChartStore& s, std::uint32_t r) {
  const std::uint8_t* p = s.references.data() + kReferenceRecordSize * r;
  return {loadI32le(p), loadU32le(p + 4)};
}
inline void setReference(ChartStore& s, std::uint32_t r, ChartReference ref) {
  std::uint8_t* p = s.references.data() + kReferenceRecordSize * r;
  storeU32le(p, static_cast<std::uint32_t>(ref.featurePlusOne));
  storeU32le(p + 4, ref.element);
}

// Whether an element word or reference names an existing element: bit 2 an
// edge, else bit 4 a line, else bit 8 an area, else bit 1 a node; below 256
// (no element) counts as valid.
bool elementInRange(const ChartStore& s, std::uint32_t element);

}  // namespace runtime::detail
