#pragma once
// The font measurer of the workbench: faces looked up without substitution
// (the system faces count as their metric-compatible stand-ins), fonts made
// and measured on a screen context, and font files added for the process,
// all through the device-context layer.

#include "presentation/graphdict/font_measurer.h"

namespace graphdict {

class GdiFontMeasurer : public FontMeasurer {
 public:
  std::optional<FaceInfo> findFace(const FontRequest& request) override;
  bool addPrivateFontFile(const std::string& path) override;
  void removePrivateFontFile(const std::string& path) override;
  std::unique_ptr<MeasuredFont> createFont(const FontRequest& request, int height) override;
};

// The one measurer the drawing library installs at start-up.
GdiFontMeasurer& gdiFontMeasurer();

}  // namespace graphdict
