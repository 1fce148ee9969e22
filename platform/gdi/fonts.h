#pragma once
// Fonts: logical fonts made into device fonts, faces known to the process,
// and font files added for this process only.
//
// A face name is looked up as given; the faces the drawing code names from
// the original platform ("Arial", "Times New Roman", "Courier New",
// "MS Sans Serif", "Tahoma") fall back to the metric-compatible Liberation
// faces, and any other missing face to what fontconfig offers for it. Fonts
// are drawn and measured without hinting, so measures scale exactly and a
// picture does not change with the hinting of a font version.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi {

// Null for a null description.
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
// The fourteen values and the face in the order of LOGFONTA.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, unsigned italic,
                  unsigned underline, unsigned strikeOut, unsigned charSet, unsigned outPrecision,
                  unsigned clipPrecision, unsigned quality, unsigned pitchAndFamily, std::string_view face);
int GetObject(HFONT font, LOGFONTA* out);
// Copies a face name into a description, cut to 31 characters and NUL-padded.
void setFaceName(LOGFONTA& logFont, std::string_view face);
std::string faceNameOf(const LOGFONTA& logFont);

// Adds the fonts of a file for this process (FR_PRIVATE; other flags are
// taken alike, nothing is broadcast) and returns the number of faces added,
// 0 on failure. A name without a folder is looked up as a data file (program
// folder, then the installed data folder). Adding a file again counts a
// reference; each add needs a remove.
int AddFontResourceExA(std::string_view fileName, std::uint32_t flags, void* reserved);
bool RemoveFontResourceExA(std::string_view fileName, std::uint32_t flags, void* reserved);

// Faces whose single-byte text is taken byte for byte: byte b draws
// character U+00b, where other faces convert the bytes with the ANSI code page.
void registerSymbolFace(std::string_view face);
void unregisterSymbolFace(std::string_view face);
bool isSymbolFace(std::string_view face);

// The metric-compatible face that stands in for a system face the drawing
// code names ("Arial" is drawn with "Liberation Sans"); empty for any other
// face.
std::string_view systemFaceStandIn(std::string_view face);

// What the process knows of a face, without substitution.
struct FaceInfo {
  std::string family;       // as installed
  std::uint32_t emSize = 0;  // design units per em
  std::uint32_t firstChar = 0;
  std::uint32_t lastChar = 0;
  bool hasOutlines = false;
};
std::optional<FaceInfo> findInstalledFace(std::string_view face);
inline bool isFaceInstalled(std::string_view face) { return findInstalledFace(face).has_value(); }

// Loads the system's font configuration on a thread of its own while the
// program starts: the font library reads its configuration files and caches
// at the first use of any font, 6 to 7 ms that the start would otherwise wait
// for, and the application object's own start needs no font. Nothing
// changes when the library is not loaded (a build without it); the library
// builds its configuration once, whichever thread asks first.
class FontConfigurationAhead {
 public:
  FontConfigurationAhead();
  ~FontConfigurationAhead() { wait(); }
  FontConfigurationAhead(const FontConfigurationAhead&) = delete;
  FontConfigurationAhead& operator=(const FontConfigurationAhead&) = delete;
  // Returns once the configuration is loaded.
  void wait();

 private:
  std::thread m_thread;
};

}  // namespace platform::gdi
