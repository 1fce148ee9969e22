// Font records: measuring at opening, inline fonts added on first use,
// character widths, and faces installed from the program folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/files.h"
#include "presentation/graphdict/detail/font_records.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "tests/presentation/graphdict/graph_dict_fixture.h"

namespace graphdict::test {
namespace {

namespace fs = std::filesystem;
using detail::recordWidthAt;

// What a record holds for a character of a fake face at a height.
float expectedWidth(std::uint32_t code, double height, int emSize = 2048) {
  // Scales design units to the requested height. 'A' is 65, so its advance is 100 + 3 * 65 = 295,
  // and at height 10 the width is 295 * 10 / 2048 times the point scale. The sign of a height only
  // selects how the face is requested, so it is dropped here; the cast matches the float precision
  // of stored widths.
  return static_cast<float>(FakeFont::advanceOf(code) * std::fabs(height) * GRAPHDICT_POINT_SCALE / emSize);
}

// Tells a record that was never filled, or was cleared after a failure, from a measured one.
// Ascent, descent and the character range are not looked at.
bool isZeroed(const GraphDictFontRecord& record) {
  return record.face[0] == 0 && record.emSize == 0 && record.widths == nullptr && record.widthCount == 0 &&
         record.height == 0 && record.requestedHeight == 0;
}

class FontRecordTest : public SampleLibraryTest {};

// Opening the library makes one record for each entry of the fonts section, including those that
// cannot be measured, so the index of a record does not depend on which faces the system has.
TEST_F(FontRecordTest, SectionFontsAreMeasuredOnceWhenTheLibraryOpens) {
  ASSERT_EQ(GraphDict_FontCount(dict()), 4);
  GraphDictFontRecord* label = GraphDict_GetFontRecord(symbol("buoy"), dict());
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->face, "Arial");
  EXPECT_EQ(label->emSize, 2048);
  EXPECT_EQ(label->firstChar, 32);
  EXPECT_EQ(label->lastChar, 126);
  EXPECT_EQ(label->requestedHeight, 10);
  // Converts design units to the record's units for a requested height of 10. The fake face has an
  // ascent of 1800 and a descent of 400, hence the 2200 for the full height.
  const double factor = 10 * GRAPHDICT_POINT_SCALE / 2048;
  EXPECT_DOUBLE_EQ(label->height, 2200 * factor);
  EXPECT_DOUBLE_EQ(label->ascent, 1800 * factor);
  EXPECT_DOUBLE_EQ(label->descent, 400 * factor);
  // Both ends of the range count: 126 - 32 + 1 = 95. That many widths fit in the record's own
  // array, so widths points into the record itself.
  ASSERT_EQ(label->widthCount, 95);
  EXPECT_EQ(label->widths, label->inlineWidths);
  for (std::uint32_t code = 32; code <= 126; ++code)
    EXPECT_FLOAT_EQ(recordWidthAt(*label, static_cast<std::int32_t>(code - 32)), expectedWidth(code, 10)) << code;

  // A character height asks the device for an em of the face's size, a cell
  // height (negative request) for a cell of it.
  EXPECT_EQ(std::count(m_measurer.createdHeights.begin(), m_measurer.createdHeights.end(), -2048), 1);
  EXPECT_EQ(std::count(m_measurer.createdHeights.begin(), m_measurer.createdHeights.end(), 2048), 1);

