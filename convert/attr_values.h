#pragma once
// Attribute values built and read by their dictionary type, so that a
// converter sets a number, a list or a text without knowing how wide the
// dictionary stores it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "chart/model/feature_types.h"

class DictHandle;

// The stored bytes of a number for the attribute's type: 1, 4, 252 one byte;
// 5, 14, 251 two; 3, 11 a double; 21 a float; 2 a list of one byte; 22 a list
// of one 16-bit value; any other type four bytes. Little-endian.
std::vector<std::uint8_t> ConvEncodeNumber(const DictHandle* dictionary, std::int32_t attributeCode, double value);
// The attribute's type as ConvEncodeNumber reads it from the dictionary, and
// the encoding by that type into out (kConvNumberBytes at most; the count
// returned): for a writer that sets the same few attributes on many objects
// and keeps their types.
inline constexpr std::size_t kConvNumberBytes = 8;
int ConvNumberType(const DictHandle* dictionary, std::int32_t attributeCode);
std::size_t ConvEncodeNumberOfType(int type, double value, std::uint8_t* out);
// A byte list (count byte, then the bytes) and a 16-bit list (count, values).
std::vector<std::uint8_t> ConvEncodeByteList(const std::vector<std::uint8_t>& values);
std::vector<std::uint8_t> ConvEncodeShortList(const std::vector<std::uint16_t>& values);

// Setters through ConvSetObjAttr (options as there); its result.
int ConvSetObjNumber(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode, double value,
                     ChFeatureTable* table, int options);
// A UTF-16 text as a national text.
int ConvSetObjWide(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode,
                   std::u16string_view text, ChFeatureTable* table, int options);
int ConvSetObjByteList(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode,
                       const std::vector<std::uint8_t>& values, ChFeatureTable* table, int options);
int ConvSetObjShortList(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode,
                        const std::vector<std::uint16_t>& values, ChFeatureTable* table, int options);

// The feature's value of the attribute read by its stored type: integers of
// every width (1, 4 and 252 unsigned bytes, 5 signed and 14, 251 unsigned
// 16-bit, the others 32-bit), doubles and floats; nothing when absent or not
// a number.
std::optional<double> ConvNumberAttr(const ChFeature* record, std::int32_t attributeCode);
// The numbers of several attributes of one feature, numbers[k] of codes[k]
// as ConvNumberAttr reads it, from one walk over the feature's list: for a
// caller that asks each feature of a chart for several of its numbers.
void ConvNumberAttrs(const ChFeature* record, std::span<const std::int32_t> codes, std::optional<double>* numbers);
// The number a stored value of that type holds (as ConvNumberAttr reads it).
std::optional<double> ConvNumberValue(std::uint8_t type, const std::uint8_t* data);
// The values of a byte list (type 2) or a 16-bit list (type 22); empty when
// absent.
std::vector<std::uint16_t> ConvListAttr(const ChFeature* record, std::int32_t attributeCode);
