// The editor view on a real widget (offscreen): mouse and keys routed into
// the edit modes, right-button pan, an area drawn by clicks seen in the
// grab, the topology overlay and the display commands.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/widgets/drask_editor_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <optional>
#include <thread>

#include "chart/model/attr_list.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "tests/editor/editor_harness.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace editor_test {
namespace {

// Drives a hidden 400 by 400 editor view with synthetic Qt events, then checks document state,
// pixel colours in a grab, or the calls logged by a recording DC. The fixtures put a document, a
// chart and a view together and zoom the view to the chart. Tests write topology straight into the
// chart, so they call ch_BuildIndexes before a test that picks elements and UpdateViews(1) before
// looking at fresh pixels. Click positions mostly come from chart coordinates converted by the
// document itself, so they stay right only until the next pan or zoom.
constexpr std::uint32_t kSpatial = 0x0000FF;  // red in BGR
// The same red as kSpatial in Qt's ARGB order. The alpha byte must be FF, because an RGB32 image
// reports its pixels as opaque.
constexpr QRgb kSpatialRgb = 0xFFFF0000;

// The editor document with the real conversions, drawing and undo.
class ViewDoc : public UndoListDoc {
 public:
  // This and the forwarding overrides below name DraskEditorDoc explicitly, which steps over
  // whatever the harness classes between override. Dropping the qualifier would make them call
  // themselves without end.
  bool ViewPointToChart(const _xy_& view, _xy_& chart) override { return DraskEditorDoc::ViewPointToChart(view, chart); }
  void OnMoveEdgeInput(platform::ui::View* view, const _xy_& p) override { DraskEditorDoc::OnMoveEdgeInput(view, p); }
  void OnClickEdgeInput(const _xy_& p, int message) override { DraskEditorDoc::OnClickEdgeInput(p, message); }
  void OnMoveEditVertex(platform::ui::View* v, int x, int y) override { DraskEditorDoc::OnMoveEditVertex(v, x, y); }
  // The objects the search finds under the cursor, when the test names them.
  std::vector<std::int32_t> under;
  // An empty list falls through to the real search. Otherwise the named rows are reported for any
  // point, p being ignored, so a test can pick an object without depending on hit tolerances. The
  // result is the size of out, which includes entries the caller had there already.
  int FindObjectsAtPoint(_chart_* c, const _xy_& p, std::vector<std::uint32_t>& out) override {
    if (under.empty()) return DraskEditorDoc::FindObjectsAtPoint(c, p, out);
    for (const std::int32_t row : under) out.push_back(chMakeRef(row, kChObjectFeature));
    return static_cast<int>(out.size());
  }
  void OnClickEditVertex(const _xy_& p, int message) override { DraskEditorDoc::OnClickEditVertex(p, message); }

 protected:
  // Also sends the redraw request to the editor's own code, so UpdateViews in a test can reach the
  // real view.
  void RedrawViews(int rebuild) override { DraskEditorDoc::RedrawViews(rebuild); }
};

// The view with its per-paint overlays reachable.
class ExposedView : public DraskEditorView {
 public:
  using DraskEditorView::DrawEditOverlays;
};

// Answers the colour dialog from the test. An empty answer plays the user cancelling, and asked
// keeps the colour each request started with.
class ColourUi : public RecordingUi {
 public:
  // The incoming colour is logged before the answer is looked at, so cancelled requests are
  // recorded too. On cancel the caller's colour is left untouched.
  bool ChooseColour(std::uint32_t& colour) override {
    asked.push_back(colour);
    if (!answer) return false;
    colour = *answer;
    return true;
  }
  std::optional<std::uint32_t> answer;
  std::vector<std::uint32_t> asked;
};

// Fixture that joins the harness document to a live widget. The view keeps a plain pointer to the
// document, so it is made after the document and destroyed before it.
class EditorViewTest : public EditorTest {
 protected:
  // Puts ViewDoc in place of the harness's default document; a test that casts doc to ViewDoc
  // relies on this.
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<ViewDoc>(); }
  void SetUp() override {
    // Must come first, since the lines below already use chart and doc.
    EditorTest::SetUp();
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    // The port is handed over by address, so colourUi is a fixture member and not a local of this
    // method.
    doc->SetUiPort(&colourUi);
    // Colours are fixed here so that pixel checks can compare exact values: red for chart
    // topology, green for whatever is being edited.
    doc->SetDocColour(DraskEditorDoc::DocColour::Spatial, kSpatial);
    doc->SetDocColour(DraskEditorDoc::DocColour::Edit, 0x00FF00);
    view = std::make_unique<DraskEditorView>();
    // Lets show() run its normal course, making the widget visible to Qt, without a window
    // appearing on the screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    // The tests count on this size: (200, 200) is the middle, and x = 5 lies inside the 10-pixel
    // border.
    view->resize(400, 400);
    view->SetDocument(doc.get());
    view->show();
    // Needs the view attached and sized beforehand, as the zoom has to fit the chart to a window.
    // A failure here ends SetUp and the test body is not run.
    ASSERT_TRUE(doc->ZoomToChart(chart));
    doc->UpdateViews(1);
  }
  void TearDown() override {
    // Destroys the widget while the document it points to still exists; the base TearDown comes
    // after.
    view.reset();
    EditorTest::TearDown();
  }

  // Uses the document's current transform. A point taken before a pan, zoom or centring no longer
  // marks the same chart position afterwards.
  QPoint toView(std::int32_t x, std::int32_t y) {
    const _xy_ p = doc->ChartPointToView({x, y}, chart);
    return {p.x, p.y};
  }
  void send(QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt's buttons() leaves out the button just released but includes the one just pressed, so a
    // release carries an empty set. A double click counts as a press here.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, modifiers);
    // sendEvent delivers at once and returns after the handler ran, so the event may live on the
    // stack and the result can be checked on the next line.
    QApplication::sendEvent(view.get(), &event);
  }
  // A Qt move has no triggering button; a drag is recognised by the held set. Leave held empty for
  // hovering and pass the button for a drag.
  void move(QPoint at, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, held, modifiers);
    QApplication::sendEvent(view.get(), &event);
  }
  void click(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Brings the cursor to the spot first, as a real mouse would, so the modes see a move before
    // the press. The modifiers go with the press and release but not with this move.
    move(at);
    send(QEvent::MouseButtonPress, button, at, modifiers);
    send(QEvent::MouseButtonRelease, button, at, modifiers);
  }
  // Renders the widget anew, which runs its paint code. The conversion to RGB32 forces alpha to
  // FF, so pixels can be compared with 0xFF...... constants.
  QImage grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // QRect's bottom and right are inclusive: QRect(0, 0, 400, 400) covers 0 to 399. The area must
  // lie within the image, since nothing is clipped here.
  int countColour(const QImage& image, QRgb colour, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
  }

  ColourUi colourUi;
  std::unique_ptr<DraskEditorView> view;
};

