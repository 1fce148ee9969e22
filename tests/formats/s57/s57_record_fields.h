#pragma once
// Binary S-57 fields built by hand for the record tests.

#include <cstdint>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include <vector>

#include "formats/s57/cell_context.h"
#include "formats/s57/feature_records.h"
#include "formats/s57/vector_records.h"
#include "support/dictionary/dict_handle.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"

namespace s57_fields {

using iso8211_test::Bytes;

// value in bytes little-endian bytes.
inline Bytes le(std::uint32_t value, int bytes) {
  Bytes out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}
// A record name: RCNM and RCID.
inline Bytes name(std::uint8_t rcnm, std::uint32_t rcid) { return Bytes{static_cast<char>(rcnm)} + le(rcid, 4); }
// VRID with version 1 and instruction 1.
inline Bytes vrid(std::uint8_t rcnm, std::uint32_t rcid) { return name(rcnm, rcid) + le(1, 2) + '\x01' + '\x1e'; }
// FRID of a feature of the class with that acronym in the dictionary, group
// 1, version 1, instruction 1.
inline Bytes classFrid(std::uint32_t rcid, std::uint8_t prim, const char* acronym, const DictHandle* dictionary) {
  const auto code = static_cast<std::uint16_t>(Dict_GetItemCode(Dict_FindObjectByAcronym(acronym, dictionary), dictionary));
  return Bytes{100} + le(rcid, 4) + static_cast<char>(prim) + '\x01' + le(code, 2) + le(1, 2) + '\x01' + iso8211_test::FT;
}
// One SG2D pair (YCOO, XCOO).
inline Bytes point(std::int32_t x, std::int32_t y) {
  return le(static_cast<std::uint32_t>(y), 4) + le(static_cast<std::uint32_t>(x), 4);
}
// A VRPT pointer to a node: ORNT, USAG and MASK not relevant.
inline Bytes nodePointer(std::uint8_t rcnm, std::uint32_t rcid, std::uint8_t topi) {
  return name(rcnm, rcid) + Bytes{'\xff', '\xff', static_cast<char>(topi), '\xff'};
}
// An FSPT pointer.
inline Bytes spatialPointer(std::uint8_t rcnm, std::uint32_t rcid, std::uint8_t ornt, std::uint8_t usag,
                            std::uint8_t mask) {
  return name(rcnm, rcid) + static_cast<char>(ornt) + static_cast<char>(usag) + static_cast<char>(mask);
}
// An ATTV or ATTF field of (code, value) entries.
inline Bytes attributes(std::initializer_list<std::pair<std::uint16_t, const char*>> entries) {
  Bytes field;
  for (const auto& [code, text] : entries) field += le(code, 2) + text + '\x1f';
  return field + '\x1e';
}

// Writes the records as a cell in memory and reads each into the cell:
// VRID records as vector records, the others as feature records.
inline void readCraftedCell(formats::s57::CellContext& cell, const std::vector<iso8211_test::RecordFields>& records) {
  Bytes bytes = iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CELL, records);
  iso8211_test::FilePtr file = iso8211_test::openBytes(bytes, "CELL.000");
  ASSERT_TRUE(file);
  Iso8211Record record;
  while (Iso8211_ReadRecord(file.get(), &record)) {
    if (Iso8211_FindField("VRID", &record)) formats::s57::S57_VectorRecord(cell, record);
    else formats::s57::S57_FeatureRecord(cell, record);
  }
}

}  // namespace s57_fields