  // Entries without a face and faces the system lacks keep zeroed records.
  int zeroed = 0;
  for (int i = 0; i < GraphDict_FontCount(dict()); ++i) zeroed += isZeroed(*GraphDict_FontRecord(i, dict()));
  EXPECT_EQ(zeroed, 2);
  // Valid indices run from 0 to 3 here; one step outside at either end gives null.
  EXPECT_EQ(GraphDict_FontRecord(-1, dict()), nullptr);
  EXPECT_EQ(GraphDict_FontRecord(4, dict()), nullptr);
}

TEST_F(FontRecordTest, ElementFontsGiveFaceHeightAndCodePage) {
  const struct {
    const char* symbolName;
    int result;
    const char* face;
    double height;
    std::int16_t codePage;
  } cases[] = {
      {"buoy", 1, "Arial", 10, 1252},
      {"inline_font", 1, "Arial", 7, 0},
      {"inline_font_too", 1, "ARIAL", 7, 0},
      {"top", 0, "unchanged", -1, -1},
  };
  for (const auto& c : cases) {
    // The three outputs start with marker values, because an element without a font must return 0
    // and leave them as they were, as the row for "top" expects.
    char face[GRAPHDICT_FACE_SIZE] = "unchanged";
    double height = -1;
    std::int16_t codePage = -1;
    EXPECT_EQ(GraphDict_GetFont(symbol(c.symbolName), dict(), face, sizeof face, &height, &codePage), c.result)
        << c.symbolName;
    EXPECT_STREQ(face, c.face) << c.symbolName;
    EXPECT_EQ(height, c.height) << c.symbolName;
    EXPECT_EQ(codePage, c.codePage) << c.symbolName;
  }
  char shortFace[3] = {};
  // The height and code page outputs may be null when the caller wants only the face, which is cut
  // to two characters and a terminator here.
  EXPECT_EQ(GraphDict_GetFont(symbol("buoy"), dict(), shortFace, sizeof shortFace, nullptr, nullptr), 1);
  EXPECT_STREQ(shortFace, "Ar");
}

TEST_F(FontRecordTest, InlineFontsAddOneRecordPerFaceAndHeight) {
  // Fetched before any inline font is added, so that the checks below can show that adding a
  // record does not move this one.
  GraphDictFontRecord* label = GraphDict_GetFontRecord(symbol("buoy"), dict());
  ASSERT_NE(label, nullptr);
  GraphDictFontRecord* first = GraphDict_GetFontRecord(symbol("inline_font"), dict());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GraphDict_FontCount(dict()), 5);
  EXPECT_EQ(first->requestedHeight, 7);
  EXPECT_FLOAT_EQ(recordWidthAt(*first, 'A' - 32), expectedWidth('A', 7));
  // The same face in another letter case and the same height: no new record.
  EXPECT_EQ(GraphDict_GetFontRecord(symbol("inline_font_too"), dict()), first);
  EXPECT_EQ(GraphDict_FontCount(dict()), 5);
  // Records made earlier still stand where they were, with their own widths.
  EXPECT_EQ(GraphDict_GetFontRecord(symbol("buoy"), dict()), label);
  // Since widths points into the record's own array, moving the record in memory would leave this
  // pointer aimed at the old place.
  EXPECT_EQ(label->widths, label->inlineWidths);
  // A face that cannot be measured adds nothing.
  EXPECT_EQ(GraphDict_GetFontRecord(symbol("unknown_font"), dict()), nullptr);
  EXPECT_EQ(GraphDict_FontCount(dict()), 5);
  EXPECT_EQ(GraphDict_GetFontRecord(symbol("top"), dict()), nullptr);
  EXPECT_EQ(GraphDict_GetFontRecord(symbol("inline_font"), nullptr), nullptr);
}

TEST(FontRecordInline, FacesLongerThanARecordHoldsAreMatchedByWhatItHolds) {
  FakeFontMeasurer measurer;
  ScopedFontMeasurer scope(&measurer);
  // Forty characters are more than a record's face field holds. The measurer knows only the
  // shortened name, so measuring succeeds only if the face is looked up in its shortened form.
  const std::string longFace(40, 'F');
  measurer.addSystemFace(longFace.substr(0, GRAPHDICT_FACE_SIZE - 1));
  const auto dict = libraryFromText("symbols { long { font { string name \"" + longFace + "\"; real8 height 5; } } }");
  ASSERT_NE(dict, nullptr);
  const DictNode* element = GraphDict_GetSymbol(Dict_NameKey("long"), dict.get());
  const GraphDictFontRecord* record = GraphDict_GetFontRecord(element, dict.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::strlen(record->face), static_cast<std::size_t>(GRAPHDICT_FACE_SIZE - 1));
  // The second lookup must compare the shortened name too. Comparing all forty characters with the
  // stored face would never match, and each call would add another record.
  EXPECT_EQ(GraphDict_GetFontRecord(element, dict.get()), record);
  EXPECT_EQ(GraphDict_FontCount(dict.get()), 1);
}

