/*
 * Turns elements of a graphic library into short style texts and stores them on the features of a
 * chart. BuildStyleString writes one element, calling itself for linked ones, and BuildNamedStyle
 * finds the element by name first. EmbedGraphicStyles walks the live rows and lets StyleEmbedding
 * settle, for each, the class, the attributes present, the colour names and the style name, in
 * that order. The built text is then split: what precedes the "$" part becomes the style
 * attribute, while facade colour and pattern number go into attributes of their own. One text
 * buffer serves all attribute reads, so a text must be used or copied before the next read.
 */
#include "export/styles/graphic_styles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/job/export_codes.h"
#include "platform/gdi/device_context.h"
#include "presentation/graphdict/graph_dict.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::uint32_t kStyleClassMark = 0x89760929;   // on a class entry: its objects take styles
constexpr std::uint32_t kColourAttrMark = 0xB5EDBE75;   // on an attribute entry: it holds a colour
constexpr std::size_t kHookBuffer = 1024;
constexpr std::size_t kTextBuffer = 65535;
constexpr std::size_t kAttrTextMost = 2048;
constexpr int kMostPatternIndex = 32767;

// The library returns list lengths as doubles when asked with index -1; a length of 2.9999 must
// count as 3.
int roundedCount(double count) { return static_cast<int>(std::floor(count + 0.5)); }

