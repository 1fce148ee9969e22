// Walking and reading packed attribute lists.

#include <bit>
#include <cstdint>
#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/attr_list_bytes.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"

using chart::model::detail::attrListBytes;
using chart::model::detail::attrListCount;
using chart::model::detail::attrListSize;
using chart::model::detail::kAttrListHeaderBytes;

namespace {

constexpr std::size_t kUnbounded = SIZE_MAX;

std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Eight bytes from p as a little-endian word, for the zero searches below.
inline std::uint64_t wordAt(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The offset of the first zero byte among n bytes, n when none. Lists are
// walked for every value they hold before the one looked for, and most of
// what they hold is text: eight bytes are tested at a time, never reading
// past the n bytes.
inline std::size_t firstZeroByte(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const std::uint64_t word = wordAt(p + i);
    // The lowest marked byte is the first zero one (marks above it may be false).
    if (const std::uint64_t zeros = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u)
      return i + static_cast<std::size_t>(std::countr_zero(zeros) >> 3);
  }
  for (; i < n; ++i)
    if (p[i] == 0) return i;
  return n;
}

// Bytes up to and including the zero unit of UTF-16 units starting at
// offset; false when none lies within available bytes.
inline bool unitsSize(const std::uint8_t* p, std::size_t offset, std::size_t available, std::size_t& size) {
  if (available < 2 || offset > available - 2) return false;
  std::size_t i = offset;
  if (available != kUnbounded) {
    for (; available - i >= 8; i += 8) {
      const std::uint64_t word = wordAt(p + i);
      if (const std::uint64_t zeros = (word - 0x0001000100010001u) & ~word & 0x8000800080008000u) {
        size = i + static_cast<std::size_t>(std::countr_zero(zeros) >> 4) * 2 + 2;
        return true;
      }
    }
  }
  for (; i <= available - 2; i += 2) {
    if (p[i] == 0 && p[i + 1] == 0) {
      size = i + 2;
      return true;
    }
  }
  return false;
}

// The size of a national text as the tool library measures it: the wide and
// double-escape forms end in a zero unit, every other form in a zero byte.
bool nationalTextSize(const std::uint8_t* p, std::size_t available, std::size_t& size) {
  if (available >= 2 && p[0] == 27 && p[1] == 2) return unitsSize(p, 2, available, size);
  if (available >= 3 && p[0] == 27 && p[1] == 27 && p[2] != 0) return unitsSize(p, 3, available, size);
  if (available == kUnbounded) {
    // Nothing says how far the bytes may be read: only up to the zero.
    size = std::strlen(reinterpret_cast<const char*>(p)) + 1;
    return true;
  }
  const std::size_t zero = firstZeroByte(p, available);
  if (zero == available) return false;
  size = zero + 1;
  return true;
}

// The data sizes of the fixed-size types by type byte, as the dictionary
// gives them (0 for the measured and the unknown types): looked up once,
// as every walk over a list measures each value it passes.
struct FixedTypeSizes {
  std::uint8_t bytes[256];
  FixedTypeSizes() {
    for (int type = 0; type < 256; ++type)
      bytes[type] = static_cast<std::uint8_t>(Dict_TypeSize(static_cast<std::int8_t>(type)));
  }
};

inline const std::uint8_t* fixedTypeSizes() {
  static const FixedTypeSizes sizes;
  return sizes.bytes;
}

// The data length of a value of a type without fixed size, false when it
// does not fit in available bytes.
bool measureVariableData(std::uint8_t type, const std::uint8_t* data, std::size_t available, std::uint32_t& length) {
  std::size_t size = 0;
  switch (type) {
    case kChAttrEnumList:
      if (available < 1) return false;
      size = static_cast<std::size_t>(data[0]) + 1;
      break;
    case kChAttrText:
      if (!nationalTextSize(data, available, size)) return false;
      break;
    case kChAttrWideText:
      if (!unitsSize(data, 0, available, size)) return false;
      break;
    case kChAttrPrefixedText:
      if (available < 3 || !nationalTextSize(data + 3, available == kUnbounded ? kUnbounded : available - 3, size)) {
        return false;
      }
      size += 3;
      break;
    case kChAttrEnum16List:
      if (available < 2) return false;
      size = 2 * static_cast<std::size_t>(readU16(data)) + 2;
      break;
    default:
      break;  // an unknown type: no data
  }
  if (size > available) return false;
  length = static_cast<std::uint32_t>(size);
  return true;
}

// The data length of a value, false when it does not fit in available bytes.
inline bool measureAttrData(const std::uint8_t* fixedSizes, std::uint8_t type, const std::uint8_t* data,
                            std::size_t available, std::uint32_t& length) {
  if (const std::size_t fixed = fixedSizes[type]; fixed != 0) {
    length = static_cast<std::uint32_t>(fixed);
    return fixed <= available;
  }
  // National texts, the most common values of all, measured here: the
  // plain form and the wide one (ESC 2 and UTF-16 units).
  if (type == kChAttrText && available != kUnbounded && available > 0) {
    if (data[0] != 27) {
      const std::size_t zero = firstZeroByte(data, available);
      length = static_cast<std::uint32_t>(zero + 1);
      return zero < available;
    }
    if (available >= 2 && data[1] == 2) {
      std::size_t size = 0;
      if (!unitsSize(data, 2, available, size)) return false;
      length = static_cast<std::uint32_t>(size);
      return true;
    }
  }
  return measureVariableData(type, data, available, length);
}

}  // namespace

