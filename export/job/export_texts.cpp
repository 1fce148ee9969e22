/*
 * Reads, converts, cleans and orders the texts an export works with. Category texts come from an
 * object's attribute, library texts from a dictionary tree, and a change of code page passes
 * through UTF-16. TextMatchesAtNode builds on the category lookup, while LookupLibraryText only
 * finds the tree root for LookupRulesText. The other functions work on the text handed to them,
 * and no state is shared between calls.
 */
#include "export/job/export_texts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/index_build.h"
#include "codes/city_plan_codes.h"
#include "convert/object_classes.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_tree.h"

namespace {

constexpr std::uint8_t kNationalEscape = 27;
constexpr std::uint8_t kNationalWide = 2;
constexpr std::uint32_t kLanguageListKey = 0xB3D4CE27;
constexpr std::uint32_t kLanguageCodePageKey = 0x508DE28B;
constexpr std::uint32_t kEntryNumberKey = 0x18716B9F;
constexpr std::uint32_t kNamedListsSectionKey = 0xDEDEB67E;
constexpr std::size_t kMostConvertedUnits = 256;
constexpr std::uint32_t kMostNodeUsers = 256;

// Joins byte pairs, low byte first, up to a pair of zeros: 0x41, 0x04 gives U+0441. There is no
// length limit, so the stored text must end with that pair.
std::u16string wideUnits(const std::uint8_t* units) {
  std::u16string text;
  for (const std::uint8_t* p = units; p[0] || p[1]; p += 2) text.push_back(static_cast<char16_t>(p[0] | p[1] << 8));
  return text;
}

// The size includes the terminator, so 256 leaves room for 255 bytes of text; a size of 0 writes
// nothing.
void copyCut(const std::string& text, char* buffer, std::size_t size) {
  if (size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Gives null for a missing key or a node that is no datum, so callers can nest lookups and test
// only the last result.
const DictNode* childByKey(const DictNode* node, std::uint32_t key) {
  const int index = Dict_FindKey(key, node);
  return index < 0 || !node || node->type != DICT_DATUM ? nullptr
                                                         : static_cast<const DictNode*>(Dict_NodeItem(index, node));
}

// A node of another type, such as a string, gives the fallback; an unsigned value above 0x7FFFFFFF
// comes out negative.
std::int32_t integerOf(const DictNode* node, std::int32_t fallback) {
  if (!node || node->count < 1) return fallback;
  switch (node->type) {
    case DICT_BYTE: return node->value.i8;
    case DICT_UBYTE: return node->value.u8;
    case DICT_INT2: return node->value.i16;
    case DICT_UINT2: return node->value.u16;
    case DICT_INT4: return node->value.i32;
    case DICT_UINT4: return static_cast<std::int32_t>(node->value.u32);
    default: return fallback;
  }
}

// A number of decimal digits at the start of the text.
int leadingNumber(const char* text) {
  int value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return value;
}

bool isBlank(char c) { return c == ' '; }

// The position of the second-last "|", or npos when there are fewer than two.
std::size_t secondLastBar(std::string_view text) {
  const std::size_t last = text.rfind('|');
  // In "a|b|c" the last bar is at 3 and the result is 1. With the last bar at 0, last - 1 would
  // wrap round and the search would find that same bar again.
  if (last == std::string_view::npos || last == 0) return std::string_view::npos;
  return text.rfind('|', last - 1);
}

}  // namespace

// The result may point into the object's stored data, into the buffer or at a constant, so callers
// must use the returned pointer, not the buffer. The buffer must hold kCategoryTextBuffer bytes.
const char* GetPoiCategoryText(const DictHandle* dictionary, const ChFeature* object, char* buffer) {
  if (!object) return nullptr;
  const auto* data = ch_GetFeatureAttr(object, static_cast<std::int16_t>(city_plan::kAttrCategory), dictionary, nullptr,
                                       nullptr);
  if (!data) return nullptr;
  if (data[0] != kNationalEscape) return reinterpret_cast<const char*>(data);
  if (data[1] == kNationalWide) {
    std::string narrow;
    try {
      narrow = platform::win::fromUtf16(wideUnits(data + 2), platform::win::ansiCodePage());
    } catch (const platform::win::CodePageError&) {
      // A text that cannot be converted becomes empty, not null, so the caller still sees the
      // attribute as present.
      narrow.clear();
    }
    copyCut(narrow, buffer, kCategoryTextBuffer);
    return buffer;
  }
  // When the text ends right after the escape byte, data + 2 would lie behind the terminator.
  return data[1] ? reinterpret_cast<const char*>(data + 2) : "";
}

const char* LookupLibraryText(int* codePageOut, char* buffer, const GraphDict_t* library, const char* entryName,
                              const char* language, int wantedCodePage, bool draw, int* numberOut,
                              std::size_t bufferSize) {
  const DictTree* tree = GraphDict_Tree(library);
  return LookupRulesText(codePageOut, buffer, tree ? &tree->root : nullptr, entryName, language, wantedCodePage, draw,
                         numberOut, bufferSize);
}

// The out values are written only once a usable sub-entry is found; when null is returned they
// keep what the caller put there.
const char* LookupRulesText(int* codePageOut, char* buffer, const DictNode* root, const char* entryName,
                            const char* language, int wantedCodePage, bool draw, int* numberOut,
                            std::size_t bufferSize) {
  if (!root || !entryName || !buffer || bufferSize == 0) return nullptr;
  const DictNode* list = childByKey(childByKey(root, kNamedListsSectionKey), kLanguageListKey);
  if (!list) return nullptr;
  const int listCodePage = integerOf(childByKey(list, kLanguageCodePageKey), 0);
  const DictNode* entry = childByKey(list, Dict_NameKey(entryName));
  if (!entry || entry->type != DICT_DATUM) return nullptr;
  // With draw and language "de" the prefix is "drawde$", which matches "drawde$1252" and leaves
  // 1252 as the page; without draw, "de$" does not match that name.
  const std::string prefix = std::string(draw ? "draw" : "") + (language ? language : "") + "$";
  const DictNode* found = nullptr;
  for (int i = entry->count - 1; i >= 0 && !found; --i) {
    const auto* sub = static_cast<const DictNode*>(Dict_NodeItem(i, entry));
    if (sub && sub->name && std::strncmp(sub->name, prefix.c_str(), prefix.size()) == 0) found = sub;
  }
  if (!found || found->type != DICT_STRING || found->count < 1) return nullptr;
  const int pageAfter = leadingNumber(found->name + prefix.size());
  if (codePageOut) *codePageOut = pageAfter;
  // A page set for the whole list tells how the bytes are encoded and overrides the one in the
  // name, which stays the default target. With list page 65001, name page 1252 and wanted 0, the
  // text is converted from 65001 to 1252.
  const int source = listCodePage == 0 ? pageAfter : listCodePage;
  const int wanted = wantedCodePage == 0 ? pageAfter : wantedCodePage;
  const char* text = found->count == 1 ? found->value.text : found->value.texts[0];
  if (!text) text = "";
  if (source == wanted) {
    copyCut(text, buffer, bufferSize);
  } else {
    try {
      std::u16string wide = platform::win::toUtf16(text, static_cast<std::uint32_t>(source));
      if (wide.size() > kMostConvertedUnits) wide.resize(kMostConvertedUnits);
      copyCut(platform::win::fromUtf16(wide, static_cast<std::uint32_t>(wanted)), buffer, bufferSize);
    } catch (const platform::win::CodePageError&) {
      // If either conversion fails, the caller gets the stored bytes unconverted instead of no
      // text.
      copyCut(text, buffer, bufferSize);
    }
  }
  if (numberOut) *numberOut = integerOf(childByKey(entry, kEntryNumberKey), 0);
  return buffer;
}

int TextMatchesAtNode(const ChFeature* textObject, _chart_* chart, const char* text) {
  if (!textObject || !chart || !chart->featureTable || !text) return 0;
  if (!IsTextClass(ch_GetFeatureCode(textObject)) || !ch_FeatureHasGeometry(textObject)) return 0;
  const ChElementRef geometry = chart::model::FeatureRow(textObject).geometry();
  // The low four bits of the reference hold the element kind; its index is taken out separately by
  // chRefIndex.
  if ((geometry & 0x0F) != kChKindNode) return 0;
  // The export releases its chart's user lists once no step but this one
  // reads them.
  if (ch_EnsureIndexes(chart) != CH_OK) return 0;
  std::uint32_t rows[kMostNodeUsers];
  const std::int32_t count =
      ch_CopyElementFeatures(chart, kChKindNode, chRefIndex(geometry), rows, static_cast<std::int32_t>(kMostNodeUsers));
  char buffer[kCategoryTextBuffer];
  for (std::int32_t i = 0; i < count; ++i) {
    const ChFeature* other = ch_FeatureAt(chart->featureTable, static_cast<std::int32_t>(rows[i]));
    if (!other || other == textObject || IsTextClass(ch_GetFeatureCode(other))) continue;
    // The dictionary is looked up for each object, as the index comes from the feature itself. The
    // buffer is reused too, so a category text is good only for its own turn.
    const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(other));
    const char* category = GetPoiCategoryText(dictionary, other, buffer);
    if (category && std::strcmp(category, text) == 0) return 1;
  }
  return 0;
}

int HasEuropeanRoadNumber(std::u16string_view text) {
  // Comparing i + 1 with the size keeps an empty text from wrapping below zero. The letter may
  // stand anywhere: "E45" and "THE2" match, "E 45" does not.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'E' && text[i] != u'\u0415') continue;
    const char16_t next = text[i + 1];
    if (next == u'-' || (next >= u'0' && next <= u'9')) return 1;
  }
  return 0;
}

