// The editor tree in its window over the NOAA cell (offscreen): expansion by
// the expand buttons, selection kept through a refresh, and the grabbed
// picture read back: the roots in order, the expanded feature's label and
// the selected row drawn highlighted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "chart/model/feature_table.h"
#include "editor/editor_tree.h"
#include "editor/object_label.h"
#include "formats/opener/chart_opener.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "tests/common/test_paths.h"
#include "tests/editor/editor_harness.h"
#include "workspace/widgets/ctx_tree_pane.h"

namespace editor_test {
namespace {

using namespace ctx_tree;

std::string itemText(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

class EditorTreePane : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
    cell = Load_OpenChartFile(path.c_str());
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(doc->AddChart(cell, nullptr), 1);
    doc->SetActiveChart(cell);
    tree = std::make_unique<DraskEditorTree>();
    tree->SetDocument(doc.get());
    doc->SetEditorTree(tree.get());
    pane = std::make_unique<CtxTreePane>(*tree, &host);
    tree->SetControl(pane.get());
    host.resize(520, 700);
    pane->setGeometry(0, 0, 520, 700);
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    pane->setFont(font);
    host.show();
  }
  void TearDown() override {
    pane.reset();
    tree.reset();
    doc->SetActiveChart(chart);
    EditorTest::TearDown();  // the document closes the cell: AddChart took the open's reference
  }

  void click(const QPoint& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, pane->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, pane->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &release);
    QCoreApplication::processEvents();
  }
  // The expand button left of the item, or the item's text.
  void clickButton(const QModelIndex& item) {
    const QRect rect = pane->visualRect(item);
    click(QPoint(rect.left() - pane->indentation() / 2, rect.center().y()));
  }
  void clickText(const QModelIndex& item) { click(pane->visualRect(item).center()); }
  QModelIndex childNamed(const QModelIndex& parent, const std::string& text) {
    for (int row = 0; row < tree->Model().rowCount(parent); ++row) {
      const QModelIndex item = tree->Model().index(row, 0, parent);
      if (itemText(tree->ItemText(item)) == text) return item;
    }
    return {};
  }

  _chart_* cell = nullptr;
  std::unique_ptr<DraskEditorTree> tree;
  QWidget host;
  std::unique_ptr<CtxTreePane> pane;
};

// The share of the rectangle's pixels near the colour (the style shades its
// selection a little).
double share(const QImage& image, const QRect& rect, const QColor& colour) {
  int hits = 0, all = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x, ++all) {
      const QColor pixel = image.pixelColor(x, y);
      const int distance = std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                           std::abs(pixel.blue() - colour.blue());
      if (distance < 60) ++hits;
    }
  return all ? static_cast<double>(hits) / all : 0;
}

