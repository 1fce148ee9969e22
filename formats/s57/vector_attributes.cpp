// ATTV field: entries of ATTL (b12) and ATVL (text to a unit terminator),
// closed by the field terminator.

#include "formats/s57/vector_attributes.h"

#include <algorithm>
#include <array>
#include <string>

#include "chart/model/element_attrs.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57log/s57_log.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/text_utils.h"

namespace formats::s57 {

namespace {

// Decodes the attribute list of a vector record and stores its values on the topology element made
// from that record. The field loop reads a code and a text for each entry, and storeEntry picks
// the stored form by code: one byte, a double, or the bytes the dictionary's parser yields. The
// dictionary supplies item numbers, value lists and parsing. A failure stays behind as a pending
// message for the caller to report, and entries stored before the bad one remain on the element.
constexpr std::uint16_t kHordat = 400;
constexpr std::uint16_t kPosacc = 401;
constexpr std::uint16_t kQuapos = 402;
// These two limits count only when the dictionary lists no spatial attributes.
constexpr int kDefaultSpatialCount = 3;
constexpr int kDx90SpatialCount = 2;
constexpr std::size_t kDx90AcronymLength = 6;
constexpr std::size_t kLongestValue = 4096;
constexpr std::size_t kLongestEnumText = 3;

// The stored byte of an enumerated value text: its 1-based position among the
// attribute's value codes when it has them, else the number itself within the
// value count; -1 when it is none of them.
int S57_EnumValueIndex(const std::string& text, std::int16_t item, const DictHandle* dictionary) {
  // Three characters at most keep the atoi result at or below 999, and the comma test refuses
  // lists such as "1,2".
  if (text.size() > kLongestEnumText || text.find(',') != std::string::npos || !Tool_IsDigitsOrBlanks(text.c_str())) {
    return -1;
  }
  const int value = std::atoi(text.c_str());
  const int codes = Dict_GetListCount(DICT_KEY_VALUE_CODES, item, dictionary);
  if (codes > 0) {
    // With value codes 1, 3 and 7, the text "7" matches at n = 2 and gives 3, while "2" matches
    // none and gives -1.
    for (int n = 0; n < codes; ++n) {
      const char* code = Dict_GetValueCode(n, item, dictionary);
      if (code && std::atoi(code) == value) return n + 1;
    }
    return -1;
  }
  // Without codes the number is its own position: with 11 values "11" gives 11 and "12" gives -1.
  // Zero passes here; storeEntry refuses it for QUAPOS only.
  return value <= Dict_GetListCount(DICT_KEY_VALUES, item, dictionary) ? value : -1;
}

// The item >= 0 test keeps a code unknown to the dictionary from passing by matching a negative
// list entry.
bool S57_SpatialAttrAllowed(std::uint16_t code, const DictHandle* dictionary) {
  const std::int16_t item = Dict_AttrItemByCode(code, dictionary);
  const int count = Dict_GetSpatialAttrCount(dictionary);
  for (int n = 0; n < count; ++n) {
    if (Dict_GetSpatialAttr(n, dictionary) == item) return item >= 0;
  }
  return false;
}

// Stores one entry; false with the message pending when it cannot be.
bool storeEntry(CellContext& cell, const DictHandle* dictionary, std::uint16_t code, const std::string& text,
                std::uint32_t kind, std::int32_t index) {
  const std::int16_t item = Dict_AttrItemByCode(code, dictionary);
  if (code == kHordat || code == kQuapos) {
    // An unknown item becomes -1 here, so the value lists are not searched with a negative item
    // number.
    const int value = item < 0 ? -1 : S57_EnumValueIndex(text, item, dictionary);
    if (value < 0 || (code == kQuapos && value == 0)) {
      S57Log_SetError(kMsgValueNotConverted, (code == kHordat ? "hordat:" + text : "quapos:\"" + text + "\"").c_str(), 0);
      return false;
    }
    const auto byte = static_cast<std::uint8_t>(value);
    ch_SetCompactAttr(cell.topology, kind, index, code, &byte);
    return true;
  }
  if (code == kPosacc) {
    double accuracy = 0;
    if (item < 0 || Dict_ParseValue(text.c_str(), item, dictionary, &accuracy, sizeof accuracy) != 0) {
      S57Log_SetError(kMsgValueNotConverted, ("posacc:" + text).c_str(), 0);
      return false;
    }
    ch_SetCompactAttr(cell.topology, kind, index, code, &accuracy);
    return true;
  }
  if (!S57_SpatialAttrAllowed(code, dictionary)) {
    S57Log_SetError(kMsgNotSpatial, ("bin." + std::to_string(code)).c_str(), 0);
    return false;
  }
  std::array<std::uint8_t, kLongestValue> value{};
  if (text.size() >= kLongestValue ||
      Dict_ParseValue(text.c_str(), item, dictionary, value.data(), value.size()) != 0) {
    S57Log_SetError(kMsgValueNotConverted, (std::string(Dict_GetItemAcronym(item, dictionary)) + ":" + text).c_str(), 0);
    return false;
  }
  // Stores only the size the dictionary derives from the parsed value, not the whole 4096-byte
  // buffer.
  ch_SetElementAttr(cell.topology, kind, index, code, value.data(), Dict_ValueSize(item, dictionary, value.data()));
  return true;
}

}  // namespace

void S57_VectorAttributes(CellContext& cell, const DictHandle* dictionary, const Iso8211Record& record,
                          const Iso8211DirEntry& field, std::uint32_t kind, std::int32_t index) {
  FieldReader reader(record.fieldBytes(field), static_cast<std::size_t>(field.length));
  int entries = 0;
  // A single remaining byte can only be the field terminator, so an entry needs more than one.
  while (reader.remaining() > 1 && !reader.atFieldEnd()) {
    std::uint16_t code = 0;
    if (cell.dx90) {
      // A 6-character acronym: only HORDAT and QUAPOS.
      const std::string acronym = reader.fixed(kDx90AcronymLength);
      const std::int16_t item = Dict_FindAttrByAcronym(acronym.c_str(), dictionary);
      code = item < 0 ? 0 : static_cast<std::uint16_t>(Dict_GetItemCode(item, dictionary));
      if (code != kHordat && code != kQuapos) {
        S57Log_SetError(kMsgNotSpatial, acronym.c_str(), 0);
        return;
      }
    } else {
      code = reader.b12();
    }
    const std::string text = reader.text();
    // When the reader has failed, the field ends without storing this entry and without setting a
    // message here.
    if (!reader.ok()) return;
    ++entries;
    if (!storeEntry(cell, dictionary, code, text, kind, index)) return;
  }
  const int spatialCount = Dict_GetSpatialAttrCount(dictionary);
  const int defaultCount = cell.dx90 ? kDx90SpatialCount : kDefaultSpatialCount;
  // Checked after the loop, so surplus entries are already stored when the message is set.
  // Repeated attributes count too: with no spatial list, a third entry exceeds the DX90 limit of
  // 2.
  if (entries > (spatialCount > 0 ? spatialCount : defaultCount)) {
    S57Log_SetError(kMsgTooManyAttributes, nullptr, 0);
  }
}

}  // namespace formats::s57