// A view whose per-paint overlays note the cursor shown while it paints;
// one paint can be made slow.
class TimedView : public DraskEditorView {
 public:
  // Samples the cursor at the start of the overlays, while the paint is still running; after the
  // grab returns it would be too late to see it.
  void DrawEditOverlays(platform::gdi::HDC dc) override {
    const QCursor* shown = QApplication::overrideCursor();
    // overrideCursor() is null when no override is set, so the pointer is tested before its shape.
    waitShown.push_back(shown && shown->shape() == Qt::WaitCursor);
    if (slowOnce) {
      // Cleared before the sleep, so exactly one paint is slow and the following one is quick
      // again.
      slowOnce = false;
      // Just over the one-second limit that the test checks with LastDrawMilliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    }
    DraskEditorView::DrawEditOverlays(dc);
  }
  bool slowOnce = false;
  std::vector<bool> waitShown;
};

// ---- Routing ------------------------------------------------------------------------------------

TEST_F(EditorViewTest, ARightClickWithinTenPixelsIsAClickAndElevenPixelsPan) {
  // The middle of the view, well away from the border where clicks are handled differently.
  const QPoint at(200, 200);
  send(QEvent::MouseButtonPress, Qt::RightButton, at);
  // Exactly ten pixels, the largest distance that still counts as a click.
  move(at + QPoint(10, 0), Qt::RightButton);
  send(QEvent::MouseButtonRelease, Qt::RightButton, at + QPoint(10, 0));
  EXPECT_EQ(colourUi.foundLists, 1);  // without a mode: the found-object pane
  // The position under the press, taken before the second drag so the pan can be measured against
  // it.
  GeodGeoPoint pressed{};
  ASSERT_TRUE(doc->ViewToGeo({at.x(), at.y()}, pressed));
  send(QEvent::MouseButtonPress, Qt::RightButton, at);
  move(at + QPoint(11, 0), Qt::RightButton);
  send(QEvent::MouseButtonRelease, Qt::RightButton, at + QPoint(11, 0));
  // Still one: the longer drag must not open the pane a second time.
  EXPECT_EQ(colourUi.foundLists, 1);
  GeodGeoPoint under{};
  ASSERT_TRUE(doc->ViewToGeo({at.x() + 11, at.y()}, under));
  // A pan keeps the grabbed spot under the cursor, so the release pixel must now show the pressed
  // position. The coordinates are radians; 1e-7 is about 0.6 metres on the ground.
  EXPECT_NEAR(under.lat, pressed.lat, 1e-7);
  EXPECT_NEAR(under.lon, pressed.lon, 1e-7);
}

TEST_F(EditorViewTest, APanOverWebTilesMovesThePictureAndTheViewFollowsAtTheRelease) {
  std::int32_t a = 0, b = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &a, {5000, 1000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &b, {5000, 9000}), CH_OK);
  // A vertical edge without inner vertices, so it occupies one pixel column and a sideways pan
  // shows as a change of x alone.
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, 0, nullptr, nullptr), CH_OK);
  doc->SetShowMode(DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges);
  doc->WebMapCommand("yandex static");  // a grid of tiles that are never fetched
  ASSERT_NE(doc->GetTileProvider(), 0);
  doc->UpdateViews(1);
  // Taken before the drag. While the drag runs the document's transform stays put, so x + 30 is
  // where the shifted picture must show the edge.
  const int x = toView(5000, 5000).x();
  EXPECT_EQ(grab().pixel(x, 200), kSpatialRgb);
  const QPoint at(200, 200);
  GeodGeoPoint pressed{};
  ASSERT_TRUE(doc->ViewToGeo({at.x(), at.y()}, pressed));
  send(QEvent::MouseButtonPress, Qt::RightButton, at);
  move(at + QPoint(30, 0), Qt::RightButton);
  const QImage shifted = grab();
  EXPECT_EQ(shifted.pixel(x + 30, 200), kSpatialRgb);  // the picture moved along
  // With the picture moved 30 pixels right, columns 0 to 29 have no content; x = 10 samples that
  // strip.
  EXPECT_EQ(shifted.pixel(10, 200), 0xFFA0A0A0u);      // the strip it uncovered
  GeodGeoPoint still{};
  ASSERT_TRUE(doc->ViewToGeo({at.x(), at.y()}, still));
  // Compared exactly, because during the drag the transform is not recalculated at all.
  EXPECT_EQ(still.lon, pressed.lon);  // the view itself waits for the release
  send(QEvent::MouseButtonRelease, Qt::RightButton, at + QPoint(30, 0));
  GeodGeoPoint under{};
  ASSERT_TRUE(doc->ViewToGeo({at.x() + 30, at.y()}, under));
  EXPECT_NEAR(under.lon, pressed.lon, 1e-7);
  EXPECT_EQ(colourUi.foundLists, 0);  // a pan, no click
  doc->WebMapCommand("yandex static");  // off again
}

TEST_F(EditorViewTest, LeftClicksNearTheEdgeOrWithCtrlCentreInsteadOfEditing) {
  command(551);
  // The position at the middle of the view, read before the clicks so that a centring can be
  // detected later.
  const GeodGeoPoint before = [&] {
    GeodGeoPoint g{};
    doc->ViewToGeo({200, 200}, g);
    return g;
  }();
  // x = 5 is within the border, so no start node may appear even though the mode is running.
  click({5, 200});
  EXPECT_EQ(doc->GetStartNode(), 0);
  // Far from the border, so here Ctrl alone decides against editing.
  click({300, 200}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(doc->GetStartNode(), 0);
  GeodGeoPoint after{};
  doc->ViewToGeo({200, 200}, after);
  // This covers the two clicks together; it does not tell which of them moved the view.
  EXPECT_GT(std::abs(after.lon - before.lon), 1e-9);  // the view moved
  // The control case: the same mode, an ordinary click inside the view, and now a node is made.
  click({200, 200});
  EXPECT_NE(doc->GetStartNode(), 0);
}

TEST_F(EditorViewTest, TheWheelDoesNothingAndShiftClearsAndRestoresThePrompt) {
  const double scale = doc->GetScale();
  // An angle delta of 120 is one notch of an ordinary wheel.
  QWheelEvent wheel(QPointF(200, 200), view->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.get(), &wheel);
  // Exact equality is intended, as an untouched scale has no rounding.
  EXPECT_EQ(doc->GetScale(), scale);
  command(551);
  // A copy, because the document's own prompt is emptied while Shift is down.
  const std::string prompt = doc->GetPrompt();
  ASSERT_FALSE(prompt.empty());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(view.get(), &press);
  EXPECT_EQ(doc->GetPrompt(), "");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &release);
  EXPECT_EQ(doc->GetPrompt(), prompt);
}

