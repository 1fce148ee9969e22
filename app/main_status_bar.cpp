#include "app/main_status_bar.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "app/frame_ids.h"
#include "app/status_texts.h"
#include "support/tool/host_callbacks.h"

namespace app {
namespace {

// Indicator panes sized by runs of blanks, as many as each text needs.
struct IndicatorPane {
  int id;
  int blanks;
};
constexpr IndicatorPane kIndicators[] = {
    {ids::kIndicatorMemory, 39}, {ids::kIndicatorScale, 31}, {ids::kIndicatorPosition, 60}};

int MessagePaneWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int width = screen ? screen->geometry().width() : 1024;
  if (width >= 1024) return 200;
  return width >= 800 ? 150 : 100;
}

// A window that holds the user's attention while the work waits for it: a
// question box or dialog the work opened, or a popup of one.
bool InModalWindow(QObject* receiver) {
  if (auto* widget = qobject_cast<QWidget*>(receiver)) {
    const QWidget* top = widget->window();
    return top->isModal() || top->windowType() == Qt::Popup;
  }
  if (auto* window = qobject_cast<QWindow*>(receiver))
    return window->modality() != Qt::NonModal || window->type() == Qt::Popup;
  return false;
}

// Drops keyboard and mouse input to the main window while long work runs;
// painting and timers go on, and a box the work asks its question in takes
// its answer. Esc asks the work to stop (the work that can, does).
class InputDropper : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (InModalWindow(receiver)) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Tool_RequestStop();
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::ContextMenu:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QString::number(ids::kStatusBar));
  setSizeGripEnabled(true);
  const int blankWidth = fontMetrics().horizontalAdvance(QLatin1Char(' '));
  m_panes[0] = new QLabel(this);
  m_panes[0]->setObjectName("0");
  m_panes[0]->setFixedWidth(MessagePaneWidth());
  addWidget(m_panes[0]);
  for (std::size_t i = 0; i < std::size(kIndicators); ++i) {
    QLabel* pane = new QLabel(this);
    pane->setObjectName(QString::number(kIndicators[i].id));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setFixedWidth(blankWidth * kIndicators[i].blanks);
    addWidget(pane);
    m_panes[i + 1] = pane;
  }
  m_panes[4] = new QLabel(this);
  m_panes[4]->setObjectName(QString::number(ids::kIndicatorPrompt));
  m_panes[4]->setFrameShape(QFrame::Panel);
  m_panes[4]->setFrameShadow(QFrame::Sunken);
  m_panes[4]->setMinimumWidth(blankWidth * 8);
  addWidget(m_panes[4], 1);
}

MainStatusBar::~MainStatusBar() {
  ProgressEnded();
}

void MainStatusBar::SetPaneText(int pane, const std::string& text) {
  if (pane < 0 || pane >= static_cast<int>(m_panes.size())) return;
  m_panes[static_cast<std::size_t>(pane)]->setText(QString::fromStdString(text));
}

void MainStatusBar::RefreshMemoryPane() { SetPaneText(kMemoryPane, MachineMemoryText()); }

void MainStatusBar::KeepAliveWithoutInput() {
  if (!m_inputFilter) {
    m_inputFilter = new InputDropper(this);
    qApp->installEventFilter(m_inputFilter);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // What reached the queue meanwhile is thrown away by the filter.
  QCoreApplication::processEvents();
}

void MainStatusBar::ProgressEnded() {
  if (!m_inputFilter) return;
  qApp->removeEventFilter(m_inputFilter);
  delete m_inputFilter;
  m_inputFilter = nullptr;
  QApplication::restoreOverrideCursor();
}

}  // namespace app
