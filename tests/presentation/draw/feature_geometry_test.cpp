// Gathering feature geometry: nodes and soundings against the widened
// window, pieces of lines and areas through the edge cache, the window
// rectangle for enclosing areas and the section method.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "support/geodesy/projection_transform.h"
#include "tests/presentation/draw/feature_drawing_fixture.h"

namespace {

using kwtest::draw::FeatureDrawingTest;
using Points = std::vector<DrawPoint>;

// Drives the drawing engine's gathering step on small charts built in memory and compares the
// resulting points, depths and clipped pieces with exact pixel values. Most tests follow one
// order: make the topology, add elements, call begin(), adjust the drawing record, draw, then read
// the geometry back from that record. Adjustments come after begin() because the record is reached
// through the context it fills. Chart units equal pixels here, so expected values can be worked
// out by hand from the 256-unit window. The later tests call the helpers for chains, windows, line
// points and the chart stamp directly.
class FeatureGeometryTest : public FeatureDrawingTest {};

// The window runs from 0 to 256. A plain item keeps nodes up to 48 units beyond it, so -48 and 304
// stay while -49 and 305 go. An item with the anchored mark reaches 384 units, so -384 and 640
// stay while -385 and 641 go. Both limits are inclusive.
TEST_F(FeatureGeometryTest, NodesWithinTheWidenedWindow) {
  makeTopology();
  struct Case {
    _xy_ at;
    bool plain;     // kept for a plain item
    bool anchored;  // kept for an item whose words hang on its points
  };
  const Case cases[] = {
      {{100, 100}, true, true},   {{-48, 100}, true, true},   {{-49, 100}, false, true},
      {{304, 100}, true, true},   {{305, 100}, false, true},  {{100, -384}, false, true},
      {{100, -385}, false, false}, {{100, 640}, false, true}, {{100, 641}, false, false},
  };
  std::vector<ChElementRef> refs;
  for (const Case& c : cases) refs.push_back(node(c.at.x, c.at.y));
  begin();
  PresItem item;
  record().currentItem = &item;
  // The same references are drawn under both settings and only the item's mark changes, so any
  // difference in the result comes from the mark. The expected list is built in case order because
  // the kept points must come out in the order of the references.
  for (const bool anchored : {false, true}) {
    SCOPED_TRACE(anchored ? "anchored" : "plain");
    item.groupAndMarks = anchored ? PRES_ITEM_ANCHORED_MARK : 0;
    Points expected;
    for (const Case& c : cases)
      if (anchored ? c.anchored : c.plain) expected.push_back({c.at.x, c.at.y});
    const std::uint8_t* tag = Draw_DrawFeature(&m_context, refs.data(), static_cast<std::int32_t>(refs.size()), 0);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(*tag, DRAW_GEOMETRY_POINTS);
    EXPECT_EQ(record().geometry.points, expected);
  }
  // Nothing in reach: no geometry.
  record().currentItem = nullptr;
  // This is the node at (-49, 100), one unit past the plain margin. With no current item it is
  // dropped, so the narrow margin applies then too; the anchored reach would have kept it.
  const ChElementRef far[] = {refs[2]};
  EXPECT_EQ(Draw_DrawFeature(&m_context, far, 1, 0), nullptr);
  // The device's own tag must agree with the null return, not keep the points tag of the draws
  // before.
  EXPECT_EQ(m_context.device->geometryTag, DRAW_GEOMETRY_NONE);
}

// Three kinds of refusal return null: a nonzero last argument, which also records an error, an
// empty reference list, and a null context, which has nowhere to record one.
TEST_F(FeatureGeometryTest, RefusalsAndBadReferences) {
  makeTopology();
  const ChElementRef inside = node(10, 10);
  begin();
  const ChElementRef refs[] = {inside};
  EXPECT_EQ(Draw_DrawFeature(&m_context, refs, 1, 1), nullptr);
  EXPECT_EQ(Draw_GetError(&m_context), DRAW_ERR_NOT_SUPPORTED);
  EXPECT_EQ(Draw_DrawFeature(&m_context, refs, 0, 0), nullptr);
  EXPECT_EQ(Draw_DrawFeature(nullptr, refs, 1, 0), nullptr);

  struct Case {
    const char* what;
    ChElementRef ref;
  };
  // The chart holds one node and no lines or areas, so index 50 and both uses of index 7 lie past
  // the end. Index 0 is refused as well, although it is not past the end.
  const Case bad[] = {
      {"no kind", chMakeRef(1, 0)},          {"unknown kind", chMakeRef(1, 3)},
      {"node index 0", chMakeRef(0, kChKindNode)}, {"node past the end", chMakeRef(50, kChKindNode)},
      {"line past the end", chMakeRef(7, kChKindLine)}, {"area past the end", chMakeRef(7, kChKindArea)},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    // The error is cleared before each case; otherwise the code left by the case before would
    // satisfy the check.
    Draw_SetError(DRAW_OK, &m_context);
    const ChElementRef one[] = {c.ref};
    EXPECT_EQ(Draw_DrawFeature(&m_context, one, 1, 0), nullptr);
    EXPECT_EQ(Draw_GetError(&m_context), DRAW_ERR_BAD_ELEMENT);
  }
  // A bad reference among good ones is skipped.
  Draw_SetError(DRAW_OK, &m_context);
  // The good node stands on both sides of the bad one, which shows that gathering goes on after
  // the failure. It is also kept twice, since repeated nodes are not merged. The error stays
  // recorded although the draw succeeds.
  const ChElementRef mixed[] = {inside, chMakeRef(50, kChKindNode), inside};
  ASSERT_NE(Draw_DrawFeature(&m_context, mixed, 3, 0), nullptr);
  EXPECT_EQ(record().geometry.points, (Points{{10, 10}, {10, 10}}));
  EXPECT_EQ(Draw_GetError(&m_context), DRAW_ERR_BAD_ELEMENT);
}

// Points and depths are parallel lists, so dropping a point must drop its depth too. The sounding
// at x = -49 is past the 48-unit margin and takes 500 with it, while (200, 300) is below the
// window but within 304 and keeps its depth of -50.
TEST_F(FeatureGeometryTest, SoundingsKeepOneDepthPerKeptPoint) {
  makeTopology();
  const ChElementRef set = soundings({{10, 20}, {-49, 30}, {200, 300}, {250, 250}}, {1234, 500, -50, 77});
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &set, 1, 0);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(*tag, DRAW_GEOMETRY_SOUNDINGS);
  EXPECT_EQ(record().geometry.points, (Points{{10, 20}, {200, 300}, {250, 250}}));
  EXPECT_EQ(record().geometry.depths, (std::vector<std::int32_t>{1234, -50, 77}));
}

