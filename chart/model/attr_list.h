#pragma once
// Packed attribute lists of features. A list is one block on the feature
// table heap, the same bytes that chart files and the chart fingerprint
// store (little-endian, packed):
//
//   offset  type  field
//   0       u32   total size in bytes, these 6 header bytes included
//   4       u16   number of values
//   6       ...   values back to back: i16 code, u8 type, data
//
// The data length follows from the type: 2 u8 count + bytes; 8 national
// text with its terminator; 12 UTF-16 text with its zero unit; 13 three
// bytes and a national text; 22 u16 count + 16-bit values; any other type
// its fixed size (Dict_TypeSize, 250 to 252 read as signed bytes), 0 for an
// unknown type. Codes normally occur once; lookups see the first value.
//
// Changes go through ch_EditSetAttr / ch_EditDeleteAttr on a feature record
// or on an edit copy; every change rebuilds the list once.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/feature_types.h"

struct ChUpdateRecord;
struct ChUpdateAttr;

// Value types the list operations treat apart.
inline constexpr std::uint8_t kChAttrEnum = 1;
inline constexpr std::uint8_t kChAttrEnumList = 2;
inline constexpr std::uint8_t kChAttrReal = 3;
inline constexpr std::uint8_t kChAttrText = 8;
inline constexpr std::uint8_t kChAttrRealOneDecimal = 11;
inline constexpr std::uint8_t kChAttrWideText = 12;
inline constexpr std::uint8_t kChAttrPrefixedText = 13;
inline constexpr std::uint8_t kChAttrEnum16 = 14;
inline constexpr std::uint8_t kChAttrEnum16List = 22;

// Modes of ch_EditSetAttr.
inline constexpr int kChSetAppend = 0;   // append even when the code is present
inline constexpr int kChSetMerge = 1;    // merge with the present value
inline constexpr int kChSetReplace = 2;  // replace the present value
inline constexpr int kChSetNew = 3;      // refuse when the code is present

// The dictionary property of an attribute that lets merged lists repeat values.
inline constexpr std::uint32_t kChKeyRepeatsAllowed = 0xA777F382;

// ---- Reading -------------------------------------------------------------------------

// Reads the value at value and returns the position of the next one.
const std::uint8_t* ch_ReadAttrValue(const std::uint8_t* value, std::int16_t* code, const std::uint8_t** data,
                                     std::uint32_t* length, std::uint8_t* type);
// The data of the first value of code, its type to *type; null when absent.
const std::uint8_t* ch_FindAttrValue(const ChAttrList* list, std::int16_t code, std::uint8_t* type);
ChAttrList* ch_GetRowAttrList(std::int32_t row, ChFeatureTable* table);
// The first value of the feature's list (the list + 6), null without list.
const std::uint8_t* ch_FirstAttrValue(std::int32_t row, ChFeatureTable* table);
const std::uint8_t* ch_FirstRecordAttrValue(const ChFeature* record);
// The data of the feature's value of code; the group of the attribute
// (ch_AttrGroup) to *group when asked.
const std::uint8_t* ch_GetFeatureAttr(const ChFeature* record, std::int16_t code, const DictHandle* dictionary,
                                      std::uint8_t* type, int* group);
// The attribute's "group" byte; 255 when unknown or without group; 4 reads 0.
int ch_AttrGroup(std::int16_t code, const DictHandle* dictionary);
// 1 when the enumerated value number is in a stored value of type 1, 2, 14 or 22.
int ch_AttrHasEnumValue(int number, std::uint8_t type, const std::uint8_t* data);
// 1 when data is given and not the null value of the attribute's type.
int ch_AttrValueNotNull(const DictHandle* dictionary, std::int16_t code, const std::uint8_t* data);
// 1 when both features have the same class, dictionary and identical lists.
int ch_SameAttributes(const ChFeature* a, const ChFeature* b);
// As ch_SameAttributes, ignoring the values of code.
int ch_SameAttributesExcept(const ChFeature* a, const ChFeature* b, std::int16_t code);

// ---- Changing ----------------------------------------------------------------------------