// 0xRRGGBB of a library colour (stored red in the low byte).
std::uint32_t rrggbb(std::int32_t rgb) {
  const auto v = static_cast<std::uint32_t>(rgb);
  // Swaps the outer bytes and leaves green in place: 0x332211 becomes 0x112233.
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

// The drawing properties of one part, after its "#".
void appendProperties(std::string& out, const DictNode* part, const GraphDict_t* library) {
  // Properties are written as letters, a value and a closing space. Defaults are left out, so a
  // reader of the text has to assume size 1 and 0 for the other numbers.
  char face[64] = {};
  double height = 0;
  std::int16_t codePage = 0;
  if (GraphDict_GetFont(part, library, face, sizeof face, &height, &codePage)) {
    // A space ends a property, so spaces inside the font name have to go: "Arial Narrow" at height
    // 10 becomes "fArial%Narrow:10 ".
    for (char* c = face; *c; ++c)
      if (*c == ' ') *c = '%';
    out += ConvFormat("f%s:%g ", face, height);
  }
  GraphColour colour;
  // A negative colour is left out. The hex number is not padded here, so pure blue is written as
  // "rff".
  if (GraphDict_GetElemColor(part, library, &colour) && colour.rgb >= 0) out += ConvFormat("r%x ", rrggbb(colour.rgb));
  if (const double z = GraphDict_GetSize(part, library); z != 1) out += ConvFormat("z%g ", z);
  if (const double o = GraphDict_GetAngle(part, library); o != 0) out += ConvFormat("o%g ", o);
  if (const double b = GraphDict_GetBegOffset(part, library); b != 0) out += ConvFormat("b%g ", b);
  if (const double e = GraphDict_GetEndOffset(part, library); e != 0) out += ConvFormat("e%g ", e);
  if (const double x = GraphDict_GetOffsetX(part, library); x != 0) out += ConvFormat("x%g ", x);
  if (const double y = GraphDict_GetOffsetY(part, library); y != 0) out += ConvFormat("y%g ", y);
  // Index -1 asks for the length of the list and 0 upwards for its values. The values 1, 2 and 3
  // are written as "dx1:2:3 ", with the letters before the first one only. The dash and character
  // lists below work the same way.
  if (const int n = roundedCount(GraphDict_GetDx(part, library, -1)); n != 0) {
    for (int j = 0; j < n; ++j) out += ConvFormat(j ? ":%g" : "dx%g", GraphDict_GetDx(part, library, j));
    out += ' ';
  }
  if (const double dy = GraphDict_GetDy(part, library); dy != 0) out += ConvFormat("dy%g ", dy);
  if (const int n = roundedCount(GraphDict_GetDash(part, library, -1)); n != 0) {
    for (int j = 0; j < n; ++j) out += ConvFormat(j ? ":%g" : "p%g", GraphDict_GetDash(part, library, j));
    out += ' ';
  }
  if (const int n = GraphDict_GetChar(part, library, -1); n != 0) {
    for (int j = 0; j < n; ++j) out += ConvFormat(j ? ":%d" : "s%d", GraphDict_GetChar(part, library, j));
    out += ' ';
  }
  if (const int ax = GraphDict_GetAlignX(part, library, 0); ax != 0) out += ConvFormat("ax%d ", ax);
  if (const int ay = GraphDict_GetAlignY(part, library, 0); ay != 0) out += ConvFormat("ay%d ", ay);
  if (const int t = GraphDict_GetTextStart(part, library); t != 0) out += ConvFormat("t%d ", t);
  if (const int n = GraphDict_GetLineFlags(part, library); n != 0) out += ConvFormat("n%d ", n);
  if (const int l = GraphDict_GetPerSegment(part, library); l != 0) out += ConvFormat("l%d ", l);
  if (const int m = GraphDict_GetPropM(part, library); m != 0) out += ConvFormat("m%d ", m);
  if (const double w = GraphDict_GetWidth(part, library); w != 0) out += ConvFormat("w%g ", w);
}

// The pattern index property of an element ("patndx", the element code key).
int patternIndex(const DictNode* element, const GraphDict_t* library) {
  return GraphDict_GetElemCode(element, library, 0);
}

// "$patndx=" and the integer after it, when it lies in 1 to 32767; else 0.
int patternFromText(const std::string& text) {
  // No marker gives -1, which lets the caller tell it from a marker with an unusable number. The
  // marker is 8 characters long, and reading stops at the first character that is not a digit, so
  // "$patndx=12 $" gives 12.
  const std::size_t at = text.find("$patndx=");
  if (at == std::string::npos) return -1;
  const long value = std::strtol(text.c_str() + at + 8, nullptr, 10);
  return value >= 1 && value <= kMostPatternIndex ? static_cast<int>(value) : 0;
}

// Each list is a section of its own, so the same name can lead to different elements depending on
// the list.
const DictNode* findElement(StyleList list, const char* name, const GraphDict_t* library) {
  const std::uint32_t key = Dict_NameKey(name);
  switch (list) {
    case StyleList::kSymbols: return GraphDict_GetSymbol(key, library);
    case StyleList::kLines: return GraphDict_GetLine(key, library);
    case StyleList::kAreas: return GraphDict_GetRegion(key, library);
  }
  return nullptr;
}

bool sectionExists(StyleList list, const GraphDict_t* library) {
  const DictTree* tree = GraphDict_Tree(library);
  if (!tree) return false;
  const std::uint32_t key = list == StyleList::kSymbols ? graphdict::kSymbolsKey
                            : list == StyleList::kLines ? graphdict::kLinesKey
                                                        : graphdict::kAreasKey;
  return Dict_FindKey(key, &tree->root) >= 0;
}

}  // namespace

