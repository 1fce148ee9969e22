// The update tree's window over the NOAA cell's held updates: what the user
// does with the mouse and keys, and where a double-clicked line takes the map.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>

#include "support/geodesy/angle_text.h"
#include "tests/workspace/inspection_fixture.h"
#include "workspace/object_reference.h"
#include "workspace/resource.h"
#include "workspace/widgets/ctx_upd_pane.h"

namespace {

// Each test opens a copy of the cell with two updates, builds the pane over the fixture's
// `updates` tree inside a host window that is never drawn on screen, and then drives the pane or
// the tree behind it. Expansion and selection are checked on the tree's side too, because a change
// made in the pane has to reach `updates`. The document is opened before the pane exists, and the
// pane is gone before the base fixture is torn down.
class UpdatePane : public inspection_test::InspectionTest {
 protected:
  void SetUp() override {
    InspectionTest::SetUp();
    ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2})), 1);
    // A tree window reports to its tree only inside a window of its own.
    host = std::make_unique<QWidget>();
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->resize(400, 500);
    pane = std::make_unique<CtxUpdPane>(updates, host.get());
    pane->setGeometry(0, 0, 400, 500);
    host->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The host is the pane's Qt parent and would delete it as a child, so the pane goes first; the
    // other order would leave this pointer to delete it a second time.
    pane.reset();
    host.reset();
    InspectionTest::TearDown();
  }
  std::unique_ptr<QWidget> host;
  std::unique_ptr<CtxUpdPane> pane;
};

TEST_F(UpdatePane, CollapsingAnUpdateCollapsesItsOpenRecordsToo) {
  const QModelIndex root = updates.FindUpdateRecordItem(-1, -1);
  const QModelIndex update = updates.FindUpdateRecordItem(1, -1);
  // Row 0 under an update is its DSID item, which has children of its own and can therefore be
  // open.
  const QModelIndex dsid = updates.Model().index(0, 0, update);
  for (const QModelIndex& item : {root, update, dsid}) pane->expand(item);
  ASSERT_TRUE(pane->isExpanded(dsid));
  pane->collapse(update);
  EXPECT_FALSE(pane->isExpanded(update));
  EXPECT_FALSE(pane->isExpanded(dsid));
  EXPECT_FALSE(updates.IsExpanded(dsid));
  // The divide key of the numeric pad closes the whole tree.
  pane->expand(update);
  pane->setFocus();
  QTest::keyClick(pane.get(), Qt::Key_Slash, Qt::KeypadModifier);
  EXPECT_FALSE(pane->isExpanded(root));
  // The update was opened again just before the key press, so this shows that the key closes
  // nested levels and not only the root.
  EXPECT_FALSE(updates.IsExpanded(update));
}

TEST_F(UpdatePane, TheContextMenuOffersSavingAndCollapsing) {
  QMenu* menu = pane->BuildContextMenu();
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text().toStdString(), "Save to file");
  // The command number travels in the action's object name as decimal text.
  EXPECT_EQ(actions[0]->objectName().toInt(), kCmdTreeSaveToFile);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text().toStdString(), "Collapse Tree");
  pane->expand(updates.FindUpdateRecordItem(-1, -1));
  actions[2]->trigger();
  EXPECT_FALSE(pane->isExpanded(updates.FindUpdateRecordItem(-1, -1)));
  // The menu is handed to the caller, who has to delete it.
  delete menu;
}

TEST_F(UpdatePane, ClickingAnItemSelectsItForTheTreesCommands) {
  const QModelIndex update = updates.FindUpdateRecordItem(2, -1);
  pane->expand(updates.FindUpdateRecordItem(-1, -1));
  // The new rows must be laid out first, since visualRect gives an empty rectangle for an item
  // that has no row on show.
  QApplication::processEvents();
  const QRect row = pane->visualRect(update);
  ASSERT_TRUE(row.isValid());
  QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(updates.GetSelectedItem(), QModelIndex(update));
}

// A description line holding a position only: a double click centres the map on it.
TEST_F(UpdatePane, ADoubleClickedPositionLineCentresTheMap) {
  QModelIndex position;
  GeodGeoPoint point;
  // Searches depth first and stops at the first item that reads as a position. Once `position` is
  // valid the loops at every level end, so no later parse can overwrite the coordinates left in
  // `point`.
  const std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
    for (int row = 0; row < updates.Model().rowCount(parent) && !position.isValid(); ++row) {
      const QModelIndex item = updates.Model().index(row, 0, parent);
      if (ParseObjectReference(updates.ItemText(item), &point, document.GetActiveChart(), nullptr) ==
          kObjectReferencePoint)
        position = item;
      else
        find(item);
    }
  };
  find({});
  ASSERT_TRUE(position.isValid()) << "no position line among the records' descriptions";
  updates.OnItemDoubleClick(position);
  const platform::ui::Rect view = document.GetViewRect();
  GeodGeoPoint centre;
  ASSERT_EQ(document.ViewToGeo({view.width() / 2, view.height() / 2}, centre), 1);
  // Angles are in radians: 1e-4 is about 0.006 degrees, or some 640 m of latitude.
  EXPECT_NEAR(centre.lat, point.lat, 1e-4);
  EXPECT_NEAR(centre.lon, point.lon, 1e-4);
}

}  // namespace
