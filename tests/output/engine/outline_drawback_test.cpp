// Outlines drawn back: the region features that a large text and a thick
// dashed line become, filled again, cover what a device drawer paints of
// them, up to the pixels along their edges.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <vector>

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/rings.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/engine/outline_drawer.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "tests/output/engine/engine_fixture.h"

namespace {

namespace gdi = platform::gdi;
using output::PointD;

constexpr int kDrawBackWidth = 420;
constexpr int kDrawBackHeight = 300;

QImage blankPicture() {
  QImage image(kDrawBackWidth, kDrawBackHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

bool drawBackInked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// Pixels of the original left uninked when drawn back, and pixels inked
// beyond it, each as a share of the pixels inked in the original.
struct DrawBackDifference {
  double missing = 1, extra = 1;
};

DrawBackDifference drawBackDifference(const QImage& original, const QImage& drawnBack) {
  int ink = 0, missing = 0, extra = 0;
  for (int y = 0; y < original.height(); ++y) {
    for (int x = 0; x < original.width(); ++x) {
      const bool before = drawBackInked(original, x, y), after = drawBackInked(drawnBack, x, y);
      ink += before ? 1 : 0;
      missing += before && !after ? 1 : 0;
      extra += after && !before ? 1 : 0;
    }
  }
  if (ink == 0) return {};
  return {static_cast<double>(missing) / ink, static_cast<double>(extra) / ink};
}

class OutlineDrawBackTest : public output::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    m_target = workChart(export_kit::kPaperChartId, "outline_drawback");
    ASSERT_NE(m_target, nullptr);
  }
  // The area features of the rows drawn in black, every ring of an area in
  // one even-odd polygon set, as the work chart holds them (1:1 pixels).
  QImage filledBack(const std::vector<std::int32_t>& rows) {
    QImage image = blankPicture();
    const gdi::HDC dc = gdi::createImageDC(image);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(0);
    gdi::SelectObject(dc, brush);
    // Outlined as well as filled, as the device drawer fills its bands.
    const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, 0);
    gdi::SelectObject(dc, pen);
    gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
    const ChTopology* topology = &m_target->topology;
    for (const std::int32_t row : rows) {
      const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(m_target->featureTable, row));
      if (!geometry || (chRefBits(*geometry) & 0x0Fu) != kChKindArea) continue;
      const ChAreaRecord& area = topology->tables->areas.records[chRefIndex(*geometry)];
      std::vector<gdi::POINT> points;
      std::vector<int> counts;
      for (std::int32_t i = 0; i < area.refCount; ++i) {
        const ChElementRef ring = area.refs[i];
        const bool edge = (ring & kChKindEdge) != 0;
        const std::int32_t index = chRefIndex(ring);
        const std::int32_t room =
            edge ? topology->tables->edges.records[index].vertexCount : ch_LinePointCount(topology, index);
        std::vector<_xy_> outline(static_cast<std::size_t>(room) + 2);
        const std::int32_t n = ch_GetRingOutline(outline.data(), topology, index, edge ? kChKindEdge : kChKindLine);
        for (std::int32_t k = 0; k < n; ++k) points.push_back(gdi::POINT{outline[k].x, outline[k].y});
        counts.push_back(n);
      }
      if (!counts.empty()) gdi::PolyPolygon(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
    }
    gdi::DeleteDC(dc);
    gdi::DeleteObject(brush);
    gdi::DeleteObject(pen);
    return image;
  }

  _chart_* m_target = nullptr;
};

TEST_F(OutlineDrawBackTest, ALargeTextCoversItsGlyphs) {
  QImage original = blankPicture();
  const gdi::HDC dc = gdi::createImageDC(original);
  const gdi::HFONT font = gdi::CreateFontA(-150, 0, 0, 0, 0, 0, 0, 0, gdi::DEFAULT_CHARSET, 0, 0, 0, 0,
                                           "Liberation Sans");
  ASSERT_NE(font, nullptr);
  gdi::SelectObject(dc, font);
  gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  gdi::SetTextColor(dc, 0);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::TextOutW(dc, 20, 200, u"Bog", 3);
  output::test::ScriptedEngine engine(m_chart);
  const gdi::COLORREF black = 0;
  // Both point forms: the outline's own points and its cubic points.
  for (const std::uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    output::OutlineDrawer drawer(&engine, m_target, paperChart(), 10.0, flags, 2);
    drawer.DrawGlyphs(dc, 20, 200, u"Bog", 3, &black, 0, 0, 0);
    const std::vector<std::int32_t> created = drawer.TakeCreated();
    // "B" with its two counters is one region, "o" one, "g" one.
    EXPECT_EQ(created.size(), 3u);
    // The rings run through the curves' control points, which lie on or
    // outside the curves: the regions cover the glyphs and reach a little
    // beyond them where they bend.
    const DrawBackDifference difference = drawBackDifference(original, filledBack(created));
    EXPECT_LT(difference.missing, 0.04) << "the anti-aliased rim of the text";
    EXPECT_LT(difference.extra, flags ? 0.17 : 0.21);
  }
  gdi::DeleteDC(dc);
  gdi::DeleteObject(font);
}

TEST_F(OutlineDrawBackTest, AThickDashedLineCoversWhatTheDeviceDrawerPaints) {
  output::test::ScriptedEngine engine(m_chart);
  const PointD points[] = {{30, 40}, {390, 40}, {390, 270}, {60, 150}};
  const double dashes[] = {6, 3};
  const gdi::COLORREF black = 0;
  QImage original = blankPicture();
  const gdi::HDC dc = gdi::createImageDC(original);
  output::PCDrawer device(&engine);
  device.unitsPer001mm = 10;
  device.usePlainPens = 0;
  device.DrawPolyline(dc, &black, 18, 4, points, 2, dashes, 0);
  gdi::DeleteDC(dc);


  output::OutlineDrawer drawer(&engine, m_target, paperChart(), 10.0, 8, 2);
  drawer.DrawPolyline(nullptr, &black, 18, 4, points, 2, dashes, 0);
  const std::vector<std::int32_t> created = drawer.TakeCreated();
  ASSERT_GT(created.size(), 10u) << "one region per dash";
  const DrawBackDifference difference = drawBackDifference(original, filledBack(created));
  EXPECT_LT(difference.missing, 0.01);
  EXPECT_LT(difference.extra, 0.01);
}

}  // namespace