// Returns the pattern number when there is one, 0 for a plain style text and -1 when nothing
// usable came out. The text is cleared first, so it does not add to what the caller had there.
int BuildStyleString(ConversionJob& job, const DictNode* element, const GraphDict_t* library, std::string& out,
                     std::uintptr_t dc, _chart_* chart, std::int32_t row) {
  out.clear();
  if (!element) return -1;
  const int parts = GraphDict_GetPartCount(element, library);
  const std::uint32_t identity = GraphDict_GetIdent(element, library);
  int pattern = 0;
  for (int i = 0; i < parts; ++i) {
    const DictNode* part = GraphDict_GetPart(i, element, library);
    if (!part) continue;
    if (const char* symbol = GraphDict_GetRefName(part, library)) {
      // A part that refers to a symbol by name is left to the script hook. Without a device
      // context or a hook it is skipped; with both, a hook that answers 0 lets the part be written
      // from its own properties like the others.
      if (!dc || !ConvHasScriptHook(job)) continue;
      char hook[kHookBuffer] = {};
      if (ConvRunScriptHook(job, symbol, chart, row, dc, hook, static_cast<std::int32_t>(sizeof hook)) != 0) {
        // When the second character of the hook's text is "#", the first is dropped: "##w2#w4" is
        // added as "#w2#w4". The doubled mark is put back below for the whole text.
        if (hook[0]) out += hook[1] == '#' ? hook + 1 : hook;
        continue;
      }
    }
    out += '#';
    appendProperties(out, part, library);
    if (const DictNode* linked = GraphDict_GetLinked(part, library)) {
      std::string nested;
      // A linked element without a usable style spoils the whole text, not just this part. A
      // pattern number found in the linked element is not passed on.
      if (BuildStyleString(job, linked, library, nested, dc, chart, row) == -1) {
        out.clear();
        return -1;
      }
      out += "k{" + nested + "}";
    }
    // An element of several parts gives its own code, an element of one part the code of that
    // part.
    pattern = patternIndex(parts > 1 ? element : part, library);
    // The star marks the part whose key is the element's identity. It comes after the closing
    // space, so a marked part reads "#w2 *" and keeps that space, while an unmarked one is trimmed
    // to "#w2".
    if (parts > 1 && part->key == identity) out += '*';
    if (!out.empty() && out.back() == ' ') out.pop_back();
  }
  std::size_t hashes = 0;
  // Marks inside "k{...}" are counted too, so a single part with a linked element also gets the
  // doubled start: "#w2 k{#w4}" becomes "##w2 k{#w4}".
  for (char c : out) hashes += c == '#';
  if (hashes >= 2) out.insert(out.begin(), '#');
  // The library's own code wins over a "$patndx=" in the text. Without either, a text starting
  // with "#" is still a valid style and gives 0.
  if (pattern != 0) return pattern;
  if (const int fromText = patternFromText(out); fromText >= 0) return fromText;
  return !out.empty() && out[0] == '#' ? 0 : -1;
}

int BuildNamedStyle(ConversionJob& job, const char* name, StyleList list, const GraphDict_t* library, std::string& out,
                    std::uintptr_t dc, _chart_* chart, std::int32_t row) {
  if (!name) return -1;
  const DictNode* element = findElement(list, name, library);
  // Leaves before out is touched, so a caller must look at the result before using the text.
  if (!element) return -1;
  return BuildStyleString(job, element, library, out, dc, chart, row);
}

namespace {

// What the dictionary says of one class, asked once per class rather than
// once per object.
struct ClassStyleFacts {
  std::int16_t item = -1;           // -1: the class takes no styles
  std::vector<std::int32_t> colours;  // its colour attribute codes, in the order they are named
};

// The codes the styling of an object asks about, besides its class's colours.
constexpr std::int32_t kAskedCodes[] = {export_codes::kStyle,          export_codes::kColour,
                                        export_codes::kLabel,          export_codes::kPointSymbol,
                                        export_codes::kSymbolRotation, export_codes::kTextRotation,
                                        export_codes::kFacadeColour,   export_codes::kPatternIndex};
// The 8 asked codes take bits 0 to 7 of the 64-bit set, which leaves 56 for the colours of a
// class. Colours beyond those get no bit and are looked up each time.
constexpr std::size_t kPresenceBits = 64;

// Carries two sorts of state. The dictionary, the colour list and the presence bits belong to the
// current object and are set at the start of object(), before the helpers below may be used. The
// class facts and built styles are kept from one object to the next.
class StyleEmbedding {
 public:
  // The chart must have a feature table, and the text buffer must hold at least kAttrTextMost
  // characters. Both are borrowed, as is the device context. Rows count as free of the hook when
  // either the context or the hook is missing, the same test BuildStyleString makes.
  StyleEmbedding(ConversionJob& job, const GraphDict_t* library, _chart_* chart, char* text, std::uintptr_t dc)
      : m_job(job), m_library(library), m_chart(chart), m_table(chart->featureTable), m_text(text), m_dc(dc),
        m_rowFree(!dc || !ConvHasScriptHook(job)) {}