namespace chart::model {

std::uint32_t attrDataLength(std::uint8_t type, const std::uint8_t* data) {
  std::uint32_t length = 0;
  measureAttrData(fixedTypeSizes(), type, data, kUnbounded, length);
  return length;
}

const std::uint8_t* detail::attrFixedTypeSizes() { return fixedTypeSizes(); }

bool AttrCursor::nextMeasured(std::size_t available) {
  std::uint32_t length = 0;
  if (!measureAttrData(m_fixedSizes, m_position[2], m_position + 3, available, length)) return stop();
  take(length);
  return true;
}

bool attrListIsWellFormed(const std::uint8_t* bytes, std::size_t size) {
  if (!bytes || size < kAttrListHeaderBytes) return false;
  const auto* list = reinterpret_cast<const ChAttrList*>(bytes);
  if (attrListSize(list) != size) return false;
  AttrCursor cursor(list);
  std::uint32_t read = 0;
  std::size_t end = kAttrListHeaderBytes;
  while (cursor.next()) {
    ++read;
    end = static_cast<std::size_t>(cursor.data() - bytes) + cursor.length();
  }
  return read == attrListCount(list) && end == size;
}

}  // namespace chart::model

const std::uint8_t* ch_ReadAttrValue(const std::uint8_t* value, std::int16_t* code, const std::uint8_t** data,
                                     std::uint32_t* length, std::uint8_t* type) {
  if (!value) return nullptr;
  const std::uint32_t dataLength = chart::model::attrDataLength(value[2], value + 3);
  if (code) *code = static_cast<std::int16_t>(readU16(value));
  if (data) *data = value + 3;
  if (length) *length = dataLength;
  if (type) *type = value[2];
  return value + 3 + dataLength;
}

// The walk of AttrCursor without its bookkeeping: the export asks for one
// code of a feature hundreds of thousands of times.
const std::uint8_t* ch_FindAttrValue(const ChAttrList* list, std::int16_t code, std::uint8_t* type) {
  if (!list) return nullptr;
  const std::uint32_t size = attrListSize(list);
  if (size < kAttrListHeaderBytes) return nullptr;
  const std::uint8_t* at = attrListBytes(list) + kAttrListHeaderBytes;
  const std::uint8_t* const end = attrListBytes(list) + size;
  const auto wanted = static_cast<std::uint16_t>(code);
  const std::uint8_t* fixedSizes = fixedTypeSizes();
  for (std::uint32_t left = attrListCount(list); left > 0; --left) {
    const auto available = static_cast<std::size_t>(end - at);
    std::uint32_t length = 0;
    if (available < 3 || !measureAttrData(fixedSizes, at[2], at + 3, available - 3, length)) return nullptr;
    if (readU16(at) == wanted) {
      if (type) *type = at[2];
      return at + 3;
    }
    at += 3 + length;
  }
  return nullptr;
}

ChAttrList* ch_GetRowAttrList(std::int32_t row, ChFeatureTable* table) {
  return ch_GetFeatureAttrList(ch_FeatureAt(table, row));
}

const std::uint8_t* ch_FirstAttrValue(std::int32_t row, ChFeatureTable* table) {
  return ch_FirstRecordAttrValue(ch_FeatureAt(table, row));
}

