#pragma once
// Building the binary fields of S-57 records written from a chart: numbers
// little-endian, texts closed by unit terminators, fields by the field
// terminator; and the value texts of feature attributes.

#include <cstdint>
#include <string>

#include "formats/iso8211/iso8211.h"

class DictHandle;

namespace formats::s57export::detail {

inline void putU8(std::string& field, std::uint8_t value) { field += static_cast<char>(value); }
inline void putU16(std::string& field, std::uint16_t value) {
  field += static_cast<char>(value & 0xFF);
  field += static_cast<char>(value >> 8);
}
inline void putU32(std::string& field, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) field += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void putText(std::string& field, const char* text) {
  field += text ? text : "";
  field += ISO8211_UNIT_TERMINATOR;
}
inline void putField(Iso8211Record& record, const char* tag, std::string field) {
  field += ISO8211_FIELD_TERMINATOR;
  Iso8211_AddField(&record, tag, static_cast<std::int64_t>(field.size()), field.data());
}

// The value text of an attribute of that code and stored type as ATTF,
// NATF and ATTV carry it: value codes of enumerations, lists joined by ","
// ("/" for code 113 above 70), date-time and date forms, texts as stored,
// other numbers trimmed, cut and normalised; empty for a null value.
std::string featureValueText(const DictHandle* dictionary, std::int16_t code, std::uint8_t type, const std::uint8_t* data);

}  // namespace formats::s57export::detail