// Opening measures a face's heights, not its characters: each width is
// measured when it is first read, once, and gives what a record measured
// whole holds (also when the faces were forgotten in between).
TEST(FontRecordOnDemand, ALibraryMeasuresEachCharacterWhenItIsFirstRead) {
  FakeFontMeasurer measurer;
  ScopedFontMeasurer scope(&measurer);
  FakeFace wide;
  // The range from 32 to 30000 covers 29969 characters, enough to make measuring them all at
  // opening costly.
  wide.info = {1000, 32, 30000};
  wide.overhanging = {'`'};
  measurer.addSystemFace("Wide", wide);
  const auto dict = libraryFromText(
      "fonts { w { string name \"Wide\"; real8 height 9; } } "
      "symbols { s { idcode font w; } t { font { string name \"Wide\"; real8 height -4; } } }");
  ASSERT_NE(dict, nullptr);
  EXPECT_TRUE(measurer.advancesAsked.empty());
  const DictNode* s = GraphDict_GetSymbol(Dict_NameKey("s"), dict.get());
  const DictNode* t = GraphDict_GetSymbol(Dict_NameKey("t"), dict.get());
  // Serves as the reference: a direct GraphDict_MeasureFont call fills every width at once, at the
  // same face and height as the record of s.
  GraphDictFontRecord whole;
  ASSERT_EQ(GraphDict_MeasureFont(&whole, GRAPHDICT_POINT_SCALE, "Wide", 9, 0, 0, 1, nullptr), GRAPHDICT_FONT_OK);
  // Cleared so that whatever is listed from here on was asked for by the reads below.
  measurer.advancesAsked.clear();

  for (const int code : {int{'A'}, int{'`'}, 29999, int{'A'}}) {
    // A stored width is negative for an overhanging glyph. The character width is its magnitude,
    // while the advance treats a negative value as 0.
    EXPECT_EQ(GraphDict_GetCharWidth(s, dict.get(), code), std::fabs(whole.widths[code - 32])) << code;
    EXPECT_EQ(GraphDict_GetCharAdvance(s, dict.get(), code), std::max(0.0f, whole.widths[code - 32])) << code;
  }
  EXPECT_EQ(GraphDict_GetCharAdvance(s, dict.get(), '`'), 0);
  // The whole measure asked every character already, so the face had them.
  EXPECT_TRUE(measurer.advancesAsked.empty());
  GraphDict_FreeFontWidths(&whole);

  // A cell height is a face of its own: its characters are asked for now,
  // each once however often it is read.
  const double cellWidth = GraphDict_GetCharWidth(t, dict.get(), 'B');
  // 'B' is 66, so its advance is 100 + 198 = 298 units, giving 298 * 4 / 1000 times the point
  // scale. The float cast repeats the rounding of the stored width before the comparison as
  // double.
  EXPECT_DOUBLE_EQ(cellWidth, static_cast<float>(FakeFont::advanceOf('B') * 4 * GRAPHDICT_POINT_SCALE / 1000));
  EXPECT_EQ(GraphDict_GetCharWidth(t, dict.get(), 'B'), cellWidth);
  EXPECT_EQ(measurer.advancesAsked, std::vector<std::uint32_t>{'B'});
  EXPECT_EQ(GraphDict_GetCharWidth(t, dict.get(), 31), 0);
  EXPECT_EQ(GraphDict_GetCharWidth(t, dict.get(), 30001), 0);

  // The library's records outlive the measured faces. 'C' has not been read through t yet, so its
  // width must be obtained again after the faces are dropped, while 'B' must keep the value read
  // earlier.
  forgetMeasuredFaces();
  EXPECT_DOUBLE_EQ(GraphDict_GetCharWidth(t, dict.get(), 'C'),
                   static_cast<float>(FakeFont::advanceOf('C') * 4 * GRAPHDICT_POINT_SCALE / 1000));
  EXPECT_EQ(GraphDict_GetCharWidth(t, dict.get(), 'B'), cellWidth);
}

