// What the attribute sheet's choosers offer and store.

#include "editor/attr_choosers.h"

#include <cmath>

#include "tests/editor/attr_fixture.h"

namespace editor_test {
namespace {

using editor::AttrChooser;
using editor::AttrRow;

// The tests cover two halves of the choosers: the rules that decide which chooser or button a cell
// gets from its type, code, column and class, and the Apply functions that turn the user's answer
// into a stored value. An answer from a list is its position counted from 1, with 0 for a
// cancelled list. The Apply functions report whether the value changed, and the tests compare that
// with the row's stored bytes. A value equal to the default is removed, not stored, so "absent"
// and "default" are one state.
TEST_F(AttrFixture, NumberChoosersStoreRemoveOrKeep) {
  enum Outcome { Unchanged, Removed, Stored };
  const struct {
    const char* attr;
    std::uint32_t classCode;
    // The starting value decides what a signed entry gives: 350 with "+30" is 380, stored as 20,
    // while -350 gives -320. An absent value counts as 0, so "-500" on an absent TXTOFS stores
    // -500.
    double before;  // NaN: absent
    // ORIENT has nine entries, so 10 lies past the end and, like 0, must change nothing.
    int choice;
    // A result equal to the default removes the attribute: TXTOFS 10 with "-10" comes to 0. For
    // CELLNO 10 the entry "0" removes too, so it sets the value and doesn't add to it.
    Outcome outcome;
    // Compared only for Stored; the other outcomes carry a filler 0.
    double after;
  } cases[] = {
      {"ORIENT", 1651, 350, 5, Stored, 20},  // "+30" wraps
      {"ORIENT", 1651, -350, 5, Stored, -320},  // the remainder keeps the sign
      {"ORIENT", 1651, 0, 1, Unchanged, 0},
      {"ORIENT", 1651, NAN, 1, Unchanged, 0},
      {"ORIENT", 1651, 45, 1, Removed, 0},
      {"ORIENT", 1651, 45, 3, Stored, 180},
      {"TXTOFS", 1651, 10, 6, Removed, 0},  // "-10"
      {"TXTOFS", 1651, 10, 7, Removed, 0},  // "no value"
      {"TXTOFS", 1651, 10, 13, Stored, 510},
      {"TXTOFS", 1651, NAN, 1, Stored, -500},
      {"TNTHGP", 1651, 5, 5, Stored, 15},
      {"WIDTH", 1658, NAN, 2, Stored, 10000},
      {"WIDTH", 1662, NAN, 3, Stored, 15000},
      {"WIDTH", 1651, NAN, 4, Stored, 50},
      {"FONTHT", 1651, NAN, 9, Stored, 14},
      {"LINWID", 1651, 2, 4, Removed, 0},  // 1 is the default width
      {"LINWID", 1651, NAN, 1, Stored, 0.25},
      {"CELLNO", 1651, NAN, 1, Stored, -45},
      {"CELLNO", 1651, 10, 5, Removed, 0},
      {"ORIENT", 1651, 45, 0, Unchanged, 0},  // cancelled
      {"ORIENT", 1651, 45, 10, Unchanged, 0},
  };
  for (const auto& c : cases) {
    AttrRow r = row(c.attr);
    // NaN leaves the new row without a value.
    if (!std::isnan(c.before)) r.SetValue(f64(c.before).data());
    // The bytes are kept so that an Unchanged case can prove that nothing was rewritten, not even
    // with an equal value in another form.
    const Bytes before = stored(r);
    const bool changed = editor::ApplyNumberChoice(r, r.Code(), c.classCode, c.choice);
    const std::string where = std::string(c.attr) + " " + std::to_string(c.before) + " #" + std::to_string(c.choice);
    EXPECT_EQ(changed, c.outcome != Unchanged) << where;
    // The flag must still be 0 after an unchanged choice even when SetValue gave the row its start
    // value, so SetValue itself may not raise it.
    EXPECT_EQ(r.modified, c.outcome != Unchanged ? 1 : 0) << where;
    bool present = false;
    const Bytes after = stored(r, &present);
    if (c.outcome == Unchanged) {
      EXPECT_EQ(after, before) << where;
    }
    if (c.outcome == Removed) {
      EXPECT_FALSE(present) << where;
    }
    if (c.outcome == Stored) {
      EXPECT_TRUE(present) << where;
      EXPECT_EQ(after, f64(c.after)) << where;
    }
  }
}

TEST_F(AttrFixture, PriorityChooserStoresIntegers) {
  AttrRow r = row("PRIORT");
  // The arguments are the row, the attribute code, the class code and the choice. The two kinds of
  // code overlap in number: 1653 is the attribute here and a class in the chooser table below.
  EXPECT_TRUE(editor::ApplyNumberChoice(r, 1653, 1651, 3));
  // This attribute is a four-byte integer, unlike the doubles above, so the same choice has to be
  // written in another form.
  EXPECT_EQ(stored(r), le(3, 4));
  EXPECT_FALSE(editor::ApplyNumberChoice(r, 1653, 1651, 3));
  EXPECT_TRUE(editor::ApplyNumberChoice(r, 1653, 1651, 9));
  EXPECT_EQ(stored(r), le(9, 4));
}

TEST(AttrChooserLists, EntriesAndWidths) {
  const struct {
    int code;
    std::uint32_t classCode;
    // The position in this string is the number Apply expects, so reordering the entries changes
    // what a choice stores. In the list for 1685 "no value" is seventh, which is why choice 7
    // removes TXTOFS above.
    const char* entries;
    int width;
  } cases[] = {
      {117, 1651, "0|90|180|270|+30|+45|+60|+90|+180", 50},
      {1673, 1651, "0|90|180|270|+30|+45|+60|+90|+180", 50},
      {1653, 1651, "1|2|3|4|5|6|7|8|9", 50},
      {1685, 1651, "-500|-300|-100|-50|-30|-10|no value|+10|+30|+50|+100|+300|+500", 100},
      {1660, 1658, "5000 (50 mm)|10000 (100 mm)|15000 (150 mm)", 150},
      {1660, 1652, "10|15|20|50|100|120", 50},
      {1661, 1651, "5|6|7|8|9|10|11|12|14|16|18", 50},
      {1674, 1651, "0.25  (25%)|0.5  (50%)|0.75  (75%)|1  (100%)|1.5  (150%)|2  (200%)|3  (300%)", 100},
      {1677, 1651, "-45|-30|-20|-10|0|+10|+20|+30|+45", 50},
      {1680, 1651, "-50|-30|-10|no value|+10|+30|+50", 100},
  };
  for (const auto& c : cases) {
    editor::NumberChooserList list;
    ASSERT_TRUE(editor::NumberChooserFor(c.code, c.classCode, list)) << c.code;
    EXPECT_EQ(list.entries, c.entries) << c.code;
    EXPECT_EQ(list.width, c.width) << c.code;
  }
  editor::NumberChooserList none;
  // 1655 has no number list, though the button rule below gives it a button for class 1651.
  EXPECT_FALSE(editor::NumberChooserFor(1655, 1651, none));
}

TEST(AttrChooserLists, ButtonRule) {
  const struct {
    int type, code;
    std::uint32_t classCode;
    // The two key flags count for type 8 only: code 50 gets a button with either of them, while
    // type 3 with both set gets none. For type 8 the codes 1655, 1656 and 1670 need no flag, but
    // 1655 loses its button in class 1664.
    bool textKey, colourKey, button;
  } cases[] = {
      {1, 50, 1651, false, false, true},      {2, 50, 1651, false, false, true},
      {14, 50, 1651, false, false, true},     {22, 50, 1651, false, false, true},
      {8, 50, 1651, false, false, false},     {8, 50, 1651, true, false, true},
      {8, 50, 1651, false, true, true},       {8, 1656, 1651, false, false, true},
      {8, 1670, 1651, false, false, true},    {8, 1655, 1651, false, false, true},
      {8, 1655, 1664, false, false, false},   {3, 117, 1651, false, false, true},
      {3, 1658, 1651, false, false, true},    {3, 1665, 1651, false, false, true},
      {3, 1666, 1651, false, false, false},   {3, 1672, 1651, false, false, true},
      {3, 1674, 1651, false, false, true},    {3, 1675, 1651, false, false, false},
      {3, 1677, 1651, false, false, true},    {3, 1678, 1651, false, false, false},
      {3, 1679, 1651, false, false, true},    {3, 1680, 1651, false, false, true},
      {6, 1653, 1651, false, false, false},   {3, 50, 1651, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editor::AttrHasButton(c.type, c.code, c.classCode, c.textKey, c.colourKey), c.button)
        << c.type << " " << c.code << " " << c.classCode;
  }
}

TEST_F(AttrFixture, ChooserByCellTypeCodeAndClass) {
  const struct {
    const char* attr;
    // The column matters as much as the attribute: INT toggles its check in column 2 and offers
    // nothing in column 1, and ORIENT has its list in column 1 but not in column 0.
    int column;
    // STYLE opens a different chooser for each of several classes, and none for 1664.
    std::uint32_t classCode;
    AttrChooser chooser;
  } cases[] = {
      {"INT", 2, 1651, AttrChooser::ToggleCheck},      {"ENUM", 0, 1651, AttrChooser::Enumeration},
      {"LIST16", 1, 1651, AttrChooser::ListEditor},    {"MIRROR", 0, 1651, AttrChooser::MirrorList},
      {"MIRROR", 1, 1664, AttrChooser::None},          {"ORIENT", 0, 1651, AttrChooser::None},
      {"ORIENT", 1, 1651, AttrChooser::NumberList},    {"STYLE", 1, 1651, AttrChooser::SymbolPrimitive},
      {"STYLE", 1, 1656, AttrChooser::LinePrimitive},  {"STYLE", 1, 1653, AttrChooser::AreaPrimitive},
      {"STYLE", 1, 1661, AttrChooser::InsetChart},     {"STYLE", 1, 1663, AttrChooser::FilePath},
      {"STYLE", 1, 1664, AttrChooser::None},           {"FONTNM", 1, 1651, AttrChooser::FontName},
      {"COLOUR", 1, 1651, AttrChooser::Colour},        {"COLNAM", 1, 1651, AttrChooser::Colour},
      {"TXTBTN", 1, 1651, AttrChooser::TextPopup},     {"INT", 1, 1651, AttrChooser::None},
  };
  for (const auto& c : cases) {
    AttrRow r = row(c.attr);
    EXPECT_EQ(editor::ChooserFor(r, r.Code(), c.column, c.classCode), c.chooser) << c.attr << " " << c.column;
  }
  AttrRow locked = row("ENUM");
  // A read-only row offers nothing, even in column 2, where INT has its toggle.
  locked.readOnly = 1;
  EXPECT_EQ(editor::ChooserFor(locked, 1, 2, 1651), AttrChooser::None);
}

TEST_F(AttrFixture, EnumerationMirrorAndListAnswers) {
  AttrRow kind = row("ENUM");
  // "[ no value ]" comes after the three real entries, so choice 4 removes the value.
  EXPECT_EQ(editor::EnumerationEntries(kind), "one|two|three|[ no value ]");
  EXPECT_FALSE(editor::ApplyEnumerationChoice(kind, 0));
  EXPECT_FALSE(editor::ApplyEnumerationChoice(kind, 4));  // already no value
  EXPECT_TRUE(editor::ApplyEnumerationChoice(kind, 2));
  EXPECT_EQ(kind.text, "two");
  EXPECT_FALSE(editor::ApplyEnumerationChoice(kind, 2));
  EXPECT_TRUE(editor::ApplyEnumerationChoice(kind, 4));
  // It starts as true so that the false checked below can come only from stored().
  bool present = true;
  stored(kind, &present);
  EXPECT_FALSE(present);

  AttrRow mirror = row("MIRROR");
  EXPECT_EQ(editor::MirrorEntries(mirror), "1|[ no value ]");
  // The mirror list has one real entry, so "no value" is choice 2, and on an absent value it
  // changes nothing.
  EXPECT_FALSE(editor::ApplyMirrorChoice(mirror, 2));
  EXPECT_TRUE(editor::ApplyMirrorChoice(mirror, 1));
  EXPECT_EQ(stored(mirror), Bytes{1});
  EXPECT_TRUE(editor::ApplyMirrorChoice(mirror, 2));
  stored(mirror, &present);
  EXPECT_FALSE(present);

  AttrRow list = row("LIST");
  EXPECT_TRUE(editor::ApplyListChoice(list, {1, 3}));
  // The shown text ends each entry with "; ", the last one included.
  EXPECT_EQ(list.text, "one; three; ");
  // A list is stored as a count byte followed by the chosen numbers: 2, then 1 and 3.
  EXPECT_EQ(stored(list), (Bytes{2, 1, 3}));
  EXPECT_FALSE(editor::ApplyListChoice(list, {1, 3}));
  // Choosing nothing removes the attribute; no list with a count of 0 is stored.
  EXPECT_TRUE(editor::ApplyListChoice(list, {}));
  stored(list, &present);
  EXPECT_FALSE(present);
}

TEST_F(AttrFixture, ChosenTextsAndPaths) {
  FakeEditor edit(true);
  AttrRow style = row("STYLE", &edit);
  EXPECT_TRUE(editor::ApplyChosenText(style, "Anchor"));
  EXPECT_EQ(stored(style), text("Anchor"));
  // The chosen text must reach the open edit field as well as the stored value.
  EXPECT_EQ(edit.text, "Anchor");
  EXPECT_FALSE(editor::ApplyChosenText(style, "Anchor"));
  // By default a change of case is a change. With the third argument true, as on the next line,
  // "anchor" equals the stored "ANCHOR" and nothing happens.
  EXPECT_TRUE(editor::ApplyChosenText(style, "ANCHOR"));
  EXPECT_FALSE(editor::ApplyChosenText(style, "anchor", true));
  EXPECT_TRUE(editor::ApplyChosenText(style, ""));
  bool present = true;
  stored(style, &present);
  EXPECT_FALSE(present);

  // The chart's folder is matched without regard to case, and the rest of the path is kept as
  // given.
  EXPECT_EQ(editor::PathRelativeToChart("/Data/Charts/img/a.gif", "/data/charts/base.dcf"), "img/a.gif");
  EXPECT_EQ(editor::PathRelativeToChart("/data/other/a.gif", "/data/charts/base.dcf"), "/data/other/a.gif");
  // "/data/chartsX" begins with the characters of "/data/charts" but is another folder, so the
  // match must end at a separator.
  EXPECT_EQ(editor::PathRelativeToChart("/data/chartsX/a.gif", "/data/charts/base.dcf"), "/data/chartsX/a.gif");
  EXPECT_STREQ(editor::AttrFileFilter(1662), "GIF files  (*.gif)|*.gif|JPG files  (*.jpg)|*.jpg|BMP files  (*.bmp)|*.bmp||");
  EXPECT_STREQ(editor::AttrFileFilter(1663), "Documents (*.doc)|*.doc||");
  EXPECT_STREQ(editor::AttrFileFilter(1651), "All Files  (*.*)|*.*||");
}

}  // namespace
}  // namespace editor_test
