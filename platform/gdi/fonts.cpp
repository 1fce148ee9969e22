#include "platform/gdi/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/gdi/detail/font_engine.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/detail/stock_fonts.h"

namespace platform::gdi {

namespace {

std::string foldedFaceName(std::string_view face) {
  std::string folded(face);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

struct SymbolFaces {
  std::mutex mutex;
  std::set<std::string> faces;  // folded
};

SymbolFaces& symbolFaces() {
  static SymbolFaces registry;
  return registry;
}

LOGFONTA describeFont(int height, int weight, std::string_view face, std::uint8_t pitchAndFamily) {
  LOGFONTA logFont;
  logFont.lfHeight = height;
  logFont.lfWeight = weight;
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfPitchAndFamily = pitchAndFamily;
  setFaceName(logFont, face);
  return logFont;
}

}  // namespace

void setFaceName(LOGFONTA& logFont, std::string_view face) {
  std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
  std::memcpy(logFont.lfFaceName, face.data(), std::min(face.size(), kMaxFaceNameLength));
}

std::string faceNameOf(const LOGFONTA& logFont) {
  return std::string(logFont.lfFaceName, strnlen(logFont.lfFaceName, sizeof logFont.lfFaceName));
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  if (!logFont) return nullptr;
  auto font = std::make_unique<detail::FontObject>();
  font->logFont = *logFont;
  // A face field without its NUL is cut to 31 characters, as a name can be no longer.
  font->logFont.lfFaceName[kMaxFaceNameLength] = '\0';
  return HFONT(detail::registerObject(std::move(font)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, unsigned italic,
                  unsigned underline, unsigned strikeOut, unsigned charSet, unsigned outPrecision,
                  unsigned clipPrecision, unsigned quality, unsigned pitchAndFamily, std::string_view face) {
  LOGFONTA logFont;
  logFont.lfHeight = height;
  logFont.lfWidth = width;
  logFont.lfEscapement = escapement;
  logFont.lfOrientation = orientation;
  logFont.lfWeight = weight;
  logFont.lfItalic = static_cast<std::uint8_t>(italic);
  logFont.lfUnderline = static_cast<std::uint8_t>(underline);
  logFont.lfStrikeOut = static_cast<std::uint8_t>(strikeOut);
  logFont.lfCharSet = static_cast<std::uint8_t>(charSet);
  logFont.lfOutPrecision = static_cast<std::uint8_t>(outPrecision);
  logFont.lfClipPrecision = static_cast<std::uint8_t>(clipPrecision);
  logFont.lfQuality = static_cast<std::uint8_t>(quality);
  logFont.lfPitchAndFamily = static_cast<std::uint8_t>(pitchAndFamily);
  setFaceName(logFont, face);
  return CreateFontIndirectA(&logFont);
}

int GetObject(HFONT handle, LOGFONTA* out) {
  const auto* font = detail::findFont(handle);
  if (!font) return 0;
  if (out) *out = font->logFont;
  return static_cast<int>(sizeof(LOGFONTA));
}

void registerSymbolFace(std::string_view face) {
  {
    std::lock_guard lock(symbolFaces().mutex);
    symbolFaces().faces.insert(foldedFaceName(face));
  }
  detail::fontsChanged();
}

void unregisterSymbolFace(std::string_view face) {
  {
    std::lock_guard lock(symbolFaces().mutex);
    symbolFaces().faces.erase(foldedFaceName(face));
  }
  detail::fontsChanged();
}

bool isSymbolFace(std::string_view face) {
  std::lock_guard lock(symbolFaces().mutex);
  return symbolFaces().faces.count(foldedFaceName(face)) > 0;
}

std::string_view systemFaceStandIn(std::string_view face) {
  for (const auto& [system, standIn] : detail::kSystemFaceStandIns)
    if (foldedFaceName(face) == foldedFaceName(system)) return standIn;
  return {};
}

namespace {

std::optional<FaceInfo> lookUpInstalledFace(std::string_view face) {
  const QString wanted = QString::fromLatin1(face.data(), static_cast<qsizetype>(face.size()));
  for (const QString& family : QFontDatabase::families()) {
    if (family.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    // The family's regular face as the drawing resolves it: what is read
    // here does not depend on the size, and a face loaded at a size of its
    // own would cost a second font engine.
    LOGFONTA probe;
    setFaceName(probe, family.toStdString());
    const detail::ResolvedFont& resolved = detail::resolveFont(probe);
    const QRawFont& raw = resolved.raw;
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0) return std::nullopt;
    FaceInfo info;
    info.family = family.toStdString();
    info.emSize = static_cast<std::uint32_t>(raw.unitsPerEm());
    const TEXTMETRIC& metrics = resolved.metrics;
    info.firstChar = metrics.tmFirstChar;
    info.lastChar = metrics.tmLastChar;
    info.hasOutlines = !raw.fontTable("glyf").isEmpty() || !raw.fontTable("CFF ").isEmpty();
    return info;
  }
  return std::nullopt;
}

// Looking a face up walks every installed family and copies its outline
// table, and measuring asks for the same few faces over and over: answers
// (found or not) are kept until fonts are added or removed.
struct InstalledFaceCache {
  std::mutex mutex;
  std::uint64_t generation = 0;
  std::map<std::string, std::optional<FaceInfo>, std::less<>> faces;  // by folded name
};

InstalledFaceCache& installedFaceCache() {
  static InstalledFaceCache cache;
  return cache;
}

}  // namespace

std::optional<FaceInfo> findInstalledFace(std::string_view face) {
  if (face.empty()) return std::nullopt;
  const std::string folded = foldedFaceName(face);
  InstalledFaceCache& cache = installedFaceCache();
  const std::uint64_t generation = detail::fontGeneration();
  {
    std::lock_guard lock(cache.mutex);
    if (cache.generation != generation) {
      cache.faces.clear();
      cache.generation = generation;
    }
    if (const auto known = cache.faces.find(folded); known != cache.faces.end()) return known->second;
  }
  std::optional<FaceInfo> info = lookUpInstalledFace(face);
  std::lock_guard lock(cache.mutex);
  if (cache.generation == generation) cache.faces.emplace(folded, info);
  return info;
}

namespace detail {

// The stock fonts: the system faces by their customary sizes, bold for the
// system font as its bitmap face was.
LOGFONTA stockFontDescription(int index) {
  switch (index) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
      return describeFont(-13, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);
    case ANSI_VAR_FONT:
      return describeFont(-13, FW_NORMAL, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
    case DEFAULT_GUI_FONT:
      return describeFont(-11, FW_NORMAL, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
    default:  // SYSTEM_FONT, DEVICE_DEFAULT_FONT
      return describeFont(16, FW_BOLD, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
  }
}

HGDIOBJ makeStockFont(int index) {
  auto font = std::make_unique<FontObject>();
  font->logFont = stockFontDescription(index);
  return registerStockObject(std::move(font));
}

}  // namespace detail

}  // namespace platform::gdi