const std::uint8_t* ch_FirstRecordAttrValue(const ChFeature* record) {
  const ChAttrList* list = ch_GetFeatureAttrList(record);
  return list ? attrListBytes(list) + kAttrListHeaderBytes : nullptr;
}

const std::uint8_t* ch_GetFeatureAttr(const ChFeature* record, std::int16_t code, const DictHandle* dictionary,
                                      std::uint8_t* type, int* group) {
  if (group) *group = ch_AttrGroup(code, dictionary);
  return ch_FindAttrValue(ch_GetFeatureAttrList(record), code, type);
}

int ch_AttrGroup(std::int16_t code, const DictHandle* dictionary) {
  constexpr int kNoGroup = 255;
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary);
  if (item < 0 || !Dict_ItemHasKey(DICT_KEY_GROUP, item, dictionary)) return kNoGroup;
  const int group = Dict_GetItemGroup(item, dictionary);
  return group == 4 ? 0 : group;
}

int ch_AttrHasEnumValue(int number, std::uint8_t type, const std::uint8_t* data) {
  if (!data) return 0;
  const auto wanted = static_cast<std::uint16_t>(number);
  switch (type) {
    case kChAttrEnum: return data[0] == wanted ? 1 : 0;
    case kChAttrEnumList:
      for (int i = 0; i < data[0]; ++i) {
        if (data[1 + i] == wanted) return 1;
      }
      return 0;
    case kChAttrEnum16: return readU16(data) == wanted ? 1 : 0;
    case kChAttrEnum16List:
      for (int i = 0; i < readU16(data); ++i) {
        if (readU16(data + 2 + 2 * i) == wanted) return 1;
      }
      return 0;
    default: return 0;
  }
}

int ch_AttrValueNotNull(const DictHandle* dictionary, std::int16_t code, const std::uint8_t* data) {
  if (!data) return 0;
  return Dict_IsNullValue(Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary), dictionary, data) ? 0 : 1;
}

namespace {

bool sameClassAndDictionary(const ChFeature* a, const ChFeature* b) {
  return a && b && a->block && b->block && a->block->classCode == b->block->classCode &&
         a->block->dictIndex == b->block->dictIndex;
}

// No code stands twice among the values a walk reads (short lists only; a
// longer one is answered no, and its caller walks it).
bool codesUnique(const ChAttrList* list) {
  constexpr int kMostCodes = 32;
  std::int16_t codes[kMostCodes];
  int n = 0;
  chart::model::AttrCursor cursor(list);
  while (cursor.next()) {
    if (n == kMostCodes) return false;
    for (int k = 0; k < n; ++k)
      if (codes[k] == cursor.code()) return false;
    codes[n++] = cursor.code();
  }
  return true;
}

}  // namespace

int ch_SameAttributes(const ChFeature* a, const ChFeature* b) {
  if (!sameClassAndDictionary(a, b)) return 0;
  const ChAttrList* x = a->block->list;
  const ChAttrList* y = b->block->list;
  if (!x || !y) return !x && !y ? 1 : 0;
  const std::uint32_t size = attrListSize(x);
  return size == attrListSize(y) && std::memcmp(x, y, size) == 0 ? 1 : 0;
}

int ch_SameAttributesExcept(const ChFeature* a, const ChFeature* b, std::int16_t code) {
  if (!sameClassAndDictionary(a, b)) return 0;
  const ChAttrList* x = a->block->list;
  const ChAttrList* y = b->block->list;
  if (!x || !y) return !x && !y ? 1 : 0;
  if (attrListCount(x) != attrListCount(y)) return 0;
  // Equal lists (one block's, as compaction merges equal blocks, or equal
  // copies): each value finds itself unless its code stands twice.
  const std::uint32_t size = attrListSize(x);
  if ((x == y || (size == attrListSize(y) && std::memcmp(x, y, size) == 0)) && codesUnique(x)) return 1;
  chart::model::AttrCursor cursor(x);
  while (cursor.next()) {
    if (cursor.code() == code) continue;
    chart::model::AttrCursor other(y);
    bool found = false;
    while (!found && other.next()) found = other.code() == cursor.code();
    if (!found || other.type() != cursor.type() || other.length() != cursor.length() ||
        std::memcmp(other.data(), cursor.data(), cursor.length()) != 0) {
      return 0;
    }
  }
  return 1;
}