// Lines are cut at the window itself, not at the wider margin used for nodes. The first edge
// leaves at x = 256, so (400, 10) becomes (256, 10). The second enters at (256, 100) and leaves at
// (100, 0). Each edge gives a piece of its own.
TEST_F(FeatureGeometryTest, LinesAreClippedIntoPieces) {
  makeTopology();
  const std::int32_t across = edge({{10, 10}, {100, 10}, {400, 10}});
  const std::int32_t back = edge({{300, 100}, {100, 100}, {100, -50}});
  const ChElementRef both = line({chMakeRef(across, 0), chMakeRef(back, 0)});
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &both, 1, 0);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(*tag, DRAW_GEOMETRY_PIECES);
  EXPECT_EQ(pieces(), (std::vector<Points>{{{10, 10}, {100, 10}, {256, 10}}, {{256, 100}, {100, 100}, {100, 0}}}));
  EXPECT_EQ(Draw_GetError(&m_context), DRAW_OK);
}

// The transform of the drawing record, counting the points it moves.
int g_transformed = 0;
// The record takes a plain function, which cannot reach the fixture, so the count lives in a
// global that a test must zero before drawing. The work is passed on unchanged to the copying
// transform.
int countingTransform(const GeodXY& in, GeodXY* out, const GeodTransform* transform) {
  ++g_transformed;
  return Geod_TransformCopy(in, out, transform);
}

