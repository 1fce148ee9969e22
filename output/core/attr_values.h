#pragma once
// Single values of a feature's packed attribute list as the paper-chart
// drawers take them. The drawers look values up by code alone; the stored
// type only says how to read the data, so a number stored as a byte or a
// 32-bit integer reads as that number and never as eight bytes of a double
// reaching past the value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "chart/model/feature_types.h"

namespace output {

// One value in its stored form (the "raw" form of the readers): the data
// after the code and type bytes, its length and its type. Empty when the
// attribute is missing.
struct AttrValue {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  std::uint8_t type = 0;
  explicit operator bool() const { return data != nullptr; }
};

// The address just past the typed value at value (16-bit code, type byte,
// data): counted byte lists, national texts to their terminator, UTF-16
// texts, prefixed texts, counted 16-bit lists, fixed sizes by type and no
// data for unknown types.
const std::uint8_t* SkipAttrValue(const std::uint8_t* value);

// The first value of code in a list or a feature's list; empty when absent.
AttrValue FindAttr(const ChAttrList* list, std::int16_t code);
AttrValue FindFeatureAttr(const ChFeature* feature, std::int16_t code);

// A number by its stored type (bytes, 16- and 32-bit integers signed or
// unsigned, doubles); nothing for texts, lists and unknown types.
std::optional<double> AttrNumber(const AttrValue& value);
// A byte attribute: numbers truncated, else the first data byte.
std::optional<int> AttrByte(const AttrValue& value);
// The values of a counted byte list (type 2); empty for any other type.
std::span<const std::uint8_t> AttrByteList(const AttrValue& value);
// A text value (national, UTF-16 or prefixed) as UTF-16; plain text reads
// in the process ANSI page. Empty for other types.
std::u16string AttrWideText(const AttrValue& value);

// A text value as ANSI text in the buffer: plain text copied; UTF-16 and the
// other national forms converted to the process ANSI page (characters it
// lacks as '?'). At most size - 1 bytes and a terminator; the buffer.
char* AttrTextToAnsi(const AttrValue& value, char* buffer, std::size_t size);
// Looks code up in the feature's list and writes it as ANSI text: the
// buffer, or null when the attribute is missing (the buffer then empty).
char* GetAttrTextAnsi(std::int16_t code, const ChFeature* feature, char* buffer, std::size_t size);

}  // namespace output
