// Whole-table uses of attributes: usage statistics, text levels and the
// next depth contour.

#include <algorithm>
#include <bit>
#include <cfloat>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace {

// Answers questions about a whole feature table by walking it with ch_NextFeature and looking up
// single codes in each feature's packed list. ch_AttrUsage gathers per-code counts, null flags and
// text levels in one pass, and ch_TextLexicalLevels runs it over a fixed set of codes and reduces
// the levels to two maxima. ch_NextContourDepth makes its own pass over the depth contours.
// Results go into caller arrays or return values; the table's lists are only read.
constexpr std::uint16_t kDepthContourClass = 43;  // S-57 DEPCNT
constexpr std::int16_t kContourValueCode = 174;   // VALDCO
constexpr double kNoContourDepth = 12000.0;

// 0 plain, 1 single-byte, 10 the Cyrillic forms, 2 UTF-16, UTF-8 and the rest.
int textLevel(const std::uint8_t* text) {
  if (Tool_IsPlainText(reinterpret_cast<const char*>(text))) return 0;
  if (text[0] != 27) return 1;
  switch (text[1]) {
    case 'e':
    case 's': return 1;
    case 10:
    case 'R':
    case 'l':
    case 'r': return 10;
    default: return 2;
  }
}

// Builds the value byte by byte, lowest first, so neither host byte order nor the unaligned
// position of packed data matters.
double readF64(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

}  // namespace

// The caller's arrays each need n entries; nullFlags and textLevels may be null. A feature adds at
// most one to a count, since the lookup stops at the first value with the code.
int ch_AttrUsage(ChFeatureTable* table, int n, const std::int16_t* codes, std::int32_t* counts,
                 std::uint8_t* nullFlags, std::int32_t* textLevels) {
  if (!table || n <= 0 || !codes || !counts) return -1;
  std::fill(counts, counts + n, 0);
  if (nullFlags) std::fill(nullFlags, nullFlags + n, 0);
  if (textLevels) std::fill(textLevels, textLevels + n, 0);
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const ChAttrList* list = ch_GetFeatureAttrList(record);
    if (!list) continue;
    const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    for (int i = 0; i < n; ++i) {
      std::uint8_t type = 0;
      const std::uint8_t* data = ch_FindAttrValue(list, codes[i], &type);
      if (!data) continue;
      ++counts[i];
      if (nullFlags && dictionary && Dict_IsNullValue(Dict_AttrItemByCode(static_cast<std::uint16_t>(codes[i]), dictionary), dictionary, data)) {
        nullFlags[i] = 1;
      }
      // The maximum is numeric, so a Cyrillic form (10) outranks UTF-16 or UTF-8 (2).
      if (textLevels && type == kChAttrText) textLevels[i] = std::max(textLevels[i], textLevel(data));
    }
  }
  return 0;
}

int ch_TextLexicalLevels(ChFeatureTable* table, std::int32_t* international, std::int32_t* national) {
  if (!international || !national) return -1;
  // Order matters: the first five codes feed international, the last five national.
  static constexpr std::int16_t kTextCodes[10] = {116, 102, 157, 121, 158, 301, 300, 303, 302, 304};
  std::int32_t counts[10];
  std::int32_t levels[10];
  if (ch_AttrUsage(table, 10, kTextCodes, counts, nullptr, levels) != 0) return -1;
  *international = *std::max_element(levels, levels + 5);
  *national = std::max(1, *std::max_element(levels + 5, levels + 10));
  return 0;
}

double ch_NextContourDepth(ChFeatureTable* table, double depth) {
  if (!table || depth < 0) return kNoContourDepth;
  bool found = false;
  double next = 0.0;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (ch_GetFeatureCode(record) != kDepthContourClass) continue;
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), kContourValueCode, &type);
    // A missing, null or non-real value counts as depth 0.
    double value = 0.0;
    if (data && (type == kChAttrReal || type == kChAttrRealOneDecimal)) {
      value = readF64(data);
      if (value == DBL_MAX) value = 0.0;
    }
    // A contour at exactly depth qualifies: with contours 5, 10 and 20, depth 10 gives 10 and 10.5
    // gives 20. Values counted as 0 matter only when depth is 0.
    if (value < depth) continue;
    next = found ? std::min(next, value) : value;
    found = true;
  }
  return found ? next : kNoContourDepth;
}

// Compares instead of subtracting, as a difference of 0.5 would truncate to 0, meaning equal.
int ch_CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}
