#include "workspace/widgets/splash_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimerEvent>

#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"

namespace {

constexpr int kTimerMs = 750;
constexpr int kPictureWidth = 520;
constexpr int kPictureHeight = 316;

bool& SplashEnabled() {
  static bool enabled = true;
  return enabled;
}

CSplashWnd*& CurrentSplash() {
  static CSplashWnd* splash = nullptr;
  return splash;
}

// The program's own splash picture.
QImage BuiltInPicture() {
  QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  picture.fill(QColor(24, 64, 112));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(28);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(picture.rect(), Qt::AlignCenter, "Halvern");
  return picture;
}

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) { SplashEnabled() = enable; }

CSplashWnd* CSplashWnd::Current() { return CurrentSplash(); }

QImage CSplashWnd::SplashPicture() {
  QImage picture;
  if (picture.load(QString::fromStdString(appcore::FindAppDataFile("AppChng.bcr")), "BMP") && !picture.isNull())
    return picture;
  return BuiltInPicture();
}

CSplashWnd::CSplashWnd(const QImage& picture, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(picture), m_owner(owner) {
  setObjectName("SplashWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFixedSize(picture.size());
  const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) move(screen->geometry().center() - rect().center());
  m_timer = startTimer(kTimerMs);
  CurrentSplash() = this;
}

CSplashWnd::~CSplashWnd() {
  if (CurrentSplash() == this) CurrentSplash() = nullptr;
}

void CSplashWnd::ShowSplashScreen(QWidget* owner) {
  const int time = appcore::AppSettings().readInt("Settings", "SplashTime", 0);
  if (time <= 0 || !SplashEnabled() || CurrentSplash()) return;
  auto* splash = new CSplashWnd(SplashPicture(), owner);
  splash->show();
  splash->repaint();
  // The picture stays up this long whatever else the start-up does.
  QThread::msleep(static_cast<unsigned long>(time));
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, m_picture);
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer) return;
  killTimer(m_timer);
  if (m_owner) m_owner->update();
  CurrentSplash() = nullptr;
  close();
}
