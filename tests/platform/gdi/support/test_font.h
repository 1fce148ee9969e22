#pragma once
// The font tests/data/gdi/GdiTestFace.ttf (made by
// tests/data/make/make_gdi_test_font.py): 1000 units per em, ascent 800,
// descent 200, glyphs of rectangles with known advances and ink boxes; and a
// helper that keeps one made font selected into a context.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "tests/common/test_paths.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace kwtest::gdi {

inline constexpr const char* kTestFace = "GdiTestFace";

inline std::filesystem::path testFontPath() { return kwtest::testDataDir() / "gdi" / "GdiTestFace.ttf"; }

inline platform::gdi::LOGFONTA fontOf(std::string_view face, int height, int escapement = 0) {
  platform::gdi::LOGFONTA logFont;
  logFont.lfHeight = height;
  logFont.lfEscapement = escapement;
  logFont.lfOrientation = escapement;
  platform::gdi::setFaceName(logFont, face);
  return logFont;
}

// A suite that has the test face added for its whole run.
class TestFaceSuite : public GuiTest {
 public:
  static void SetUpTestSuite() {
    GuiTest::SetUpTestSuite();
    ASSERT_EQ(platform::gdi::AddFontResourceExA(testFontPath().string(), platform::gdi::FR_PRIVATE, nullptr), 1);
  }
  static void TearDownTestSuite() {
    platform::gdi::RemoveFontResourceExA(testFontPath().string(), platform::gdi::FR_PRIVATE, nullptr);
  }
};

// Selects fonts it makes into a context; the last one is deselected and
// deleted when another is selected, on clear() and at the end.
class FontSelection {
 public:
  explicit FontSelection(platform::gdi::HDC dc = nullptr) : m_dc(dc) {}
  ~FontSelection() { clear(); }
  FontSelection(const FontSelection&) = delete;
  FontSelection& operator=(const FontSelection&) = delete;

  void attach(platform::gdi::HDC dc) {
    clear();
    m_dc = dc;
  }
  void select(const platform::gdi::LOGFONTA& logFont) {
    clear();
    m_font = platform::gdi::CreateFontIndirectA(&logFont);
    m_original = platform::gdi::SelectObject(m_dc, m_font);
  }
  void clear() {
    if (!m_font) return;
    platform::gdi::SelectObject(m_dc, m_original);
    platform::gdi::DeleteObject(m_font);
    m_font = nullptr;
  }

 private:
  platform::gdi::HDC m_dc = nullptr;
  platform::gdi::HFONT m_font;
  platform::gdi::HFONT m_original;
};

}  // namespace kwtest::gdi
