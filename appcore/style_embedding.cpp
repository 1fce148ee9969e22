/*
 * Rewrites presentation elements of a graphic library as style text, so that features carry their
 * drawing style themselves. EmbedGraphicLibrary walks the feature rows, turns colour names into
 * values, picks the library section for each feature and stores the text that WriteNamedStyle
 * returns. The text comes from StyleWriter, which writes an element part by part and calls itself
 * for linked elements. A part may instead be answered by the chart's script host, but only when
 * the caller passes a device context.
 */
#include "appcore/style_embedding.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "appcore/named_items.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "script/core/interpreter.h"
#include "support/dictionary/dict_handle.h"

namespace {

constexpr std::int16_t kStyleAttr = paper_chart::kAttrDrawingStyle;
constexpr std::int16_t kColourAttr = paper_chart::kAttrColour;
constexpr std::int16_t kTextAttr = paper_chart::kAttrLabelText;
// Features whose class lacks this key are passed over by EmbedGraphicLibrary.
constexpr std::uint32_t kEmbeddableClassKey = 0x89760929;
// An attribute item with this key is treated as a colour, as kColourAttr is.
constexpr std::uint32_t kColourAttributeKey = 0xB5EDBE75;
constexpr std::size_t kColourTextSize = 2048;

// "%g" as the C library writes it.
std::string g(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// List counts of the library are doubles; they count rounded half up.
int listCount(double count) { return static_cast<int>(std::floor(count + 0.5)); }

// The colour as red × 65536 + green × 256 + blue; the library keeps red in the low byte.
std::uint32_t rgbValue(std::int32_t libraryRgb) {
  // Swaps the outer bytes and keeps the middle one: 0x332211 becomes 0x112233.
  const auto value = static_cast<std::uint32_t>(libraryRgb);
  return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// Writes one element, with the elements it links to, as style text. Each part begins with '#', its
// fields are a tag and a value separated by blanks, and a linked element stands in braces. The
// chart, index and device context matter only to parts answered by a script.
class StyleWriter {
 public:
  StyleWriter(const GraphDict_t* library, void* deviceContext, _chart_* chart, int index)
      : m_library(library), m_deviceContext(deviceContext), m_chart(chart), m_index(index) {}

  // The element's string; false when a link leads back or the text grows too long.
  bool write(const DictNode* element, std::string& output) {
    output.clear();
    // m_open holds the chain from the outermost element to this one, so a hit means endless
    // recursion. An element linked from two sibling parts is no hit, because it is popped after
    // its first use.
    for (const DictNode* open : m_open)
      if (open == element) return false;
    m_open.push_back(element);
    const int parts = GraphDict_GetPartCount(element, m_library);
    const std::uint32_t identity = GraphDict_GetIdent(element, m_library);
    int written = 0;  // parts in the output, those of script texts included
    bool ok = true;
    for (int i = 0; i < parts && ok; ++i) {
      const DictNode* part = GraphDict_GetPart(i, element, m_library);
      if (!part) continue;
      std::string text;
      const PartOutcome outcome = symbolFunction(part, text);
      if (outcome == PartOutcome::Skip) continue;
      if (outcome == PartOutcome::Written) {
        // A script text of several parts starts with the extra '#' that this method also writes.
        // It is dropped here, as the mark is set once for the whole result: "##z2#w3" is appended
        // as "#z2#w3" and counts as two parts.
        const std::string parts = text.size() > 1 && text[1] == '#' ? text.substr(1) : text;
        written += topLevelParts(parts);
        output += parts;
      } else {
        // The identity mark is given only in an element with more than one part. Here parts is
        // again the element's part count, not the string of the block above.
        ok = writePart(part, parts > 1 && part->key == identity, output);
        ++written;
      }
      // Checked after each part, so writing stops soon after the limit is passed. Linked elements
      // go through the same check for their own text.
      ok = ok && output.size() <= kStyleWorkTextSize;
    }
    // Reached on success and failure alike; a stale entry would make a later link to this element
    // look like a loop.
    m_open.pop_back();
    if (!ok) {
      output.clear();
      return false;
    }
    // The extra '#' marks a text of several parts: "#z2" and "#w3" give "##z2#w3", while a single
    // part stays "#z2". When every part was skipped the result is true with an empty text, which
    // WriteElementStyle turns down.
    if (written > 1) output.insert(output.begin(), '#');
    return true;
  }

  // The parts of a style text: its '#' outside linked elements' braces.
  static int topLevelParts(const std::string& text) {
    // In "#z2 k{#w3}#w1" the '#' inside the braces is at depth 1, so the count is 2.
    int depth = 0, parts = 0;
    for (char c : text) {
      if (c == '{') ++depth;
      if (c == '}') --depth;
      if (c == '#' && depth == 0) ++parts;
    }
    return parts;
  }

 private:
  // Plain has the part described from the library, Skip leaves it out, and Written takes the
  // script's text in its place.
  enum class PartOutcome { Plain, Skip, Written };

  // A part naming a symbol runs that function of the chart's script host.
  PartOutcome symbolFunction(const DictNode* part, std::string& text) {
    const char* name = GraphDict_GetRefName(part, m_library);
    kwxProc* host = m_chart ? GetChartScript(m_chart) : nullptr;
    // Without a symbol name, device context or script host, the part is described from the
    // library.
    if (!name || !*name || !m_deviceContext || !host) return PartOutcome::Plain;
    host->ResetRunState();
    host->PushInt(static_cast<std::int32_t>(DatasetHandleOf(m_chart)));
    // The index counts rows from 0, while the script gets a number counted from 1.
    host->PushInt(m_index + 1);
    host->PushInt(0);
    kwxVariant result;
    // A function that fails to run drops the part; it does not fall back to the library's
    // description.
    if (host->RunFunction(std::string(name) + "*3", 0, &result) != 0) return PartOutcome::Skip;
    if (result.IsString()) {
      text = result.ToCString();
      return PartOutcome::Written;
    }
    // An empty result must be told apart from 0: it leaves the part plain, whereas 0 hides it.
    // Other numbers also leave it plain.
    if (result.Type() != VT_EMPTY && result.ToInt() == 0) return PartOutcome::Skip;
    return PartOutcome::Plain;
  }

  // Appends one part, leaving out fields that hold their default. Each field ends with a blank,
  // and the last blank is removed before the identity mark. False comes only from a linked element
  // that could not be written, and it makes the whole style fail.
  bool writePart(const DictNode* part, bool identity, std::string& output) {
    std::string text = "#";
    char face[256] = {};
    double height = 0;
    std::int16_t codePage = 0;
    if (GraphDict_GetFont(part, m_library, face, sizeof face, &height, &codePage)) {
      std::string name = face;
      // Blanks separate fields, so those within a font name become '%': "Times New Roman" at
      // height 10 gives "fTimes%New%Roman:10 ".
      for (char& c : name)
        if (c == ' ') c = '%';
      text += "f" + name + ":" + g(height) + " ";
    }
    GraphColour colour;
    if (GraphDict_GetElemColor(part, m_library, &colour) && colour.rgb >= 0) {
      char hex[16];
      // The digits are not padded, so pure green is written "rff00 "; embedColours pads to six.
      std::snprintf(hex, sizeof hex, "r%x ", rgbValue(colour.rgb));
      text += hex;
    }
    // The field is left out when the value equals none exactly. A size of 1 writes nothing, a size
    // of 1.5 writes "z1.5 ".
    const auto number = [&](const char* tag, double value, double none) {
      if (value != none) text += tag + g(value) + " ";
    };
    const auto integer = [&](const char* tag, int value) {
      if (value != 0) text += tag + std::to_string(value) + " ";
    };
    number("z", GraphDict_GetSize(part, m_library), 1);
    number("o", GraphDict_GetAngle(part, m_library), 0);
    number("b", GraphDict_GetBegOffset(part, m_library), 0);
    number("e", GraphDict_GetEndOffset(part, m_library), 0);
    number("x", GraphDict_GetOffsetX(part, m_library), 0);
    number("y", GraphDict_GetOffsetY(part, m_library), 0);
    // Index -1 asks for the number of entries, here and in the dash and character lists below.
    writeList(text, "dx", listCount(GraphDict_GetDx(part, m_library, -1)),
              [&](int j) { return g(GraphDict_GetDx(part, m_library, j)); });
    number("dy", GraphDict_GetDy(part, m_library), 0);
    writeList(text, "p", listCount(GraphDict_GetDash(part, m_library, -1)),
              [&](int j) { return g(GraphDict_GetDash(part, m_library, j)); });
    writeList(text, "s", GraphDict_GetChar(part, m_library, -1),
              [&](int j) { return std::to_string(GraphDict_GetChar(part, m_library, j)); });
    integer("ax", GraphDict_GetAlignX(part, m_library, 0));
    integer("ay", GraphDict_GetAlignY(part, m_library, 0));
    integer("t", GraphDict_GetTextStart(part, m_library));
    integer("n", GraphDict_GetLineFlags(part, m_library));
    integer("l", GraphDict_GetPerSegment(part, m_library));
    integer("m", GraphDict_GetPropM(part, m_library));
    number("w", GraphDict_GetWidth(part, m_library), 0);
    if (const DictNode* linked = GraphDict_GetLinked(part, m_library)) {
      std::string inner;
      // The link is written by the same method, so nested links, the loop check and scripts work
      // at any depth.
      if (!write(linked, inner)) return false;
      text += "k{" + inner + "}";
    }
    // No part keeps a trailing blank, the identity mark included.
    if (text.back() == ' ') text.pop_back();
    if (identity) text += "*";
    output += text;
    return true;
  }

  template <class Item>
  static void writeList(std::string& text, const char* tag, int count, Item item) {
    // An empty list writes no tag at all. The entries 2 and 3 under "dx" give "dx2:3 ".
    if (count <= 0) return;
    text += tag;
    for (int j = 0; j < count; ++j) text += (j == 0 ? "" : ":") + item(j);
    text += " ";
  }

  const GraphDict_t* m_library;
  // Only tested for null, which switches the script functions off.
  void* m_deviceContext;
  _chart_* m_chart;
  int m_index;
  std::vector<const DictNode*> m_open;  // elements being written, to catch links that lead back
};

// The text of a text attribute (at most the given size), empty when absent.
std::string textAttribute(const ChFeature* record, std::int16_t code, const DictHandle* dictionary, std::size_t size) {
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_GetFeatureAttr(record, code, dictionary, &type, nullptr);
  // An attribute of another type counts as absent, since its bytes are not text.
  if (!value || type != kChAttrText) return {};
  const char* text = reinterpret_cast<const char*>(value);
  // strnlen bounds the search for the terminator, so a longer value is cut at size bytes.
  return std::string(text, strnlen(text, size));
}

bool hasAttribute(const ChFeature* record, std::int16_t code, const DictHandle* dictionary) {
  std::uint8_t type = 0;
  return ch_GetFeatureAttr(record, code, dictionary, &type, nullptr) != nullptr;
}

// The class's attributes, last first: those of its groups A to D, then of
// its group S (where drawing classes list theirs).
std::vector<std::int16_t> classAttributes(std::int16_t classItem, const DictHandle* dictionary) {
  std::vector<std::int16_t> items;
  for (int n = 0; n < Dict_GetObjectAttrCount(classItem, dictionary); ++n)
    items.push_back(Dict_GetObjectAttr(n, classItem, dictionary));
  const std::uint32_t groupS = Dict_NameKey("group_S");
  for (int n = 0; n < Dict_GetListCount(groupS, classItem, dictionary); ++n)
    items.push_back(Dict_GetListRef(groupS, n, classItem, dictionary));
  // An attribute listed in both places appears twice. That does no harm in embedColours: once
  // replaced, its value starts with '#' and is passed over.
  return {items.rbegin(), items.rend()};
}

// Colour names of the library become "#rrggbb".
void embedColours(ChFeature* record, std::int16_t classItem, const DictHandle* dictionary, const GraphDict_t* library,
                  ChFeatureTable* table) {
  for (const std::int16_t attrItem : classAttributes(classItem, dictionary)) {
    const auto code = static_cast<std::int16_t>(Dict_GetItemCode(attrItem, dictionary));
    if (code != kColourAttr && !Dict_ItemHasKey(kColourAttributeKey, attrItem, dictionary)) continue;
    const std::string value = textAttribute(record, code, dictionary, kColourTextSize);
    if (value.empty() || value.front() == '#') continue;
    GraphColour colour;
    // A name the library does not know, or one without a colour value, stays as it is.
    if (!GraphDict_GetColor(Dict_NameKey(value.c_str()), library, &colour) || colour.rgb < 0) continue;
    char text[16];
    // Padded to six digits: the library's 0x00FF00 gives "#00ff00".
    std::snprintf(text, sizeof text, "#%06x", rgbValue(colour.rgb));
    ch_EditSetAttr(record, code, text, dictionary, table, kChSetReplace);
  }
}

// The values index the sections array in EmbedGraphicLibrary, so both must keep the same order,
// with None at the null entry.
enum class Section { None, Symbols, Lines, Areas };

Section sectionOf(const ChFeature* record, const DictHandle* dictionary) {
  // These class codes settle the section whatever the geometry; for other classes the geometry
  // decides.
  switch (ch_GetFeatureCode(record)) {
    case 1651: return Section::Symbols;
    case 1652: case 1656: case 1657: return Section::Lines;
    case 1653: return Section::Areas;
    default: break;
  }
  switch (ch_GetFeatureGeomKind(record)) {
    case kChGeomPoint: {
      const PointPresFlags flags = GetPointPresFlags(ch_GetFeatureAttrList(record));
      if (flags.has1668) return Section::None;
      // A point can take its style from the lines section, depending on which presentation
      // attributes it has.
      return flags.has1672 || (flags.has1673 && flags.has127) ? Section::Lines : Section::Symbols;
    }
    // A line with a label text gets no style embedded.
    case kChGeomLine: return hasAttribute(record, kTextAttr, dictionary) ? Section::None : Section::Lines;
    case kChGeomArea: return Section::Areas;
    default: return Section::None;
  }
}

// The class's default presentation, for features that name none.
std::string defaultStyleName(std::int16_t classItem, const DictHandle* dictionary) {
  const void* text = Dict_GetListItem(Dict_NameKey("presentation"), 0, classItem, dictionary);
  return text ? static_cast<const char*>(text) : "";
}

}  // namespace

bool WriteElementStyle(const DictNode* element, const GraphDict_t* library, std::string& output, void* deviceContext,
                       _chart_* chart, int index) {
  StyleWriter writer(library, deviceContext, chart, index);
  // Writing can succeed with an empty text, and a script may return one without a leading '#';
  // neither is accepted as a style.
  return writer.write(element, output) && !output.empty() && output.front() == '#';
}

bool WriteNamedStyle(const char* name, const DictNode* section, const GraphDict_t* library, std::string& output,
                     void* deviceContext, _chart_* chart, int index) {
  // Cleared first, so that an unknown name does not leave the previous style in a reused string.
  output.clear();
  const DictNode* element = FindNamedItem(section, name);
  return element && WriteElementStyle(element, library, output, deviceContext, chart, index);
}

// Handles one feature, numbered from 1, or the whole table when featureNumber is 0. Returns 0
// without a chart, library or feature table, and otherwise 1, even if nothing was changed.
int EmbedGraphicLibrary(_chart_* chart, int featureNumber) {
  const GraphDict_t* library = chart ? GetChartOutputObject(chart) : nullptr;
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!library || !table) return 0;
  const DictNode* root = &GraphDict_Tree(library)->root;
  const DictNode* sections[] = {nullptr, FindNamedItem(root, "symbols"), FindNamedItem(root, "lines"),
                                FindNamedItem(root, "areas")};
  std::string style;
  const chart::model::FeatureRows rows(table);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    if (featureNumber != 0 && row != featureNumber - 1) continue;
    if (ch_IsRowFree(table, row)) continue;
    ChFeature* record = ch_FeatureAt(table, row);
    const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    const std::int16_t classItem = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
    if (classItem < 0 || !Dict_ItemHasKey(kEmbeddableClassKey, classItem, dictionary)) continue;
    // Done before the style is looked at, so colour names are replaced even in features whose
    // style is embedded already or that have no section.
    embedColours(record, classItem, dictionary, library, table);
    std::string name = textAttribute(record, kStyleAttr, dictionary, kStyleWorkTextSize);
    const bool named = !name.empty();
    if (!named) name = defaultStyleName(classItem, dictionary);
    if (!name.empty() && name.front() == '#') continue;  // embedded already
    const Section section = sectionOf(record, dictionary);
    if (section == Section::None) continue;
    // A line or area with its own colour and no named style keeps that colour; the class default
    // is not embedded over it. Symbols are exempt from this.
    if (section != Section::Symbols && !named && hasAttribute(record, kColourAttr, dictionary)) continue;
    // The null device context keeps scripts from running, so the stored text comes from the
    // library alone. If no style can be written, the attribute stays unchanged.
    if (WriteNamedStyle(name.c_str(), sections[static_cast<int>(section)], library, style, nullptr, chart, row))
      ch_EditSetAttr(ch_FeatureAt(table, row), kStyleAttr, style.c_str(), dictionary, table, kChSetReplace);
  }
  return 1;
}
