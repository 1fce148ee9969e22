// Joins between the window's parts that the walk-through showed broken, each
// on the real main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "app/frame_ids.h"
#include "app/torvane_view.h"
#include "tests/app/window_session_fixture.h"

namespace app {
namespace {

class WorkbenchSeams : public app_test::WindowSessionTest {
 protected:
  void Start() {
    StartSession([this](const platform::ui::MessageBoxRequest& request) {
      ADD_FAILURE() << "message box: " << request.text;
      return platform::ui::defaultAnswer(request.style);
    });
    window().show();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }
};

TEST_F(WorkbenchSeams, TheMapHasTheKeysAtTheStartSoTheScaleBoxFollowsTheView) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(QApplication::focusWidget(), m_session->MapView());
  ASSERT_TRUE(window().SetMapScale(40000));
  window().UpdateCommandUi();
  EXPECT_EQ(window().ScaleBox()->currentText().toStdString(), "1 : 40 000");
  // The arrow keys reach the view rather than the box's text.
  const QString typed = window().ScaleBox()->currentText();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(window().ScaleBox()->currentText().toStdString(), typed.toStdString());
}

}  // namespace
}  // namespace app
