/*
 * Finds installed font faces and measures characters through the device-context layer. findFace
 * answers whether a face can be had, while createFont makes the font without that look-up, so a
 * caller that cares about substitution asks findFace first. The font and a screen context of its
 * own pass to a GdiMeasuredFont, which keeps the font selected for its whole life; its measuring
 * methods therefore need no set-up. Private font files are added and removed by path,
 * independently of fonts already created.
 */
#include "presentation/fontmeasure/gdi_font_measurer.h"

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

namespace graphdict {

namespace {

namespace gdi = platform::gdi;

// A font selected into a screen context of its own for as long as it is
// measured.
class GdiMeasuredFont : public MeasuredFont {
 public:
  // Takes over both handles, and keeps the object that was selected before so the destructor can
  // put it back.
  GdiMeasuredFont(gdi::HDC dc, gdi::HFONT font) : m_dc(dc), m_font(font) { m_previous = gdi::SelectObject(m_dc, m_font); }
  ~GdiMeasuredFont() override {
    // The font must be out of the context before it is deleted, as GDI does not delete a font that
    // is still selected.
    gdi::SelectObject(m_dc, m_previous);
    gdi::DeleteObject(m_font);
    gdi::DeleteDC(m_dc);
  }
  // A copy would release the same context and font a second time.
  GdiMeasuredFont(const GdiMeasuredFont&) = delete;
  GdiMeasuredFont& operator=(const GdiMeasuredFont&) = delete;

  FontMetrics metrics() const override {
    gdi::TEXTMETRIC tm;
    if (!gdi::GetTextMetrics(m_dc, &tm)) return {};
    return {static_cast<double>(tm.tmHeight), static_cast<double>(tm.tmAscent), static_cast<double>(tm.tmDescent)};
  }

  std::optional<double> advance(std::uint32_t code) const override {
    int width = 0;
    // The same code as first and last asks for a single character. Failure gives no value, which
    // keeps it distinct from a true width of 0.
    if (!gdi::GetCharWidth32W(m_dc, code, code, &width)) return std::nullopt;
    return width;
  }

  std::optional<GlyphExtent> glyphExtent(std::uint32_t code) const override {
    gdi::GLYPHMETRICS metrics;
    // GGO_METRICS asks for the measurements without an outline, so no buffer is passed, and only
    // GDI_ERROR counts as failure.
    if (gdi::GetGlyphOutlineW(m_dc, code, gdi::GGO_METRICS, &metrics, 0, nullptr) == gdi::GDI_ERROR) return std::nullopt;
    return GlyphExtent{static_cast<double>(metrics.gmptGlyphOrigin.x), static_cast<double>(metrics.gmBlackBoxX)};
  }

 private:
  gdi::HDC m_dc;
  gdi::HFONT m_font;
  gdi::HFONT m_previous;
};

}  // namespace

// The system faces the Parts name are drawn with their stand-ins, which
// count as installed; any other face must be installed itself.
std::optional<FaceInfo> GdiFontMeasurer::findFace(const FontRequest& request) {
  auto face = gdi::findInstalledFace(request.face);
  if (!face) {
    const std::string_view standIn = gdi::systemFaceStandIn(request.face);
    if (!standIn.empty()) face = gdi::findInstalledFace(standIn);
  }
  if (!face) return std::nullopt;
  return FaceInfo{static_cast<int>(face->emSize), static_cast<int>(face->firstChar), static_cast<int>(face->lastChar)};
}

bool GdiFontMeasurer::addPrivateFontFile(const std::string& path) {
  // The call returns how many fonts it added, so 0 means failure.
  return gdi::AddFontResourceExA(path, gdi::FR_PRIVATE, nullptr) > 0;
}

void GdiFontMeasurer::removePrivateFontFile(const std::string& path) {
  // The flags must match those the file was added with, or GDI does not remove it.
  gdi::RemoveFontResourceExA(path, gdi::FR_PRIVATE, nullptr);
}

std::unique_ptr<MeasuredFont> GdiFontMeasurer::createFont(const FontRequest& request, int height) {
  gdi::LOGFONTA logFont;
  // Passed on unchanged, so GDI's sign rule applies: a positive height is that of the cell, a
  // negative one that of the character.
  logFont.lfHeight = height;
  logFont.lfWeight = request.weight;
  logFont.lfItalic = request.italic ? 1 : 0;
  logFont.lfCharSet = static_cast<std::uint8_t>(request.charSet);
  gdi::setFaceName(logFont, request.face);
  const gdi::HFONT font = gdi::CreateFontIndirectA(&logFont);
  if (!font) return nullptr;
  const gdi::HDC dc = gdi::createScreenDC();
  if (!dc) {
    // Until a GdiMeasuredFont takes over, the font has to be deleted by hand.
    gdi::DeleteObject(font);
    return nullptr;
  }
  return std::make_unique<GdiMeasuredFont>(dc, font);
}

GdiFontMeasurer& gdiFontMeasurer() {
  static GdiFontMeasurer measurer;
  return measurer;
}

}  // namespace graphdict