// Two lines use one edge in opposite directions. The first draw transforms its three points, and
// the later draws reuse them, only turning the order round.
TEST_F(FeatureGeometryTest, AnEdgeSharedBothWaysIsTransformedOnce) {
  makeTopology();
  const std::int32_t shared = edge({{10, 50}, {60, 80}, {120, 50}});
  const ChElementRef forward = line({chMakeRef(shared, 0)});
  const ChElementRef backward = line({chMakeRef(shared, kChRefReversed)});
  begin();
  record().transformFunction = countingTransform;
  g_transformed = 0;
  ASSERT_NE(Draw_DrawFeature(&m_context, &forward, 1, 0), nullptr);
  const Points there{{10, 50}, {60, 80}, {120, 50}};
  EXPECT_EQ(pieces(), std::vector<Points>{there});
  ASSERT_NE(Draw_DrawFeature(&m_context, &backward, 1, 0), nullptr);
  Points back = there;
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(pieces(), std::vector<Points>{back});
  // The piece's start point must follow the direction drawn: the reversed edge begins at (120,
  // 50), not at the stored first point (10, 50).
  EXPECT_EQ(record().geometry.head->startPoint, (DrawPoint{120, 50}));
  // And the first feature again, turned back.
  ASSERT_NE(Draw_DrawFeature(&m_context, &forward, 1, 0), nullptr);
  EXPECT_EQ(pieces(), std::vector<Points>{there});
  // Three draws of three points would make nine calls without reuse; three calls mean that neither
  // the reversed nor the repeated draw transformed anything.
  EXPECT_EQ(g_transformed, 3);
}

// A projection through geographic coordinates projects the points of a
// large chart's edges in the window ahead, on threads: the paint draws the
// same pieces from them as it draws projecting each edge itself, leaves the
// edges outside the window to itself, and a small chart projects nothing
// ahead.
TEST_F(FeatureGeometryTest, EdgesProjectedAheadDrawWhatEdgesProjectedInThePaintDraw) {
  makeTopology();
  edge({{10, 10}, {20, 20}});
  begin();
  record().transformFunction = Geod_TransformViaGeo;
  Draw_ProjectEdgesAhead(&record());
  EXPECT_TRUE(record().projectedStart.empty());

  // Enough edges for several slices of them, so that threads share the work.
  std::vector<ChElementRef> edges;
  // Every zigzag stays within the window, so none is left out of the work done ahead: x reaches at
  // most 19 * 12 + 9 = 237 and y at most 59 * 4 + 6 * 3 = 254. That makes 600 edges of 20 points,
  // 12,000 points in all.
  for (std::int32_t k = 0; k < 600; ++k) {
    std::vector<_xy_> zigzag;
    for (std::int32_t i = 0; i < 20; ++i) zigzag.push_back({i * 12 + k % 10, (k / 10) * 4 + (i % 7) * 3});
    edges.push_back(chMakeRef(edge(zigzag), 0));
  }
  const std::int32_t outside = edge({{5000, 5000}, {5100, 5000}});
  const ChElementRef all = line(edges);
  // begin() runs again on each call because the edges were added after the first one, and the
  // transform is set anew after it. The start table must be filled only when projecting ahead was
  // asked for. An entry of -1, looked up by edge index, marks an edge that was not projected
  // ahead.
  const auto draw = [&](bool ahead) {
    begin();
    record().transformFunction = Geod_TransformViaGeo;
    if (ahead) Draw_ProjectEdgesAhead(&record());
    EXPECT_EQ(record().projectedStart.empty(), !ahead);
    if (ahead) EXPECT_EQ(record().projectedStart[static_cast<std::size_t>(outside)], -1);
    EXPECT_NE(Draw_DrawFeature(&m_context, &all, 1, 0), nullptr);
    return pieces();
  };
  const std::vector<Points> own = draw(false);
  // Without this check two empty results would compare equal and the test would prove nothing.
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(draw(true), own);
}

// With the orientation flag set on the line's row, the edges are taken last to first and each is
// turned round. The path (10, 10), (50, 10), (50, 60) is therefore drawn from (50, 60) back to
// (10, 10), still as one piece per edge.
TEST_F(FeatureGeometryTest, AnOrientedLineIsDrawnFromItsLastEdge) {
  makeTopology();
  const std::int32_t first = edge({{10, 10}, {50, 10}});
  const std::int32_t second = edge({{50, 10}, {50, 60}});
  const ChElementRef oriented = line({chMakeRef(first, 0), chMakeRef(second, 0)});
  tables().lines.records[chRefIndex(oriented)].flags |= kChElemOrientation;
  begin();
  ASSERT_NE(Draw_DrawFeature(&m_context, &oriented, 1, 0), nullptr);
  EXPECT_EQ(pieces(), (std::vector<Points>{{{50, 60}, {50, 10}}, {{50, 10}, {10, 10}}}));
}

