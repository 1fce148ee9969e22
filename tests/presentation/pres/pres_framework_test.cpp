// Orders, groups, word appends, the dispatcher, the unknown-object
// fallbacks and the text helper of the presentation procedures.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "formats/registry/display_groups.h"
#include "platform/gdi/gdi_types.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/label_placement.h"
#include "presentation/pres/pres_framework.h"
#include "tests/presentation/pres/pres_fixture.h"
#include "tests/chart/feature_fixture.h"

namespace {

using chart::test::AttrValue;
using chart::test::text;

// Adds a presentation context to the feature fixture, so that tests can call single presentation
// functions and read the item and the word buffer directly. A test that looks at the words of
// several items calls startItem between them, because words otherwise pile up in the same buffer.
class PresFrameworkTest : public chart::test::FeatureFixture {
 protected:
  PresFrameworkTest() {
    m_context.dictionaryCount = 1;
    // The context keeps the address, so assigning m_version in a test changes the version that the
    // dispatcher sees.
    m_context.dictionaryVersions = &m_version;
  }

  // A feature of the class with the geometry kind (1 point, 2 line, 3 area).
  const ChFeature* featureOf(std::uint16_t classCode, int geometryKind, const std::vector<AttrValue>& values = {}) {
    ChFeature* record = at(feature(classCode, values));
    // The kind is written into the flag bits and no geometry is attached here. Kind 0 gives a
    // feature that is neither point, line nor area.
    record->flags = (record->flags & ~kChFeatureGeomKindMask) | static_cast<std::uint32_t>(geometryKind);
    return record;
  }

  // Word tables, flags and hiddenCategories stay as they were. Old words also remain in the
  // buffer, but kinds() stops at wordCount.
  void startItem() {
    m_item = PresItem{};
    m_context.wordCount = 0;
  }

  std::vector<int> kinds() const {
    std::vector<int> result;
    for (int i = 0; i < m_context.wordCount; ++i) result.push_back(Pres_WordKind(m_context.words[i]));
    return result;
  }

  const char* groupName() const {
    return Tool_NameListGet(m_groups->names, static_cast<int>(m_item.groupAndMarks & PRES_ITEM_GROUP_MASK));
  }

  template <typename Record>
  Record recordOf(int word) const {
    return pres_test::recordOf<Record>(const_cast<PresTables*>(&m_tables), m_context.words[word]);
  }

