// Inline graphic descriptions, read back through the graphic dictionary's
// accessors exactly as a compiled library's elements are read (so the
// property nodes must be sorted by unsigned key for the binary search).

#include "output/core/inline_description.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "output/core/style_lookup.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "support/dictionary/dict_node_values.h"
#include "tests/output/core/output_test_library.h"

namespace output {
namespace {

std::string faceOf(const DictNode* e, double* height) {
  char face[64] = {};
  std::int16_t codePage = 0;
  if (!GraphDict_GetFont(e, nullptr, face, sizeof face, height, &codePage)) return "<none>";
  return face;
}

// Each text is parsed without a dictionary and then handed to a check of its own. Properties are a
// letter followed by a value and are separated by blanks; those that are absent read as the
// accessor's default.
TEST(InlineDescription, OnePartProperties) {
  const struct {
    const char* text;
    std::function<void(const DictNode*)> check;
  } cases[] = {
      {"z2 o45 x10",
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetSize(e, nullptr), 2);
         EXPECT_EQ(GraphDict_GetAngle(e, nullptr), 45);
         EXPECT_EQ(GraphDict_GetOffsetX(e, nullptr), 10);
         EXPECT_EQ(GraphDict_GetOffsetY(e, nullptr), 0);
         EXPECT_EQ(GraphDict_GetPartCount(e, nullptr), 1);
         // An element without parts counts as one part, namely itself, so callers can loop over
         // parts without a special case.
         EXPECT_EQ(GraphDict_GetPart(0, e, nullptr), e);
         EXPECT_EQ(e->key, 0u);
       }},
      {"fTimes%New%Roman:12",
       [](const DictNode* e) {
         double height = 0;
         // A percent sign stands for a blank within the name, because a real blank would end the
         // property.
         EXPECT_EQ(faceOf(e, &height), "Times New Roman");
         EXPECT_EQ(height, 12);
       }},
      {"fArial",
       [](const DictNode* e) {
         double height = 0;
         EXPECT_EQ(faceOf(e, &height), "Arial");
         // A font without a size takes the height 10.
         EXPECT_EQ(height, 10);
       }},
      {"fAbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstu:16",  // only 47 characters are read
       [](const DictNode* e) {
         double height = 0;
         EXPECT_EQ(faceOf(e, &height), "AbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstu");
         EXPECT_EQ(height, 10);  // the ":16" lies beyond
       }},
      {"rFF8000",
       [](const DictNode* e) {
         char name[16] = {};
         GraphColour colour;
         colour.name = name;
         colour.nameSize = sizeof name;
         EXPECT_EQ(GraphDict_GetElemColor(e, nullptr, &colour), 1);
         EXPECT_EQ(colour.rgb, 0x000080FF);
         // A colour given by its digits has no entry in a library, so the accessor reports this
         // fixed name.
         EXPECT_STREQ(name, "-noname-");
         const DictNode* rgb = dictionary::childOf(dictionary::childOf(e, graphdict::kColourKey),
                                                   graphdict::kColourRgbKey);
         ASSERT_NE(rgb, nullptr);
         // The node stores red, green and blue as three integers in that order: FF, 80 and 00 give
         // 255, 128 and 0.
         EXPECT_EQ(dictionary::integerAt(rgb, 0), 255);
         EXPECT_EQ(dictionary::integerAt(rgb, 1), 128);
         EXPECT_EQ(dictionary::integerAt(rgb, 2), 0);
       }},
      {"s65:66:300",
       [](const DictNode* e) {
         // Index -1 gives the length of the list, and 0 and up its values.
         EXPECT_EQ(GraphDict_GetChar(e, nullptr, -1), 3);
         EXPECT_EQ(GraphDict_GetChar(e, nullptr, 0), 65);
         EXPECT_EQ(GraphDict_GetChar(e, nullptr, 1), 66);
         EXPECT_EQ(GraphDict_GetChar(e, nullptr, 2), 45);
       }},
      {"s70",
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetChar(e, nullptr, -1), 1);
         EXPECT_EQ(GraphDict_GetChar(e, nullptr, 0), 70);
       }},
      {"p2:1",
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetDash(e, nullptr, -1), 2);
         EXPECT_EQ(GraphDict_GetDash(e, nullptr, 0), 2);
         EXPECT_EQ(GraphDict_GetDash(e, nullptr, 1), 1);
       }},
      {"ax2 aq8 t3 n5 l1 m4",  // "a" before anything but "x" is the vertical alignment
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetAlignX(e, nullptr, 0), 2);
         EXPECT_EQ(GraphDict_GetAlignY(e, nullptr, 0), 8);
         EXPECT_EQ(GraphDict_GetTextStart(e, nullptr), 3);
         EXPECT_EQ(GraphDict_GetLineFlags(e, nullptr), 5);
         EXPECT_EQ(GraphDict_GetPerSegment(e, nullptr), 1);
         EXPECT_EQ(GraphDict_GetPropM(e, nullptr), 4);
       }},
      {"dx1:2.5 dq6 w3 b4 e5 y-7",  // likewise "d" before anything but "x": the dy list after it
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetDx(e, nullptr, -1), 2);
         EXPECT_EQ(GraphDict_GetDx(e, nullptr, 1), 2.5);
         EXPECT_EQ(GraphDict_GetDy(e, nullptr), 6);
         EXPECT_EQ(GraphDict_GetWidth(e, nullptr), 3);
         EXPECT_EQ(GraphDict_GetBegOffset(e, nullptr), 4);
         EXPECT_EQ(GraphDict_GetEndOffset(e, nullptr), 5);
         EXPECT_EQ(GraphDict_GetOffsetY(e, nullptr), -7);
       }},
      {"p4:2 dy6:7",  // dash and dy lists keep their own values
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetDash(e, nullptr, 0), 4);
         EXPECT_EQ(GraphDict_GetDash(e, nullptr, 1), 2);
         EXPECT_EQ(GraphDict_GetDy(e, nullptr), 6);
         // GetDy returns just the first value of the list, so the second is checked by counting
         // the node's values.
         EXPECT_EQ(dictionary::countOf(dictionary::childOf(e, graphdict::kDyKey)), 2);
       }},
      {"z2 k{x5 y6} y7",  // links are not supported inline: skipped to the "}"
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetSize(e, nullptr), 2);
         // The x5 within the braces must not leak into the element, while the y7 after them still
         // applies.
         EXPECT_EQ(GraphDict_GetOffsetX(e, nullptr), 0);
         EXPECT_EQ(GraphDict_GetOffsetY(e, nullptr), 7);
         EXPECT_EQ(GraphDict_GetLinked(e, nullptr), nullptr);
       }},
      {"zabc oq",  // values that do not start with a number are 0
       [](const DictNode* e) {
         EXPECT_EQ(GraphDict_GetSize(e, nullptr), 0);
         EXPECT_EQ(GraphDict_GetAngle(e, nullptr), 0);
         // Both properties are stored with the value 0. That differs from leaving them out: a
         // missing size reads as 1, as the next case shows.
         EXPECT_EQ(e->count, 2);
       }},
      {"q7 ? 12 Z",  // no known letter: an element without properties
       [](const DictNode* e) {
         EXPECT_EQ(e->count, 0);
         EXPECT_EQ(GraphDict_GetSize(e, nullptr), 1);
         GraphColour colour;
         EXPECT_EQ(GraphDict_GetElemColor(e, nullptr, &colour), 0);
       }},
      {"",
       [](const DictNode* e) {
         // Even an empty text gives a proper element node, so callers need no null check.
         EXPECT_EQ(e->type, DICT_DATUM);
         EXPECT_EQ(e->count, 0);
       }},
  };
  for (const auto& c : cases) {
    // The checks sit in functions that do not know their text, so the trace adds it to each
    // failure message.
    SCOPED_TRACE(c.text);
    // A new description for each case, so no property of an earlier text can turn up in a later
    // one.
    InlineDescription description;
    const DictNode* element = ParseInlineDescription(c.text, description);
    ASSERT_NE(element, nullptr);
    c.check(element);
  }
}

