// The drawing library's private fonts and global tables.

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "chart/model/detail/element_rows.h"
#include "platform/gdi/fonts.h"
#include "platform/win/files.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_fonts.h"
#include "tests/common/test_paths.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

namespace fs = std::filesystem;
namespace gdi = platform::gdi;

class DrawFontsTest : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override {
    // The process id keeps test runs that overlap out of each other's folder; anything left from
    // an earlier run is removed first.
    m_folder = fs::temp_directory_path() / ("draw_fonts_" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // Stand-ins: a face of the library's own files and one of the files
    // that stay installed.
    fs::copy_file(kwtest::testDataDir() / "graphdict" / "GraphDictMarks.ttf", m_folder / "Digits.ttf");
    fs::copy_file(kwtest::testDataDir() / "gdi" / "GdiTestFace.ttf", m_folder / "Arial.ttf");
    // Must come before Draw_InstallFonts, which is to find the copied files here and not in the
    // real program folder.
    platform::win::setProgramFolderForTesting(m_folder);
  }
  void TearDown() override {
    // Draw_RemoveFonts leaves this file installed, so it is removed here by hand, while the
    // program folder still points at the copy.
    gdi::RemoveFontResourceExA("Arial.ttf", gdi::FR_PRIVATE, nullptr);
    platform::win::setProgramFolderForTesting({});
    fs::remove_all(m_folder);
  }

  fs::path m_folder;
};

TEST_F(DrawFontsTest, InstalledOnceAndRemovedButForTheSystemFaceFiles) {
  ASSERT_EQ(Draw_InstallFonts(), DRAW_OK);
  EXPECT_NE(Draw_GetGlobalTables(), nullptr);
  EXPECT_TRUE(gdi::isFaceInstalled("GraphDictMarks"));
  EXPECT_TRUE(gdi::isFaceInstalled("GdiTestFace"));
  // The folder holds only the two copied files, so these names count as symbol faces without a
  // font file of their own in it.
  for (const char* face : DRAW_SYMBOL_FACES) EXPECT_TRUE(gdi::isSymbolFace(face)) << face;
  EXPECT_TRUE(gdi::isSymbolFace(DRAW_DIGITS_FACE));
  EXPECT_TRUE(gdi::isSymbolFace(DRAW_PATTERN_FACE));
  EXPECT_EQ(Draw_ProbeDigitsFont(), 0);

  // A second installation is refused and not counted, which is why the single removal below is
  // enough.
  EXPECT_EQ(Draw_InstallFonts(), DRAW_ERR_FONTS_INSTALLED);
  ASSERT_EQ(Draw_RemoveFonts(), DRAW_OK);
  EXPECT_EQ(Draw_GetGlobalTables(), nullptr);
  // One installation: one removal takes it away.
  EXPECT_FALSE(gdi::isFaceInstalled("GraphDictMarks"));
  // The face from Arial.ttf outlives the removal, unlike the one from Digits.ttf.
  EXPECT_TRUE(gdi::isFaceInstalled("GdiTestFace"));
  EXPECT_FALSE(gdi::isSymbolFace("DX90-1"));
  EXPECT_EQ(Draw_IsPrivateFontSystem(), 1);
  // AddFont reports failure as 0, both for a file that does not exist and for a null name.
  EXPECT_EQ(Draw_AddFont("NoSuchFile.ttf"), 0);
  EXPECT_EQ(Draw_AddFont(nullptr), 0);
}

}  // namespace
