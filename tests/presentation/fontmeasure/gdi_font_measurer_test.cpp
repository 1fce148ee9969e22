// Graphic libraries measured through the device-context layer: the system
// faces through their stand-ins, and faces installed from the program
// folder.

#include <gtest/gtest.h>

#include <QRawFont>
#include <QString>

#include <cmath>
#include <filesystem>

#include "platform/gdi/fonts.h"
#include "platform/win/files.h"
#include "presentation/fontmeasure/gdi_font_measurer.h"
#include "presentation/graphdict/detail/font_records.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/presentation/graphdict/graph_dict_fixture.h"

namespace graphdict::test {
namespace {

namespace fs = std::filesystem;

class GdiFontMeasurerTest : public kwtest::gdi::GuiTest {
 protected:
  // Set up with the fixture, so the measurer is in place before a test body compiles its first
  // library.
  ScopedFontMeasurer m_scope{&gdiFontMeasurer()};
};

// A character's advance in a font file's design units, read apart from the
// device-context layer.
double designAdvance(const fs::path& file, char16_t code, int* emSize) {
  // The font is opened at 100 pixels per em, and the advance is scaled back at the end: 50 pixels
  // with 2048 units per em would be 50 * 2048 / 100 = 1024 units.
  const QRawFont raw(QString::fromStdString(file.string()), 100);
  *emSize = static_cast<int>(raw.unitsPerEm());
  const QChar character(code);
  const auto glyphs = raw.glyphIndexesForString(QString(character));
  return raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics).at(0).x() * raw.unitsPerEm() / 100.0;
}

TEST_F(GdiFontMeasurerTest, ArialIsMeasuredAsItsStandIn) {
  const auto dict = libraryFromText("fonts { label { string name \"Arial\"; real8 height 10; } }");
  ASSERT_NE(dict, nullptr);
  GraphDictFontRecord* record = GraphDict_FontRecord(0, dict.get());
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->face, "Arial");
  const fs::path file = kwtest::testDataDir() / "fonts" / "LiberationSans-Regular.ttf";
  int emSize = 0;
  // Called only for the em size here; the advance is not used.
  designAdvance(file, u'A', &emSize);
  EXPECT_EQ(record->emSize, emSize);
  // The widths are indexed from firstChar, so the record must span every code that the loop asks
  // for.
  ASSERT_LE(record->firstChar, 32);
  ASSERT_GE(record->lastChar, 126);
  for (const char16_t code : {u' ', u'A', u'W', u'i', u'1', u'~'}) {
    // Design units become library units through the height of 10 given in the text, the point
    // scale and the em size.
    const double expected = designAdvance(file, code, &emSize) * 10 * GRAPHDICT_POINT_SCALE / emSize;
    EXPECT_NEAR(detail::recordWidthAt(*record, code - record->firstChar), expected, 1e-3 * expected)
        << static_cast<int>(code);
  }
  EXPECT_GT(record->ascent, 0);
  EXPECT_GT(record->descent, 0);
  EXPECT_NEAR(record->height, record->ascent + record->descent, 1e-9);
}

TEST_F(GdiFontMeasurerTest, FacesFromTheProgramFolderAreInstalledOnceAndRemoved) {
  ScratchFolder program("graphdict_gdi_fonts");
  fs::copy_file(kwtest::testDataDir() / "graphdict" / "GraphDictMarks.ttf", program.path() / "GraphDictMarks.ttf");
  // The folder must be in place before the library is compiled, because the face is looked for
  // during that step.
  platform::win::setProgramFolderForTesting(program.path());
  // If the face were there already, finding it later would prove nothing.
  ASSERT_FALSE(platform::gdi::isFaceInstalled("GraphDictMarks"));
  {
    // Two fonts share one face at different heights, to show that it is installed once, and a
    // third names a face that does not exist. The inner block releases the library before the
    // fonts are removed.
    const auto dict = libraryFromText(
        "fonts { a { string name \"GraphDictMarks\"; real8 height 10; } b { string name \"GraphDictMarks\"; "
        "real8 height 12; } c { string name \"NoSuchFaceAnywhere\"; } }");
    ASSERT_NE(dict, nullptr);
    EXPECT_TRUE(platform::gdi::isFaceInstalled("GraphDictMarks"));
    int measured = 0;
    for (int i = 0; i < GraphDict_FontCount(dict.get()); ++i) {
      GraphDictFontRecord* record = GraphDict_FontRecord(i, dict.get());
      // A face that was not found leaves an em size of 0; its other fields are not looked at.
      if (record->emSize == 0) continue;
      ++measured;
      EXPECT_EQ(record->emSize, 1000);
      EXPECT_EQ(record->firstChar, 0x20);
      EXPECT_EQ(record->lastChar, 0x60);
      // At height 10 the factor is a hundredth of the point scale, so the 600 units of an A become
      // 6 times that scale.
      const double factor = record->requestedHeight * GRAPHDICT_POINT_SCALE / 1000;
      EXPECT_NEAR(detail::recordWidthAt(*record, 'A' - 0x20), 600 * factor, 1e-3);
      // The grave accent starts left of its origin: an overhanging mark.
      EXPECT_NEAR(detail::recordWidthAt(*record, '`' - 0x20), -300 * factor, 1e-3);
      EXPECT_NEAR(record->ascent, 800 * factor, 1e-3);
    }
    // Without this count the loop would also pass if no font had been measured at all.
    EXPECT_EQ(measured, 2);
  }
  // Installed once: a second installation would outlive one removal.
  GraphDict_RemovePrivateFonts();
  EXPECT_FALSE(platform::gdi::isFaceInstalled("GraphDictMarks"));
  // An empty path takes back the override, which would otherwise point later tests to the scratch
  // folder.
  platform::win::setProgramFolderForTesting({});
}

}  // namespace
}  // namespace graphdict::test
