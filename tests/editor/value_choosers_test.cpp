// The value choosers' computations: entries, colour cells and answers,
// prefixes, list offers, the spin box's numbers and the spin popup's place.

#include "editor/value_choosers.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "tests/editor/attr_fixture.h"

namespace editor_test {
namespace {

// Empty pieces are dropped, so a leading, trailing or doubled bar adds no entry: "a||b" gives two
// entries and "" gives none.
TEST(ValueChoosers, SimpleListEntries) {
  const struct {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"a||b", {"a", "b"}}, {"", {}}, {"|x|", {"x"}}, {"one", {"one"}}, {"a|b|c", {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(editor::SplitChooserEntries(c.text), c.entries) << c.text;
  // Only the first 65534 characters count.
  const std::string longEntry(editor::kSimpleListTextLimit - 1, 'a');
  // The entry is one character short of the limit, so the bar takes the last counted place and b
  // falls outside it. One character fewer, as in the next check, makes b the last that counts.
  EXPECT_EQ(editor::SplitChooserEntries(longEntry + "|b", editor::kSimpleListTextLimit).size(), 1u);
  EXPECT_EQ(editor::SplitChooserEntries(longEntry.substr(1) + "|b", editor::kSimpleListTextLimit).size(), 2u);
}

// As the deleter of a unique_ptr this closes the library on every way out of a test, a failed
// ASSERT included.
struct LibraryCloser {
  void operator()(GraphDict_t* library) const { GraphDict_Close(library); }
};

// The colours are written out of name order, so sorted cells can be told from cells left as
// written. The result is null when a step fails, so callers must check it.
std::unique_ptr<GraphDict_t, LibraryCloser> colourLibrary() {
  const char* text = R"(
colors {
  zeta { ubyte rgb { 0 0 255 } }
  Alpha { ubyte rgb { 255 0 0 } }
  beta { ubyte rgb { 0 255 0 } }
}
)";
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(text, message);
  EXPECT_NE(tree, nullptr) << message;
  GraphDict_t* library = tree ? GraphDict_Build(tree, GRAPHDICT_POINT_SCALE, message) : nullptr;
  EXPECT_NE(library, nullptr) << message;
  return std::unique_ptr<GraphDict_t, LibraryCloser>(library);
}

TEST(ValueChoosers, ColourCellsSortByNameAndAnswerTableNumbers) {
  auto library = colourLibrary();
  ASSERT_TRUE(library);
  const auto cells = editor::ColourCells(library.get());
  // Three colours and the leading "no color" cell.
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].colour, -1);
  EXPECT_EQ(cells[1].name, "Alpha");
  EXPECT_EQ(cells[2].name, "beta");
  EXPECT_EQ(cells[3].name, "zeta");
  // Answers are numbers from 1 in the library's own order; cell 0 is "no color".
  auto number = [&](const char* name) {
    // The expected number is looked up by name, so the test does not depend on the order in which
    // the library keeps its colours.
    for (int i = 0; i < GraphDict_GetColourCount(library.get()); ++i)
      if (std::string(GraphDict_GetColour(i, library.get())->name) == name) return i + 1;
    return -1;
  };
  EXPECT_EQ(editor::ColourResult(cells, 1, library.get()), number("Alpha"));
  EXPECT_EQ(editor::ColourResult(cells, 2, library.get()), number("beta"));
  EXPECT_EQ(editor::ColourResult(cells, 3, library.get()), number("zeta"));
  EXPECT_EQ(editor::ColourResult(cells, 0, library.get()), 0);
  EXPECT_EQ(editor::InitialColourCell(cells, "beta"), 2);
  // The name must match in case too; a name that is not found falls back to cell 0.
  EXPECT_EQ(editor::InitialColourCell(cells, "BETA"), 0);
  EXPECT_EQ(editor::InitialColourCell(cells, "unknown"), 0);
  EXPECT_EQ(editor::ColourCells(nullptr).size(), 1u);
}

// The entry sharing the most leading letters wins, whatever their case. "BUS" shares three with
// Bush but two with buoy, and "beacons" still finds the shorter Beacon. With nothing shared the
// answer is 0.
TEST(ValueChoosers, FindByPrefix) {
  const std::vector<std::string> names = {"Anchor", "buoy", "Bush", "Beacon"};
  const struct {
    // A std::string with a given length, because the last case holds zero bytes that would end a C
    // string early.
    std::string text;
    int entry;
  } cases[] = {
      {"bu", 1},  // buoy and Bush share two letters: the earlier wins
      {"BUS", 2},
      {"", 0},
      {"x", 0},
      {"beacons", 3},
      {std::string("\x1b\x02" "b\0e\0", 6), 3},  // wide national text
  };
  for (const auto& c : cases) EXPECT_EQ(editor::FindByPrefix(names, c.text), c.entry) << c.text;
  // An empty list answers 0 as well, so 0 does not prove that there is an entry to use.
  EXPECT_EQ(editor::FindByPrefix({}, "a"), 0);
}

TEST_F(AttrFixture, ListOffersAndCollects) {
  editor::AttrRow list = row("LIST");
  list.listValues = {0, 3, 1, 3, 9};
  editor::ListOffer offer = editor::OfferListValues(list);
  EXPECT_EQ(offer.offered, (std::vector<std::uint16_t>{1, 2, 3}));
  // Marks go by position in the offer: 1 and 3 are set. The 9 is not offered, so it has no mark
  // and is lost on collecting.
  EXPECT_EQ(offer.marked, (std::vector<bool>{true, false, true}));
  // Zeros and repeats are gone; values come back in offered order.
  EXPECT_EQ(editor::CollectListValues(offer), (std::vector<std::uint16_t>{1, 3}));
  offer.marked[1] = true;
  EXPECT_EQ(editor::CollectListValues(offer), (std::vector<std::uint16_t>{1, 2, 3}));

  // Sub-kinds of a class with value references: only those are offered.
  editor::AttrRow kinds = row("SUBKND");
  kinds.classItem = Dict_ObjectItemByCode(1651, m_dict);
  kinds.listValues = {2, 5};
  ASSERT_TRUE(editor::ListIsClassRestricted(kinds));
  offer = editor::OfferListValues(kinds);
  // This offer is not in numeric order, so value 2 sits at index 1. The row's 5 is not offered and
  // drops out.
  EXPECT_EQ(offer.offered, (std::vector<std::uint16_t>{4, 2}));
  EXPECT_EQ(offer.marked, (std::vector<bool>{false, true}));
  offer.marked[0] = true;
  EXPECT_EQ(editor::CollectListValues(offer), (std::vector<std::uint16_t>{4, 2}));
  // A class without references offers every value.
  kinds.classItem = Dict_ObjectItemByCode(1652, m_dict);
  EXPECT_FALSE(editor::ListIsClassRestricted(kinds));
  EXPECT_EQ(editor::OfferListValues(kinds).offered.size(), 5u);
}

// No number means that the text is to be ignored, while blank text counts as 0. A number too long
// to hold becomes 1 << 40, still beyond 32 bits, so a later clamp to limits of that size ends at
// the upper one.
TEST(ValueChoosers, SpinNumbers) {
  const struct {
    const char* text;
    std::optional<long long> number;
  } cases[] = {
      {"12", 12}, {" -7 ", -7}, {"", 0}, {"   ", 0}, {"-", std::nullopt}, {"-0", std::nullopt},
      {"12a", std::nullopt}, {"+3", std::nullopt}, {"1-2", std::nullopt}, {"0", 0},
      {"99999999999999999999", 1LL << 40},
  };
  for (const auto& c : cases) EXPECT_EQ(editor::ReadSpinNumber(c.text), c.number) << c.text;
}

// Each line holds a mode, the attribute it edits and its partner, with 0 for none. Partners name
// each other, as 570 and 571 do.
TEST(ValueChoosers, ShiftModesAndPairs) {
  const int table[][3] = {{570, 1658, 571}, {571, 1659, 570}, {572, 1664, 573}, {573, 1665, 572},
                          {574, 1662, 575}, {575, 1663, 574}, {578, 1677, 0},   {581, 1653, 0},
                          {576, 0, 0},      {511, 0, 0}};
  for (const auto& row : table) {
    EXPECT_EQ(editor::ShiftModeAttribute(row[0]), row[1]) << row[0];
    EXPECT_EQ(editor::PairedShiftMode(row[0]), row[2]) << row[0];
  }
}

// The popup goes 50 right of the cursor and 50 above it. At x 1580 it would end at 1730, past
// 1600, so it moves to 1580 - 50 - 100 = 1430. At the bottom, 940 + 200 passes 1000, so y becomes
// 1000 - 200 - 1 = 799.
TEST(ValueChoosers, SpinPopupPlaces) {
  const struct {
    int cursorX, cursorY, width, height, x, y;
  } cases[] = {
      {500, 500, 100, 30, 550, 450},
      {1580, 500, 100, 30, 1430, 450},  // would pass the right edge: left of the cursor
      {500, 990, 100, 30, 550, 940},
      {500, 990, 100, 200, 550, 799},   // would pass the bottom edge
      {10, 500, 2000, 30, 0, 450},      // fits on neither side
  };
  for (const auto& c : cases) {
    const auto place = editor::PlaceSpinPopup(c.cursorX, c.cursorY, c.width, c.height, 0, 0, 1600, 1000);
    EXPECT_EQ(place.x, c.x) << c.cursorX << "," << c.cursorY;
    EXPECT_EQ(place.y, c.y) << c.cursorX << "," << c.cursorY;
  }
}

}  // namespace
}  // namespace editor_test
