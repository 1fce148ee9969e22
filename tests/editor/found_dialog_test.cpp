// The found-object chooser: where it opens, the lines it shows, the
// highlight that follows the pointer, and what it answers, on real widgets.

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "chart/model/attr_list.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "editor/dialogs/found_dialog.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// Checks the chooser first as plain geometry, through its placement function, and then as live
// widgets on a document. The fixture fixes the desktop rectangle, builds a small chart with two
// edges and a feature, and reads the highlight back from the document's selection. Tests that run
// the modal loop queue their step before calling exec(), because exec() does not return until the
// chooser closes; the others use a constructed dialog without running it.
TEST(FoundChooserPlacement, PopupAndDialogOpenBesideTheCursorInsideTheDesktop) {
  const QRect desktop(0, 0, 1000, 800);
  const QSize size(200, 100);
  struct Case {
    QPoint cursor;
    bool popup;
    QPoint expected;
    const char* what;
  };
  // The popup keeps 50 from the cursor and the dialog 20. With a 200 by 100 window, cursor x 100
  // gives 150 for the popup; at 900 the right side would end at 1150, past 1000, so it flips to
  // 900 - 200 - 50 = 650. At y 780 the top would be 730 and the bottom 830, so it moves up to 700.
  // The dialog tries the left first: 500 - 200 - 20 = 280, but 100 gives -120 and flips to 120.
  const Case cases[] = {
      {{100, 300}, true, {150, 250}, "popup right of the cursor, 50 above"},
      {{900, 300}, true, {650, 250}, "popup near the right edge: left of the cursor"},
      {{100, 780}, true, {150, 700}, "popup moved up to end above the bottom"},
      {{500, 300}, false, {280, 280}, "dialog left of the cursor, 20 above"},
      {{100, 300}, false, {120, 280}, "dialog near the left edge: right of the cursor"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceFoundChooser(c.cursor, size, desktop, c.popup), c.expected) << c.what;
  // Right of the cursor would end at 400 on a desktop 300 wide and left would begin at -100, so
  // the window falls back to the left edge.
  EXPECT_EQ(PlaceFoundChooser({150, 300}, size, QRect(0, 0, 300, 800), true).x(), 0) << "no room on either side";
}

class FoundDialogTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    editor::Settings().promptCursor = true;
    DraskEdiFoundDlg::SetDesktopForTesting(QRect(0, 0, 1200, 900));
  }
  void TearDown() override {
    // The override is set through the class, not one dialog, so it would otherwise reach later
    // tests.
    DraskEdiFoundDlg::SetDesktopForTesting({});
    EditorTest::TearDown();
  }
  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {x, y}), CH_OK);
    return index;
  }
  std::int32_t edge(std::int32_t a, std::int32_t b) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &index, a, b, 0, nullptr, nullptr), CH_OK);
    return index;
  }
  // Two edges and a feature on the first.
  std::vector<std::uint32_t> threeEntries() {
    const std::int32_t a = node(100, 100), b = node(900, 100), c = node(900, 900);
    e1 = edge(a, b);
    e2 = edge(b, c);
    ChFeature* record = ch_CreateFeature(1652, chart->featureTable, nullptr);
    const ChElementRef geometry = chMakeRef(e1, kChKindEdge);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    row = ch_FeatureRow(chart->featureTable, record);
    // Packs index * 256 + kind: edge 5 with kind 2 would be 1282. The second edge carries 18
    // instead of 2, which lets the tests see that the kind byte reaches the selection unchanged.
    return {static_cast<std::uint32_t>(e1) << 8 | 2, static_cast<std::uint32_t>(e2) << 8 | 18,
            static_cast<std::uint32_t>(row) << 8 | 64};
  }
  // The highlighted element: kind and index, or "none".
  std::string highlighted() {
    if (doc->GetSelectionCount() != 1) return doc->GetSelectionCount() == 0 ? "none" : "several";
    const CtxObjSelection& entry = doc->GetSelection(0);
    return std::to_string(entry.type) + ":" + std::to_string(entry.index);
  }
  // Runs the step once the chooser's loop runs; it is closed afterwards in any case.
  static void whenShown(DraskEdiFoundDlg& dialog, std::function<void(DraskEdiFoundDlg&)> step) {
    // The timer fires only once an event loop runs, so this must be called before exec(). The
    // dialog is held by reference and must outlive the loop; the step is moved into the lambda
    // because the parameter is gone by then.
    QTimer::singleShot(0, [&dialog, step = std::move(step)] {
      // Pending show and layout events are handled first, so that the step measures item
      // rectangles of a laid-out list.
      QApplication::processEvents();
      step(dialog);
      if (dialog.isVisible()) dialog.OnCancel();
    });
  }
  std::int32_t e1 = 0, e2 = 0, row = -1;
};