// The second meeting with the edge fails the whole feature: the piece from the first meeting is
// not kept, and the list ends up empty.
TEST_F(FeatureGeometryTest, AnEdgeMetTwiceInOneFeatureIsACycle) {
  makeTopology();
  const std::int32_t once = edge({{10, 10}, {50, 10}});
  const ChElementRef twice = line({chMakeRef(once, 0), chMakeRef(once, 0)});
  begin();
  EXPECT_EQ(Draw_DrawFeature(&m_context, &twice, 1, 0), nullptr);
  EXPECT_EQ(Draw_GetError(&m_context), DRAW_ERR_UNCLOSED_RING);
  EXPECT_EQ(record().geometry.head, nullptr);
  // The refusal must also leave the edge cache as it was between features, with the flags of every
  // entry back at 0, so that nothing of the failed feature carries over into the next.
  for (std::int32_t e = 0; e < m_context.edgeCount; ++e) EXPECT_EQ(m_context.edgeCache[e].flags, 0) << e;
}

// Covers four positions of a square: around the window, beside it, within it and across its
// border. The enclosing square has no edge in view, so the window's own closed rectangle stands in
// for it, marked with the window kind and row. The square from 300 to 400 has no edge in view
// either, but does not surround the window and gives nothing.
TEST_F(FeatureGeometryTest, AreasAroundOrBesideTheWindow) {
  makeTopology();
  const ChElementRef enclosing = area({square(-100, -100, 400, 400)});
  const ChElementRef outside = area({square(300, 300, 400, 400)});
  const ChElementRef small = area({square(100, 100, 110, 110)});
  const ChElementRef crossing = area({square(200, 50, 300, 100)});
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &enclosing, 1, 0);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(*tag, DRAW_GEOMETRY_PIECES);
  EXPECT_EQ(pieces(), (std::vector<Points>{{{0, 0}, {256, 0}, {256, 256}, {0, 256}, {0, 0}}}));
  EXPECT_EQ(record().geometry.head->objectKind, DRAW_OBJECT_WINDOW);
  EXPECT_EQ(record().geometry.head->objectRow, DRAW_WINDOW_ROW);

  EXPECT_EQ(Draw_DrawFeature(&m_context, &outside, 1, 0), nullptr);

  ASSERT_NE(Draw_DrawFeature(&m_context, &small, 1, 0), nullptr);
  // The small square measures 110 - 100 = 10 units. A minimum of 11 drops it and a minimum of 10
  // keeps it, so a size equal to the minimum is still drawn.
  record().minimumDrawnSize = 11;
  EXPECT_EQ(Draw_DrawFeature(&m_context, &small, 1, 0), nullptr);
  record().minimumDrawnSize = 10;
  EXPECT_NE(Draw_DrawFeature(&m_context, &small, 1, 0), nullptr);

  // The pieces run against the order in which square() lists its corners: from (200, 50) down to
  // (200, 100), out at (256, 100), then back in at (256, 50). The side at x = 300 falls away.
  ASSERT_NE(Draw_DrawFeature(&m_context, &crossing, 1, 0), nullptr);
  // The ring starts inside: its first and last runs meet at its start.
  EXPECT_EQ(pieces(), (std::vector<Points>{{{200, 50}, {200, 100}, {256, 100}}, {{256, 50}, {200, 50}}}));
  EXPECT_EQ(Draw_GetError(&m_context), DRAW_OK);
}

