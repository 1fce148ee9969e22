// Element properties, parts and links, section lists and value texts over
// the sample library.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "presentation/graphdict/graph_dict_keys.h"
#include "tests/presentation/graphdict/graph_dict_fixture.h"

namespace graphdict::test {
namespace {

// Compiles graphic libraries and reads them back through the GraphDict_ accessors. An element is
// found by the key of its name within one section, and its properties, parts and links are then
// read from the returned node. Nodes are pointers into the library's tree, so several checks
// compare addresses to prove that the very same element was found. Missing elements, null
// arguments and indexes out of range are expected to give a default, zero, null or an empty text.
// Most tests use the shared sample library, while special values come from small libraries of
// their own or, in one case, from nodes filled by hand.
class AccessorTest : public SampleLibraryTest {};

TEST_F(AccessorTest, ElementsAreFoundInTheirOwnSection) {
  // The name exists among the symbols but not among the lines, so the lookup must not stray into
  // another section.
  EXPECT_NE(symbol("buoy"), nullptr);
  EXPECT_EQ(line("buoy"), nullptr);
  EXPECT_NE(GraphDict_GetRegion(Dict_NameKey("park"), dict()), nullptr);
  EXPECT_EQ(GraphDict_GetRegion(Dict_NameKey("road"), dict()), nullptr);
  EXPECT_EQ(GraphDict_GetSymbol(Dict_NameKey("buoy"), nullptr), nullptr);
  // A library may lack the section altogether; the lookup then gives null, as for an unknown name.
  const auto noSections = libraryFromText("string title \"bare\";");
  ASSERT_NE(noSections, nullptr);
  EXPECT_EQ(GraphDict_GetLine(Dict_NameKey("road"), noSections.get()), nullptr);
}

TEST_F(AccessorTest, PropertiesOfAnElementAndTheirDefaults) {
  const DictNode* buoy = symbol("buoy");
  const DictNode* road = line("road");
  const DictNode* roadPart2 = GraphDict_GetPart(1, road, dict());
  // This symbol serves as the element without the properties asked for, so reads from it show the
  // defaults.
  const DictNode* bare = symbol("bad_colour_text");
  ASSERT_NE(roadPart2, nullptr);
  // All results are widened to double to fit one table, and the fractions used are exact in
  // binary, so plain equality will do. For chars, dx and dashes the index -1 asks for the count:
  // buoy has 3 chars, so index 2 gives 'C' and index 3 gives 0.
  const struct {
    const char* what;
    double actual;
    double expected;
  } cases[] = {
      {"size", GraphDict_GetSize(buoy, dict()), 1.5},
      {"size default", GraphDict_GetSize(bare, dict()), 1},
      {"size of null", GraphDict_GetSize(nullptr, dict()), 1},
      {"angle", GraphDict_GetAngle(buoy, dict()), 30},
      {"x", GraphDict_GetOffsetX(buoy, dict()), 0.5},
      {"y", GraphDict_GetOffsetY(buoy, dict()), -0.25},
      {"align x", static_cast<double>(GraphDict_GetAlignX(buoy, dict(), 9)), 2},
      {"align y", static_cast<double>(GraphDict_GetAlignY(buoy, dict(), 9)), 8},
      {"align x default", static_cast<double>(GraphDict_GetAlignX(bare, dict(), 9)), 9},
      {"element code", static_cast<double>(GraphDict_GetElemCode(buoy, dict(), -1)), 17},
      {"element code default", static_cast<double>(GraphDict_GetElemCode(bare, dict(), -1)), -1},
      {"chars count", static_cast<double>(GraphDict_GetChar(buoy, dict(), -1)), 3},
      {"char 2", static_cast<double>(GraphDict_GetChar(buoy, dict(), 2)), 'C'},
      {"char past the count", static_cast<double>(GraphDict_GetChar(buoy, dict(), 3)), 0},
      {"begin offset", GraphDict_GetBegOffset(roadPart2, dict()), 3},
      {"end offset", GraphDict_GetEndOffset(roadPart2, dict()), 4},
      {"dx count", GraphDict_GetDx(roadPart2, dict(), -1), 2},
      {"dx 1", GraphDict_GetDx(roadPart2, dict(), 1), 2.5},
      {"dx past the count", GraphDict_GetDx(roadPart2, dict(), 2), 0},
      {"dy", GraphDict_GetDy(roadPart2, dict()), 6},
      {"width", GraphDict_GetWidth(roadPart2, dict()), 1},
      {"dash count", GraphDict_GetDash(GraphDict_GetPart(0, road, dict()), dict(), -1), 2},
      {"dash 0", GraphDict_GetDash(GraphDict_GetPart(0, road, dict()), dict(), 0), 4},
      {"dash past the count", GraphDict_GetDash(GraphDict_GetPart(0, road, dict()), dict(), 2), 0},
      {"dash without list", GraphDict_GetDash(buoy, dict(), 5), 0},
      {"line flags", static_cast<double>(GraphDict_GetLineFlags(road, dict())), 5},
      {"m", static_cast<double>(GraphDict_GetPropM(road, dict())), 6},
      {"extra line flag", static_cast<double>(GraphDict_GetExtraLineFlag(road, dict())), 1},
      {"per segment", static_cast<double>(GraphDict_GetPerSegment(road, dict())), 1},
      {"text start", static_cast<double>(GraphDict_GetTextStart(road, dict())), 3},
      {"text start default", static_cast<double>(GraphDict_GetTextStart(buoy, dict())), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

  EXPECT_STREQ(GraphDict_GetRefName(buoy, dict()), "DrawBuoy");
  EXPECT_STREQ(GraphDict_GetHookName(buoy, dict()), "AfterBuoy");
  // Names that are not set come back as null, not as an empty text, so a caller has to check
  // before using them.
  EXPECT_EQ(GraphDict_GetRefName(road, dict()), nullptr);
  EXPECT_EQ(GraphDict_GetHookName(nullptr, dict()), nullptr);
  EXPECT_STREQ(GraphDict_GetEntryTitle(buoy, dict()), "Buoy");
  // The road has no title of its own and falls back to its name.
  EXPECT_STREQ(GraphDict_GetEntryTitle(road, dict()), "road");
}

TEST_F(AccessorTest, GenericReadsConvertBetweenNumericTypes) {
  const auto dict = libraryFromText(
      "symbols { s { int2 i -7; real8 r 2.75; real4 f 1.5; uint2 big 65535; string t \"text\"; "
      "int4 empty; } }");
  ASSERT_NE(dict, nullptr);
  const DictNode* s = GraphDict_GetSymbol(Dict_NameKey("s"), dict.get());
  const auto key = [](const char* name) { return Dict_NameKey(name); };
  EXPECT_EQ(GraphDict_PropShort(key("i"), s, 0), -7);
  // The fraction is cut off, not rounded: 2.75 gives 2.
  EXPECT_EQ(GraphDict_PropShort(key("r"), s, 0), 2);
  // The unsigned 65535 has all 16 bits set, which reads as -1 in a signed short.
  EXPECT_EQ(GraphDict_PropShort(key("big"), s, 0), -1);
  // A text is not parsed as a number; it gives the default, just like the property without a value
  // on the next line.
  EXPECT_EQ(GraphDict_PropShort(key("t"), s, 9), 9);
  EXPECT_EQ(GraphDict_PropShort(key("empty"), s, 9), 9);
  EXPECT_EQ(GraphDict_PropDouble(key("i"), s, 0), -7);
  EXPECT_EQ(GraphDict_PropDouble(key("f"), s, 0), 1.5);
  EXPECT_EQ(GraphDict_PropDouble(key("t"), s, 4), 4);
  EXPECT_STREQ(GraphDict_PropText(key("t"), s, "none"), "text");
  // The conversion does not work the other way either: a number is not turned into text here.
  EXPECT_STREQ(GraphDict_PropText(key("i"), s, "none"), "none");
  EXPECT_STREQ(GraphDict_PropText(key("t"), nullptr, "none"), "none");
  // A node that is not a list has no properties, whatever its values.
  const auto* text = static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(key("t"), s), s));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(GraphDict_PropShort(0, text, 3), 3);
}

TEST_F(AccessorTest, AnElementWithoutPartsIsItsOwnOnlyPart) {
  const DictNode* top = symbol("top");
  EXPECT_EQ(GraphDict_GetPartCount(top, dict()), 1);
  // The element itself is returned, not a copy, so a caller can loop over parts without treating
  // simple elements apart.
  EXPECT_EQ(GraphDict_GetPart(0, top, dict()), top);
  EXPECT_EQ(GraphDict_GetPart(1, top, dict()), nullptr);
  EXPECT_EQ(GraphDict_GetPart(0, nullptr, dict()), nullptr);
}

TEST_F(AccessorTest, PartsByKeyAreTakenFromTheElementsOwnSection) {
  const DictNode* beacon = symbol("beacon");
  ASSERT_EQ(GraphDict_GetPartCount(beacon, dict()), 2);
  // "top" and "pole" are lines too, with other sizes.
  EXPECT_EQ(GraphDict_GetPart(0, beacon, dict()), symbol("top"));
  // Size 3 belongs to the symbol "pole"; the line of that name has another size, so a lookup in
  // the wrong section would show here.
  EXPECT_EQ(GraphDict_GetSize(GraphDict_GetPart(1, beacon, dict()), dict()), 3);
  EXPECT_EQ(GraphDict_GetPart(2, beacon, dict()), nullptr);
  EXPECT_EQ(GraphDict_GetLinked(beacon, dict()), symbol("top"));
  // The ident need not be the element's own key: the beacon answers with the key of "pole", while
  // "top" answers with its own.
  EXPECT_EQ(GraphDict_GetIdent(beacon, dict()), Dict_NameKey("pole"));
  EXPECT_EQ(GraphDict_GetIdent(symbol("top"), dict()), Dict_NameKey("top"));

  const DictNode* lonely = symbol("lonely");
  // One unknown key leaves a gap at its own index only, and the part before it is still found.
  EXPECT_EQ(GraphDict_GetPart(0, lonely, dict()), symbol("top"));
  EXPECT_EQ(GraphDict_GetPart(1, lonely, dict()), nullptr);  // no element "nowhere"
  // Parts of another type give no part.
  EXPECT_EQ(GraphDict_GetPartCount(symbol("odd_parts"), dict()), 1);
  // The count is 1 and yet part 0 is null. An index below the count is no promise of a part, so
  // loops must check each one.
  EXPECT_EQ(GraphDict_GetPart(0, symbol("odd_parts"), dict()), nullptr);
}

TEST_F(AccessorTest, InlinePartsAndLinksAreTheirOwnElements) {
  const DictNode* road = line("road");
  ASSERT_EQ(GraphDict_GetPartCount(road, dict()), 2);
  // Both parts are written inside the road and have no key to look up; their widths 2 and 1 show
  // that the order is kept.
  EXPECT_EQ(GraphDict_GetWidth(GraphDict_GetPart(0, road, dict()), dict()), 2);
  EXPECT_EQ(GraphDict_GetWidth(GraphDict_GetPart(1, road, dict()), dict()), 1);
  EXPECT_EQ(GraphDict_GetSize(GraphDict_GetLinked(road, dict()), dict()), 9);
  EXPECT_EQ(GraphDict_GetLinked(symbol("top"), dict()), nullptr);
  // An element from outside the library (an inline description) finds no
  // keyed parts.
  const DictNode outsider = *symbol("beacon");
  // The copy still points to the same list of parts, so the count is right. Its address lies
  // outside the library's tree, however, so there is no section in which to look up the keys.
  EXPECT_EQ(GraphDict_GetPartCount(&outsider, dict()), 2);
  EXPECT_EQ(GraphDict_GetPart(0, &outsider, dict()), nullptr);
  EXPECT_EQ(GraphDict_GetLinked(&outsider, dict()), nullptr);
}

TEST_F(AccessorTest, TextsAndOrderLists) {
  ASSERT_EQ(GraphDict_GetTextCount(dict()), 2);
  EXPECT_STREQ(GraphDict_GetText(1, dict()), "second");
  // Index 2 is just past the end. Here a text out of range is empty, not null, so it can be
  // printed without a check.
  EXPECT_STREQ(GraphDict_GetText(2, dict()), "");
  EXPECT_STREQ(GraphDict_GetText(-1, dict()), "");
  ASSERT_EQ(GraphDict_GetSymbolOrderCount(dict()), 3);
  EXPECT_EQ(GraphDict_GetSymbolOrderKey(0, dict()), Dict_NameKey("buoy"));
  // An order list may hold a plain number beside names; it is returned as the key unchanged.
  EXPECT_EQ(GraphDict_GetSymbolOrderKey(2, dict()), 42u);
  // Zero stands for no entry, both past the end and for a negative index.
  EXPECT_EQ(GraphDict_GetSymbolOrderKey(3, dict()), 0u);
  EXPECT_EQ(GraphDict_GetLineOrderCount(dict()), 1);
  EXPECT_EQ(GraphDict_GetLineOrderKey(0, dict()), Dict_NameKey("road"));
  EXPECT_EQ(GraphDict_GetAreaOrderCount(dict()), 1);
  EXPECT_EQ(GraphDict_GetAreaOrderKey(0, dict()), Dict_NameKey("park"));
  EXPECT_EQ(GraphDict_GetAreaOrderKey(-1, dict()), 0u);
  EXPECT_EQ(GraphDict_GetTextCount(nullptr), 0);
  EXPECT_EQ(GraphDict_GetAreaOrderCount(nullptr), 0);
}

TEST_F(AccessorTest, NamedListsAndTheirEntries) {
  const DictNode* lndare = GraphDict_FindNamedList("LNDARE", dict());
  ASSERT_NE(lndare, nullptr);
  EXPECT_EQ(GraphDict_GetListCount("LNDARE", dict()), 5);
  // Names of lists are matched with their letter case, and an unknown name counts as a list with
  // no entries.
  EXPECT_EQ(GraphDict_GetListCount("lndare", dict()), 0);
  EXPECT_EQ(GraphDict_FindNamedList("NOSUCH", dict()), nullptr);
  EXPECT_EQ(GraphDict_FindNamedList(nullptr, dict()), nullptr);
  const DictNode* first = GraphDict_GetListItem(0, "DEPARE", dict());
  ASSERT_NE(first, nullptr);
  // With two entries the last valid index is 1.
  EXPECT_EQ(GraphDict_GetListItem(2, "DEPARE", dict()), nullptr);
  EXPECT_EQ(GraphDict_GetListItem(0, "NOSUCH", dict()), nullptr);
}

// Duplicate names cannot come from the compiler; a tree made by hand (a
// damaged or foreign file) can hold them, and the last one counts.
TEST(AccessorNamedLists, TheLastListOfANameCounts) {
  // The braces zero every field, so whatever is not set below is null or 0.
  DictNode entries[3] = {};
  // All three nodes start out as "SAME" and the third is renamed afterwards, which leaves two
  // duplicates followed by another name.
  for (DictNode& entry : entries) {
    entry.type = DICT_DATUM;
    entry.name = "SAME";
    entry.key = Dict_NameKey("SAME");
  }
  // The different counts tell the duplicates apart when the list is read by name.
  entries[0].count = 1;
  entries[1].count = 2;
  entries[2].name = "OTHER";
  // The key is changed along with the name, since lookups go by key and the two must agree.
  entries[2].key = Dict_NameKey("OTHER");
  DictNode sectionNode{DICT_DATUM, 3, kNamedListsKey, "styles", {}};
  sectionNode.value.child = entries;
  DictTree tree = {};
  tree.root = DictNode{DICT_DATUM, 1, 0, nullptr, {}};
  tree.root.value.child = &sectionNode;
  std::snprintf(tree.folder, sizeof tree.folder, "%s", DICT_PRECOMPILED_MARK);
  // Declared after the nodes and the tree, so it is destroyed before them; the address check below
  // relies on the library pointing to these local nodes.
  GraphDictPtr dict(GraphDict_Build(&tree, GRAPHDICT_POINT_SCALE, nullptr));
  ASSERT_NE(dict, nullptr);
  // The match is neither the first node nor simply the last one in the section, but the last that
  // bears the name.
  EXPECT_EQ(GraphDict_FindNamedList("SAME", dict.get()), &entries[1]);
  EXPECT_EQ(GraphDict_GetListCount("SAME", dict.get()), 2);
}

TEST_F(AccessorTest, ValuesFormatAsText) {
  const DictNode* lndare = GraphDict_FindNamedList("LNDARE", dict());
  // BIG lies above 2147483647 and would turn negative if read as a signed 32-bit number. A
  // property that is there without a value gives "<empty>", while an unknown name, or one in the
  // wrong letter case, gives null.
  const struct {
    const char* name;
    const char* text;  // null: no text
  } cases[] = {
      {"DRVAL1", "5"}, {"VALSOU", "12"}, {"BIG", "4000000000"}, {"FLAG", "200"},
      {"EMPTY", "<empty>"}, {"NOSUCH", nullptr}, {"drval1", nullptr},
  };
  for (const auto& c : cases) {
    // The filler makes the comparison fail if the function returns the buffer without having
    // written to it.
    char buffer[32] = "unchanged";
    const char* result = GraphDict_FormatValue(c.name, lndare, buffer, sizeof buffer);
    if (!c.text) {
      EXPECT_EQ(result, nullptr) << c.name;
      continue;
    }
    // The result is the caller's own buffer, so it lives no longer than that buffer does.
    EXPECT_EQ(result, buffer) << c.name;
    EXPECT_STREQ(buffer, c.text) << c.name;
  }
  char buffer[32];
  // A value of zero is still a value and formats as "0", unlike a missing one.
  EXPECT_STREQ(GraphDict_FormatValue("DRVAL1", GraphDict_FindNamedList("DEPARE", dict()), buffer, sizeof buffer), "0");
  // Six bytes hold five characters and the closing zero, so the title is cut to "Depth".
  EXPECT_STREQ(GraphDict_FormatValue("title", GraphDict_FindNamedList("DEPARE", dict()), buffer, 6), "Depth");
  EXPECT_EQ(GraphDict_FormatValue("DRVAL1", nullptr, buffer, sizeof buffer), nullptr);
}

TEST(AccessorFormat, EachTypeHasItsTextOrNone) {
  const auto dict = libraryFromText(
      "symbols { s { real8 half 0.5; real4 big 1e20; byte neg -3; uint2 u 65535; int4 list { 7 8 }; "
      "inner { int4 a 1; } idcode ref inner; } }");
  ASSERT_NE(dict, nullptr);
  const DictNode* s = GraphDict_GetSymbol(Dict_NameKey("s"), dict.get());
  // A real4 cannot hold 1e20 exactly, but the text has few enough digits that this does not show.
  // The byte keeps its sign, and the uint2 is not read as -1.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"half", "0.5"}, {"big", "1e+20"}, {"neg", "-3"}, {"u", "65535"}};
  for (const auto& c : cases) {
    char buffer[32] = {};
    EXPECT_STREQ(GraphDict_FormatValue(c.name, s, buffer, sizeof buffer), c.text) << c.name;
  }
  char buffer[32] = {};
  // Of a list with several numbers only the first is formatted, so 7 8 gives "7".
  EXPECT_STREQ(GraphDict_FormatValue("list", s, buffer, sizeof buffer), "7");
  // Lists of elements and references have no text form.
  EXPECT_EQ(GraphDict_FormatValue("inner", s, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(GraphDict_FormatValue("ref", s, buffer, sizeof buffer), nullptr);
  // The inner element has no text itself, but its node can be passed on as the list to read, and
  // its properties then format as usual.
  const auto* inner = static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(Dict_NameKey("inner"), s), s));
  EXPECT_STREQ(GraphDict_FormatValue("a", inner, buffer, sizeof buffer), "1");
}

}  // namespace
}  // namespace graphdict::test
