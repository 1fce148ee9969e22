#pragma once
// A drawing context over a 256 x 256 recording picture, with a presentation
// library of its own, for a chart built through the chart engine. The chart lies on the view's own projection, so its plane
// units are device units: chart point (x, y) is drawn at pixel (x, y).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/topology.h"
#include "formats/registry/load_library.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_fonts.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/feature_geometry.h"
#include "presentation/draw/label_placement.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "support/tool/tool_library.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace kwtest::draw {

class FeatureDrawingTest : public kwtest::gdi::GuiTest {
 protected:
  static constexpr int kSize = 256;

  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    m_view = Draw_OpenView("feature drawing", nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(m_view, nullptr);
    m_chart = Load_OpenChart("feature chart", &m_view->projection, 0, nullptr);
    ASSERT_NE(m_chart, nullptr);
    m_dc = m_recording.dc();
    ASSERT_EQ(Draw_CreateTables(&m_library.tables, 50), DRAW_OK);
    m_heap = Tool_HeapCreate(10240, 0);
    m_context.state = Draw_CreateState(m_heap, 0, 0);
    const platform::gdi::RECT rect{0, 0, kSize, kSize};
    m_context.device = Draw_CreateDevice(m_heap, m_dc, &rect, DRAW_SCRATCH_BYTES, &m_view->drawSettings);
    ASSERT_NE(m_context.device, nullptr);
    m_context.device->library = &m_library;
    m_context.view = m_view;
    m_context.viewProjection = &m_view->projection;
    Draw_SelectStockObjects(&m_context);
    // The private faces take their bytes as they are, as after start-up.
    for (const char* face : privateFaces()) platform::gdi::registerSymbolFace(face);
  }

  void TearDown() override {
    for (const char* face : privateFaces()) platform::gdi::unregisterSymbolFace(face);
    Draw_EndChart(&m_context);
    Draw_SelectFont(m_context.fonts.prior, &m_context);
    Draw_SelectBrush(m_context.brushes.prior, &m_context);
    Draw_SelectPen(m_context.pens.prior, &m_context);
    for (platform::gdi::HGDIOBJ made : {platform::gdi::HGDIOBJ(m_context.pens.made),
                                        platform::gdi::HGDIOBJ(m_context.brushes.made),
                                        platform::gdi::HGDIOBJ(m_context.fonts.made)})
      if (made) platform::gdi::DeleteObject(made);
    Draw_FreeDevice(m_context.device);
    Tool_HeapDestroy(m_heap);
    if (m_chart) {
      ch_FreeTopology(&m_chart->topology);
      Load_CloseChart(m_chart);
    }
    Draw_CloseView(m_view);
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  static std::vector<const char*> privateFaces() {
    std::vector<const char*> faces{DRAW_DIGITS_FACE, DRAW_PATTERN_FACE};
    faces.insert(faces.end(), std::begin(DRAW_SYMBOL_FACES), std::end(DRAW_SYMBOL_FACES));
    return faces;
  }

  // An empty topology: unbounded (0) or 0 to the size on each axis.
  void makeTopology(std::int32_t width = 0, std::int32_t height = 0) {
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, width, height, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs),
              0);
  }
  ChTopology* topology() { return &m_chart->topology; }
  ChElementTables& tables() { return *m_chart->topology.tables; }

  ChElementRef node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(topology(), &index, {x, y}), 0);
    return chMakeRef(index, kChKindNode);
  }
  // A free-ended edge through the points (its index).
  std::int32_t edge(const std::vector<_xy_>& points) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(topology(), &index, 0, 0, static_cast<std::int32_t>(points.size()), points.data(),
                            nullptr),
              0);
    return index;
  }
  ChElementRef soundings(const std::vector<_xy_>& points, const std::vector<std::int32_t>& depths) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge3D(topology(), &index, static_cast<std::int32_t>(points.size()), points.data(),
                              depths.data()),
              0);
    return chMakeRef(index, kChKind3DEdge);
  }
  ChElementRef line(const std::vector<ChElementRef>& edgeRefs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(topology(), &index, static_cast<std::int32_t>(edgeRefs.size()), edgeRefs.data()), 0);
    return chMakeRef(index, kChKindLine);
  }
  // An area of rings given as edge indices (each ring one closed edge).
  ChElementRef area(const std::vector<std::int32_t>& ringEdges) {
    std::vector<ChElementRef> rings;
    for (std::int32_t e : ringEdges) rings.push_back(chMakeRef(e, kChKindEdge));
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateArea(topology(), &index, static_cast<std::int32_t>(rings.size()), rings.data()), 0);
    return chMakeRef(index, kChKindArea);
  }
  // A closed square edge.
  std::int32_t square(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    return edge({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
  }

  // The chart set up for drawing once its elements are made.
  void begin() { ASSERT_EQ(Draw_BeginChart(&m_context, m_chart, nullptr), DRAW_OK); }
  ChartDrawRecord& record() { return *m_context.chart; }

  // A dark blue Arial text of the height (points, negative) at left and
  // baseline, its style and string in the library.
  LabelTextRecord textRecord(const char* text, int height, std::uint16_t layout = 0) {
    platform::gdi::LOGFONTA style;
    style.lfHeight = height;
    style.lfWeight = 400;
    platform::gdi::setFaceName(style, "Arial");
    LabelTextRecord record;
    record.colour = 0x02000080;
    record.alignment = platform::gdi::TA_LEFT | platform::gdi::TA_BASELINE;
    record.styleWord = Draw_EncodeTextStyle(&m_library.tables, &style);
    record.stringWord = Draw_EncodeTextString(&m_library.tables, text);
    record.layout = layout;
    return record;
  }

  // The gathered pieces' points, one list per piece.
  std::vector<std::vector<DrawPoint>> pieces() {
    std::vector<std::vector<DrawPoint>> out;
    for (ClipPiece* piece = record().geometry.head; piece; piece = piece->next)
      out.emplace_back(piece->part.points, piece->part.points + piece->part.count);
    return out;
  }

  ZizEdovive* m_view = nullptr;
  _chart_* m_chart = nullptr;
  kwtest::gdi::RecordingDC m_recording{kSize, kSize};
  platform::gdi::HDC m_dc = nullptr;
  PresentationLibrary m_library;
  ToolHeap* m_heap = nullptr;
  DrawContext m_context;
};

}  // namespace kwtest::draw
