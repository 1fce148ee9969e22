#pragma once
// The outline conversion of paper-chart features: each listed feature is
// drawn with the outline drawer into a work chart at ten times the source
// resolution, and the plain features made of it are scaled back and copied
// into the source chart. Plain coloured lines, bearing lines, sectors and
// regions only get their colour names rewritten in the chosen form.

#include <cstdint>
#include <vector>

#include "output/engine/application_output.h"

namespace output {

// The output engine of one conversion: the application's engine over the
// source chart, rendering as for raster output at the chart's own scale.
// With masks in use, the masks of the source chart's visible features are
// collected once, every one of them cutting (none clips): the drawer's
// devices are the work chart's units (unitFactor per chart unit), and the
// masks are placed there.
class OutlineOutput : public ApplicationOutput {
 public:
  OutlineOutput(OutputDocument* document, _chart_* source, double unitFactor);
  int IsRasterRendering() override { return 1; }
  double GetViewScale() override;
  // Masks are placed by the unit factor, never in chart units.
  int IsWysiwyg() override { return 0; }
  int ChartToDevice(const PointD& in, PointD* out) override;
  double GetViewResolution() override;

 private:
  double m_unitFactor;
};

// Converts the features (numbers: row plus 1) of source through the empty
// work chart target with the conversion flags; dc supplies the fonts. The
// number of features added to source.
int MakeOutlineFeatures(OutputDocument* document, _chart_* source, _chart_* target,
                        const std::vector<std::int32_t>& numbers, std::uint32_t flags, platform::gdi::HDC dc);

}  // namespace output