  // Declared before the references below, which bind to its members. The chart it takes belongs to
  // the base class, which is already constructed by then.
  pres_test::PresContextHolder m_holder{chart};
  PresTables& m_tables = m_holder.tables;
  DisplayGroupTable*& m_groups = m_holder.groups;
  PresItem& m_item = m_holder.item;
  PresContext& m_context = m_holder.context;
  std::int32_t m_version = 3;
};

// The expected splits divide by 16 below 160, by 160 up to 1599 and by 1600 from there on; the
// quotient is the priority, the remainder the mask. So 49 is 3 * 16 + 1, 642 is 4 * 160 + 2 and
// 9601 is 6 * 1600 + 1. The cases 159, 160, 1599 and 1600 sit at the changes of layer, and 1599
// shows a mask as large as 159.
TEST(PresOrder, ValuesSplitIntoLayerPriorityAndMask) {
  const struct {
    int value;
    int layer, priority, mask;
  } cases[] = {{49, 0, 3, 1}, {81, 0, 5, 1}, {18, 0, 1, 2}, {642, 1, 4, 2}, {9600, 2, 6, 0}, {9601, 2, 6, 1},
               {159, 0, 9, 15}, {160, 1, 1, 0}, {1599, 1, 9, 159}, {1600, 2, 1, 0}};
  for (const auto& c : cases) {
    const PresOrder order = Pres_OrderOf(c.value);
    EXPECT_EQ(order.layer, c.layer) << c.value;
    EXPECT_EQ(order.priority, c.priority) << c.value;
    EXPECT_EQ(order.mask, c.mask) << c.value;
  }
}

// Order 9601 carries mask 1, which hiddenCategories 1 hides, so the item gets no group. A symbol
// is then refused: the call returns null and the buffer stays empty.
TEST_F(PresFrameworkTest, HiddenCategoriesLeaveTheItemWithoutGroup) {
  m_context.hiddenCategories = 1;
  Pres_SetOrder(&m_context, 9601, "Navigational aids");
  EXPECT_EQ(m_item.groupAndMarks & PRES_ITEM_GROUP_MASK, 0u);
  EXPECT_EQ(Pres_AddSymbol(&m_context, 1, 2), nullptr);
  EXPECT_EQ(m_context.wordCount, 0);
  Pres_SetOrder(&m_context, 9600, "Navigational aids");  // mask 0: never hidden
  EXPECT_STREQ(groupName(), "Navigational aids");
  EXPECT_EQ(m_item.displayBucket, 2);
  EXPECT_EQ(m_item.displayRank, 6);
  // Mask 1 would be hidden here too, yet the group is expected: the last argument, true, lets the
  // order through in spite of hiddenCategories.
  Pres_SetOrderFields(&m_context, 2, 1, 1, "Soundings", true);
  EXPECT_STREQ(groupName(), "Soundings");
  // The group from the call before has to go: a null name leaves none, even with mask 0.
  Pres_SetOrder(&m_context, 9600, nullptr);
  EXPECT_EQ(m_item.groupAndMarks & PRES_ITEM_GROUP_MASK, 0u);
}

TEST_F(PresFrameworkTest, AValueWordStaysLastAndTheBufferKeepsItsTerminator) {
  Pres_SetOrder(&m_context, 642, "Soundings");
  Pres_AddLine(&m_context, 3, 0, 1);
  Pres_AddValue(&m_context, 1234);
  Pres_AddSymbol(&m_context, 2, 7);
  EXPECT_EQ(kinds(), (std::vector<int>{PRES_KIND_LINE, PRES_KIND_SYMBOL, PRES_KIND_VALUE}));
  EXPECT_EQ(m_context.words[2], 1234u << 8 | PRES_KIND_VALUE);
  EXPECT_EQ(Pres_AddWord(13, &m_context, nullptr), nullptr);
  EXPECT_EQ(Pres_AddWord(-1, &m_context, nullptr), nullptr);
  EXPECT_EQ(m_context.wordCount, 3);
  // Ten more symbols bring the buffer to its limit. The count must stop at PRES_MAX_WORDS with the
  // value word still in the last place, and symbol 7 must still be in position 1, so a word
  // already placed isn't overwritten.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Pres_AddSymbol(&m_context, 2, 100 + i), m_context.words);
  EXPECT_EQ(m_context.wordCount, PRES_MAX_WORDS);
  EXPECT_EQ(Pres_WordKind(m_context.words[PRES_MAX_WORDS - 1]), PRES_KIND_VALUE);
  EXPECT_EQ(recordOf<DrawSymbolStyle>(1).symbol, 7u);
}

TEST_F(PresFrameworkTest, EmptyItemsCarryOneWordOfKindZero) {
  m_context.hiddenCategories = 0xFF;
  Pres_AddLine(&m_context, 1, 0, 1);
  // The group and layer 2 are set although hiddenCategories is 0xFF, so hiding doesn't apply to
  // this call. The single word left is zero, which reads as kind 0.
  EXPECT_EQ(Pres_SetEmpty(&m_context, "Metaobjects"), m_context.words);
  EXPECT_EQ(m_context.wordCount, 1);
  EXPECT_EQ(m_context.words[0], 0u);
  EXPECT_EQ(m_item.displayBucket, 2);
  EXPECT_STREQ(groupName(), "Metaobjects");
}

TEST_F(PresFrameworkTest, TheDispatcherChecksEditionAndDictionaryFirst) {
  const ChFeature* buoy = featureOf(chart::test::kBuoy, 1);
  ASSERT_NE(Pres_PresentFeature(buoy, &m_context), nullptr);
  EXPECT_EQ((m_item.flags & PRES_ITEM_GEOMETRY_KIND_MASK) >> PRES_ITEM_GEOMETRY_KIND_SHIFT, 1u);
  startItem();
  m_version = 22;  // even: not presented
  EXPECT_EQ(Pres_PresentFeature(buoy, &m_context), nullptr);
  m_version = 3;
  m_context.dictionaryIndex = 1;  // another dictionary only
  EXPECT_EQ(Pres_PresentFeature(buoy, &m_context), nullptr);
  m_context.dictionaryIndex = 0;
  EXPECT_NE(Pres_PresentFeature(buoy, &m_context), nullptr);
  m_context.dictionaryCount = 0;  // no version known: not presented
  EXPECT_EQ(Pres_PresentFeature(buoy, &m_context), nullptr);
}

TEST_F(PresFrameworkTest, TopMarksAndMetaFeatures) {
  Pres_PresentFeature(featureOf(144, 1), &m_context);
  EXPECT_EQ(m_item.displayBucket, 2);
  EXPECT_EQ(m_item.displayRank, 6);
  EXPECT_EQ(m_item.displaySubRank, 1);
  EXPECT_STREQ(groupName(), "Navigational aids");

  startItem();
  // Even with this mask a feature of class 300 gets the same result as Pres_SetEmpty gives: one
  // word of kind 0 and the Metaobjects group.
  m_context.hiddenCategories = 0xFF;
  EXPECT_EQ(Pres_PresentFeature(featureOf(300, 0), &m_context), m_context.words);
  EXPECT_EQ(kinds(), (std::vector<int>{0}));
  EXPECT_STREQ(groupName(), "Metaobjects");
}

// The families aren't plain ranges of codes: 305, 308 and 312 go to three different ones, while
// 24, 70, 115 and 131 share Further with 500.
TEST(PresFamilies, ClassesGoToTheirProcedureFamily) {
  const struct {
    int code;
    PresFamily family;
  } cases[] = {{129, PresFamily::SoundingsAndNature}, {159, PresFamily::ObstructionsAndAreas},
               {74, PresFamily::Constructions},       {106, PresFamily::LinearConstructions},
               {95, PresFamily::HydraulicStructures}, {124, PresFamily::NavigationalAids},
               {305, PresFamily::TidesAndRoutes},     {60, PresFamily::SpecialAreasAndRoutes},
               {308, PresFamily::ConstructionsAndMeta}, {144, PresFamily::TopMark},
               {312, PresFamily::Meta},              {24, PresFamily::Further},
               {70, PresFamily::Further},            {131, PresFamily::Further},
               {500, PresFamily::Further},           {115, PresFamily::Further}};
  for (const auto& c : cases) EXPECT_EQ(Pres_FamilyOf(c.code), c.family) << c.code;
}

// The function is called without the dispatcher and without Pres_SetOrder, so the order and group
// seen here are its own.
TEST_F(PresFrameworkTest, UnknownObjectsByGeometry) {
  Pres_UnknownObject(featureOf(500, 1), &m_context);
  EXPECT_EQ(kinds(), (std::vector<int>{PRES_KIND_SYMBOL}));
  EXPECT_EQ(recordOf<DrawSymbolStyle>(0).symbol, 20u);
  EXPECT_EQ(m_item.displayBucket, 2);
  EXPECT_EQ(m_item.displayRank, 5);
  EXPECT_STREQ(groupName(), "Unknown objects");

  startItem();
  Pres_UnknownObject(featureOf(500, 2), &m_context);
  ASSERT_EQ(kinds(), (std::vector<int>{PRES_KIND_PATTERN_LINE}));
  const auto& pattern = recordOf<DrawPatternLineStyle>(0);
  // The expected codes are cast to char, as the record stores them, so 145 compares equal whether
  // char is signed or not.
  EXPECT_EQ(std::string(pattern.characters), std::string({char(145), char(145), char(53), char(145)}));

  startItem();
  Pres_UnknownObject(featureOf(500, 3), &m_context);
  ASSERT_EQ(kinds(), (std::vector<int>{PRES_KIND_LINE, PRES_KIND_AREA_FILL}));
  EXPECT_EQ(recordOf<DrawLineStyle>(0).style, -1);
  EXPECT_EQ(recordOf<DrawAreaStyle>(1).pattern, 0x00210027u);
  EXPECT_EQ(m_item.displayRank, 5);
  EXPECT_EQ(m_item.displayBucket, 0);

  startItem();
  EXPECT_EQ(Pres_UnknownObject(featureOf(500, 0), &m_context), nullptr);
}

TEST_F(PresFrameworkTest, UnknownGeometriesByGeometry) {
  Pres_UnknownGeometry(featureOf(29, 1), &m_context);
  EXPECT_EQ(recordOf<DrawSymbolStyle>(0).symbol, 138u);
  EXPECT_EQ(m_item.displayRank, 1);
  EXPECT_EQ(m_item.displaySubRank, 2);
  startItem();
  Pres_UnknownGeometry(featureOf(29, 3), &m_context);
  EXPECT_EQ(recordOf<DrawLineStyle>(0).style, -2);
  EXPECT_EQ(m_item.displayBucket, 0);
  EXPECT_EQ(m_item.displayRank, 1);
}

TEST_F(PresFrameworkTest, NamesPreferTheNationalOneWhenAsked) {
  const ChFeature* both =
      featureOf(chart::test::kBuoy, 1, {{chart::test::kName, 8, text("Harbour")}, {chart::test::kNatName, 8, text("Hamn")}});
  const ChFeature* plain = featureOf(chart::test::kBuoy, 1, {{chart::test::kName, 8, text("Pier")}});
  EXPECT_STREQ(Pres_GetObjectName(both, dictionary, &m_context), "Harbour");
  m_context.flags |= PRES_FLAG_NATIONAL_NAMES;
  EXPECT_STREQ(Pres_GetObjectName(both, dictionary, &m_context), "Hamn");
  EXPECT_STREQ(Pres_GetObjectName(plain, dictionary, &m_context), "Pier");
  EXPECT_EQ(Pres_GetInformation(plain, dictionary, &m_context), nullptr);
  const std::uint8_t three = 3;
  EXPECT_EQ(Pres_AttrByteIs(&three, 3), 1);
  EXPECT_EQ(Pres_AttrByteIs(&three, 4), 0);
  // A null pointer counts as no match, so the result for an absent attribute byte is 0 and not a
  // crash.
  EXPECT_EQ(Pres_AttrByteIs(nullptr, 3), 0);
}

// In "15110" the first 1 picks Arial, 5 gives weight 500, the next 1 is upright and 10 gives
// height -10. A name in angle brackets replaces the first digit, so "<Courier New>6214" goes on
// with the weight 6. Strings that stop early take weight 500, upright, height -7. Refused are font
// 3, a missing closing bracket and a name of 32 characters, one more than lfFaceName holds beside
// its terminator.
TEST_F(PresFrameworkTest, TextStylesFromStyleStrings) {
  const struct {
    const char* style;
    const char* face;  // null: refused
    int weight;
    int italic;
    int height;
  } cases[] = {
      {"15110", "Arial", 500, 0, -10},
      // Character 2 is the width: "1" upright, "2" italic.
      {"26112", "Times New Roman", 700, 0, -12},
      {"26212", "Times New Roman", 700, 1, -12},
      {"14100", "Arial", 100, 0, -7},
      {"1", "Arial", 500, 0, -7},
      {"<Courier New>6214", "Courier New", 700, 1, -14},
      {"<Courier New>", "Courier New", 500, 0, -7},
      {"35110", nullptr, 0, 0, 0},
      {"<Courier New", nullptr, 0, 0, 0},
      {"<ABCDEFGHIJKLMNOPQRSTUVWXYZ012345>5110", nullptr, 0, 0, 0},
  };
  Pres_SetOrder(&m_context, 9600, "Texts");
  for (const auto& c : cases) {
    // Only the count is reset, since startItem would also wipe the group set above the loop.
    m_context.wordCount = 0;
    PresWord* words = Pres_TextItem(&m_context, "Harbour", 3, 3, 3, c.style, 2, 1, 5);
    if (!c.face) {
      // A refused style returns null, whereas the null text tested after the loop returns the
      // buffer. Neither adds a word.
      EXPECT_EQ(words, nullptr) << c.style;
      EXPECT_EQ(m_context.wordCount, 0) << c.style;
      continue;
    }
    ASSERT_EQ(m_context.wordCount, 1) << c.style;
    const auto& record = recordOf<LabelTextRecord>(0);
    EXPECT_EQ(record.alignment, 0u);
    EXPECT_EQ(record.layout, 3 | 0 << 3 | 3 << 6);
    EXPECT_EQ(record.dx, 2);
    EXPECT_STREQ(Draw_GetTextString(&m_tables, record.stringWord), "Harbour");
    const auto* font = static_cast<const platform::gdi::LOGFONTA*>(Draw_GetRecord(&m_tables, record.styleWord));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->lfFaceName, c.face) << c.style;
    EXPECT_EQ(font->lfWeight, c.weight) << c.style;
    EXPECT_EQ(font->lfItalic, c.italic) << c.style;
    EXPECT_EQ(font->lfHeight, c.height) << c.style;
    EXPECT_EQ(font->lfCharSet, 1);
  }
  m_context.wordCount = 0;
  EXPECT_EQ(Pres_TextItem(&m_context, nullptr, 1, 1, 0, "15110", 0, 0, 0), m_context.words);
  EXPECT_EQ(m_context.wordCount, 0);
  ASSERT_NE(Pres_TextItem(&m_context, "A", 1, 2, 0, "15110", 0, 0, 0), nullptr);
  EXPECT_EQ(recordOf<LabelTextRecord>(0).alignment, platform::gdi::TA_CENTER | platform::gdi::TA_BASELINE);
  EXPECT_EQ(recordOf<LabelTextRecord>(0).layout, 3 << 3 | 0 << 6);
}