TEST_F(EditorViewTest, EachRebuiltPictureStartsFromTheBackgroundColour) {
  doc->SetDocColour(DraskEditorDoc::DocColour::Back, 0x00FFFF);  // yellow
  doc->SetShowMode(DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges);
  std::int32_t a = 0, b = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &a, {1000, 5000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &b, {9000, 5000}), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, 0, nullptr, nullptr), CH_OK);
  doc->UpdateViews(1);
  const QPoint on = toView(5000, 5000);
  EXPECT_EQ(grab().pixel(on), kSpatialRgb);
  // Removing the edge from the topology does not repaint anything; the following UpdateViews(1)
  // rebuilds the picture.
  ASSERT_EQ(ch_DeleteEdge(&chart->topology, e), CH_OK);
  doc->UpdateViews(1);
  // Yellow again, 0x00FFFF in BGR order being FFFF00 in RGB. A picture drawn over the old one
  // would still be red here.
  EXPECT_EQ(grab().pixel(on), 0xFFFFFF00u);  // the edge is gone, not left over
}

TEST_F(EditorViewTest, ADoubleClickRunsAlongEdgesIn542AndElsewhereIsASecondRelease) {
  std::int32_t a = 0, b = 0, c = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &a, {2000, 2000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &b, {4000, 2000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &c, {6000, 2000}), CH_OK);
  // The id is not needed later, so the second edge simply overwrites e.
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, 0, nullptr, nullptr), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, b, c, 0, nullptr, nullptr), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // Without a mode the double click centres like a release.
  const QPoint off(300, 300);
  GeodGeoPoint before{};
  doc->ViewToGeo({200, 200}, before);
  // Qt delivers the second press of a pair as a double click followed by its own release, and the
  // two sends reproduce that.
  send(QEvent::MouseButtonDblClick, Qt::LeftButton, off);
  send(QEvent::MouseButtonRelease, Qt::LeftButton, off);
  GeodGeoPoint after{};
  doc->ViewToGeo({200, 200}, after);
  EXPECT_GT(std::abs(after.lon - before.lon), 1e-9);
  // The centring above shifted the view, so it is set back to the whole chart before points are
  // converted for clicking.
  ASSERT_TRUE(doc->ZoomToChart(chart));
  command(541);
  click(toView(2000, 2000));
  ASSERT_NE(doc->GetStartNode(), 0);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton, toView(2000, 2000));
  send(QEvent::MouseButtonRelease, Qt::LeftButton, toView(2000, 2000));
  // Slot 0 of an element table is unused, hence the minus one: a count of 3 means two edges.
  EXPECT_EQ(doc->GetEditChart()->topology.tables->edges.count - 1, 2);  // both edges taken
}

TEST_F(EditorViewTest, Mode544LabelsTheDistanceBesideTheCursor) {
  std::int32_t node = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &node, {5000, 5000}), CH_OK);
  ChFeature* record = ch_CreateFeature(1651, chart->featureTable, nullptr);
  ASSERT_NE(record, nullptr);
  const ChElementRef geometry = chMakeRef(node, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(544);
  ASSERT_EQ(doc->GetEditMode(), 544);
  // Takes the feature by its row in the table, not by pointer; 1 reports success.
  ASSERT_EQ(doc->StartEditChart(64, ch_FeatureRow(chart->featureTable, record)), 1);
  // Far enough from the node for its symbol to stay out of both sample boxes: it sits 40 pixels
  // above the cursor, while the boxes cover 16 to 3 pixels above.
  const QPoint cursor = toView(5000, 5000) + QPoint(60, 40);
  move(cursor);
  const QImage picture = grab();
  // Counts by grey level instead of exact colour, since smoothed text has few pixels of the pure
  // pen colour.
  const auto dark = [&](QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
    return n;
  };
  EXPECT_GT(dark(QRect(cursor.x() + 4, cursor.y() - 16, 50, 14)), 0);  // the text box
  // A box of the same size and height on the other side, which shows that the dark pixels are the
  // label and not something drawn across the view.
  EXPECT_EQ(dark(QRect(cursor.x() - 60, cursor.y() - 16, 50, 14)), 0);  // nothing left of the cursor
}

TEST_F(EditorViewTest, KeepInViewCentresOnTheStartNodeOnlyWhenTheObjectLeftTheView) {
  GeodGeoPoint middle{};
  ASSERT_TRUE(doc->ViewToGeo({200, 200}, middle));
  // Zooms in about the middle, so that positions beyond the 400-pixel window, such as x = 520,
  // still have chart coordinates to put a node on.
  ASSERT_TRUE(doc->SetScale(doc->GetScale() / 4, &middle, 200, 200));  // the chart reaches beyond the view
  _chart_* edit = doc->PrepareEditChart(chart);
  ASSERT_NE(edit, nullptr);
  // Places a node by view pixel, so the test can say directly how near the border it lies. The
  // pixel is converted at the time of the call, with the view as it stands then.
  const auto editNode = [&](int x, int y) {
    _xy_ p{};
    EXPECT_TRUE(doc->ViewPointToChart({x, y}, p));
    std::int32_t node = 0;
    EXPECT_EQ(ch_CreateNode(&edit->topology, &node, p), CH_OK);
    return node;
  };
  // Converts the node's stored position afresh on each call, which is how a moved view becomes
  // visible.
  const auto viewOf = [&](std::int32_t node) {
    const ChNodeRecord& n = edit->topology.tables->nodes.records[node];
    return doc->ChartPointToView({n.x, n.y}, edit);
  };
  // Both inside the view: nothing moves.
  const std::int32_t near = editNode(20, 200);
  const std::int32_t inside = editNode(300, 210);
  doc->KeepInView(inside, near);
  // x = 20 is close to the border, yet nothing is centred, because the object's node is inside the
  // view.
  EXPECT_EQ(viewOf(near).x, 20);
  // A far node outside and the start node close to the edge: centred on the start node.
  const std::int32_t far = editNode(520, 200);
  // x = 520 lies outside the 400-pixel view and the start node is only 20 pixels from its side, so
  // both conditions for centring hold.
  doc->KeepInView(far, near);
  const _xy_ centred = viewOf(near);
  // Two pixels allow for rounding between chart units and pixels.
  EXPECT_NEAR(centred.x, 200, 2);
  EXPECT_NEAR(centred.y, 200, 2);
  // The start node well inside now: nothing moves however far F is.
  doc->KeepInView(far, near);
  EXPECT_NEAR(viewOf(near).x, 200, 2);
}