// Sets the value of code: 0; 1 a missing argument or no attribute block; 2 no
// such attribute in the dictionary; -1 refused (mode 3 with the code
// present, or a merge of a type that cannot be merged); -2 no memory (the
// list is unchanged).
int ch_EditSetAttr(ChFeature* record, std::int16_t code, const void* data, const DictHandle* dictionary,
                   ChFeatureTable* table, int mode);
// Sets count values of one feature in one go, as the same ch_EditSetAttr
// calls in kChSetReplace mode would one after the other (a code without an
// attribute in the dictionary is left out), but building the list once: 0; 1
// a missing argument or no attribute block; -2 no memory (the list is
// unchanged).
struct ChAttrSetting {
  std::int16_t code;
  const void* data;
  // The dictionary's type of code when the caller keeps it (which says the
  // dictionary has the attribute); -1: looked up in the dictionary.
  int type = -1;
};
int ch_EditSetAttrs(ChFeature* record, const ChAttrSetting* settings, std::int32_t count, const DictHandle* dictionary,
                    ChFeatureTable* table);
// Removes the first value of code: 0; -1 absent or no list; 1 a null record
// or no attribute block. A list left empty is freed.
int ch_EditDeleteAttr(ChFeature* record, std::int16_t code, const DictHandle* dictionary, ChFeatureTable* table);
// Appends a value. With a heap the list is rebuilt one value larger there (a
// new list when *slot is null) and *slot updated; null when out of memory.
// Without a heap the value is written in place at the end of *slot, which
// must have room.
ChAttrList* ch_AttrListAppend(ChAttrList** slot, std::int16_t code, std::uint8_t type, const void* data,
                              ToolHeap* heap);
// Removes the first value of code in place: the new count; 0 when it was the
// only value (the list is left for the caller to free); -1 absent or null list.
int ch_AttrListRemove(ChAttrList* list, std::int16_t code);
// The attribute codes a class allows, in dictionary order: its own
// attributes, then its "group_S" list.
std::vector<std::int16_t> ch_ClassAttributeCodes(std::uint16_t classCode, const DictHandle* dictionary);
// Rewrites the list in place in the order of the class's attributes and then
// of its "group_S" list; other codes are dropped, repeated codes keep their
// first value. The new count; 0 for a missing or empty list; -1 no memory.
int ch_SortAttrList(std::uint16_t classCode, ChAttrList* list, const DictHandle* dictionary);

// The order ch_SortAttrList gives the lists of one class: each distinct code
// of ch_ClassAttributeCodes with its place. Whoever sorts many lists makes it
// once per class and dictionary instead of asking the dictionary per list.
class ChAttrOrder {
 public:
  ChAttrOrder(std::uint16_t classCode, const DictHandle* dictionary);
  // The code's place, -1 when the class has no such attribute.
  int placeOf(std::int16_t code) const;

 private:
  std::vector<std::pair<std::int16_t, int>> m_places;  // by code
  // The places of the small codes most lists hold, looked up directly:
  // compaction asks for every value of every list.
  std::vector<std::int16_t> m_smallCodes;
};
// ch_SortAttrList with the class's order made beforehand. A list already in
// that order (each code once, nothing else) is left untouched.
int ch_SortAttrListInOrder(ChAttrList* list, const ChAttrOrder& order);

// ---- Whole-table uses ----------------------------------------------------------------------

// For each of n codes: how many live features carry it, whether one carries
// its null value, and the highest text level of its type 8 values (0 plain,
// 1 single-byte, 10 Cyrillic forms, 2 UTF-16 or UTF-8). 0; -1 missing arguments.
int ch_AttrUsage(ChFeatureTable* table, int n, const std::int16_t* codes, std::int32_t* counts,
                 std::uint8_t* nullFlags, std::int32_t* textLevels);
// The text levels of the international and the national text attributes.
// 0; -1 a missing output.
int ch_TextLexicalLevels(ChFeatureTable* table, std::int32_t* international, std::int32_t* national);
// The smallest depth contour value (class 43, attribute 174) not below
// depth; 12000 when there is none.
double ch_NextContourDepth(ChFeatureTable* table, double depth);
// Text values rewritten as UTF-8 (ESC 'u'): the count; -1 no memory; -2 a
// UTF-8 conversion failed; -3 a wide conversion failed.
int ch_FeatureTextsToUtf8(ChFeatureTable* table, ChFeature* record);
// Text values rewritten as UTF-16: the count; -1 no memory; -3 a conversion failed.
int ch_FeatureTextsToWide(ChFeatureTable* table, ChFeature* record);
// Sort order of two doubles given by pointer: 1, -1 or 0.
int ch_CompareDoubles(const void* a, const void* b);

