#pragma once
// How the graphic dictionary reaches the fonts of the system: face queries
// without substitution (a missing face must be seen as missing, so that its
// ".ttf" can be installed from the program folder), fonts made at a given
// height and measured unrotated, and font files added for this process only.
//
// The graphic dictionary knows no graphics device: the workbench installs a
// measurer over its device-context layer (setFontMeasurer), tests and fuzz
// targets install fakes. Without a measurer no face is found, so every font
// record stays zeroed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace graphdict {

struct FontRequest {
  std::string face;  // at most 31 characters
  int weight = 0;    // 0 is the normal weight
  bool italic = false;
  int charSet = 1;   // 1: the default character set
};

// What an installed face reports, in its design units.
struct FaceInfo {
  int emSize = 0;     // the em square
  int firstChar = 0;  // first and last character code of the face
  int lastChar = 0;
};

struct FontMetrics {
  double height = 0;  // ascent + descent
  double ascent = 0;
  double descent = 0;
};

// Horizontal glyph box: where the black box starts relative to the glyph
// origin, and its width.
struct GlyphExtent {
  double originX = 0;
  double blackBoxWidth = 0;
};

// A font made at a height of its own em size, so that every measure is in
// design units.
class MeasuredFont {
 public:
  virtual ~MeasuredFont() = default;
  virtual FontMetrics metrics() const = 0;
  // Advance width of a character; nothing when the font has no answer.
  virtual std::optional<double> advance(std::uint32_t code) const = 0;
  virtual std::optional<GlyphExtent> glyphExtent(std::uint32_t code) const = 0;
};

class FontMeasurer {
 public:
  virtual ~FontMeasurer() = default;
  // The installed face of exactly this name (letter case aside), or nothing.
  virtual std::optional<FaceInfo> findFace(const FontRequest& request) = 0;
  // Makes the faces of a font file available to this process; false when
  // the file cannot be added.
  virtual bool addPrivateFontFile(const std::string& path) = 0;
  virtual void removePrivateFontFile(const std::string& path) = 0;
  // The font at a height in the device layer's convention: below 0 the em
  // height, above 0 the cell height. Null when it cannot be made.
  virtual std::unique_ptr<MeasuredFont> createFont(const FontRequest& request, int height) = 0;
};

// The process-wide measurer (user-interface thread); returns the previous
// one. The caller keeps ownership and must reset it before destroying it.
// Faces measured through the previous one are forgotten.
FontMeasurer* setFontMeasurer(FontMeasurer* measurer);
FontMeasurer* fontMeasurer();

// Forgets every face GraphDict_MeasureFont measured and kept (with the
// fonts it made of them), so that the next measure asks the measurer again.
void forgetMeasuredFaces();

}  // namespace graphdict
