/*
 * Adds the drawing library's fonts to the process and owns the global presentation tables. The
 * table pointer doubles as the installed mark: while it is set Draw_InstallFonts refuses to run,
 * and Draw_RemoveFonts clears it so that a later installation can succeed. Face names are
 * registered before the files are added and unregistered after the files are removed.
 */
#include "presentation/draw/draw_fonts.h"

#include <memory>
#include <new>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "presentation/draw/draw_codes.h"

namespace gdi = platform::gdi;

namespace {

constexpr int kGlobalTableCapacity = 50;
constexpr int kDigitsProbeHeight = 12;

std::unique_ptr<PresTables> g_globalTables;

void setSymbolFacesRegistered(bool registered) {
  std::vector<const char*> faces{DRAW_DIGITS_FACE, DRAW_PATTERN_FACE};
  faces.insert(faces.end(), std::begin(DRAW_SYMBOL_FACES), std::end(DRAW_SYMBOL_FACES));
  for (const char* face : faces) {
    if (registered)
      gdi::registerSymbolFace(face);
    else
      gdi::unregisterSymbolFace(face);
  }
}

}  // namespace

int Draw_InstallFonts() {
  if (g_globalTables) return DRAW_ERR_FONTS_INSTALLED;
  // The tables become global only once they are complete, so a failure here registers no face,
  // adds no file and leaves installation open to another try.
  auto tables = std::unique_ptr<PresTables>(new (std::nothrow) PresTables);
  if (!tables || Draw_CreateTables(tables.get(), kGlobalTableCapacity) != DRAW_OK) return DRAW_ERR_PAINT_SETUP;
  g_globalTables = std::move(tables);
  setSymbolFacesRegistered(true);
  for (const char* file : DRAW_FONT_FILES) Draw_AddFont(file);
  Draw_NotifyFontChange();
  return DRAW_OK;
}

int Draw_RemoveFonts() {
  g_globalTables.reset();
  for (int i = 0; i < DRAW_OWN_FONT_FILES; ++i) Draw_RemoveFont(DRAW_FONT_FILES[i]);
  setSymbolFacesRegistered(false);
  Draw_NotifyFontChange();
  return DRAW_OK;
}

int Draw_AddFont(const char* fileName) {
  return fileName ? gdi::AddFontResourceExA(fileName, gdi::FR_PRIVATE, nullptr) : 0;
}

void Draw_RemoveFont(const char* fileName) {
  if (fileName) gdi::RemoveFontResourceExA(fileName, gdi::FR_PRIVATE, nullptr);
}

void Draw_NotifyFontChange() {}

int Draw_IsPrivateFontSystem() { return 1; }

int Draw_ProbeDigitsFont() {
  const gdi::HDC dc = gdi::createScreenDC();
  if (!dc) return 0;
  gdi::LOGFONTA logFont;
  logFont.lfHeight = kDigitsProbeHeight;
  gdi::setFaceName(logFont, DRAW_DIGITS_FACE);
  const gdi::HFONT font = gdi::CreateFontIndirectA(&logFont);
  const gdi::HFONT previous = gdi::SelectObject(dc, font);
  // The first call, without a buffer, returns the size needed; 0 means there are no outline
  // measures, and the second call is skipped. The measures are not kept.
  if (const gdi::UINT size = gdi::GetOutlineTextMetricsA(dc, 0, nullptr)) {
    gdi::OUTLINETEXTMETRIC metrics;
    gdi::GetOutlineTextMetricsA(dc, size, &metrics);
  }
  // GDI objects must be out of the device context before they are deleted, so the previous font
  // goes back first.
  gdi::SelectObject(dc, previous);
  gdi::DeleteObject(font);
  gdi::DeleteDC(dc);
  return 0;
}

PresTables* Draw_GetGlobalTables() { return g_globalTables.get(); }