// ---- An area drawn with the mouse ---------------------------------------------------------------

TEST_F(EditorViewTest, AnAreaDrawnByClicksShowsInTheOverlayColourAlongItsSides) {
  doc->SetShowMode(DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges);
  command(551);
  // A square with sides of 4000 chart units, its corners in drawing order.
  const QPoint a = toView(2000, 2000), b = toView(6000, 2000), c = toView(6000, 6000), d = toView(2000, 6000);
  click(a);
  click(b);
  // The band runs from the last vertex to the cursor while the edge is drawn.
  const QPoint cursor = (b + c) / 2 + QPoint(30, 0);
  // 30 pixels off the side from b to c, so the band slants and cannot be mistaken for the side
  // itself.
  move(cursor);
  const QImage banded = grab();
  const QPoint mid = (b + cursor) / 2;
  // The band is black. The 5 by 5 window around its midpoint absorbs rounding of the line.
  EXPECT_GT(countColour(banded, 0xFF000000, QRect(mid - QPoint(2, 2), QSize(5, 5))), 0);
  click(c);
  click(d);
  // Clicking the first corner again closes the ring.
  click(a);
  move((a + c) / 2);
  // A right click without movement, which in this mode finishes the area.
  send(QEvent::MouseButtonPress, Qt::RightButton, (a + c) / 2);
  send(QEvent::MouseButtonRelease, Qt::RightButton, (a + c) / 2);
  // Minus one for the unused slot 0, so exactly one area was created.
  EXPECT_EQ(chart->topology.tables->areas.count - 1, 1);
  EXPECT_FALSE(doc->IsObjectInEdit());
  doc->UpdateViews(1);
  const QImage picture = grab();
  // Along each side, away from the corners, and nowhere inside or outside.
  EXPECT_GT(countColour(picture, kSpatialRgb, QRect(QPoint((a.x() + b.x()) / 2 - 2, a.y() - 2), QSize(5, 5))), 0);
  EXPECT_GT(countColour(picture, kSpatialRgb, QRect(QPoint(b.x() - 2, (b.y() + c.y()) / 2 - 2), QSize(5, 5))), 0);
  EXPECT_GT(countColour(picture, kSpatialRgb, QRect(QPoint((c.x() + d.x()) / 2 - 2, c.y() - 2), QSize(5, 5))), 0);
  EXPECT_GT(countColour(picture, kSpatialRgb, QRect(QPoint(a.x() - 2, (a.y() + d.y()) / 2 - 2), QSize(5, 5))), 0);
  // normalized() puts the corners in order whichever way y runs on the screen. Shrinking by 5
  // keeps the pen of the sides out of the count.
  const QRect inside = QRect(a, c).normalized().adjusted(5, 5, -5, -5);
  EXPECT_EQ(countColour(picture, kSpatialRgb, inside), 0);
  const QRect all(0, 0, picture.width(), picture.height());
  const QRect around = QRect(a, c).normalized().adjusted(-4, -4, 4, 4);
  // Equal counts for the whole picture and the slightly widened square mean that no red pixel lies
  // outside it.
  EXPECT_EQ(countColour(picture, kSpatialRgb, all), countColour(picture, kSpatialRgb, around));
  command(542);  // leave the mode: one undo step
  EXPECT_EQ(doc->UndoCount(), 1u);
}

TEST_F(EditorViewTest, AVertexDraggedInEditVertexShowsItsPreviewAndThenTheEdgeThere) {
  // Matches the editing colour set in SetUp; pure green reads the same in BGR and RGB order.
  constexpr QRgb kEditRgb = 0xFF00FF00;
  std::int32_t a = 0, b = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &a, {2000, 5000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &b, {8000, 5000}), CH_OK);
  const _xy_ inner{5000, 5000};
  // With one inner vertex the edge's points are numbered 0 for the begin node, 1 for the inner
  // vertex and 2 for the end node.
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, 1, &inner, nullptr), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  doc->SetShowMode(DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges);
  doc->UpdateViews(1);
  command(563);
  // Halfway between two vertices, so that the first click meets the edge and no vertex.
  click(toView(3500, 5000));  // picks the edge
  // The low byte holds the stage of picking, and other bits are masked off; 2 is expected once an
  // edge is picked.
  ASSERT_EQ(doc->GetPickState() & 0xFF, 2u);
  click(toView(5000, 5000));  // on its vertex: the drag starts
  ASSERT_EQ(doc->GetPickedVertex(), 1);
  const QPoint cursor = toView(5000, 3000);
  move(cursor);
  const QImage dragging = grab();
  // The preview runs from the begin node through the cursor in the editing colour.
  const QPoint way = (toView(2000, 5000) + cursor) / 2;
  EXPECT_GT(countColour(dragging, kEditRgb, QRect(way - QPoint(2, 2), QSize(5, 5))), 0);
  EXPECT_GT(countColour(dragging, kEditRgb, QRect(cursor - QPoint(2, 2), QSize(5, 5))), 0);
  // The chart itself is unchanged until the release.
  EXPECT_EQ(chart->topology.tables->edges.records[e].vertices[1].y, 5000);
  // The press and release at the cursor end the drag and write the vertex.
  click(cursor);
  EXPECT_NEAR(chart->topology.tables->edges.records[e].vertices[1].y, 3000, 40);  // a pixel's rounding
  doc->UpdateViews(1);
  const QImage released = grab();
  EXPECT_GT(countColour(released, kSpatialRgb, QRect(way - QPoint(2, 2), QSize(5, 5))), 0);
  const QPoint oldWay = toView(3500, 5000);
  // The old course of the edge must be gone, so the edge was moved and not doubled.
  EXPECT_EQ(countColour(released, kSpatialRgb, QRect(oldWay - QPoint(2, 2), QSize(5, 5))), 0);
}