// Builds "s1:2:...:100" and repeats the list after a "p", to reach the limit in both kinds of
// list. Value i stands at index i - 1, so index 63 holds 64 and the values from 65 on are dropped.
TEST(InlineDescription, ListsKeepSixtyFourValues) {
  std::string text = "s1";
  for (int i = 2; i <= 100; ++i) text += ":" + std::to_string(i);
  text += " p" + text.substr(1);
  InlineDescription description;
  const DictNode* e = description.Parse(text);
  EXPECT_EQ(GraphDict_GetChar(e, nullptr, -1), 64);
  EXPECT_EQ(GraphDict_GetChar(e, nullptr, 63), 64);
  EXPECT_EQ(GraphDict_GetDash(e, nullptr, -1), 64);
  EXPECT_EQ(GraphDict_GetDash(e, nullptr, 63), 64);
}

// The slots are used up by entries and not by distinct properties: 21 repeats of x fill 21 of
// them. The word with no known letter takes none, or y would no longer fit.
TEST(InlineDescription, APartKeepsTwentyThreeSlots) {
  std::string text;
  for (int i = 1; i <= 21; ++i) text += "x" + std::to_string(i) + " ";
  text += "unknown * y5 o9 w9 z9 b9 e9 n9";  // "*" is slot 22, y slot 23, the rest is ignored
  InlineDescription description;
  const DictNode* e = description.Parse(text);
  // Of the repeated x entries the last one counts.
  EXPECT_EQ(GraphDict_GetOffsetX(e, nullptr), 21);
  EXPECT_EQ(GraphDict_GetOffsetY(e, nullptr), 5);
  // Angle, width and line flags came after the last slot, so they read as their defaults and not
  // as 9.
  EXPECT_EQ(GraphDict_GetAngle(e, nullptr), 0);
  EXPECT_EQ(GraphDict_GetWidth(e, nullptr), 0);
  EXPECT_EQ(GraphDict_GetLineFlags(e, nullptr), 0);
}