// Groups 10 to 19 follow the flag for important texts and the other groups tested follow the flag
// for other texts; 9, 10, 19 and 20 check both ends of that range. A text left out is no failure:
// Pres_Text still returns the buffer, and only the word count stays 0.
TEST_F(PresFrameworkTest, TextGroupsFollowTheirFlags) {
  const struct {
    int group;
    std::uint32_t flags;
    bool drawn;
  } cases[] = {{11, PRES_FLAG_IMPORTANT_TEXTS, true}, {11, PRES_FLAG_OTHER_TEXTS, false},
               {10, PRES_FLAG_IMPORTANT_TEXTS, true}, {19, PRES_FLAG_IMPORTANT_TEXTS, true},
               {9, PRES_FLAG_OTHER_TEXTS, true},      {20, PRES_FLAG_OTHER_TEXTS, true},
               {23, PRES_FLAG_IMPORTANT_TEXTS, false}, {29, PRES_FLAG_OTHER_TEXTS, true},
               {1, PRES_FLAG_OTHER_TEXTS, true},      {100, PRES_FLAG_IMPORTANT_TEXTS, false}};
  Pres_SetOrder(&m_context, 9600, "Texts");
  for (const auto& c : cases) {
    m_context.wordCount = 0;
    // Assigned and not OR-ed, so each case runs with a single text flag.
    m_context.flags = c.flags;
    EXPECT_EQ(Pres_Text(&m_context, "Quay", 1, 1, 0, "15110", 0, 0, 0, c.group), m_context.words) << c.group;
    EXPECT_EQ(m_context.wordCount, c.drawn ? 1 : 0) << c.group;
  }
}

}  // namespace
