#include "convert/attr_text.h"

#include <algorithm>
#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "platform/win/codepage.h"
#include "support/tool/national_text.h"

namespace {

std::uint32_t resolvedPage(std::uint32_t codePage) {
  return codePage == kConvAnsiCodePage ? platform::win::ansiCodePage() : codePage;
}

// The UTF-16 units after the two prefix bytes, read byte by byte (stored
// values need not be aligned). Counted first, so that a long name takes one
// heap block: the router's and the layers' threads read names at once from
// malloc's shared arena.
std::u16string storedUnits(const char* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t count = 0;
  while (bytes[2 * count] != 0 || bytes[2 * count + 1] != 0) ++count;
  std::u16string units(count, u'\0');
  for (std::size_t k = 0; k < count; ++k)
    units[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  return units;
}

bool isWide(const char* text) {
  return static_cast<unsigned char>(text[0]) == TOOL_NATIONAL_ESCAPE &&
         static_cast<unsigned char>(text[1]) == TOOL_NATIONAL_UTF16;
}

bool isTagged(const char* text) { return static_cast<unsigned char>(text[0]) == TOOL_NATIONAL_ESCAPE; }

// Plain ASCII reads the same in every page but UTF-7 and UTF-16, so most
// texts of source files need no converter at all.
bool asciiReadsAlike(std::string_view bytes, std::uint32_t codePage) {
  if (codePage == 65000 || codePage == platform::win::kCodePageUtf16Le || codePage == 1201) return false;
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::u16string decodeIn(std::string_view bytes, std::uint32_t codePage) {
  if (asciiReadsAlike(bytes, resolvedPage(codePage))) return std::u16string(bytes.begin(), bytes.end());
  try {
    return platform::win::decode(bytes, resolvedPage(codePage)).text;
  } catch (const platform::win::CodePageError&) {
    return platform::win::decode(bytes, platform::win::ansiCodePage()).text;
  }
}

std::string encodeIn(std::u16string_view text, std::uint32_t codePage) {
  try {
    return platform::win::encode(text, resolvedPage(codePage)).bytes;
  } catch (const platform::win::CodePageError&) {
    return platform::win::encode(text, platform::win::ansiCodePage()).bytes;
  }
}

}  // namespace

std::u16string ConvTextToUtf16(std::string_view bytes, std::uint32_t codePage) { return decodeIn(bytes, codePage); }

std::string ConvUtf16ToText(std::u16string_view text, std::uint32_t codePage) { return encodeIn(text, codePage); }

std::string ConvNationalToCodePage(const char* text, std::uint32_t codePage) {
  if (!text) return {};
  if (!isTagged(text)) return text;
  if (isWide(text)) return encodeIn(storedUnits(text + 2), codePage);
  std::string out(std::strlen(text) + 5, '\0');
  if (!Tool_NationalToAnsi(text, out.data())) return std::string(text + 2);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::u16string ConvNationalToUtf16(const char* text, std::uint32_t codePage) {
  if (!text) return {};
  if (!isTagged(text)) return decodeIn(text, codePage);
  if (isWide(text)) return storedUnits(text + 2);
  std::u16string out(std::strlen(text) + 2, u'\0');
  if (!Tool_NationalToWide(text, out.data(), 0)) return decodeIn(text + 2, codePage);
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

std::string ConvWideToNational(std::u16string_view text) {
  std::string out;
  out.reserve(2 * text.size() + 4);
  out.push_back(static_cast<char>(TOOL_NATIONAL_ESCAPE));
  out.push_back(static_cast<char>(TOOL_NATIONAL_UTF16));
  for (const char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  out.append(2, '\0');
  return out;
}

std::optional<std::u16string> ConvObjAttrWide(const ChFeature* record, std::int32_t attributeCode,
                                              std::uint32_t codePage) {
  if (!record) return std::nullopt;
  std::uint8_t type = 0;
  const std::uint8_t* data =
      ch_FindAttrValue(ch_GetFeatureAttrList(record), static_cast<std::int16_t>(attributeCode), &type);
  if (!data) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(data);
  if (type == kChAttrWideText) return storedUnits(text);
  if (type == kChAttrText) return ConvNationalToUtf16(text, codePage);
  return std::nullopt;
}

std::optional<std::string> ConvObjAttrText(std::uint32_t codePage, const ChFeature* record,
                                           const DictHandle* dictionary, std::int32_t attributeCode) {
  if (!record) return std::nullopt;
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_GetFeatureAttr(record, static_cast<std::int16_t>(attributeCode), dictionary, &type, nullptr);
  if (!data) return std::nullopt;
  return type == kChAttrWideText ? encodeIn(storedUnits(reinterpret_cast<const char*>(data)), codePage)
                                 : ConvNationalToCodePage(reinterpret_cast<const char*>(data), codePage);
}

char* GetObjAttrTextCP(std::uint32_t codePage, ChFeatureTable*, const ChFeature* record,
                       const DictHandle* dictionary, std::int32_t attributeCode, char* buffer, std::size_t size) {
  if (!record || !buffer || size == 0) return nullptr;
  const std::optional<std::string> value = ConvObjAttrText(codePage, record, dictionary, attributeCode);
  if (!value) return nullptr;
  const std::string& text = *value;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return buffer;
}

char* GetObjAttrText(ChFeatureTable* table, const ChFeature* record, std::int32_t attributeCode, char* buffer,
                     std::size_t size) {
  const DictHandle* dictionary = record ? ch_ChartDictionary(table, ch_GetFeatureDictIndex(record)) : nullptr;
  return GetObjAttrTextCP(kConvAnsiCodePage, table, record, dictionary, attributeCode, buffer, size);
}

char16_t* ChartTextToWide(const char* text, std::size_t wideSize, std::uint32_t codePage, char16_t* wideBuffer) {
  if (!text || !wideBuffer || wideSize == 0) return nullptr;
  const std::u16string wide = ConvNationalToUtf16(text, codePage);
  const std::size_t n = std::min(wide.size(), wideSize - 1);
  std::copy_n(wide.data(), n, wideBuffer);
  wideBuffer[n] = 0;
  return wideBuffer;
}