  void object(std::int32_t row, std::int32_t rowFilter) {
    ChFeature* record = ch_FeatureAt(m_table, row);
    m_dictionary = ch_ChartDictionary(m_table, ch_GetFeatureDictIndex(record));
    const ClassStyleFacts& facts = classFacts(ch_GetFeatureCode(record));
    if (facts.item < 0) return;
    const std::int16_t item = facts.item;
    // Must come before nameColours and the tests below, as they ask the presence bits and would
    // otherwise see those of the previous object.
    notePresence(record, facts.colours);
    nameColours(record, facts.colours);
    const bool ownStyle =
        carries(export_codes::kStyle) && GetObjAttrText(m_table, record, export_codes::kStyle, m_text, kAttrTextMost) != nullptr;
    // The object's own style text names the element, else the acronym of its class does. The name
    // is copied into a string here because the buffer is shared.
    const std::string name = ownStyle ? m_text : Dict_GetItemAcronym(item, m_dictionary);
    // A text starting with "#" is a finished style, not a name, and stays as it is. Running the
    // embedding a second time therefore does not rebuild it.
    if (!name.empty() && name[0] == '#') return;
    StyleList list;
    if (!listOf(record, &list) || !sectionExists(list, m_library)) return;
    // A line or area that has a colour but names no style keeps its plain colour instead of
    // getting the style of its class. Symbols are not held back by this.
    if (list != StyleList::kSymbols && !ownStyle && has(record, export_codes::kColour)) return;
    std::string style;
    const int result = namedStyle(name, list, style, rowFilter ? rowFilter - 1 : row);
    if (result < 0) return;
    if (!style.empty()) {
      // Has to be read before the cut below removes it. The six characters after the marker are
      // taken, so "$facclr=a0b0c0" is stored as "#a0b0c0", unless the object already has a facade
      // colour.
      const std::size_t facade = style.find("$facclr=");
      if (facade != std::string::npos && !has(record, export_codes::kFacadeColour))
        setText(record, export_codes::kFacadeColour, "#" + style.substr(facade + 8, 6));
      // Everything from the first "$" part on is cut, together with the space before it: "#w2
      // $patndx=5" is stored as "#w2".
      std::size_t cut = style.find(" $");
      if (cut == std::string::npos) cut = style.find('$');
      if (cut != std::string::npos) style.resize(cut);
      setText(record, export_codes::kStyle, style);
    }
    // The pattern number is stored even when the style text was empty, but does not replace one
    // the object already has.
    if (result > 0 && !has(record, export_codes::kPatternIndex)) setInteger(record, export_codes::kPatternIndex, result);
  }

 private:
  // Which of the codes asked about the object carries, from one walk of its
  // list: most objects carry few of them, and each look-up on its own would
  // walk the list again. Values set afterwards are noted as they are set.
  void notePresence(const ChFeature* record, const std::vector<std::int32_t>& colours) {
    // Points into the class facts held in m_classes. Map entries stay where they are when others
    // are added, so the pointer remains good while this object is handled.
    m_colours = &colours;
    m_present = 0;
    // The low six bits of each code asked about: most values are passed
    // over on one test.
    std::uint64_t asked = 0;
    for (const std::int32_t code : kAskedCodes) asked |= lowBitsMask(code);
    for (const std::int32_t code : colours) asked |= lowBitsMask(code);
    chart::model::AttrCursor cursor(ch_GetFeatureAttrList(record));
    while (cursor.next()) {
      // A hit in the mask is just a maybe: codes 5 and 69 share bit 5, since 69 & 63 is 5. The
      // exact comparison is left to notePresent, which ignores codes without a bit.
      if (asked & lowBitsMask(cursor.code())) notePresent(cursor.code());
    }
  }
  static std::uint64_t lowBitsMask(std::int32_t code) { return std::uint64_t{1} << (static_cast<std::uint16_t>(code) & 63); }
  // The code's bit: the asked codes', then the colours'; -1 for a code with
  // none, which is then always looked up.
  int presenceBit(std::int32_t code) const {
    int bit = 0;
    for (const std::int32_t asked : kAskedCodes) {
      // A code that is both asked about and a colour of the class is found here first, so it uses
      // the one bit in both roles.
      if (asked == code) return bit;
      ++bit;
    }
    for (const std::int32_t colour : *m_colours) {
      if (bit == static_cast<int>(kPresenceBits)) break;
      if (colour == code) return bit;
      ++bit;
    }
    return -1;
  }
  void notePresent(std::int32_t code) {
    if (const int bit = presenceBit(code); bit >= 0) m_present |= std::uint64_t{1} << bit;
  }
  // False only when the object surely has no value of the code.
  bool carries(std::int32_t code) const {
    const int bit = presenceBit(code);
    return bit < 0 || (m_present >> bit & 1) != 0;
  }

