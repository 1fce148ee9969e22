// ATTF/NATF field: entries of ATTL (b12) and ATVL, each value closed by a
// unit terminator (16-bit in UTF-16 NATF), the field by a field terminator.

#include "formats/s57/feature_attributes.h"

#include <cstdio>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "formats/s57/attribute_values.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

namespace formats::s57 {

namespace {

constexpr int kUnknownAttributeCheck = 546;
constexpr int kAttributeTwiceCheck = 8;
constexpr int kNonSignificantZerosCheck = 512;
constexpr int kWrongFieldCheck = 520;
constexpr std::uint16_t kFirstNational = 300;
constexpr std::uint16_t kLastNational = 303;
constexpr std::uint16_t kEitherField = 304;
constexpr std::size_t kNullValueBytes = 64;
constexpr std::size_t kAcronymLength = 6;

bool inWrongField(std::uint16_t code, bool national) {
  if (code == kEitherField) return false;
  const bool nationalCode = code >= kFirstNational && code <= kLastNational;
  return nationalCode != national;
}

// The field's format gives each entry a binary code and a text closed by a
// unit terminator: a text holding a control character holds the binary
// code of the next entry, read into it because the terminator between them
// is damaged. Two values merged into one are refused, not stored.
bool mergesEntries(const std::string& text, bool wide) {
  const std::size_t unit = wide ? 2 : 1;
  for (std::size_t at = 0; at + unit <= text.size(); at += unit) {
    const unsigned code = wide ? static_cast<unsigned char>(text[at]) | static_cast<unsigned char>(text[at + 1]) << 8
                               : static_cast<unsigned char>(text[at]);
    if (code < 0x20) return true;
  }
  return false;
}

std::string valueDetail(std::uint16_t code, const std::string& text, const std::string& acronym = std::string()) {
  char name[16];
  if (acronym.empty()) std::snprintf(name, sizeof name, "bin.%u", static_cast<unsigned>(code));
  else std::snprintf(name, sizeof name, "%s", acronym.c_str());
  char detail[64];
  std::snprintf(detail, sizeof detail, "%6s:", name);
  return detail + text;
}

}  // namespace

void S57_FeatureAttributes(CellContext& cell, ChFeature* feature, const Iso8211Record& record,
                           const Iso8211DirEntry& field, bool national) {
  ChFeatureTable* table = cell.chart->featureTable;
  const bool wide = national && cell.nall > 1;
  const std::uint8_t* bytes = record.fieldBytes(field);
  const auto length = static_cast<std::size_t>(field.length);
  std::size_t at = 0;
  const std::size_t terminator = wide ? 2 : 1;
  // The field's values are set together where it ends, or where reading it
  // stops at a bad entry (before that is reported): the feature's list is
  // made once, not again for every value. Until then they lie back to back
  // in one buffer, a value's code beside its place there: buffers the
  // thread keeps from field to field (they are done with before the values'
  // setting can call out).
  thread_local std::vector<std::uint8_t> held;
  thread_local std::vector<ChAttrSetting> settings;
  thread_local std::vector<std::size_t> heldAt;
  // An entry's text and stored value, in buffers kept the same way.
  thread_local std::string text;
  thread_local std::vector<std::uint8_t> value;
  held.clear();
  settings.clear();
  heldAt.clear();
  const auto isHeld = [&](std::uint16_t code) {
    for (const ChAttrSetting& setting : settings) {
      if (setting.code == static_cast<std::int16_t>(code)) return true;
    }
    return false;
  };
  const auto setHeld = [&] {
    if (settings.empty()) return;
    for (std::size_t k = 0; k < settings.size(); ++k) settings[k].data = held.data() + heldAt[k];
    if (ch_EditSetAttrs(feature, settings.data(), static_cast<std::int32_t>(settings.size()), cell.dictionary, table) != 0) {
      reportWithFeature(cell, feature, kMsgInternalError, "", 0);
    }
    settings.clear();
  };
  const auto stop = [&](int code, const std::string& text, int checkNumber) {
    setHeld();
    reportWithFeature(cell, feature, code, text, checkNumber);
  };
  // Entries follow while more than the field terminator is left.
  while (at < length && length - at > terminator) {
    if (length - at < 2) {
      stop(kMsgValueWithoutEnd, "", 0);
      return;
    }
    std::uint16_t code = 0;
    std::int16_t item = -1;
    std::string label;
    if (cell.dx90) {
      // A 6-character acronym; national and international attributes alike.
      if (length - at < kAcronymLength) {
        stop(kMsgValueWithoutEnd, "", 0);
        return;
      }
      label.assign(reinterpret_cast<const char*>(bytes + at), kAcronymLength);
      at += kAcronymLength;
      item = Dict_FindAttrByAcronym(label.c_str(), cell.dictionary);
      if (item < 0) {
        stop(kMsgUnknownAttribute, label, kUnknownAttributeCheck);
        return;
      }
      code = static_cast<std::uint16_t>(Dict_GetItemCode(item, cell.dictionary));
    } else {
      code = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      item = Dict_AttrItemByCode(code, cell.dictionary);
      if (item < 0) {
        stop(kMsgUnknownAttribute, "bin." + std::to_string(code), kUnknownAttributeCheck);
        return;
      }
    }
    if (!cell.dx90 && inWrongField(code, national)) {
      stop(kMsgWrongField, "", kWrongFieldCheck);
      return;
    }
    if (!takeTerminatedValue(bytes, length, at, wide, text)) {
      stop(kMsgValueWithoutEnd, "", 0);
      return;
    }
    if (mergesEntries(text, wide)) {
      stop(kMsgValueWithoutEnd, valueDetail(code, "", label), 0);
      return;
    }
    if (text.empty()) {
      value.assign(kNullValueBytes, 0);
      Dict_SetNullValue(item, cell.dictionary, value.data());
    } else {
      bool zeros = false;
      const ValueResult result = S57_ParseAttrValue(cell.dictionary, item, ValueText{text, wide, true, false}, value, &zeros);
      if (zeros) reportWithFeature(cell, feature, kMsgNonSignificantZeros, valueDetail(code, text, label), kNonSignificantZerosCheck);
      if (result != ValueResult::kStored) {
        reportWithFeature(cell, feature, kMsgValueNotConverted, valueDetail(code, text, label), 0);
        continue;
      }
    }
    std::uint8_t type = 0;
    if (isHeld(code) || ch_GetFeatureAttr(feature, static_cast<std::int16_t>(code), cell.dictionary, &type, nullptr)) {
      stop(kMsgAttributeTwice, "", kAttributeTwiceCheck);
      return;
    }
    // A feature without an attribute block takes no value: the first one
    // already fails, as a value set alone would.
    if (!chart::model::FeatureRow(feature).hasClass()) {
      stop(kMsgInternalError, "", 0);
      return;
    }
    heldAt.push_back(held.size());
    held.insert(held.end(), value.begin(), value.end());
    settings.push_back(ChAttrSetting{static_cast<std::int16_t>(code), nullptr});
  }
  setHeld();
}

}  // namespace formats::s57
