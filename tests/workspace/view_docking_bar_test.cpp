// A docking pane hosting a document view: made through the context, given
// its document and first update, drawn inside the pane, and the focus rules.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/doc_view.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "workspace/widgets/view_docking_bar.h"

namespace {

// A view that paints a red marker and counts its updates.
class MarkerView : public QWidget, public platform::ui::View {
 public:
  explicit MarkerView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  platform::ui::Rect GetClientRect() const override { return {0, 0, width(), height()}; }
  void OnUpdate(platform::ui::View*, std::int64_t hint, void*) override { hints.push_back(hint); }
  std::vector<std::int64_t> hints;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(10, 10, 20, 20), QColor(255, 0, 0));
  }
};

class ViewDockingBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_widgets");
  }
  void SetUp() override {
    frame.resize(600, 400);
    mapView = new QLineEdit(&frame);
    frame.setCentralWidget(mapView);
    context.viewClass = [](QWidget* parent) { return new MarkerView(parent); };
    context.document = &document;
    context.activeView = mapView;
  }
  static void click(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
  }
  static void key(QWidget* widget, int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
  }
  QMainWindow frame;
  QLineEdit* mapView = nullptr;
  platform::ui::Document document;
  ViewCreationContext context;
};

TEST_F(ViewDockingBar, CreationNeedsAFrameAndAViewClass) {
  CViewDockingControlBar noFrame;
  EXPECT_FALSE(noFrame.Create(nullptr, context, "Pane", 59432));
  CViewDockingControlBar noView;
  EXPECT_FALSE(noView.Create(&frame, ViewCreationContext{}, "Pane", 59432));
  EXPECT_EQ(noView.View(), nullptr);
}

TEST_F(ViewDockingBar, TheHostedViewGetsItsDocumentAndDrawsInsideThePane) {
  auto* bar = new CViewDockingControlBar;
  ASSERT_TRUE(bar->Create(&frame, context, "Coordinate Table", 59432));
  frame.addDockWidget(Qt::BottomDockWidgetArea, bar);
  auto* view = dynamic_cast<MarkerView*>(bar->View());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument(), &document);
  EXPECT_EQ(view->hints, std::vector<std::int64_t>{0}) << "the initial update";
  EXPECT_EQ(bar->objectName(), "59432");
  frame.show();
  QApplication::processEvents();
  EXPECT_EQ(view->size(), bar->widget()->size()) << "the view fills the pane";

  const QImage grab = frame.grab().toImage();
  grab.save(QString::fromStdString((kwtest::binaryDir() / "view_docking_bar.png").string()));
  const QRect pane = bar->geometry();
  const QPoint marker = view->mapTo(&frame, QPoint(20, 20));
  EXPECT_TRUE(pane.contains(marker));
  EXPECT_EQ(grab.pixelColor(marker), QColor(255, 0, 0));
  EXPECT_NE(grab.pixelColor(view->mapTo(&frame, QPoint(40, 40))), QColor(255, 0, 0));
}

TEST_F(ViewDockingBar, AViewMadeWhenShownWaitsUntilThePaneShowsOrIsAskedAndIsMadeOnce) {
  std::vector<MarkerView*> made;
  context.viewClass = [&made](QWidget* parent) {
    made.push_back(new MarkerView(parent));
    return made.back();
  };
  context.madeWhenShown = true;
  auto* bar = new CViewDockingControlBar;
  ASSERT_TRUE(bar->Create(&frame, context, "Chart List", 59428));
  frame.addDockWidget(Qt::BottomDockWidgetArea, bar);
  bar->hide();
  std::vector<QWidget*> heard;
  bar->WhenViewMade([&heard](QWidget* view) { heard.push_back(view); });
  frame.show();
  QApplication::processEvents();
  EXPECT_TRUE(made.empty()) << "not made while the pane is hidden";
  EXPECT_TRUE(heard.empty());

  bar->show();
  QApplication::processEvents();
  ASSERT_EQ(made.size(), 1u) << "made when the pane is shown";
  MarkerView* view = made.front();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->size(), bar->widget()->size()) << "the view fills the pane";
  EXPECT_EQ(view->GetDocument(), &document);
  EXPECT_EQ(view->hints, std::vector<std::int64_t>{0}) << "the initial update";
  EXPECT_EQ(heard, std::vector<QWidget*>{view});
  EXPECT_EQ(bar->View(), view);
  bar->hide();
  bar->show();
  QApplication::processEvents();
  EXPECT_EQ(made.size(), 1u) << "made once";
  EXPECT_EQ(heard.size(), 1u);

  // Asked for before its pane was ever shown, the view is made then; a
  // handler set afterwards hears of it at once.
  auto* hidden = new CViewDockingControlBar;
  ASSERT_TRUE(hidden->Create(&frame, context, "Visual Table List", 59429));
  frame.addDockWidget(Qt::BottomDockWidgetArea, hidden);
  hidden->hide();
  QApplication::processEvents();
  ASSERT_EQ(made.size(), 1u);
  QWidget* asked = hidden->View();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(asked, made.back());
  QWidget* told = nullptr;
  hidden->WhenViewMade([&told](QWidget* view) { told = view; });
  EXPECT_EQ(told, asked);
}

