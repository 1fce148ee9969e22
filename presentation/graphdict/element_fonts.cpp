// The font of an element: an entry of the fonts section named by key, or an
// inline font whose record is measured on first use.

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <strings.h>

#include "presentation/graphdict/detail/font_records.h"
#include "presentation/graphdict/detail/graph_dict_impl.h"
#include "presentation/graphdict/detail/node_reads.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"

namespace {

using graphdict::detail::childOf;

constexpr const char kDefaultFace[] = "Arial";
constexpr double kDefaultHeight = 10;

struct ElementFont {
  const DictNode* entry = nullptr;  // the node holding face, height and code page
  int recordIndex = -1;             // the fonts section's record, -1 for an inline font
};

ElementFont elementFont(const DictNode* element, const GraphDict_t* dict) {
  const DictNode* font = childOf(element, graphdict::kFontKey);
  if (!font) return {};
  if (font->type == DICT_DATUM) return {font, -1};
  if (font->type != DICT_IDCODE) return {};
  const auto key = graphdict::detail::integerAt(font, 0);
  const DictNode* fonts = graphdict::detail::section(dict, graphdict::kFontsKey);
  if (!key || !fonts || fonts->type != DICT_DATUM) return {};
  const int index = Dict_FindKey(static_cast<std::uint32_t>(*key), fonts);
  if (index < 0) return {};
  return {graphdict::detail::childAt(fonts, index), index};
}

const char* fontFace(const DictNode* entry) { return GraphDict_PropText(graphdict::kFontFaceKey, entry, kDefaultFace); }

double fontHeight(const DictNode* entry) { return GraphDict_PropDouble(graphdict::kFontHeightKey, entry, kDefaultHeight); }

// Records keep at most 31 characters of a face: a longer inline face is
// compared by the same 31, or it would be measured and added again on every
// call.
bool recordMatches(const GraphDictFontRecord& record, const std::string& face, double height) {
  return strcasecmp(record.face, face.c_str()) == 0 && record.requestedHeight == height;
}

GraphDictFontRecord* inlineFontRecord(const DictNode* entry, GraphDict_t& dict) {
  const std::string face = std::string(fontFace(entry)).substr(0, GRAPHDICT_FACE_SIZE - 1);
  const double height = fontHeight(entry);
  for (auto record = dict.fonts.rbegin(); record != dict.fonts.rend(); ++record)
    if (recordMatches(*record, face, height)) return &*record;
  GraphDictFontRecord& added = dict.fonts.emplace_back();
  if (graphdict::detail::measureFontOnDemand(&added, GRAPHDICT_POINT_SCALE, face.c_str(), height) !=
      GRAPHDICT_FONT_OK) {
    dict.fonts.pop_back();
    return nullptr;
  }
  return &added;
}

// The record's width of a character (signed), 0 outside the face.
double recordWidth(GraphDictFontRecord* record, int code) {
  if (!record || !record->widths) return 0;
  const int index = static_cast<std::int16_t>(code) - record->firstChar;
  if (index < 0 || index >= record->widthCount) return 0;
  return graphdict::detail::recordWidthAt(*record, index);
}

}  // namespace

int GraphDict_GetFont(const DictNode* element, const GraphDict_t* dict, char* face, std::size_t faceSize,
                      double* height, std::int16_t* codePage) {
  const ElementFont font = elementFont(element, dict);
  if (!font.entry) return 0;
  if (face && faceSize > 0) std::snprintf(face, faceSize, "%s", fontFace(font.entry));
  if (height) *height = fontHeight(font.entry);
  if (codePage) *codePage = GraphDict_PropShort(graphdict::kFontCodePageKey, font.entry, 0);
  return 1;
}

GraphDictFontRecord* GraphDict_GetFontRecord(const DictNode* element, GraphDict_t* dict) {
  const ElementFont font = elementFont(element, dict);
  if (!font.entry || !dict) return nullptr;
  if (font.recordIndex >= 0) return GraphDict_FontRecord(font.recordIndex, dict);
  try {
    return inlineFontRecord(font.entry, *dict);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

double GraphDict_GetCharAdvance(const DictNode* element, GraphDict_t* dict, int code) {
  const double width = recordWidth(GraphDict_GetFontRecord(element, dict), code);
  return width > 0 ? width : 0;
}

double GraphDict_GetCharWidth(const DictNode* element, GraphDict_t* dict, int code) {
  return std::fabs(recordWidth(GraphDict_GetFontRecord(element, dict), code));
}