// Each "#" starts a part, and a "*" within a part marks it. The mark is kept on the root as an
// alias with the part's number counted from 1, here 2, and then only that part takes the feature's
// colour.
TEST(InlineDescription, PartsAndTheMarkedPart) {
  InlineDescription description;
  const DictNode* root = description.Parse("#z2 rFF0000#z3 * r0000FF");
  // The root holds two nodes, the alias and the list of parts; sizes and colours belong to the
  // parts.
  ASSERT_EQ(root->count, 2);
  const DictNode* alias = dictionary::childOf(root, graphdict::kIdentKey);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->type, DICT_IDCODE);
  EXPECT_EQ(dictionary::integerAt(alias, 0), 2);
  const DictNode* parts = dictionary::childOf(root, graphdict::kPartsKey);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->type, DICT_DATUM);
  EXPECT_EQ(parts->count, 2);

  ASSERT_EQ(GraphDict_GetPartCount(root, nullptr), 2);
  const DictNode* first = GraphDict_GetPart(0, root, nullptr);
  const DictNode* second = GraphDict_GetPart(1, root, nullptr);
  EXPECT_EQ(GraphDict_GetSize(first, nullptr), 2);
  EXPECT_EQ(GraphDict_GetSize(second, nullptr), 3);
  EXPECT_EQ(GraphDict_GetIdent(root, nullptr), 2u);
  EXPECT_FALSE(PartTakesFeatureColour(root, first, nullptr));
  EXPECT_TRUE(PartTakesFeatureColour(root, second, nullptr));

  // Without a mark there is no alias and every part takes the feature colour.
  root = description.Parse("#z2#z3");
  // The description was parsed a second time, so the alias of the first text must be gone as well.
  EXPECT_EQ(dictionary::childOf(root, graphdict::kIdentKey), nullptr);
  EXPECT_TRUE(PartTakesFeatureColour(root, GraphDict_GetPart(0, root, nullptr), nullptr));
  EXPECT_TRUE(PartTakesFeatureColour(root, GraphDict_GetPart(1, root, nullptr), nullptr));
}

// Parts beyond the eighth are dropped. The last one kept has size 8, so it is the first eight that
// stay.
TEST(InlineDescription, NinePartsKeepEight) {
  InlineDescription description;
  const DictNode* root = description.Parse("#z1#z2#z3#z4#z5#z6#z7#z8#z9");
  ASSERT_EQ(GraphDict_GetPartCount(root, nullptr), 8);
  EXPECT_EQ(GraphDict_GetSize(GraphDict_GetPart(7, root, nullptr), nullptr), 8);
  EXPECT_EQ(description.partCount(), 8);
}

// Parse gets no dictionary and keeps just the name, which is looked up when the colour is read. An
// unknown name therefore parses without complaint, and the failure shows only in
// GraphDict_GetElemColor.
TEST(InlineDescription, ColourNamesReferToTheLibrary) {
  const auto dict = test::openLibrary(test::outputLibraryPath());
  ASSERT_NE(dict, nullptr);
  InlineDescription description;
  const DictNode* e = description.Parse("cgreen z1.5");
  GraphColour colour;
  EXPECT_EQ(GraphDict_GetElemColor(e, dict.get(), &colour), 1);
  EXPECT_EQ(colour.rgb, 0x0000A000);
  e = description.Parse("cnowhere");
  EXPECT_EQ(GraphDict_GetElemColor(e, dict.get(), &colour), 0);
}

}  // namespace
}  // namespace output
