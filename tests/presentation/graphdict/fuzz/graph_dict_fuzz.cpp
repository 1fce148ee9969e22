// Graphic library source from memory: whatever compiles must build into a
// graphic dictionary (fonts measured by a fake measurer) on which every
// accessor answers for every element, part, link, colour and list.

#include <cstddef>
#include <cstdint>
#include <string>

#include "presentation/graphdict/graph_dict.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/presentation/graphdict/fake_font_measurer.h"

namespace {

// Caps the loops that follow a count or list length taken from the input, so a source declaring
// thousands of entries cannot make one run very long.
constexpr int kMaxVisited = 64;

// Built on the first call and kept for the whole process, so its address stays valid for each
// dictionary measured through it. Two faces are known: "Arial", added without a face record, and
// "Wide", with metrics and overhanging codes of its own.
graphdict::test::FakeFontMeasurer& fuzzMeasurer() {
  static graphdict::test::FakeFontMeasurer measurer = [] {
    graphdict::test::FakeFontMeasurer m;
    m.addSystemFace("Arial");
    graphdict::test::FakeFace wide;
    wide.info = {1000, 0, 700};
    wide.overhanging = {96, 300};
    m.addSystemFace("Wide", wide);
    return m;
  }();
  return measurer;
}

void readElement(const DictNode* element, GraphDict_t* dict, int depth);

// Results are thrown away, since only a crash or a checker's report can fail a run. One buffer
// serves as colour name, font name and formatted value in turn, each call overwriting the last.
void readProperties(const DictNode* element, GraphDict_t* dict) {
  char text[64];
  GraphColour colour;
  colour.name = text;
  colour.nameSize = sizeof text;
  GraphDict_GetElemColor(element, dict, &colour);
  double height = 0;
  std::int16_t codePage = 0;
  GraphDict_GetFont(element, dict, text, sizeof text, &height, &codePage);
  GraphDict_GetFontRecord(element, dict);
  // Asks for -1, 36, 73 and so on to 258 and 295, which covers a negative code and two that do not
  // fit in a byte.
  for (int code = -1; code < 300; code += 37) {
    GraphDict_GetCharAdvance(element, dict, code);
    GraphDict_GetCharWidth(element, dict, code);
  }
  for (int j = -1; j < 4; ++j) {
    GraphDict_GetDx(element, dict, j);
    GraphDict_GetDash(element, dict, j);
    GraphDict_GetChar(element, dict, j);
  }
  GraphDict_GetBegOffset(element, dict);
  GraphDict_GetEndOffset(element, dict);
  GraphDict_GetDy(element, dict);
  GraphDict_GetOffsetX(element, dict);
  GraphDict_GetOffsetY(element, dict);
  GraphDict_GetWidth(element, dict);
  GraphDict_GetTextStart(element, dict);
  GraphDict_GetAngle(element, dict);
  GraphDict_GetAlignX(element, dict, 1);
  GraphDict_GetAlignY(element, dict, 1);
  GraphDict_GetElemCode(element, dict, 0);
  GraphDict_GetSize(element, dict);
  GraphDict_GetLineFlags(element, dict);
  GraphDict_GetPropM(element, dict);
  GraphDict_GetExtraLineFlag(element, dict);
  GraphDict_GetPerSegment(element, dict);
  GraphDict_GetRefName(element, dict);
  GraphDict_GetHookName(element, dict);
  GraphDict_GetIdent(element, dict);
  GraphDict_GetEntryTitle(element, dict);
  // Only a DICT_DATUM node is walked for children here; other node types are not asked for items.
  if (element && element->type == DICT_DATUM) {
    for (int i = 0; i < element->count && i < kMaxVisited; ++i) {
      const auto* child = static_cast<const DictNode*>(Dict_NodeItem(i, element));
      if (child && child->name) GraphDict_FormatValue(child->name, element, text, sizeof text);
    }
  }
}

// The depth limit ends cycles that a source can write. Two elements linking to each other are read
// as A at 0, B at 1, A at 2 and B at 3, and the next call returns at once.
void readElement(const DictNode* element, GraphDict_t* dict, int depth) {
  if (!element || depth > 3) return;
  readProperties(element, dict);
  const int parts = GraphDict_GetPartCount(element, dict);
  for (int i = 0; i < parts && i < kMaxVisited; ++i) {
    const DictNode* part = GraphDict_GetPart(i, element, dict);
    // An element that comes back as its own part is skipped, as it would only be read again until
    // the depth limit.
    if (part != element) readElement(part, dict, depth + 1);
  }
  const DictNode* linked = GraphDict_GetLinked(element, dict);
  if (linked != element) readElement(linked, dict, depth + 1);
}

// Finds a top-level section by key and reads its entries; a section that is absent or is no
// DICT_DATUM ends the call.
void readSection(std::uint32_t key, GraphDict_t* dict) {
  const DictNode* section = static_cast<const DictNode*>(
      Dict_NodeItem(Dict_FindKey(key, &GraphDict_Tree(dict)->root), &GraphDict_Tree(dict)->root));
  if (!section || section->type != DICT_DATUM) return;
  for (int i = 0; i < section->count && i < kMaxVisited; ++i) {
    const auto* element = static_cast<const DictNode*>(Dict_NodeItem(i, section));
    if (!element) continue;
    // The key is tried as symbol, line and region whatever section it came from, so lookups with a
    // key of another kind are exercised too.
    GraphDict_GetSymbol(element->key, dict);
    GraphDict_GetLine(element->key, dict);
    GraphDict_GetRegion(element->key, dict);
    readElement(element, dict, 0);
    if (element->name) {
      GraphDict_FindNamedList(element->name, dict);
      // Runs from one before the list to one past its end. Items start at depth 2, so they and
      // their parts are read but nothing deeper.
      for (int n = -1; n <= GraphDict_GetListCount(element->name, dict) && n < kMaxVisited; ++n)
        readElement(GraphDict_GetListItem(n, element->name, dict), dict, 2);
    }
  }
}

// Each list is asked from -1 up to its count, one step outside at both ends unless the cap comes
// first. The name buffer holds 16 bytes, so longer colour names meet its limit.
void readLists(GraphDict_t* dict) {
  char name[16];
  GraphColour colour;
  colour.name = name;
  colour.nameSize = sizeof name;
  for (int i = -1; i <= GraphDict_GetColourCount(dict) && i < kMaxVisited; ++i) {
    const DictNode* entry = GraphDict_GetColour(i, dict);
    if (entry) GraphDict_GetColor(entry->key, dict, &colour);
  }
  for (int i = -1; i <= GraphDict_GetTextCount(dict) && i < kMaxVisited; ++i) GraphDict_GetText(i, dict);
  for (int i = -1; i <= GraphDict_GetSymbolOrderCount(dict) && i < kMaxVisited; ++i)
    GraphDict_GetSymbolOrderKey(i, dict);
  for (int i = -1; i <= GraphDict_GetLineOrderCount(dict) && i < kMaxVisited; ++i) GraphDict_GetLineOrderKey(i, dict);
  for (int i = -1; i <= GraphDict_GetAreaOrderCount(dict) && i < kMaxVisited; ++i) GraphDict_GetAreaOrderKey(i, dict);
  // Levels run from 1 to 30 and road classes from 1 to 24, so both loops also ask for -1, 0 and
  // one number past the end.
  for (int level = -1; level <= 31; ++level) GraphDict_GetLevelScale(dict, level);
  for (int roadClass = -1; roadClass <= 25; ++roadClass) GraphDict_GetRoadClassScale(dict, roadClass);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input has no terminator, and the string adds one. A zero byte inside the data ends the
  // source early, because the compiler gets a plain C string.
  const std::string text(reinterpret_cast<const char*>(data), size);
  char message[DICT_ERROR_TEXT_SIZE];
  DictTree* tree = Dict_CompileText(text.c_str(), message);
  if (!tree) return 0;
  // Must precede the build, which measures the fonts, and stays in place until the dictionary is
  // closed.
  graphdict::FontMeasurer* previous = graphdict::setFontMeasurer(&fuzzMeasurer());
  GraphDict_t* dict = GraphDict_Build(tree, GRAPHDICT_POINT_SCALE, message);
  if (!dict) {
    // A failed build leaves the tree with the caller. After a successful one the dictionary owns
    // it, so the normal path calls only GraphDict_Close.
    Dict_FreeTree(tree);
    graphdict::setFontMeasurer(previous);
    return 0;
  }
  for (const std::uint32_t key : {graphdict::kSymbolsKey, graphdict::kLinesKey, graphdict::kAreasKey,
                                  graphdict::kColoursKey, graphdict::kFontsKey, graphdict::kNamedListsKey})
    readSection(key, dict);
  readLists(dict);
  GraphDict_Close(dict);
  graphdict::setFontMeasurer(previous);
  return 0;
}