  // A clear bit settles the question without a search; a set bit, or a code without one, is
  // confirmed by the real look-up.
  bool has(const ChFeature* record, std::int32_t code) const {
    return carries(code) &&
           ch_GetFeatureAttr(record, static_cast<std::int16_t>(code), m_dictionary, nullptr, nullptr) != nullptr;
  }
  void setText(ChFeature* record, std::int32_t code, const std::string& text) {
    ch_EditSetAttr(record, static_cast<std::int16_t>(code), text.c_str(), m_dictionary, m_table, kChSetReplace);
    // Without this, has() would go on denying a value that has just been set on the object.
    notePresent(code);
  }
  void setInteger(ChFeature* record, std::int32_t code, std::int32_t value) {
    notePresent(code);
    std::uint8_t bytes[4];
    // Lowest byte first, whatever the byte order of the machine: 300 is stored as 44, 1, 0, 0.
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
    ch_EditSetAttr(record, static_cast<std::int16_t>(code), bytes, m_dictionary, m_table, kChSetReplace);
  }

  const ClassStyleFacts& classFacts(int code) {
    // The dictionary is part of the key because features of one chart can use different
    // dictionaries, where the same code need not mean the same class. Classes that take no styles
    // are remembered too, with item -1.
    const auto key = std::make_pair(m_dictionary, code);
    const auto known = m_classes.find(key);
    if (known != m_classes.end()) return known->second;
    ClassStyleFacts facts;
    const std::int16_t item = Dict_ObjectItemByCode(code, m_dictionary);
    if (item >= 0 && Dict_ItemHasKey(kStyleClassMark, item, m_dictionary)) {
      facts.item = item;
      for (int n = Dict_GetObjectAttrCount(item, m_dictionary) - 1; n >= 0; --n) {
        const std::int16_t attr = Dict_GetObjectAttr(n, item, m_dictionary);
        if (attr < 0) continue;
        const std::int32_t colour = Dict_GetItemCode(attr, m_dictionary);
        // The general colour attribute counts as a colour even when its entry does not carry the
        // mark.
        if (colour == export_codes::kColour || Dict_ItemHasKey(kColourAttrMark, attr, m_dictionary))
          facts.colours.push_back(colour);
      }
    }
    return m_classes.emplace(key, std::move(facts)).first->second;
  }

  // A named style is the same for every object unless a script hook may
  // answer for the object: then it is built for each.
  int namedStyle(const std::string& name, StyleList list, std::string& style, std::int32_t row) {
    // With a hook in play the text may depend on the row, so nothing is taken from or put into the
    // cache.
    if (!m_rowFree) return BuildNamedStyle(m_job, name.c_str(), list, m_library, style, m_dc, m_chart, row);
    // The list belongs to the key, as one name can exist in several sections. Failures are kept as
    // well, so a name missing from the library is searched for once.
    const auto key = std::make_pair(static_cast<int>(list), name);
    auto known = m_styles.find(key);
    if (known == m_styles.end()) {
      std::string built;
      const int result = BuildNamedStyle(m_job, name.c_str(), list, m_library, built, m_dc, m_chart, row);
      known = m_styles.emplace(key, std::make_pair(result, std::move(built))).first;
    }
    style = known->second.second;
    return known->second.first;
  }