char* TrimBlanks(char* text) {
  if (!text) return text;
  std::size_t start = 0;
  while (text[start] == ' ' || text[start] == '\t') ++start;
  std::size_t length = std::strlen(text + start);
  // The ranges overlap, hence memmove; length + 1 carries the terminator along. A text of blanks
  // alone ends up empty.
  std::memmove(text, text + start, length + 1);
  while (length > 0 && (isBlank(text[length - 1]) || text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
  text[length] = '\0';
  return text;
}

int ReplaceBracketsText(std::size_t length, char* text) {
  int replaced = 0;
  // The length is tested before the byte is read, so the text needs no terminator within it.
  // "(a^b)" becomes "[a b]" and counts 3.
  for (std::size_t i = 0; text && i < length && text[i]; ++i) {
    char& c = text[i];
    if (c == '(') c = '[', ++replaced;
    else if (c == ')') c = ']', ++replaced;
    else if (c == '^') c = ' ', ++replaced;
  }
  return replaced;
}

void CutToWholeCharacters(std::string& text, std::size_t mostBytes, std::uint32_t codePage) {
  if (text.size() <= mostBytes) return;
  text.resize(mostBytes);
  // A cut through a character leaves bytes that do not decode; a character
  // takes at most four bytes. Undefined single bytes read as controls and
  // count as whole.
  const platform::win::ConversionOptions options{false, true};
  // A cut four-byte character leaves at most three stray bytes, hence three tries. In UTF-8, a
  // letter and a three-byte character cut to 3 bytes lose two more, leaving the letter.
  for (int dropped = 0; dropped < 3 && !text.empty(); ++dropped) {
    try {
      if (!platform::win::decode(text, codePage, options).replaced) return;
    } catch (const platform::win::CodePageError&) {
      return;
    }
    text.pop_back();
  }
}

int CompareText(const char* a, const char* b) { return std::strcmp(a, b); }

int ComparePipeTexts(const char* a, const char* b) {
  const std::string_view ta(a), tb(b);
  const std::size_t ba = secondLastBar(ta), bb = secondLastBar(tb);
  if (ba == std::string_view::npos || bb == std::string_view::npos || ba == 0 || bb == 0) return std::strcmp(a, b);
  // Equal heads over the shorter length leave the decision to the rest from the bar on: "ab|0|x"
  // comes before "abc|1|x", though plain byte order would put it after.
  const std::size_t shorter = std::min(ba, bb);
  const int head = std::memcmp(a, b, shorter);
  if (head != 0) return head;
  return std::strcmp(a + ba, b + bb);
}

std::optional<std::uint32_t> HashHexValue(std::u16string_view text, bool whole) {
  if (text.size() < 2 || text[0] != u'#') return std::nullopt;
  std::uint32_t value = 0;
  std::size_t at = 1;
  // Eight digits of four bits fill the 32-bit value exactly; a ninth would push the first one out.
  for (; at < text.size() && at <= 8; ++at) {
    const char16_t c = text[at];
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) break;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  // Position 1 means no digit was read. "#1Fg" gives 31, or none with whole, since reading stopped
  // at 3 of 4 characters.
  if (at == 1 || (whole && at != text.size())) return std::nullopt;
  return value;
}