TEST_F(FontRecordTest, CharacterWidthsComeFromTheElementsRecord) {
  const DictNode* buoy = symbol("buoy");
  EXPECT_DOUBLE_EQ(GraphDict_GetCharAdvance(buoy, dict(), 'A'), expectedWidth('A', 10));
  EXPECT_DOUBLE_EQ(GraphDict_GetCharWidth(buoy, dict(), 'A'), expectedWidth('A', 10));
  // 31 and 127 lie just outside the face's range of 32 to 126; -1 and 0 would give negative
  // indices into the widths if the range were not checked first.
  for (const int outside : {31, 127, -1, 0}) {
    EXPECT_EQ(GraphDict_GetCharAdvance(buoy, dict(), outside), 0) << outside;
    EXPECT_EQ(GraphDict_GetCharWidth(buoy, dict(), outside), 0) << outside;
  }
  EXPECT_EQ(GraphDict_GetCharWidth(symbol("top"), dict(), 'A'), 0);
}

// The sign of a stored width marks a glyph that starts left of its origin. The fake face reports
// such an extent for '`', which therefore stores minus its scaled advance: 100 + 3 * 96 = 388
// units at height 12. The advance reads as 0, so the mark takes no room of its own, but its width
// is still available.
TEST(FontRecordWidths, OverhangingGlyphsStoreNegativeWidths) {
  FakeFontMeasurer measurer;
  ScopedFontMeasurer scope(&measurer);
  FakeFace marks;
  marks.overhanging = {'`'};
  measurer.addSystemFace("Marks", marks);
  const auto dict = libraryFromText(
      "fonts { marks { string name \"Marks\"; real8 height 12; } } symbols { accent { idcode font marks; } }");
  ASSERT_NE(dict, nullptr);
  const DictNode* accent = GraphDict_GetSymbol(Dict_NameKey("accent"), dict.get());
  GraphDictFontRecord* record = GraphDict_GetFontRecord(accent, dict.get());
  ASSERT_NE(record, nullptr);
  EXPECT_FLOAT_EQ(recordWidthAt(*record, '`' - 32), -expectedWidth('`', 12));
  EXPECT_FLOAT_EQ(recordWidthAt(*record, 'a' - 32), expectedWidth('a', 12));
  EXPECT_EQ(GraphDict_GetCharAdvance(accent, dict.get(), '`'), 0);
  EXPECT_DOUBLE_EQ(GraphDict_GetCharWidth(accent, dict.get(), '`'), expectedWidth('`', 12));
}

TEST(FontRecordMeasure, WideFacesAndTextsAndSilentCharacters) {
  FakeFontMeasurer measurer;
  ScopedFontMeasurer scope(&measurer);
  FakeFace wide;
  wide.info = {1000, 32, 1000};
  wide.silent = {500};
  measurer.addSystemFace("Wide", wide);
  measurer.addSystemFace("Arial");

  GraphDictFontRecord record;
  ASSERT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "Wide", 10, 0, 0, 1, nullptr), GRAPHDICT_FONT_OK);
  // 1000 - 32 + 1 = 969 widths are too many for the record's own array, so they are held outside
  // it and have to be released with GraphDict_FreeFontWidths.
  ASSERT_EQ(record.widthCount, 969);
  EXPECT_NE(record.widths, record.inlineWidths);
  // The last index belongs to character 1000, whose advance is 3100 units: 3100 * 10 / 1000 = 31
  // times the point scale.
  EXPECT_FLOAT_EQ(record.widths[968], expectedWidth(1000, 10, 1000));
  // A character the font has no advance for counts 600 design units.
  EXPECT_FLOAT_EQ(record.widths[500 - 32], static_cast<float>(600 * 10 * GRAPHDICT_POINT_SCALE / 1000));
  GraphDict_FreeFontWidths(&record);
  EXPECT_EQ(record.widths, nullptr);

  // With a text given, the record holds one width per character of the text, indexed by position
  // and not by character code: 'A' at 0 and 'b' at 1.
  ASSERT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "Arial", -9, 0, 0, 1, u"Ab"), GRAPHDICT_FONT_OK);
  ASSERT_EQ(record.widthCount, 2);
  EXPECT_EQ(record.widths, record.inlineWidths);
  EXPECT_FLOAT_EQ(record.widths[0], expectedWidth('A', 9));
  EXPECT_FLOAT_EQ(record.widths[1], expectedWidth('b', 9));
  // The request keeps its sign, which tells a cell height from a character height, although the
  // widths are scaled by its magnitude.
  EXPECT_EQ(record.requestedHeight, -9);
  GraphDict_FreeFontWidths(&record);
}