  // Colour names of the library's colour table become "#rrggbb".
  void nameColours(ChFeature* record, const std::vector<std::int32_t>& colours) {
    for (const std::int32_t code : colours) {
      if (!carries(code)) continue;
      const char* text = GetObjAttrText(m_table, record, code, m_text, kAttrTextMost);
      // Values that already start with "#" are passed over, and names the library does not know
      // stay on the object as they are.
      if (!text || text[0] == '#') continue;
      GraphColour colour;
      if (!GraphDict_GetColor(Dict_NameKey(text), m_library, &colour)) continue;
      char value[16];
      // Padded to six digits, unlike the colour in a style text: pure blue becomes "#0000ff". With
      // its mark and closing zero that takes 8 of the 16 characters.
      std::snprintf(value, sizeof value, "#%06x", rrggbb(colour.rgb));
      setText(record, code, value);
    }
  }

  // The section of an object: by class, else by its geometry.
  bool listOf(const ChFeature* record, StyleList* list) const {
    switch (ch_GetFeatureCode(record)) {
      case 1651: *list = StyleList::kSymbols; return true;
      case 1652:
      case 1656:
      case 1657: *list = StyleList::kLines; return true;
      case 1653: *list = StyleList::kAreas; return true;
      default: break;
    }
    if (!ch_FeatureHasGeometry(record)) return false;
    switch (chart::model::FeatureRow(record).geometry() & 0xFF) {
      case kChKindNode:
        // Points and lines with a label get no style. Other points count as symbols, unless they
        // carry a point symbol or both rotations, in which case they are looked up among the
        // lines.
        if (has(record, export_codes::kLabel)) return false;
        *list = has(record, export_codes::kPointSymbol) || (has(record, export_codes::kSymbolRotation) && has(record, export_codes::kTextRotation))
                    ? StyleList::kLines
                    : StyleList::kSymbols;
        return true;
      case kChKindLine:
        if (has(record, export_codes::kLabel)) return false;
        *list = StyleList::kLines;
        return true;
      case kChKindArea:
        *list = StyleList::kAreas;
        return true;
      default:
        // A feature that refers straight to an edge ends up here and gets no style, unless its
        // class was matched above.
        return false;
    }
  }

  ConversionJob& m_job;
  const GraphDict_t* m_library;
  _chart_* m_chart;
  ChFeatureTable* m_table;
  const DictHandle* m_dictionary = nullptr;
  // Borrowed from EmbedGraphicStyles, which frees it. Each attribute read overwrites the text of
  // the one before.
  char* m_text;
  std::uintptr_t m_dc;
  bool m_rowFree;  // no script hook can make a style depend on the object
  std::map<std::pair<const DictHandle*, int>, ClassStyleFacts> m_classes;
  // Section and name lead to the result of BuildNamedStyle and the text it built.
  std::map<std::pair<int, std::string>, std::pair<int, std::string>> m_styles;
  const std::vector<std::int32_t>* m_colours = nullptr;  // the current object's class's
  std::uint64_t m_present = 0;                           // the current object's codes, by presenceBit
};

}  // namespace

// Returns 0 only when the text buffer cannot be allocated. A chart without a feature table has
// nothing to style and counts as done.
int EmbedGraphicStyles(ConversionJob& job, const GraphDict_t* library, _chart_* chart, std::int32_t rowFilter) {
  if (!chart || !chart->featureTable) return 1;
  auto* text = static_cast<char*>(Tool_HeapAlloc(chart->heap, kTextBuffer));
  if (!text) return 0;
  // A memory context for the script hook. If it cannot be created the work goes on, with symbol
  // parts skipped as if there were no hook.
  platform::gdi::HDC dc = platform::gdi::CreateCompatibleDC(nullptr);
  StyleEmbedding embedding(job, library, chart, text, reinterpret_cast<std::uintptr_t>(dc));
  for (std::int32_t row : chart::model::FeatureRows(chart->featureTable).liveRows()) {
    // The filter counts rows from 1 so that 0 can stand for all of them: a filter of 5 picks row
    // 4.
    if (rowFilter != 0 && rowFilter != row + 1) continue;
    embedding.object(row, rowFilter);
  }
  if (dc) platform::gdi::DeleteDC(dc);
  // Has to go back to the same chart heap it came from. The embedding still holds the pointer but
  // is not used after the loop.
  Tool_HeapFree(chart->heap, text);
  return 1;
}