TEST_F(EditorViewTest, AnObjectDraggedInMoveObjectIsDrawnAtTheCursorAndLandsThere) {
  constexpr QRgb kEditRgb = 0xFF00FF00;
  std::int32_t n = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &n, {5000, 5000}), CH_OK);
  ChFeatureTable* table = chart->featureTable;
  // Created with the chart's own dictionary, looked up through the document.
  ChFeature* buoy = ch_CreateFeature(1651, table, ch_ChartDictionary(table, DraskEditorDoc::FindPCDictionary(chart)));
  ASSERT_NE(buoy, nullptr);
  const ChElementRef geometry = chMakeRef(n, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(buoy, 1, &geometry, chart), 0);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // From here on the search reports this one feature wherever the click falls. The cast holds
  // because makeDocument returns a ViewDoc.
  static_cast<ViewDoc*>(doc.get())->under = {ch_FeatureRow(table, buoy)};
  // Only nodes are switched on, so red near the buoy comes from its node square.
  doc->SetShowMode(DraskEditorDoc::kShowNodes);
  doc->UpdateViews(1);
  command(585);
  // An offset of (60, 40) keeps the two 9 by 9 sample windows well apart.
  const QPoint source = toView(5000, 5000), cursor = source + QPoint(60, 40);
  click(source);
  // The drag chart carries the copy that follows the cursor; its presence means the object was
  // picked up.
  ASSERT_NE(doc->GetDragChart(), nullptr);
  move(cursor);
  const QImage dragging = grab();
  const QRect atCursor(cursor - QPoint(4, 4), QSize(9, 9)), atSource(source - QPoint(4, 4), QSize(9, 9));
  EXPECT_GT(countColour(dragging, kEditRgb, atCursor), 0);  // the copy, displaced with the cursor
  EXPECT_EQ(countColour(dragging, kEditRgb, atSource), 0);
  click(cursor);
  // The second click drops the object and the drag chart is released.
  ASSERT_EQ(doc->GetDragChart(), nullptr);
  doc->UpdateViews(1);
  const QImage placed = grab();
  EXPECT_GT(countColour(placed, kSpatialRgb, atCursor), 0);  // the node at its new place only
  EXPECT_EQ(countColour(placed, kSpatialRgb, atSource), 0);
  // No green remains, so the preview ended together with the drag.
  EXPECT_EQ(countColour(placed, kEditRgb, atCursor), 0);
}

TEST_F(EditorViewTest, ALeftDragInTheQueriedModeTogglesTheObjectsInsideInsteadOfZooming) {
  ChFeatureTable* table = chart->featureTable;
  std::vector<std::int32_t> rows;
  // The first two points lie inside the dragged square from 3000 to 6000, the third outside it.
  // The rows are kept in this order for the comparison.
  for (const _xy_ at : {_xy_{4000, 4000}, _xy_{5000, 5000}, _xy_{9000, 9000}}) {
    std::int32_t n = 0;
    ASSERT_EQ(ch_CreateNode(&chart->topology, &n, at), CH_OK);
    ChFeature* symbol = ch_CreateFeature(1651, table, ch_ChartDictionary(table, DraskEditorDoc::FindPCDictionary(chart)));
    const ChElementRef geometry = chMakeRef(n, kChKindNode);
    ASSERT_EQ(ch_SetFeatureGeometry(symbol, 1, &geometry, chart), 0);
    rows.push_back(ch_FeatureRow(table, symbol));
  }
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(588);
  const double scale = doc->GetScale();
  // Opposite corners of the square, each outside the picked points by 1000 chart units.
  const QPoint from = toView(3000, 6000), to = toView(6000, 3000);
  move(from);
  send(QEvent::MouseButtonPress, Qt::LeftButton, from);
  // The left button is passed as held; without it the move would be mere hovering and no drag.
  move(to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::LeftButton, to);
  // Set 0 must hold the two inner rows, and not the one at (9000, 9000).
  EXPECT_EQ(doc->QueriedRows(0), (std::vector<std::int32_t>{rows[0], rows[1]}));
  EXPECT_EQ(doc->GetScale(), scale) << "no zoom";
  EXPECT_EQ(doc->GetEditMode(), 588);
}

// ---- The overlay and its switches --------------------------------------------------------------

TEST_F(EditorViewTest, TheGridStepDrawsThePaperGridInTheGridColour) {
  doc->SetDocColour(DraskEditorDoc::DocColour::Grid, 0x00FF00);
  const QRect all(0, 0, 400, 400);
  // A baseline of zero shows that the green counted later can come only from the grid.
  EXPECT_EQ(countColour(grab(), 0xFF00FF00, all), 0);
  command(32811);  // 10 mm
  doc->UpdateViews(1);
  const int tenMm = countColour(grab(), 0xFF00FF00, all);
  EXPECT_GT(tenMm, 0);
  command(32810);  // 1 mm: denser, or left out when its lines would merge
  doc->UpdateViews(1);
  const int oneMm = countColour(grab(), 0xFF00FF00, all);
  // Both outcomes are accepted, because whether 1 mm lines would run together depends on the
  // current scale.
  EXPECT_TRUE(oneMm == 0 || oneMm > tenMm) << oneMm << " " << tenMm;
  command(32810);  // off again
  doc->UpdateViews(1);
  EXPECT_EQ(countColour(grab(), 0xFF00FF00, all), 0);
}

TEST_F(EditorViewTest, EdgesTwiceLeavesTheBaseBitAndThePassiveChecksFollowTheWord) {
  doc->SetShowMode(0);
  command(2911);
  command(2911);
  // The first command switches edges on together with the base bit; the second takes the edges
  // away and leaves the base bit behind.
  EXPECT_EQ(doc->GetShowMode(), DraskEditorDoc::kShowEdgesBase);
  const std::uint32_t word = doc->GetShowMode();
  command(2913);
  command(2914);
  // These two commands have check marks but change nothing when run, so the word must be the same
  // as before.
  EXPECT_EQ(doc->GetShowMode(), word);
  doc->SetShowMode(DraskEditorDoc::kShowLines);
  EXPECT_TRUE(update(2913).checked);
  EXPECT_FALSE(update(2914).checked);
  EXPECT_FALSE(update(2915).enabled);  // vertex marks need edges shown
}