TEST_F(EditorTreePane, ExpandingByClicksAndTheGrabbedTree) {
  DictHandle* dictionary = ch_ChartDictionary(cell->featureTable, 0);
  const int depthArea = Dict_GetItemCode(Dict_FindObjectByAcronym("DEPARE", dictionary), dictionary);
  std::vector<std::int32_t> depthAreas;
  for (ChFeature* f = ch_NextFeature(cell->featureTable, nullptr); f; f = ch_NextFeature(cell->featureTable, f))
    if (ch_GetFeatureCode(f) == depthArea && depthAreas.size() < 3) depthAreas.push_back(ch_FeatureRow(cell->featureTable, f));
  doc->AddRemoveQueried(1, depthAreas);
  tree->ShowChart(nullptr);
  QCoreApplication::processEvents();

  const std::string dictionaryText = std::string("Dictionary <") + Dict_GetTitle(dictionary) + ">";
  std::vector<std::string> roots;
  for (int row = 0; row < tree->Model().rowCount(); ++row)
    roots.push_back(itemText(tree->ItemText(tree->Model().index(row, 0))));
  EXPECT_EQ(roots, (std::vector<std::string>{"Chart description", "Nodes", "Edges", dictionaryText,
                                             "*Queried Objects #2: 3"}));

  // Dictionary, class, feature: each opened by its expand button.
  const QModelIndex dictionaryItem = childNamed({}, dictionaryText);
  clickButton(dictionaryItem);
  ASSERT_TRUE(pane->isExpanded(dictionaryItem));
  const std::string classTitle = Dict_GetItemTitle(Dict_ObjectItemByCode(depthArea, dictionary), dictionary);
  const QModelIndex classItem = childNamed(dictionaryItem, "DEPARE " + classTitle);
  ASSERT_TRUE(classItem.isValid());
  clickButton(classItem);
  ASSERT_GT(tree->Model().rowCount(classItem), 3);
  const QModelIndex featureItem = tree->Model().index(0, 0, classItem);
  std::u16string label;
  editor::FormatObjectLabel(label, cell, depthAreas[0], tree->LabelFlags());
  EXPECT_EQ(tree->ItemText(featureItem), label);
  clickButton(featureItem);
  EXPECT_TRUE(pane->isExpanded(featureItem));
  EXPECT_GT(tree->Model().rowCount(featureItem), 0) << "attributes and geometry";
  // Its geometry opens by its button too.
  QModelIndex geometryItem;
  for (int row = 0; row < tree->Model().rowCount(featureItem); ++row)
    if (tree->ItemData(tree->Model().index(row, 0, featureItem)) == Data(kGeometry, kSummary))
      geometryItem = tree->Model().index(row, 0, featureItem);
  ASSERT_TRUE(geometryItem.isValid());
  clickButton(geometryItem);
  EXPECT_TRUE(pane->isExpanded(geometryItem));
  EXPECT_GT(tree->Model().rowCount(geometryItem), 0) << "the geometry's elements";

  // The selection survives a refresh of the feature and of the queried groups.
  clickText(featureItem);
  ASSERT_EQ(tree->GetSelectedItem(), featureItem);
  const std::uint32_t selected = tree->ItemData(featureItem);
  tree->RefreshFeature(depthAreas[0]);
  doc->AddRemoveQueried(1, {depthAreas[2]});
  EXPECT_EQ(tree->ItemData(tree->GetSelectedItem()), selected);
  EXPECT_EQ(itemText(tree->ItemText(tree->FindQueriedGroup(1))), "*Queried Objects #2: 2");

  QCoreApplication::processEvents();
  const QImage image = pane->viewport()->grab().toImage();
  image.save(QString::fromStdString((kwtest::grabFolder("editor") / "editor_tree_pane.png").string()));
  const QModelIndex shownSelection = pane->currentIndex();
  ASSERT_EQ(tree->ItemData(shownSelection), selected);
  const QRect row = pane->visualRect(shownSelection).intersected(image.rect());
  ASSERT_FALSE(row.isEmpty());
  // An offscreen window is never active: its selection takes either colour group.
  const auto highlighted = [&](const QRect& rect) {
    return std::max(share(image, rect, pane->palette().color(QPalette::Active, QPalette::Highlight)),
                    share(image, rect, pane->palette().color(QPalette::Inactive, QPalette::Highlight)));
  };
  EXPECT_GT(highlighted(row), 0.3) << "the selected row is drawn highlighted";
  const QRect root = pane->visualRect(tree->Model().index(1, 0)).intersected(image.rect());
  EXPECT_LT(highlighted(root), 0.05) << "other rows are not";
}

// The interface font (hint 5) reaches the tree's window: its rows grow with
// it, and a hint without a font gives the default font back.
TEST_F(EditorTreePane, TheInterfaceFontHintSetsTheTreesFont) {
  tree->ShowChart(nullptr);
  QCoreApplication::processEvents();
  const QModelIndex first = tree->Model().index(0, 0);
  const int before = pane->visualRect(first).height();
  platform::gdi::HFONT font = platform::gdi::CreateFontA(-30, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  ASSERT_TRUE(font);
  doc->UpdateAllViews(nullptr, kHintInterfaceFont, &font);
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->font().pixelSize(), 30);
  EXPECT_TRUE(pane->font().bold());
  EXPECT_GT(pane->visualRect(first).height(), before + 10);
  doc->UpdateAllViews(nullptr, kHintInterfaceFont, nullptr);
  EXPECT_EQ(pane->font(), QApplication::font());
  EXPECT_EQ(itemText(tree->ItemText(first)), "Chart description") << "nothing else changed";
  platform::gdi::DeleteObject(font);
}

// The context menu by keyboard alone: the menu key on the selected item,
// then an accelerator letter, switches the tree's click action.
TEST_F(EditorTreePane, TheContextMenuWorksByKeyboard) {
  tree->ShowChart(nullptr);
  const QModelIndex edges = childNamed({}, "Edges");
  ASSERT_TRUE(edges.isValid());
  pane->setFocus();
  clickText(edges);
  ASSERT_EQ(tree->GetSelectedItem(), edges);
  ASSERT_EQ(tree->GetAction(), static_cast<std::uint32_t>(kCmdTreeHighlight));
  QStringList shown;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) shown << (action->isSeparator() ? "-" : action->text());
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));  // "&Overview"
    QApplication::sendEvent(menu, &letter);
  });
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), pane->viewport()->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(pane->viewport(), &key);
  EXPECT_TRUE(shown.contains("&Overview")) << shown.join(",").toStdString();
  EXPECT_EQ(tree->GetAction(), static_cast<std::uint32_t>(kCmdTreeOverview));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu closed";
}

}  // namespace
}  // namespace editor_test