// As the window's lists start: behind the output's tab, shown with the frame
// yet out of sight, until their tab is chosen.
TEST_F(ViewDockingBar, AViewMadeWhenShownWaitsBehindAnotherTab) {
  int made = 0;
  context.viewClass = [&made](QWidget* parent) {
    ++made;
    return new MarkerView(parent);
  };
  context.madeWhenShown = true;
  auto* front = new QDockWidget("Output", &frame);
  front->setWidget(new QWidget(front));
  frame.addDockWidget(Qt::BottomDockWidgetArea, front);
  auto* bar = new CViewDockingControlBar;
  ASSERT_TRUE(bar->Create(&frame, context, "Chart List", 59428));
  frame.tabifyDockWidget(front, bar);
  front->raise();
  frame.show();
  QApplication::processEvents();
  EXPECT_EQ(made, 0) << "not made behind the other tab";
  bar->raise();
  QApplication::processEvents();
  EXPECT_EQ(made, 1) << "made when its tab is chosen";
  ASSERT_NE(bar->View(), nullptr);
  EXPECT_TRUE(bar->View()->isVisible());
  EXPECT_EQ(made, 1);
}

TEST_F(ViewDockingBar, ClicksEscapeAndAltFollowThePanesFocusRules) {
  auto* bar = new CViewDockingControlBar;
  ASSERT_TRUE(bar->Create(&frame, context, "Chart List", 59428));
  frame.addDockWidget(Qt::BottomDockWidgetArea, bar);
  frame.show();
  QApplication::setActiveWindow(&frame);
  mapView->setFocus();
  QApplication::processEvents();
  click(bar->View());
  QApplication::processEvents();
  EXPECT_TRUE(bar->View()->hasFocus()) << "a click gives the view the focus";
  key(bar->View(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(mapView->hasFocus()) << "Escape returns it to the map view";

  QMenu menu;
  menu.addAction("Copy");
  int chosen = 0;
  QObject::connect(menu.addAction("Properties"), &QAction::triggered, [&chosen] { ++chosen; });
  menu.popup(bar->mapToGlobal(QPoint(10, 10)));
  bar->SetOpenMenu(&menu);
  QApplication::processEvents();
  // Keys that reach the pane work its open menu.
  key(bar->View(), Qt::Key_Down);
  key(bar->View(), Qt::Key_Down);
  QApplication::processEvents();
  ASSERT_NE(menu.activeAction(), nullptr);
  EXPECT_EQ(menu.activeAction()->text(), "Properties");
  key(bar->View(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(chosen, 1) << "Enter chose the item";
  menu.popup(bar->mapToGlobal(QPoint(10, 10)));
  QApplication::processEvents();
  key(bar->View(), Qt::Key_Alt);
  QApplication::processEvents();
  EXPECT_FALSE(menu.isVisible()) << "Alt closes the pane's context menu";
}

}  // namespace

namespace {

// A document that handles one command.
class CommandDocument : public platform::ui::Document {
 public:
  static constexpr int kCommand = 32870;
  CommandDocument() {
    AddCommand(kCommand, [this](int) { ++ran; }, [](int, platform::ui::CommandState& state) { state.checked = true; });
  }
  int ran = 0;
};

TEST_F(ViewDockingBar, CommandsOfTheHostedViewReachItsDocument) {
  CommandDocument owner;
  context.document = &owner;
  auto* bar = new CViewDockingControlBar;
  ASSERT_TRUE(bar->Create(&frame, context, "Coordinate Table", 59432));
  auto* view = dynamic_cast<platform::ui::View*>(bar->View());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(platform::ui::routeCommand(CommandDocument::kCommand, view, nullptr));
  EXPECT_EQ(owner.ran, 1);
  EXPECT_TRUE(platform::ui::routeUpdateCommand(CommandDocument::kCommand, view, nullptr).checked);
  EXPECT_FALSE(platform::ui::routeCommand(CommandDocument::kCommand + 1, view, nullptr));
  delete bar;  // the view leaves its document before the document goes
}

}  // namespace
