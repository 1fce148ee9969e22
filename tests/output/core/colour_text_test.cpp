// Colour texts: RGB and CMYK in hexadecimal, names of the colour table; and
// the colours of style parts.

#include "output/core/colour_text.h"

#include <gtest/gtest.h>

#include <string>

#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "output/core/style_lookup.h"
#include "support/dictionary/dict_node_values.h"
#include "tests/output/core/output_test_library.h"

namespace output {
namespace {

// What a colour should hold after parsing. The rgb value has red in its lowest byte, so "#ff8000"
// is 0x000080FF; the four inks run from 0 to 1.
struct Expected {
  std::int32_t rgb;
  double cyan, magenta, yellow, black;
};

// Six digits are RGB and eight are CMYK. For "#ff8000" magenta is (255 - 128) / 255 = 127 / 255
// and yellow is 1. For "#80000000" cyan is 128 / 255 and red is 255 - 128 = 127, or 0x7F. Other
// lengths, digits outside hexadecimal and trailing blanks fail.
TEST(ParseColour, HexadecimalTexts) {
  const struct {
    const char* text;
    int result;
    Expected colour;
  } cases[] = {
      {"#00FF00", 1, {0x0000FF00, 1, 0, 1, 0}},
      {"#FFFFFF", 1, {0x00FFFFFF, 0, 0, 0, 0}},
      {"#000000", 1, {0x00000000, 0, 0, 0, 1}},
      {"#ff8000", 1, {0x000080FF, 0, 127 / 255.0, 1, 0}},
      {"#00000000", 1, {0x00FFFFFF, 0, 0, 0, 0}},
      {"#FF000000", 1, {0x00FFFF00, 1, 0, 0, 0}},
      {"#0000FFFF", 1, {0x00000000, 0, 0, 1, 1}},  // the blue sum passes 255
      {"#80000000", 1, {0x00FFFF7F, 128 / 255.0, 0, 0, 0}},
      // Failures keep the preset red.
      {"#FFF", 0, {0x000000FF, 0, 1, 1, 0}},
      {"#FFFFFFF", 0, {0x000000FF, 0, 1, 1, 0}},
      {"#GG0000", 0, {0x000000FF, 0, 1, 1, 0}},
      {"#", 0, {0x000000FF, 0, 1, 1, 0}},
      {"#00FF00 ", 0, {0x000000FF, 0, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    char name[16] = {};
    GraphColour colour;
    colour.name = name;
    colour.nameSize = sizeof name;
    // No dictionary is passed, since hexadecimal texts must parse without a library.
    EXPECT_EQ(PCDrawerBase::ParseColour(c.text, nullptr, &colour), c.result) << c.text;
    EXPECT_EQ(colour.rgb, c.colour.rgb) << c.text;
    EXPECT_DOUBLE_EQ(colour.cyan, c.colour.cyan) << c.text;
    EXPECT_DOUBLE_EQ(colour.magenta, c.colour.magenta) << c.text;
    EXPECT_DOUBLE_EQ(colour.yellow, c.colour.yellow) << c.text;
    EXPECT_DOUBLE_EQ(colour.black, c.colour.black) << c.text;
    // The name is filled with the given text on failure too.
    EXPECT_EQ(std::string(name), std::string(c.text).substr(0, sizeof name - 1)) << c.text;
  }
}

// Each of red, green and blue is 255 less its own ink and less black. With cyan 100 and black 55,
// red is 255 - 155 = 100 and the other two are 255 - 55 = 200.
TEST(ParseColour, CmykComponentsSaturateAtZero) {
  EXPECT_EQ(CmykToColorRef(0, 0, 0, 0), 0x00FFFFFF);
  EXPECT_EQ(CmykToColorRef(100, 0, 0, 55), 100 | 200 << 8 | 200 << 16);
  // Cyan and black add up to 256 here. Red must stop at 0; a wrap in the byte would give 255.
  EXPECT_EQ(CmykToColorRef(1, 0, 0, 255), 0 | 0 << 8 | 0 << 16);
  EXPECT_EQ(CmykToColorRef(0, 0, 0, 255), 0);
}

// One colour object goes through all the calls, so each result must replace what the call before
// it left behind.
TEST(ParseColour, NamesNeedTheGraphicDictionary) {
  const auto dict = test::openLibrary(test::outputLibraryPath());
  ASSERT_NE(dict, nullptr);
  char name[32] = {};
  GraphColour colour;
  colour.name = name;
  colour.nameSize = sizeof name;
  EXPECT_EQ(PCDrawerBase::ParseColour("green", dict.get(), &colour), 1);
  EXPECT_EQ(colour.rgb, 0x0000A000);
  EXPECT_STREQ(name, "green");
  EXPECT_EQ(PCDrawerBase::ParseColour("sea", dict.get(), &colour), 1);  // given in CMYK
  EXPECT_DOUBLE_EQ(colour.cyan, 0.4);
  // A name the library does not have fails. The colour goes from the previous "sea" back to the
  // preset red, while the name buffer still receives the text that was asked for.
  EXPECT_EQ(PCDrawerBase::ParseColour("purple", dict.get(), &colour), 0);
  EXPECT_EQ(colour.rgb, 0x000000FF);
  EXPECT_STREQ(name, "purple");
  // The same name that parsed above fails without a dictionary to look it up in.
  EXPECT_EQ(PCDrawerBase::ParseColour("green", nullptr, &colour), 0);
  // Only the single line feed counts as the edit colour here; neither two of them nor an empty
  // text do.
  EXPECT_TRUE(IsEditColourText("\n"));
  EXPECT_FALSE(IsEditColourText("\n\n"));
  EXPECT_FALSE(IsEditColourText(""));
}

// In "dot" and "pair" each part takes the feature's colour. In "beacon" only the second does, and
// the first keeps its own ink.
TEST(PartColour, TheAliasDecidesWhichPartsTakeTheFeatureColour) {
  const auto dict = test::openLibrary(test::outputLibraryPath());
  ASSERT_NE(dict, nullptr);
  const struct {
    const char* style;
    std::vector<std::string> partColours;
    std::vector<bool> takeFeatureColour;
  } cases[] = {
      {"dot", {"red"}, {true}},
      {"pair", {"red", "blue"}, {true, true}},
      {"beacon", {"ink", "green"}, {false, true}},
  };
  for (const auto& c : cases) {
    const DictNode* style = FindStyleByName(c.style, StyleSection::kSymbols, dict.get());
    ASSERT_NE(style, nullptr) << c.style;
    // The count has to match before the loop, which uses the part number as an index into the
    // expected lists.
    ASSERT_EQ(GraphDict_GetPartCount(style, dict.get()), static_cast<int>(c.partColours.size())) << c.style;
    for (std::size_t i = 0; i < c.partColours.size(); ++i) {
      const DictNode* part = GraphDict_GetPart(static_cast<int>(i), style, dict.get());
      GraphColour colour;
      char name[32] = {};
      EXPECT_EQ(PCDrawerBase::GetPartColour(part, dict.get(), &colour, name, sizeof name), 1) << c.style << i;
      EXPECT_EQ(name, c.partColours[i]) << c.style << i;
      EXPECT_EQ(colour.name, nullptr);  // the buffer was lent for the call only
      EXPECT_EQ(PartTakesFeatureColour(style, part, dict.get()), c.takeFeatureColour[i]) << c.style << i;
    }
  }
}

// The shipped default library: every colour parses by its name, and every
// part of its styles gives its colour.
TEST(ShippedLibraryColours, EveryColourAndPartResolves) {
  const auto dict = test::openLibrary(test::shippedCityLibraryPath());
  ASSERT_NE(dict, nullptr);
  const int colours = GraphDict_GetColourCount(dict.get());
  // A lower bound, so that an empty or wrongly opened library cannot pass by giving the loop
  // nothing to check.
  ASSERT_GT(colours, 10);
  for (int i = 0; i < colours; ++i) {
    const DictNode* entry = GraphDict_GetColour(i, dict.get());
    ASSERT_NE(entry, nullptr);
    char name[64] = {};
    // The colour is read by two routes, through its name and through its key, and both must give
    // the same rgb.
    GraphColour byName;
    byName.name = name;
    byName.nameSize = sizeof name;
    EXPECT_EQ(PCDrawerBase::ParseColour(entry->name, dict.get(), &byName), 1) << entry->name;
    GraphColour byKey;
    ASSERT_EQ(GraphDict_GetColor(entry->key, dict.get(), &byKey), 1);
    EXPECT_EQ(byName.rgb, byKey.rgb) << entry->name;
    EXPECT_STREQ(name, entry->name);
  }
  // Symbols, lines and regions each have their own order list and their own lookup. The table
  // pairs the count and key functions with the section, so that one loop can walk all three.
  const struct {
    int (*count)(const GraphDict_t*);
    std::uint32_t (*keyAt)(int, const GraphDict_t*);
    StyleSection section;
  } orders[] = {{GraphDict_GetSymbolOrderCount, GraphDict_GetSymbolOrderKey, StyleSection::kSymbols},
                {GraphDict_GetLineOrderCount, GraphDict_GetLineOrderKey, StyleSection::kLines},
                {GraphDict_GetAreaOrderCount, GraphDict_GetAreaOrderKey, StyleSection::kRegions}};
  int parts = 0;
  for (const auto& order : orders) {
    for (int i = 0; i < order.count(dict.get()); ++i) {
      // The order list gives only keys. A key that finds no style in its section is an error of
      // the library, and the loop could not go on with a null style.
      const std::uint32_t key = order.keyAt(i, dict.get());
      const DictNode* style = order.section == StyleSection::kSymbols ? GraphDict_GetSymbol(key, dict.get())
                              : order.section == StyleSection::kLines ? GraphDict_GetLine(key, dict.get())
                                                                      : GraphDict_GetRegion(key, dict.get());
      ASSERT_NE(style, nullptr);
      for (int p = 0; p < GraphDict_GetPartCount(style, dict.get()); ++p) {
        char name[64] = {};
        GraphColour colour;
        EXPECT_EQ(PCDrawerBase::GetPartColour(GraphDict_GetPart(p, style, dict.get()), dict.get(), &colour, name,
                                              sizeof name),
                  1)
            << style->name << " part " << p;
        // The part's colour name is parsed back and must lead to the same rgb. No name buffer is
        // lent this time, so ParseColour has to manage without one.
        GraphColour again;
        EXPECT_EQ(PCDrawerBase::ParseColour(name, dict.get(), &again), 1) << name;
        EXPECT_EQ(again.rgb, colour.rgb) << name;
        ++parts;
      }
    }
  }
  // Guards against order lists or styles that turn out empty, in which case the checks above would
  // not have run at all.
  EXPECT_GT(parts, 20);
}

}  // namespace
}  // namespace output