TEST_F(EditorViewTest, TheOverlayDrawsAnAreaEdgeOnceInTheAreaPenAndNeverNodeZero) {
  std::int32_t n1 = 0, n2 = 0, e = 0, line = 0, area = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &n1, {2000, 2000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &n2, {2000, 6000}), CH_OK);
  const std::vector<_xy_> inner{{6000, 2000}, {6000, 6000}};
  // A closed edge that starts and ends at n1. With three inner vertices it has five points and so
  // four segments.
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, n1, n1, 3, std::vector<_xy_>{{6000, 2000}, {6000, 6000}, {2000, 6000}}.data(), nullptr), CH_OK);
  const ChElementRef ref = chMakeRef(e, 0);
  // The area is built in layers, edge to line to area, each made from a reference to the one
  // below.
  ASSERT_EQ(ch_CreateLine(&chart->topology, &line, 1, &ref), CH_OK);
  const ChElementRef ring = chMakeRef(line, 0);
  ASSERT_EQ(ch_CreateArea(&chart->topology, &area, 1, &ring), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  doc->SetShowMode(0x01F);
  // Logs the drawing calls with the pen in use, so repeated strokes can be counted that would be
  // invisible in pixels.
  kwtest::gdi::RecordingDC dc(400, 400);
  doc->DrawTopologyOverlay(dc.dc(), nullptr);
  const auto polylines = dc.named("Polyline");
  // The edge is also part of the line and the area; drawing it once per owner would give more than
  // four calls.
  ASSERT_EQ(polylines.size(), 4u);  // the edge's four segments, once
  // The highest owner decides the pen: the colour is that of the area, not of the edge.
  for (const auto& p : polylines) EXPECT_EQ(p.pen.lopnColor, DraskEditorDoc::OverlayColour(3)) << p.describe();
  EXPECT_EQ(dc.named("Rectangle").size(), 2u);  // nodes 1 and 2, not the unused slot 0
}

TEST_F(EditorViewTest, SoundingPointSetsShowTheirHeightsAndAreNeverJoinedIntoPaths) {
  const std::vector<_xy_> points{{2000, 2000}, {8000, 8000}, {2000, 8000}};
  const std::vector<std::int32_t> heights{12, 34, 56};
  std::int32_t soundings = 0;
  // One height per point. Such an edge is a set of separate soundings and not a path.
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &soundings, 3, points.data(), heights.data()), CH_OK);
  doc->SetShowMode(DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges | DraskEditorDoc::kShow3DEdges);
  kwtest::gdi::RecordingDC dc(400, 400);
  doc->DrawTopologyOverlay(dc.dc(), nullptr);
  EXPECT_TRUE(dc.named("Polyline").empty());
  std::vector<std::u16string> texts;
  for (const auto& text : dc.named("TextOutA")) texts.push_back(text.text);
  // The heights come out as plain whole numbers in the order of the points.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"12", u"34", u"56"}));
}

TEST_F(EditorViewTest, LongEdgesAreDrawnWholeAndOnlyInsideTheClip) {
  std::int32_t a = 0, b = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &a, {1000, 1000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &b, {1000, 9000}), CH_OK);
  std::vector<_xy_> inner;
  // A zigzag between x = 1000 and 1020, climbing 26 units a step. The last y is 1010 + 297 * 26 =
  // 8732, still below the end node at 9000.
  for (int i = 0; i < 298; ++i) inner.push_back({1000 + (i % 2) * 20, 1010 + i * 26});
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, static_cast<std::int32_t>(inner.size()), inner.data(), nullptr),
            CH_OK);
  doc->SetShowMode(DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges);
  {
    kwtest::gdi::RecordingDC dc(400, 400);
    doc->DrawTopologyOverlay(dc.dc(), nullptr);
    // 298 inner vertices and two nodes make 300 points, thus 299 segments, each drawn by a call of
    // its own.
    EXPECT_EQ(dc.named("Polyline").size(), 299u);  // every segment of the 300 points
  }
  // Clipped to the right half of the view, where the edge is not: nothing.
  kwtest::gdi::RecordingDC clipped(400, 400);
  const platform::gdi::HRGN right = platform::gdi::CreateRectRgn(300, 0, 400, 400);
  platform::gdi::SelectClipRgn(clipped.dc(), right);
  doc->DrawTopologyOverlay(clipped.dc(), nullptr);
  EXPECT_TRUE(clipped.named("Polyline").empty());
  platform::gdi::DeleteObject(right);
}

TEST_F(EditorViewTest, ProtectedEditElementsKeepAThinPenInTheObjectInEdit) {
  _chart_* edit = doc->PrepareEditChart(chart);
  ASSERT_NE(edit, nullptr);
  std::int32_t a = 0, b = 0, c = 0, plain = 0, guarded = 0;
  ASSERT_EQ(ch_CreateNode(&edit->topology, &a, {2000, 2000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&edit->topology, &b, {6000, 2000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&edit->topology, &c, {6000, 6000}), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&edit->topology, &plain, a, b, 0, nullptr, nullptr), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&edit->topology, &guarded, b, c, 0, nullptr, nullptr), CH_OK);
  // Just one of the two edges is protected, so both pen widths must appear in the same drawing.
  ASSERT_EQ(ch_SetProtectedFlag(&edit->topology, kChKindEdge, guarded, 1), CH_OK);
  kwtest::gdi::RecordingDC dc(400, 400);
  doc->DrawObjectInEdit(dc.dc(), edit, 3);
  std::vector<int> widths;
  for (const auto& p : dc.named("Polyline")) {
    widths.push_back(p.pen.lopnWidth.x);
    EXPECT_EQ(p.pen.lopnColor, 0x00FF00u) << p.describe();  // the editing colour
  }
  // Sorted so that the check does not depend on the order in which edges are drawn.
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(widths, (std::vector<int>{1, 2}));
  // One square for each of the three nodes, protected edge or not.
  EXPECT_EQ(dc.named("Rectangle").size(), 3u);
}

TEST_F(EditorViewTest, TheObjectInEditIsDrawnInTheStyleOfTheMode) {
  _chart_* edit = doc->PrepareEditChart(chart);
  ASSERT_NE(edit, nullptr);
  std::int32_t a = 0, b = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(&edit->topology, &a, {2000, 2000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&edit->topology, &b, {6000, 2000}), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&edit->topology, &e, a, b, 0, nullptr, nullptr), CH_OK);
  // A second view on the same document, never shown; it only lends its overlay method, which draws
  // into the recording DC.
  ExposedView exposed;
  exposed.SetDocument(doc.get());
  // Each row gives the mode, the node squares and edge segments expected, and the width of the
  // square's pen. Mode 587, for example, draws two thin squares and no edge.
  const struct {
    int mode;
    std::size_t squares, segments;
    int width;
  } cases[] = {{582, 0, 0, 0}, {587, 2, 0, 1}, {585, 2, 1, 1}, {586, 2, 1, 1}, {0, 2, 1, 2}};
  for (const auto& c : cases) {
    doc->SetEditMode(c.mode);
    kwtest::gdi::RecordingDC dc(400, 400);
    exposed.DrawEditOverlays(dc.dc());
    const auto squares = dc.named("Rectangle");
    EXPECT_EQ(squares.size(), c.squares) << c.mode;
    EXPECT_EQ(dc.named("Polyline").size(), c.segments) << c.mode;
    // Mode 582 draws no squares, and indexing an empty list would be undefined.
    if (!squares.empty()) {
      EXPECT_EQ(squares[0].pen.lopnWidth.x, c.width) << c.mode;
    }
  }
  // Detaches the local view before it is destroyed, as the document outlives it in the fixture.
  exposed.SetDocument(nullptr);
}