// The flag on the current item decides whether the hole counts, both for drawing and for the point
// test. Without it the area gives two pieces, one per ring; with it only the outer one.
TEST_F(FeatureGeometryTest, DepthAreasOfSomeDictionariesDrawTheirOuterRingOnly) {
  makeTopology();
  const ChElementRef holed = area({square(20, 20, 200, 200), square(80, 80, 120, 120)});
  begin();
  PresItem item;
  record().currentItem = &item;
  for (const auto& [flags, rings] : {std::pair{0u, 2u}, std::pair{PRES_ITEM_OUTER_RING_ONLY, 1u}}) {
    item.flags = flags;
    ASSERT_NE(Draw_DrawFeature(&m_context, &holed, 1, 0), nullptr);
    EXPECT_EQ(pieces().size(), rings) << flags;
  }
  // Inside the hole, inside the outer ring only, outside.
  const struct {
    _xy_ point;
    std::uint32_t flags;
    int inside;
  } probes[] = {{{100, 100}, 0, 0},  {{100, 100}, PRES_ITEM_OUTER_RING_ONLY, 1}, {{50, 50}, 0, 1},
                {{250, 250}, 0, 0}};
  // The point (100, 100) lies in the hole from 80 to 120, so it is outside the area by default and
  // inside once only the outer ring counts. The flags must be set before each call because the
  // point test reads them through the current item.
  for (const auto& p : probes) {
    item.flags = p.flags;
    EXPECT_EQ(Draw_PointInArea(&m_context, p.point, holed, 0), p.inside) << p.point.x << "," << p.point.y;
  }
}

// The singular point is at y = 120, so the band left out runs from 20 to 220, which is exactly the
// height of the square. Points on the band's borders are allowed; points between them are not.
TEST_F(FeatureGeometryTest, AnAreaAroundTheSingularPointLeavesItsBandOut) {
  makeTopology(1000, 1000);
  const ChElementRef around = area({square(100, 20, 200, 220)});
  begin();
  record().hasSingularPoint = true;
  record().singularPoint = {150, 120};
  ASSERT_NE(Draw_DrawFeature(&m_context, &around, 1, 0), nullptr);
  const auto drawn = pieces();
  // The loops below would pass on an empty list, so something must have been drawn first.
  ASSERT_FALSE(drawn.empty());
  // wx = wy = 100: nothing within 100 units above or below the point's row.
  for (const Points& piece : drawn)
    for (const DrawPoint& p : piece) EXPECT_TRUE(p.y <= 20 || p.y >= 220) << p.x << "," << p.y;
  // Each piece must carry the marked-edge kind with index -1 in place of an edge's index.
  for (ClipPiece* piece = record().geometry.head; piece; piece = piece->next) {
    EXPECT_EQ(piece->objectKind, DRAW_OBJECT_MARKED_EDGE);
    EXPECT_EQ(piece->objectIndex, -1);
  }
}

TEST_F(FeatureGeometryTest, TransformModes) {
  makeTopology();
  begin();
  // The second point is at distance 0 from the first and is dropped. (1, 0) is exactly one unit
  // away and stays. The last point repeats (5, 5) but is kept as the end of the chain, which
  // leaves four. With a thinning distance of 0, no point is closer than the limit and all five
  // stay.
  const _xy_ chain[] = {{0, 0}, {0, 0}, {1, 0}, {5, 5}, {5, 5}};
  std::vector<DrawRealPoint> out;
  // Thinning drops points less than a unit from the last kept one, but
  // keeps the last point.
  EXPECT_EQ(Draw_TransformChain(chain, 5, &out, DRAW_CHAIN_MAY_DENSIFY, &record()), 4);
  EXPECT_EQ(out, (std::vector<DrawRealPoint>{{0, 0}, {1, 0}, {5, 5}, {5, 5}}));
  record().thinningDistance = 0;
  EXPECT_EQ(Draw_TransformChain(chain, 5, &out, DRAW_CHAIN_MAY_DENSIFY, &record()), 5);
  // The same projection for chart and view: no densifying whatever the step.
  record().densifyStep = 1;
  // From (1, 0) to (5, 5) is about 6.4 units, well over the step of 1, so densifying would have
  // raised the count above five.
  EXPECT_EQ(Draw_TransformChain(chain, 5, &out, DRAW_CHAIN_MAY_DENSIFY, &record()), 5);
  // A missing output list is reported as -1, which cannot be mistaken for a count.
  EXPECT_EQ(Draw_TransformChain(chain, 5, nullptr, 0, &record()), -1);
}