// A face is measured once for the process: every record, height and text
// that names it again reads what was measured, the same widths as a first
// measure gives; another measurer measures afresh.
TEST(FontRecordMeasure, AFaceIsMeasuredOnceWhateverRecordsAndHeightsNameIt) {
  FakeFontMeasurer measurer;
  measurer.addSystemFace("Arial");
  {
    ScopedFontMeasurer scope(&measurer);
    // The heights include a repeated 8 and go both up and down, so widths scaled for one height
    // must not leak into a later record.
    for (const double height : {8.0, 6.0, 11.0, 8.0}) {
      GraphDictFontRecord record;
      ASSERT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "Arial", height, 0, 0, 1, nullptr),
                GRAPHDICT_FONT_OK);
      for (std::uint32_t code = 32; code <= 126; ++code)
        ASSERT_FLOAT_EQ(record.widths[code - 32], expectedWidth(code, height)) << code << " at " << height;
      EXPECT_DOUBLE_EQ(record.height, 2200 * height * GRAPHDICT_POINT_SCALE / 2048);
      GraphDict_FreeFontWidths(&record);
    }
    GraphDictFontRecord text;
    ASSERT_EQ(GraphDict_MeasureFont(&text, GRAPHDICT_POINT_SCALE, "Arial", 7, 0, 0, 1, u"z~"), GRAPHDICT_FONT_OK);
    EXPECT_FLOAT_EQ(text.widths[0], expectedWidth('z', 7));
    EXPECT_FLOAT_EQ(text.widths[1], expectedWidth('~', 7));
    // A bold face and a cell height are faces of their own.
    ASSERT_EQ(GraphDict_MeasureFont(&text, GRAPHDICT_POINT_SCALE, "Arial", 7, 700, 0, 1, u"z"), GRAPHDICT_FONT_OK);
    ASSERT_EQ(GraphDict_MeasureFont(&text, GRAPHDICT_POINT_SCALE, "Arial", -7, 0, 0, 1, u"z"), GRAPHDICT_FONT_OK);
    GraphDict_FreeFontWidths(&text);
    // Three fonts are created in all: the regular face once for four heights and a text, the bold
    // one, and the cell-height one. Weight does not change the requested em, so the first two
    // share -2048.
    EXPECT_EQ(measurer.createdHeights, (std::vector<int>{-2048, -2048, 2048}));
  }
  FakeFontMeasurer other;
  other.addSystemFace("Arial");
  ScopedFontMeasurer scope(&other);
  GraphDictFontRecord record;
  ASSERT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "Arial", 8, 0, 0, 1, u"a"), GRAPHDICT_FONT_OK);
  // The same face name under a new measurer creates a font again, so nothing measured through the
  // first one is reused.
  EXPECT_EQ(other.createdHeights.size(), 1u);
  GraphDict_FreeFontWidths(&record);
}