TEST_F(FoundDialogTest, LinesNameEachEntryAndTheFirstIsHighlightedAtOnce) {
  const std::vector<std::uint32_t> entries = threeEntries();
  DraskEdiFoundDlg dialog(doc.get(), nullptr, entries, 0, "[[ edit 3 queried objects ]]", false, false);
  // Appended entries go before the extra line, which stays last: three entries, one split line and
  // the extra line make five.
  dialog.AppendEntries(258, {e1}, false);
  const std::vector<std::string> lines = dialog.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(dialog.objectName(), "141");
  EXPECT_NE(lines[0].find(std::to_string(e1)), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(std::to_string(e2)), std::string::npos) << lines[1];
  std::u16string label;
  editor::FormatObjectLabel(label, chart, row, editor::Settings().objectLabelFlags);
  EXPECT_EQ(QString::fromStdString(lines[2]), QString::fromStdU16String(label));
  EXPECT_EQ(lines[3], "[[ split edge ]]");
  EXPECT_EQ(lines[4], "[[ edit 3 queried objects ]]");
  // exec() has not been called, so the highlight must come from filling the list.
  EXPECT_EQ(highlighted(), "2:" + std::to_string(e1));
}

TEST_F(FoundDialogTest, AnEmptyListShowsNotFoundAndCanOnlyBeCancelled) {
  // A title selects the dialog form, named 937; a null title gives the popup, named 141.
  DraskEdiFoundDlg dialog(doc.get(), "Select", {}, 0, nullptr, false, false);
  EXPECT_EQ(dialog.objectName(), "937");
  EXPECT_EQ(dialog.Lines(), std::vector<std::string>{"Not found"});
  EXPECT_FALSE(dialog.List()->isEnabled());
  auto* ok = dialog.findChild<QPushButton*>("1");
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isEnabled());
  for (const int id : {1609, 1610, 1618, 1619, 1620, 1621}) EXPECT_NE(dialog.findChild<QPushButton*>(QString::number(id)), nullptr) << id;
  EXPECT_EQ(dialog.findChild<QPushButton*>("935"), nullptr);
  // The first flag adds button 935 for creating a new object and changes the dialog's name.
  DraskEdiFoundDlg create(doc.get(), "Select or create new", {}, 0, nullptr, true, false);
  EXPECT_EQ(create.objectName(), "938");
  EXPECT_NE(create.findChild<QPushButton*>("935"), nullptr);
}

TEST_F(FoundDialogTest, TheProtectionFilterLeavesOutProtectedElements) {
  const std::int32_t a = node(100, 100), b = node(900, 100), lone = node(500, 500);
  const std::int32_t guarded = edge(a, b);
  ChFeature* record = ch_CreateFeature(1652, chart->featureTable, nullptr);
  const std::uint8_t list[] = {10, 0, 0, 0, 1, 0, 0xFE, 0xFF, kChAttrEnum, 1};
  record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(chart->featureTable->heap, list, sizeof list));
  const ChElementRef geometry = chMakeRef(guarded, kChKindEdge);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  const std::vector<std::uint32_t> entries{static_cast<std::uint32_t>(guarded) << 8 | 2,
                                           static_cast<std::uint32_t>(a) << 8 | 1,
                                           static_cast<std::uint32_t>(lone) << 8 | 1};
  DraskEdiFoundDlg filtered(doc.get(), nullptr, entries, 0, nullptr, false, true);
  // The edge goes because the feature uses it, and node a goes as an end of that edge although no
  // feature refers to it directly. The lone node belongs to neither and remains.
  ASSERT_EQ(filtered.Entries().size(), 1u);
  EXPECT_EQ(filtered.Entries()[0].index, lone);
  DraskEdiFoundDlg all(doc.get(), nullptr, entries, 0, nullptr, false, false);
  EXPECT_EQ(all.Entries().size(), 3u);
}

