#pragma once
// A line feature of the harness chart as the paper-chart output engine
// draws it (ten chart units a pixel, in red), to look at its pixels.

#include <QImage>

#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"

namespace editor_test {

// The output engine over the harness chart: ten chart units a pixel.
class TenthEngine : public output::PCOutputI {
 public:
  using PCOutputI::PCOutputI;
  int ChartToDevice(const output::PointD& in, output::PointD* out) override {
    *out = {in.x / 10, in.y / 10};
    return 1;
  }
  int ChartToView(const output::PointD& in, output::PointD* out) override { return ChartToDevice(in, out); }
  void GetVisibleRect(platform::gdi::RECT* rect) override { *rect = {0, 0, 1000, 1000}; }
  double GetViewScale() override { return 10000; }
  double GetViewResolution() override { return 4; }
  int IsWysiwyg() override { return 1; }
  int GetShowMode() override { return 255; }  // every kind drawn
};

// The feature's line parts drawn in red on a white 1000 x 1000 image.
inline QImage DrawnLine(_chart_* chart, std::int32_t row) {
  QImage image(1000, 1000, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  TenthEngine engine(chart);
  output::PCDrawer drawer(&engine);
  drawer.DrawLineParts(dc, chart, ch_FeatureAt(chart->featureTable, row), 0x0000FF, nullptr);
  platform::gdi::DeleteDC(dc);
  return image;
}

// Red pixels in columns x0 to x1 within five pixels of row y.
inline int RedPixels(const QImage& image, int x0, int x1, int y) {
  int n = 0;
  for (int x = x0; x <= x1; ++x)
    for (int r = y - 5; r <= y + 5; ++r) n += image.pixel(x, r) == 0xFFFF0000 ? 1 : 0;
  return n;
}

}  // namespace editor_test
