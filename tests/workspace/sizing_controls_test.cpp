// The layout manager that keeps a resizable window's controls in place.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSizeGrip>
#include <QWidget>

#include "tests/common/widget_app.h"
#include "workspace/widgets/sizing_controls_manager.h"

namespace {

class SizingControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_widgets");
  }
  // The managed window is a child of a shown window, so its resizes are
  // delivered at once, as they are to a dialog's form.
  void SetUp() override {
    top.resize(1000, 800);
    window.resize(300, 200);
    top.show();
  }
  QWidget top;
  QWidget window{&top};
};

TEST(SizingArithmetic, ModesAndGrowthTruncateTowardsZero) {
  const SizingRect base{10, 20, 60, 40};
  const struct {
    int mode;
    int dx, dy;
    SizingRect laidOut;
  } cases[] = {
      {0, 30, 10, {10, 20, 60, 40}},     // fixed
      {1, 30, 10, {10, 20, 90, 50}},     // stretches
      {2, 30, 10, {40, 30, 90, 50}},     // moves with the far edges
      {3, 30, 10, {25, 25, 75, 45}},     // half the growth
      {3, -15, -7, {3, 17, 53, 37}},     // -7.5 and -3.5 truncate to -7 and -3
      {1, -15, 7, {10, 20, 45, 47}},
      {9, 30, 10, {10, 20, 60, 40}},     // any other mode: fixed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LaidOutRect(base, SizingModes(c.mode, c.mode), c.dx, c.dy), c.laidOut) << c.mode << " " << c.dx;
  }
}

TEST_F(SizingControls, ControlsFollowTheirSharesOfTheGrowth) {
  auto* list = new QWidget(&window);
  list->setGeometry(10, 10, 200, 150);
  auto* ok = new QPushButton("OK", &window);
  ok->setObjectName("1");
  ok->setGeometry(220, 170, 70, 20);
  auto* centred = new QWidget(&window);
  centred->setGeometry(120, 170, 60, 20);
  CSizingControlsManager manager;
  manager.Attach(&window, true);
  manager.AddControl(list, 1, 1);
  manager.AddControlById(1, 2, 2);
  manager.AddControl(centred, 3, 0);
  QSizeGrip* grip = manager.Grip();
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->objectName(), "77772");
  const QRect gripAt = grip->geometry();

  window.resize(400, 260);
  EXPECT_EQ(list->geometry(), QRect(10, 10, 300, 210)) << "margins kept on all four edges";
  EXPECT_EQ(ok->geometry(), QRect(320, 230, 70, 20));
  EXPECT_EQ(centred->geometry(), QRect(170, 170, 60, 20)) << "half the width growth, width kept";
  EXPECT_EQ(grip->geometry(), gripAt.translated(100, 60)) << "the grip stays in the corner";

  manager.OnSize(true, 100, 100);
  EXPECT_EQ(ok->geometry(), QRect(320, 230, 70, 20)) << "minimising moves nothing";

  ASSERT_TRUE(manager.SetMinMaxSize(QSize(250, 180), QSize(800, 600), false));
  window.resize(200, 150);
  EXPECT_EQ(ok->geometry(), QRect(170, 150, 70, 20)) << "below the minimum: laid out as at the minimum";

  delete centred;
  window.resize(300, 200);
  EXPECT_EQ(ok->geometry(), QRect(220, 170, 70, 20)) << "an entry whose window is gone is passed over";
}

TEST_F(SizingControls, RegisteringAgainRebasesTheControl) {
  auto* box = new QWidget(&window);
  box->setGeometry(20, 20, 100, 50);
  CSizingControlsManager manager;
  manager.Attach(&window, false);
  EXPECT_EQ(manager.Grip(), nullptr);
  manager.AddControl(box, 1, 0);
  window.resize(400, 200);
  EXPECT_EQ(box->geometry(), QRect(20, 20, 200, 50));
  box->move(30, 20);
  manager.AddControl(box, 2, 0);  // now moves with the right edge
  window.resize(450, 200);
  // Based where it stood, with the base width it had before the growth; the
  // growth still counts from the size the window had when attached.
  EXPECT_EQ(box->geometry(), QRect(180, 20, 100, 50));
}

TEST_F(SizingControls, MinimumAndMaximumAreCheckedAndAppliedAboutTheCentre) {
  CSizingControlsManager manager;
  manager.Attach(&window, false);
  const struct {
    QSize minimum, maximum;
    bool accepted;
  } cases[] = {{{100, 100}, {50, 400}, false}, {{100, 100}, {400, 50}, false}, {{0, 0}, {0, 400}, false},
               {{0, 0}, {400, 0}, false},      {{100, 100}, {100, 100}, true}};
  for (const auto& c : cases)
    EXPECT_EQ(manager.SetMinMaxSize(c.minimum, c.maximum, false), c.accepted)
        << c.minimum.width() << "x" << c.minimum.height() << " " << c.maximum.width() << "x" << c.maximum.height();

  window.setGeometry(100, 100, 300, 200);
  ASSERT_TRUE(manager.SetMinMaxSize(QSize(50, 250), QSize(251, 400), true));
  // 49 narrower: left edge 24 in, right edge 25 in, so it ends inside the
  // range; 50 taller: 25 up, 25 down.
  EXPECT_EQ(window.geometry(), QRect(124, 75, 251, 250));
}

}  // namespace