TEST_F(FoundDialogTest, ThePopupFollowsThePointerAndARightClickClosesIt) {
  const std::vector<std::uint32_t> entries = threeEntries();
  doc->SetPrompt("before", 0);
  std::vector<std::string> seen;
  std::string promptWhileOpen;
  int cursorWhileOpen = -1;
  QImage first, second;
  DraskEdiFoundDlg dialog(doc.get(), nullptr, entries, 0, nullptr, false, false);
  whenShown(dialog, [&](DraskEdiFoundDlg& dialog) {
    // Prompt and cursor are sampled inside the loop, since the chooser puts both back when it
    // closes.
    promptWhileOpen = doc->GetPrompt();
    cursorWhileOpen = doc->GetCursorId();
    QListWidget* list = dialog.List();
    const QRect line1 = list->visualItemRect(list->item(0));
    const QRect line2 = list->visualItemRect(list->item(1));
    first = list->viewport()->grab().toImage();
    QTest::mouseMove(list->viewport(), line2.center());
    seen.push_back(highlighted());
    second = list->viewport()->grab().toImage();
    QTest::mouseMove(list->viewport(), list->visualItemRect(list->item(2)).center());
    seen.push_back(highlighted());
    (void)line1;
    // The right click lands on a line, yet it closes the list without choosing: exec() answers 2.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, line2.center());
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(dialog.exec(), 2);
  EXPECT_EQ(promptWhileOpen, "L - Select from list;  R - Close list;");
  EXPECT_EQ(cursorWhileOpen, kFoundDefaultCursor);
  EXPECT_EQ(seen, (std::vector<std::string>{"18:" + std::to_string(e2), "64:" + std::to_string(row)}));
  EXPECT_EQ(doc->GetPrompt(), "before");
  EXPECT_EQ(doc->GetCursorId(), 0);
  EXPECT_EQ(highlighted(), "none");

  // What is drawn: the highlight colour fills line 1 first, then line 2.
  const QColor highlight = dialog.List()->palette().color(QPalette::Active, QPalette::Highlight);
  auto band = [&](const QImage& shot, int line) {
    const QRect r = dialog.List()->visualItemRect(dialog.List()->item(line));
    int count = 0;
    for (int x = r.left(); x <= r.right(); ++x) count += QColor(shot.pixel(x, r.center().y())) == highlight ? 1 : 0;
    return count > r.width() / 2;
  };
  EXPECT_TRUE(band(first, 0));
  EXPECT_FALSE(band(first, 1));
  EXPECT_FALSE(band(second, 0));
  EXPECT_TRUE(band(second, 1));
}

TEST_F(FoundDialogTest, OkChoosesTheSelectedLineAndTheExtraLineAnswersZero) {
  const std::vector<std::uint32_t> entries = threeEntries();
  DraskEdiFoundDlg dialog(doc.get(), "Select", entries, 0, nullptr, false, false);
  whenShown(dialog, [](DraskEdiFoundDlg& dialog) {
    QListWidget* list = dialog.List();
    list->setFocus();
    // The first line is already selected, so two steps down reach position 2, the feature.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.exec(), 1);
  EXPECT_EQ(dialog.ChosenPosition(), 2);
  EXPECT_EQ(dialog.ChosenReference(), static_cast<std::uint32_t>(row) << 8 | 64);
  // For a feature the geometry answer is the element it lies on, while the reference stays the
  // feature itself.
  EXPECT_EQ(dialog.ChosenGeometry(), chMakeRef(e1, kChKindEdge));

  DraskEdiFoundDlg popup(doc.get(), nullptr, entries, 0, "[[ edit 3 queried objects ]]", false, false);
  whenShown(popup, [](DraskEdiFoundDlg& popup) {
    QListWidget* list = popup.List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
  });
  // Position 0 is also what the first entry would give, so a caller has to look at exec()'s answer
  // to tell the extra line apart.
  EXPECT_EQ(popup.exec(), 0);
  EXPECT_EQ(popup.ChosenPosition(), 0);
}

TEST_F(FoundDialogTest, ThePopupNearTheRightEdgeOpensLeftOfTheCursor) {
  const std::vector<std::uint32_t> entries = threeEntries();
  QCursor::setPos(1150, 400);
  QPoint at;
  DraskEdiFoundDlg dialog(doc.get(), nullptr, entries, 0, nullptr, false, false);
  whenShown(dialog, [&](DraskEdiFoundDlg& dialog) { at = dialog.pos(); });
  dialog.exec();
  if (QCursor::pos() != QPoint(1150, 400)) GTEST_SKIP() << "the platform does not move the cursor";
  // Right of the cursor the window would start at 1200, the desktop's right edge, so no width fits
  // there.
  EXPECT_EQ(at.x(), 1150 - dialog.width() - 50);
}

TEST_F(FoundDialogTest, TheDialogsButtonsZoomAndPanTheView) {
  const std::vector<std::uint32_t> entries = threeEntries();
  DraskEdiFoundDlg dialog(doc.get(), "Select", entries, 0, nullptr, false, false);
  auto centre = [&] {
    const platform::ui::Rect r = doc->GetViewRect();
    GeodGeoPoint geo{};
    doc->ViewToGeo({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, geo);
    return geo;
  };
  const double scale = doc->GetScale();
  QTest::mouseClick(dialog.findChild<QPushButton*>("1609"), Qt::LeftButton);
  EXPECT_NEAR(doc->GetScale(), scale / 2, scale * 1e-9) << "zoom in halves the scale";
  QTest::mouseClick(dialog.findChild<QPushButton*>("1610"), Qt::LeftButton);
  EXPECT_NEAR(doc->GetScale(), scale, scale * 1e-9);
  struct Pan {
    int id;
    int dLon, dLat;  // the sign of the centre's move
  };
  for (const Pan pan : {Pan{1618, -1, 0}, Pan{1620, 1, 0}, Pan{1619, 0, 1}, Pan{1621, 0, -1}}) {
    const GeodGeoPoint before = centre();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(pan.id)), Qt::LeftButton);
    const GeodGeoPoint after = centre();
    if (pan.dLon) {
      EXPECT_EQ(after.lon > before.lon, pan.dLon > 0) << pan.id;
    }
    if (pan.dLat) {
      EXPECT_EQ(after.lat > before.lat, pan.dLat > 0) << pan.id;
    }
    // The sign test alone would pass for a centre that stood still when the expected sign is
    // negative, since both sides are false; this demands a real move.
    EXPECT_TRUE(after.lon != before.lon || after.lat != before.lat) << pan.id;
  }
}

}  // namespace
}  // namespace editor_test
