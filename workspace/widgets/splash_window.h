#pragma once
// The start-up splash: a picture shown centred for "SplashTime"
// milliseconds ("Settings"), gone at the first tick of its timer. The
// workbench's start switches splash windows off, so it shows none.

#include <QImage>
#include <QWidget>

class CSplashWnd : public QWidget {
 public:
  // Splash windows are shown only while enabled (the default).
  static void EnableSplashScreen(bool enable);
  // Shows the splash over the owner when a time is set, splash windows are
  // enabled and none is up; then blocks for that time.
  static void ShowSplashScreen(QWidget* owner);
  // The splash window up now, or null.
  static CSplashWnd* Current();
  // "AppChng.bcr" of the program or data folder when it reads as a picture,
  // else the program's own picture (520 x 316).
  static QImage SplashPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  CSplashWnd(const QImage& picture, QWidget* owner);
  ~CSplashWnd() override;
  QImage m_picture;
  QWidget* m_owner;
  int m_timer = 0;
};
