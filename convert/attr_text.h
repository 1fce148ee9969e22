#pragma once
// Attribute values as text: text attributes are national texts (plain bytes,
// or byte 27, a code byte and the text, UTF-16 with code 2), read into a
// code page or into UTF-16.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chart/model/feature_types.h"

class DictHandle;

// Code page 0 is the process-wide ANSI page.
inline constexpr std::uint32_t kConvAnsiCodePage = 0;

// The value of attributeCode as text in the code page, whole; nothing when
// the object has no such attribute. A caller that keeps the text as a string
// takes it here rather than through a buffer sized for the longest value.
std::optional<std::string> ConvObjAttrText(std::uint32_t codePage, const ChFeature* record,
                                           const DictHandle* dictionary, std::int32_t attributeCode);
// The same cut to size - 1 bytes into the buffer and always terminated; null
// (buffer untouched) when the object has no such attribute or no buffer is
// given.
char* GetObjAttrTextCP(std::uint32_t codePage, ChFeatureTable* table, const ChFeature* record,
                       const DictHandle* dictionary, std::int32_t attributeCode, char* buffer, std::size_t size);
// The same in the ANSI page, typed by the dictionary of the object.
char* GetObjAttrText(ChFeatureTable* table, const ChFeature* record, std::int32_t attributeCode, char* buffer,
                     std::size_t size);

// A national text as UTF-16 into wideBuffer, cut to wideSize - 1 characters
// and terminated; plain text is read in the code page. Null for a null text.
char16_t* ChartTextToWide(const char* text, std::size_t wideSize, std::uint32_t codePage, char16_t* wideBuffer);

// The feature's text value of the attribute (national or UTF-16 text) as
// UTF-16, plain text read in the code page; nothing when absent.
std::optional<std::u16string> ConvObjAttrWide(const ChFeature* record, std::int32_t attributeCode,
                                              std::uint32_t codePage);

// The uncut forms of the two conversions.
std::string ConvNationalToCodePage(const char* text, std::uint32_t codePage);
std::u16string ConvNationalToUtf16(const char* text, std::uint32_t codePage);
// Plain 8-bit text in a code page (0 the ANSI page; an unknown page reads
// as the ANSI page) as UTF-16, and back.
std::u16string ConvTextToUtf16(std::string_view bytes, std::uint32_t codePage);
std::string ConvUtf16ToText(std::u16string_view text, std::uint32_t codePage);
// A UTF-16 text as the national text of a chart attribute (byte 27, code 2,
// the units little-endian and a zero unit).
std::string ConvWideToNational(std::u16string_view text);