// The rules as the document's command table answers them (Save Active
// Chart is the workbench's command; the editor gives its rule).
TEST_F(EditorViewTest, TheCutAndSaveCommandsFollowTheirRules) {
  // Save needs two things at once: a modified document and no running mode. The checks below
  // change one of them at a time.
  constexpr int kSave = 57603;
  EXPECT_TRUE(update(32798).enabled);
  EXPECT_TRUE(update(32799).enabled);
  EXPECT_FALSE(update(kSave).enabled);  // nothing changed yet
  doc->SetModifiedFlag(true);
  EXPECT_TRUE(update(kSave).enabled);
  command(551);
  EXPECT_FALSE(update(32798).enabled);
  // The document is still modified here, so it is the running mode that blocks the save.
  EXPECT_FALSE(update(kSave).enabled);
  command(551);  // leave the mode
  command(1923);  // the sign track armed
  // An armed sign track blocks cutting just as an edit mode does.
  EXPECT_FALSE(update(32798).enabled);
}

TEST_F(EditorViewTest, TheQueriedSetCommandsFollowTheSetsInUse) {
  EXPECT_FALSE(update(2916).enabled);
  // Rows go into set 2 while set 3 is made active, so the clearing below has to deal with more
  // than the active set.
  doc->AddRemoveQueried(2, {5});
  doc->SetActiveQuerySet(3);
  EXPECT_TRUE(update(2916).enabled);
  for (const int id : {2917, 2918, 2921}) EXPECT_TRUE(update(id).enabled) << id;
  command(551);
  // The sets are still in use; the mode alone disables these commands.
  for (const int id : {2917, 2918, 2921}) EXPECT_FALSE(update(id).enabled) << id << " while a mode runs";
  command(551);
  command(2916);
  // The one command empties the sets and returns to set 0, after which it has nothing left to
  // clear and is disabled.
  EXPECT_EQ(doc->GetActiveQuerySet(), 0);
  EXPECT_TRUE(doc->QueriedRows(2).empty());
  EXPECT_FALSE(update(2916).enabled);
  for (const int id : {2917, 2918, 2921}) EXPECT_FALSE(update(id).enabled) << id;
}

// A drawing of a second or more makes the next one show the wait cursor;
// a quick one after it does not.
TEST_F(EditorViewTest, ASlowDrawingShowsTheWaitCursorOnTheNext) {
  TimedView timed;
  timed.setAttribute(Qt::WA_DontShowOnScreen);
  timed.resize(200, 200);
  // Attached next to the fixture's own view, which stays on the same document.
  timed.SetDocument(doc.get());
  timed.show();
  timed.grab();
  timed.slowOnce = true;
  // The slow paint itself shows no wait cursor, since the choice rests on how long the previous
  // paint took.
  timed.grab();
  // The time is asked of the class and not of an object, so read it before some other view paints.
  EXPECT_GE(DraskEditorView::LastDrawMilliseconds(), 1000);
  timed.grab();
  timed.grab();
  // One entry per grab. Only the third, painted after the slow one, shows the wait cursor; it is
  // quick itself, so the fourth does not.
  EXPECT_EQ(timed.waitShown, (std::vector<bool>{false, false, true, false}));
  // The override must be taken back after the paint, or the whole application would keep the wait
  // cursor.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  timed.SetDocument(nullptr);
}

TEST_F(EditorViewTest, TheBandFollowsTheCursorIntoTheBorder) {
  command(551);
  click({100, 100});
  ASSERT_NE(doc->GetStartNode(), 0);
  // The band starts with a move inside the view after the first vertex was set.
  move({150, 150});
  ASSERT_TRUE(doc->Selection().IsBandActive());
  move({5, 200});  // within the 10-pixel border: no edit move, but the band follows
  EXPECT_EQ(doc->Selection().BandCursor().x, 5);
  EXPECT_EQ(doc->Selection().BandCursor().y, 200);
}

TEST_F(EditorViewTest, SwitchesGridAndColoursFollowTheirCommands) {
  command(625);
  EXPECT_EQ(doc->GetDescriptorLabelMode(), 32);
  command(626);
  // 626 replaces the 32 set by 625 and does not add to it: 64, not 96. The same command again
  // gives 0.
  EXPECT_EQ(doc->GetDescriptorLabelMode(), 64);
  command(626);
  EXPECT_EQ(doc->GetDescriptorLabelMode(), 0);
  command(32810);
  // The step is kept in hundredths of a millimetre, so the 1 mm grid reads as 100.
  EXPECT_EQ(doc->GetGridStep(), 100);
  EXPECT_TRUE(update(32810).checked);
  command(32810);
  EXPECT_EQ(doc->GetGridStep(), 0);
  EXPECT_TRUE(update(658).enabled);
  EXPECT_FALSE(update(2919).enabled);
  command(658);
  // 2919 depends on 658 having been run first.
  EXPECT_TRUE(update(2919).enabled);
  command(551);
  EXPECT_FALSE(update(658).enabled);
  colourUi.answer = 0x123456;
  command(32809);
  EXPECT_EQ(doc->GetDocColour(DraskEditorDoc::DocColour::Grid), 0x123456u);
  // An empty answer makes ColourUi report a cancel, so the colour from SetUp must survive the
  // command.
  colourUi.answer.reset();
  command(1910);
  EXPECT_EQ(doc->GetDocColour(DraskEditorDoc::DocColour::Spatial), kSpatial);  // cancelled
}

// ---- The traffic-sign distance --------------------------------------------------------------------