TEST(FontRecordMeasure, FailuresLeaveTheRecordZeroed) {
  FakeFontMeasurer measurer;
  measurer.addSystemFace("Arial");
  GraphDictFontRecord record;
  {
    // With no measurer installed, measuring reports a missing face. The inner scope puts the
    // earlier measurer back before the next one is installed.
    ScopedFontMeasurer none(nullptr);
    EXPECT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "Arial", 10, 0, 0, 1, nullptr),
              GRAPHDICT_FONT_NO_FACE);
    EXPECT_TRUE(isZeroed(record));
  }
  ScopedFontMeasurer scope(&measurer);
  EXPECT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "Nowhere", 10, 0, 0, 1, nullptr),
            GRAPHDICT_FONT_NO_FACE);
  EXPECT_TRUE(isZeroed(record));
  EXPECT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "", 10, 0, 0, 1, nullptr), GRAPHDICT_FONT_NO_FACE);
  // Now the face is found but its font cannot be created, which has a result code of its own.
  // Arial must not have been measured through this measurer before, because an already measured
  // face needs no new font.
  measurer.failCreate = true;
  EXPECT_EQ(GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, "Arial", 10, 0, 0, 1, nullptr),
            GRAPHDICT_FONT_NOT_CREATED);
  EXPECT_TRUE(isZeroed(record));
}

// Runs the installing of private fonts against a scratch folder that stands in for the program
// folder. The order of the fields matters: m_folder is read from m_scratch, and m_scope installs
// m_measurer, so it must be made after it and is destroyed before it.
class PrivateFontTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::win::setProgramFolderForTesting(m_folder); }
  void TearDown() override {
    // The list of installed fonts outlives a single test, so it is emptied here, while the fake
    // measurer is still installed to receive the removals.
    GraphDict_RemovePrivateFonts();
    platform::win::setProgramFolderForTesting({});
  }
  // The content is not a real font: the fake measurer checks only that the file exists and that
  // its stem is registered.
  void createFontFile(const std::string& name) { std::ofstream(m_folder / name) << "font"; }

  ScratchFolder m_scratch{"graphdict_fonts"};
  const fs::path m_folder = m_scratch.path();
  FakeFontMeasurer m_measurer;
  ScopedFontMeasurer m_scope{&m_measurer};
};

TEST_F(PrivateFontTest, MissingFacesAreInstalledOnceFromTheProgramFolderAndRemovedAtExit) {
  createFontFile("TestFace.ttf");
  m_measurer.addFileFace("TestFace");
  const auto dict = libraryFromText(
      "fonts { a { string name \"TestFace\"; real8 height 8; } b { string name \"TestFace\"; real8 height 9; } }");
  ASSERT_NE(dict, nullptr);
  // The first entry installs the file and the second finds the face already there, so two entries
  // lead to one installation.
  ASSERT_EQ(m_measurer.added.size(), 1u);
  EXPECT_EQ(fs::path(m_measurer.added[0]), m_folder / "TestFace.ttf");
  for (int i = 0; i < 2; ++i) EXPECT_STREQ(GraphDict_FontRecord(i, dict.get())->face, "TestFace");

  GraphDict_RemovePrivateFonts();
  EXPECT_EQ(m_measurer.removed, m_measurer.added);
  EXPECT_FALSE(m_measurer.findFace(FontRequest{"TestFace"}));
  // A second call finds nothing left to remove, so the file is not taken out twice.
  GraphDict_RemovePrivateFonts();
  EXPECT_EQ(m_measurer.removed.size(), 1u);
}

TEST_F(PrivateFontTest, FacesWithoutAFittingFileKeepZeroedRecords) {
  createFontFile("Other.ttf");
  // Other.ttf exists but brings a face named "Different", so the requested "Other" is still
  // missing after installing it. "Absent" is the opposite case: the face is registered, but there
  // is no file on disk.
  m_measurer.addFileFace("Other", FakeFace{}, "Different");
  m_measurer.addFileFace("Absent");
  const auto dict = libraryFromText(
      "fonts { a { string name \"Absent\"; } b { string name \"Other\"; } }");
  ASSERT_NE(dict, nullptr);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(isZeroed(*GraphDict_FontRecord(i, dict.get()))) << i;
  // A file that held another face is taken out again at once.
  ASSERT_EQ(m_measurer.added.size(), 1u);
  EXPECT_EQ(m_measurer.removed, m_measurer.added);
  const std::size_t removedBefore = m_measurer.removed.size();
  // The rejected file must not stay on the list of installed fonts, or it would be removed a
  // second time here.
  GraphDict_RemovePrivateFonts();
  EXPECT_EQ(m_measurer.removed.size(), removedBefore);
}

}  // namespace
}  // namespace graphdict::test