// ---- Attributes of a parsed update instruction -----------------------------------------------

// Adds {code, copy of data} (or {code, 0, null} without present): 0; the
// 1-based position of an entry of that code (nothing added); -1 a null record
// or no memory; -100 no dictionary of the record's identifier in use; -101
// that dictionary is missing.
int ch_UpdateRecordSetAttr(ChUpdateRecord* record, std::int16_t code, const void* data, int present,
                           ChFeatureTable* table);
// The entry after entry (null after the last or for a foreign entry); the
// given entry's fields go to the outputs.
ChUpdateAttr* ch_UpdateRecordNextAttr(ChUpdateRecord* record, ChUpdateAttr* entry, std::int16_t* code,
                                      const std::uint8_t** data, std::uint16_t* length);

namespace chart::model {

// Bytes of the data of a value of that type at data.
std::uint32_t attrDataLength(std::uint8_t type, const std::uint8_t* data);

namespace detail {
// Data bytes of a value by its type byte, 0 for the types measured from
// their data.
const std::uint8_t* attrFixedTypeSizes();
}  // namespace detail

// Walks the values of a list without reading past its stored size: a value
// that would run past the end ends the walk as if the list ended there.
class AttrCursor {
 public:
  explicit AttrCursor(const ChAttrList* list) : m_fixedSizes(detail::attrFixedTypeSizes()) {
    if (!list) return;
    const std::uint32_t size = detail::attrListSize(list);
    if (size < detail::kAttrListHeaderBytes) return;
    m_position = detail::attrListBytes(list) + detail::kAttrListHeaderBytes;
    m_end = detail::attrListBytes(list) + size;
    m_left = detail::attrListCount(list);
  }
  // Reads the next value; false at the end. Values of a fixed size are read
  // here, inline: every walk over a list passes through this for each value.
  bool next() {
    if (m_left == 0) return false;
    const auto available = static_cast<std::size_t>(m_end - m_position);
    if (available < 3) return stop();
    const std::uint32_t fixed = m_fixedSizes[m_position[2]];
    if (fixed == 0) return nextMeasured(available - 3);
    if (fixed > available - 3) return stop();
    take(fixed);
    return true;
  }
  std::int16_t code() const { return m_code; }
  std::uint8_t type() const { return m_type; }
  const std::uint8_t* value() const { return m_value; }  // the value's code field
  const std::uint8_t* data() const { return m_data; }
  std::uint32_t length() const { return m_length; }
  // Bytes of the whole value: code, type and data.
  std::uint32_t valueBytes() const { return 3 + m_length; }

 private:
  bool stop() {
    m_left = 0;
    return false;
  }
  void take(std::uint32_t length) {
    m_value = m_position;
    m_code = static_cast<std::int16_t>(m_position[0] | m_position[1] << 8);
    m_type = m_position[2];
    m_data = m_position + 3;
    m_length = length;
    m_position += 3 + length;
    --m_left;
  }
  // A value whose type gives no fixed size: measured from its data.
  bool nextMeasured(std::size_t available);

  const std::uint8_t* m_fixedSizes;  // data bytes by type, 0 where measured
  const std::uint8_t* m_position = nullptr;
  const std::uint8_t* m_end = nullptr;
  std::uint32_t m_left = 0;
  const std::uint8_t* m_value = nullptr;
  const std::uint8_t* m_data = nullptr;
  std::uint32_t m_length = 0;
  std::int16_t m_code = 0;
  std::uint8_t m_type = 0;
};

// 1 when size bytes hold a list whose size field equals size and whose
// values all lie inside it (for readers of stored lists).
bool attrListIsWellFormed(const std::uint8_t* bytes, std::size_t size);

}  // namespace chart::model