// The box is stored as xmin, ymin, xmax, ymax. The rectangle test gives 0 for a rectangle ruled
// out, 2 for one wholly inside, borders included, and 1 for the rest. A 1 does not promise an
// overlap: {50, 500, 60, 600} starts beyond y = 120 and still gives 1.
TEST_F(FeatureGeometryTest, WindowTests) {
  makeTopology(1000, 1000);
  begin();
  record().visibleBox[0] = 10;
  record().visibleBox[1] = 20;
  record().visibleBox[2] = 110;
  record().visibleBox[3] = 120;
  struct Case {
    ChExtent rect;
    int inWindow;
  };
  const Case cases[] = {
      {{0, 0, 5, 5}, 0},         {{111, 30, 200, 40}, 0},   {{10, 20, 110, 120}, 2},  {{50, 50, 60, 60}, 2},
      {{0, 50, 60, 60}, 1},      {{50, 0, 60, 60}, 1},      {{50, 500, 60, 600}, 1},  {{110, 120, 300, 300}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Draw_RectInWindow(&record(), c.rect), c.inWindow) << c.rect.xmin << "," << c.rect.ymin;
  }
  // Borders belong to the window, so the corner (10, 120) is in and x = 9 is out. In the same way,
  // two rectangles that share only the corner (10, 10) overlap, while a gap of one unit separates
  // them.
  EXPECT_EQ(Draw_PointInWindow(&record(), {10, 120}), 1);
  EXPECT_EQ(Draw_PointInWindow(&record(), {9, 120}), 0);
  EXPECT_EQ(Draw_RectsOverlap({0, 0, 10, 10}, {10, 10, 20, 20}), 1);
  EXPECT_EQ(Draw_RectsOverlap({0, 0, 10, 10}, {11, 0, 20, 20}), 0);
}

// The second edge is stored from (90, 40) to (50, 10) and used reversed, so the line runs on
// without a jump. The joint (50, 10) appears twice because each edge contributes all its points.
TEST_F(FeatureGeometryTest, LinePointsForTexts) {
  makeTopology();
  const std::int32_t first = edge({{10, 10}, {50, 10}});
  const std::int32_t second = edge({{90, 40}, {50, 10}});
  const ChElementRef joined = line({chMakeRef(first, 0), chMakeRef(second, kChRefReversed)});
  begin();
  std::int32_t count = 0;
  const DrawPoint* points = Draw_LinePoints(&m_context, &joined, 1, &count);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(Points(points, points + count), (Points{{10, 10}, {50, 10}, {50, 10}, {90, 40}}));
  // A scratch buffer too small for the line: it stops with the points that fit.
  m_context.device->scratchBytes = 3 * sizeof(DrawPoint) + 2 * sizeof(DrawRealPoint);
  points = Draw_LinePoints(&m_context, &joined, 1, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Draw_GetError(&m_context), DRAW_ERR_SEGMENT_TOO_LONG);
}

// The stamp is 0 without a chart or a feature table. Otherwise it must hold still while nothing
// changes and differ after an edit. No drawing record is needed, so begin() is not called.
TEST_F(FeatureGeometryTest, EditsOfFeaturesOrGeometryChangeTheStamp) {
  makeTopology();
  const ChElementRef moved = node(10, 10);
  EXPECT_EQ(Pres_ChartStamp(m_chart), 0);  // no feature table
  EXPECT_EQ(Pres_ChartStamp(nullptr), 0);
  m_chart->featureTable = ch_CreateFeatureTable();
  const std::int32_t first = Pres_ChartStamp(m_chart);
  EXPECT_NE(first, 0);
  EXPECT_EQ(Pres_ChartStamp(m_chart), first);
  ch_CreateFeature(42, m_chart->featureTable, nullptr);
  const std::int32_t second = Pres_ChartStamp(m_chart);
  EXPECT_NE(second, first);
  // Moving a node touches only the topology, not the feature table, so this shows that the stamp
  // follows geometry as well.
  ASSERT_EQ(ch_MoveNode(topology(), chRefIndex(moved), {20, 20}), 0);
  EXPECT_NE(Pres_ChartStamp(m_chart), second);
  ch_DestroyFeatureTable(m_chart->featureTable);
  // The pointer is cleared because the fixture closes the chart afterwards, and the chart must not
  // still refer to the destroyed table.
  m_chart->featureTable = nullptr;
}

}  // namespace
