/*
 * Encodes attributes as entries of an ISO 8211 field, each a two-byte code, the value's text and a
 * unit terminator. attrTextForm chooses the text form, putAttrEntry appends one entry in it, and
 * addAttrField closes the field and adds it to the record. Both calls need the same form, because
 * kWide writes marks and terminators as two bytes and the other forms as one.
 */
#include "formats/s57export/attribute_fields.h"

#include <cstring>
#include <vector>

#include "formats/s57export/field_bytes.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace formats::s57export::detail {

namespace {

constexpr std::uint16_t kFirstNationalCode = 300;
constexpr std::uint16_t kLastNationalCode = 303;
constexpr std::uint8_t kTextType = 8;
constexpr char kDeleteMark = '\x7f';
constexpr char16_t kUnrepresentable = u'.';

bool isWideNational(const std::uint8_t* text) {
  return text[0] == TOOL_NATIONAL_ESCAPE && text[1] == TOOL_NATIONAL_UTF16;
}

std::u16string wideText(const std::uint8_t* text) {
  const char* bytes = reinterpret_cast<const char*>(text);
  std::vector<char16_t> units(2 * Tool_NationalTextSize(bytes) + 6, u'\0');
  if (!Tool_NationalToWide(bytes, units.data(), 0)) return {};
  return units.data();
}

std::string singleByteText(const std::uint8_t* text, AttrTextForm form) {
  const char* bytes = reinterpret_cast<const char*>(text);
  if (text[0] != TOOL_NATIONAL_ESCAPE) return bytes;
  if (isWideNational(text)) {
    std::string out;
    // Units up to 0xFF keep their value as one byte, so U+00E9 becomes E9, while U+0416 becomes
    // ".".
    for (char16_t unit : wideText(text)) out += static_cast<char>(unit <= 0xFF ? unit : kUnrepresentable);
    return out;
  }
  // Drops the escape and the tag byte and keeps the rest unconverted. The test on text[1] stops
  // bytes + 2 from passing the end of a text that is only the escape.
  if (form == AttrTextForm::kAfterTag) return text[1] != 0 ? bytes + 2 : std::string();
  std::vector<char> converted(std::strlen(bytes) + 1, '\0');
  Tool_NationalToAnsi(bytes, converted.data());
  return converted.data();
}

void putWideUnits(std::string& field, const std::u16string& units) {
  for (char16_t unit : units) putU16(field, static_cast<std::uint16_t>(unit));
}

}  // namespace

bool isNationalAttrCode(std::uint16_t code) { return code >= kFirstNationalCode && code <= kLastNationalCode; }

// Code 301 gives kWide with nall 2 and kCodePage with nall 1. Codes outside 300 to 303 depend on
// aall alone and are never wide.
AttrTextForm attrTextForm(std::uint16_t code, std::uint8_t aall, std::uint8_t nall) {
  if (isNationalAttrCode(code)) return nall >= 2 ? AttrTextForm::kWide : AttrTextForm::kCodePage;
  return aall >= 1 ? AttrTextForm::kCodePage : AttrTextForm::kAfterTag;
}

void putAttrEntry(std::string& field, AttrTextForm form, const DictHandle* dictionary, std::uint16_t code,
                  std::uint8_t type, const std::uint8_t* data) {
  putU16(field, code);
  const bool wide = form == AttrTextForm::kWide;
  // Missing data means deletion and writes the mark; a null text value writes nothing between code
  // and terminator.
  if (!data) {
    if (wide) putU16(field, static_cast<std::uint8_t>(kDeleteMark));
    else field += kDeleteMark;
  } else if (type == kTextType) {
    const std::int16_t item = Dict_AttrItemByCode(code, dictionary);
    // An unknown code gives a negative item, which must not reach Dict_IsNullValue; its text is
    // left empty.
    const bool null = item < 0 || Dict_IsNullValue(item, dictionary, data);
    if (!null && wide) putWideUnits(field, wideText(data));
    if (!null && !wide) field += singleByteText(data, form);
  } else {
    // Numbers, codes and dates are ASCII: in UCS-2 each character is one unit.
    const std::string value = featureValueText(dictionary, static_cast<std::int16_t>(code), type, data);
    if (!wide) field += value;
    for (std::size_t i = 0; wide && i < value.size(); ++i) putU16(field, static_cast<unsigned char>(value[i]));
  }
  if (wide) putU16(field, static_cast<std::uint8_t>(ISO8211_UNIT_TERMINATOR));
  else field += ISO8211_UNIT_TERMINATOR;
}

void addAttrField(Iso8211Record& record, const char* tag, std::string field, AttrTextForm form) {
  if (form != AttrTextForm::kWide) {
    putField(record, tag, std::move(field));
    return;
  }
  // The size is passed explicitly because wide ASCII characters contain zero bytes.
  putU16(field, static_cast<std::uint8_t>(ISO8211_FIELD_TERMINATOR));
  Iso8211_AddField(&record, tag, static_cast<std::int64_t>(field.size()), field.data());
}

}  // namespace formats::s57export::detail
