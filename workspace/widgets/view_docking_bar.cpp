#include "workspace/widgets/view_docking_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QVBoxLayout>

#include "platform/ui/doc_view.h"

bool CViewDockingControlBar::Create(QMainWindow* frame, const ViewCreationContext& context, const QString& title,
                                    int id) {
  if (!frame || !context.viewClass) return false;
  m_frame = frame;
  m_context = context;
  setParent(frame);
  setWindowTitle(title);
  setObjectName(QString::number(id));
  setAllowedAreas(Qt::AllDockWidgetAreas);
  // The small frame that hosts the view and follows the pane's size.
  auto* helperFrame = new QWidget(this);
  helperFrame->setObjectName("HelperFrame");
  auto* layout = new QVBoxLayout(helperFrame);
  layout->setContentsMargins(0, 0, 0, 0);
  m_helperFrame = helperFrame;
  if (!context.madeWhenShown) {
    MakeView();
  } else {
    // A pane behind another's tab is shown with the frame, yet out of sight:
    // only a pane that comes into view (its tab chosen, or shown on its own)
    // makes its view.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
      if (visible) MakeView();
    });
  }
  setWidget(helperFrame);
  installEventFilter(this);
  return true;
}

void CViewDockingControlBar::MakeView() {
  if (m_viewMade || !m_helperFrame || !m_context.viewClass) return;
  m_viewMade = true;
  m_view = m_context.viewClass(m_helperFrame);
  if (!m_view) return;
  m_helperFrame->layout()->addWidget(m_view);
  // Made while its pane is being shown, it is shown with it.
  if (m_helperFrame->isVisible()) m_view->show();
  if (auto* documentView = dynamic_cast<platform::ui::View*>(m_view.data())) {
    documentView->SetDocument(m_context.document);
    documentView->OnUpdate(nullptr, 0, nullptr);  // the initial update
  }
  m_view->installEventFilter(this);
  if (m_viewMadeHandler) m_viewMadeHandler(m_view);
}

QWidget* CViewDockingControlBar::View() {
  MakeView();
  return m_view;
}

void CViewDockingControlBar::WhenViewMade(std::function<void(QWidget* view)> made) {
  m_viewMadeHandler = std::move(made);
  if (m_view && m_viewMadeHandler) m_viewMadeHandler(m_view);
}

bool CViewDockingControlBar::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // A click into the pane activates the frame and gives the view the focus.
      if (m_frame) m_frame->activateWindow();
      if (m_view && !isAncestorOf(QApplication::focusWidget())) m_view->setFocus(Qt::MouseFocusReason);
      break;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (m_openMenu && m_openMenu->isVisible()) {
        // Alt closes the pane's open menu; every other key works it, as
        // though the menu had the keyboard.
        if (key->key() == Qt::Key_Alt) {
          m_openMenu->close();
        } else {
          QKeyEvent forwarded(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
          QApplication::sendEvent(m_openMenu, &forwarded);
        }
        return true;
      }
      if (key->key() == Qt::Key_Escape && m_context.activeView) {
        m_context.activeView->setFocus(Qt::OtherFocusReason);
        return true;
      }
      break;
    }
    case QEvent::KeyRelease:
      // The release of the Alt that closed the menu goes nowhere.
      if (m_openMenu && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) return true;
      break;
    default:
      break;
  }
  return QDockWidget::eventFilter(watched, event);
}