class SignDistanceTest : public EditorViewTest {
 protected:
  void SetUp() override {
    EditorViewTest::SetUp();
    std::int32_t node = 0;
    ASSERT_EQ(ch_CreateNode(&chart->topology, &node, {5000, 3000}), CH_OK);
    ChFeature* record = ch_CreateFeature(1651, chart->featureTable, nullptr);
    ASSERT_NE(record, nullptr);
    // The row is kept instead of the pointer, and the record is looked up from it when needed.
    sign = ch_FeatureRow(chart->featureTable, record);
    const ChElementRef geometry = chMakeRef(node, kChKindNode);
    ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    // The view position of the sign, from which the tests measure their paths in pixels.
    at = toView(5000, 3000);
  }
  // Attribute code of the sign as a number; -1 when absent.
  int attribute(std::int16_t code) {
    std::uint8_t type = 0;
    const std::uint8_t* value = ch_FindAttrValue(ch_GetRowAttrList(sign, chart->featureTable), code, &type);
    if (!value) return -1;
    // Puts together four bytes, lowest first: 5, 0, 0, 0 gives 5. The attribute must therefore
    // hold at least four bytes.
    return value[0] | value[1] << 8 | value[2] << 16 | value[3] << 24;
  }
  // Replaces a value already present. A failing ASSERT leaves only this helper, not the calling
  // test.
  void setAttribute(std::int16_t code, std::int32_t value) {
    ChFeature* record = ch_FeatureAt(chart->featureTable, sign);
    ASSERT_EQ(ch_EditSetAttr(record, code, &value, ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record)),
                             chart->featureTable, kChSetReplace),
              0);
  }
  std::int32_t sign = -1;
  QPoint at;
};

TEST_F(SignDistanceTest, APathDrawnFromTheSignBecomesItsDistanceInMetres) {
  // Given a value on purpose, so that its removal can be seen at the end.
  setAttribute(1707, 5);
  command(1923);
  EXPECT_TRUE(update(1923).checked);
  EXPECT_FALSE(update(551).enabled);  // the edit modes wait
  click(at);
  ASSERT_TRUE(doc->HasSignFeature());
  // A new scale would change what a pixel of the drawn path is worth, so 0 is returned and the
  // view stays as it is.
  EXPECT_EQ(doc->SetScale(doc->GetScale() * 2, nullptr, 0, 0), 0);  // refused while picked
  click(at + QPoint(60, 0));
  click(at + QPoint(60, 80));  // 60 + 80 = 140 pixels
  const std::size_t undo = doc->UndoCount();
  // The command that armed the track also finishes it and writes the distance.
  command(1923);
  EXPECT_FALSE(doc->IsSignTrackArmed());
  GeodGeoPoint top{}, bottom{};
  ASSERT_TRUE(doc->ViewToGeo({at.x(), at.y()}, top));
  // The 140 pixels are laid straight down, along a meridian, where latitude alone gives the
  // length.
  ASSERT_TRUE(doc->ViewToGeo({at.x(), at.y() + 140}, bottom));
  // Radians become degrees, then minutes of latitude, each a nautical mile of 1852 metres; adding
  // 0.5 before the cast rounds. A difference of 0.001 is 3.4377 minutes, or 6366.7 metres, stored
  // as 6367.
  const int expected = static_cast<int>(std::abs(top.lat - bottom.lat) * 180 / 3.141592653589793 * 60 * 1852 + 0.5);
  EXPECT_EQ(attribute(1708), expected);
  // Writing the distance to 1708 removes 1707, so the sign does not carry the two together.
  EXPECT_EQ(attribute(1707), -1);
  EXPECT_TRUE(doc->IsModified());
  // The attributes changed, but no undo step was recorded for it.
  EXPECT_EQ(doc->UndoCount(), undo);
}

TEST_F(SignDistanceTest, ThePathIsDrawnInMagentaAndAProtectedSignIsRefused) {
  command(1923);
  click(at);
  click(at + QPoint(0, 60));
  const QImage picture = grab();
  EXPECT_EQ(picture.pixel(at + QPoint(0, 30)), 0xFFFF00FFu);  // the track over everything
  command(1923);
  // A sign carrying 0xFFFE is not picked.
  ChFeature* record = ch_FeatureAt(chart->featureTable, sign);
  const std::uint8_t list[] = {10, 0, 0, 0, 1, 0, 0xFE, 0xFF, kChAttrEnum, 1};
  // The list is copied to the table's own heap, as the record keeps the pointer after the local
  // array is gone.
  record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(chart->featureTable->heap, list, sizeof list));
  command(1923);
  click(at);
  EXPECT_FALSE(doc->HasSignFeature());
  // The refused click leaves the track armed, waiting for another sign.
  EXPECT_TRUE(doc->IsSignTrackArmed());
  command(1923);
}

// The track of three points on the editor's chart view: magenta along both
// legs of the path, and nowhere else in the view.
TEST_F(SignDistanceTest, AThreePointTrackIsMagentaAlongItsPathOnly) {
  const QRgb magenta = 0xFFFF00FFu;
  const QImage before = grab();
  // No magenta beforehand, so whatever is found later belongs to the track.
  ASSERT_EQ(countColour(before, magenta, before.rect()), 0);
  command(1923);
  click(at);
  const QPoint corner = at + QPoint(0, 60), end = at + QPoint(60, 60);
  click(corner);
  click(end);
  // The click on the sign counts as the first point, so three clicks give three points.
  ASSERT_EQ(doc->SignTrack().Points().size(), 3u);
  const QImage picture = grab();
  // Samples every 5 pixels from 5 to 55, which leaves out the ends and the corner of the path.
  for (int step = 5; step < 60; step += 5) {
    EXPECT_EQ(picture.pixel(at + QPoint(0, step)), magenta) << "first leg " << step;
    EXPECT_EQ(picture.pixel(corner + QPoint(step, 0)), magenta) << "second leg " << step;
  }
  // Two pixels of margin around each leg leave room for the width of the pen.
  const QRect firstLeg = QRect(at, corner).normalized().adjusted(-2, -2, 2, 2);
  const QRect secondLeg = QRect(corner, end).normalized().adjusted(-2, -2, 2, 2);
  int elsewhere = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) == magenta && !firstLeg.contains(x, y) && !secondLeg.contains(x, y)) ++elsewhere;
  EXPECT_EQ(elsewhere, 0);
  command(1923);
}

TEST_F(SignDistanceTest, ASignFinishedWithoutAPathKeepsItsDistance) {
  setAttribute(1708, 77);
  command(1923);
  click(at);
  ASSERT_TRUE(doc->HasSignFeature());
  // The press alone is sent: finishing does not wait for the release.
  send(QEvent::MouseButtonPress, Qt::RightButton, at);  // the right button finishes
  EXPECT_FALSE(doc->IsSignTrackArmed());
  // With only the sign's own point there is no length to measure, so the old 77 is kept and not
  // overwritten with 0.
  EXPECT_EQ(attribute(1708), 77);
}

}  // namespace
}  // namespace editor_test
