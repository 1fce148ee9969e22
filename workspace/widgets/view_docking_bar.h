#pragma once
// A docking pane that hosts a document view in a small frame of its own, so
// the view is made, attached to its document and given its first update as
// the frame's main view would be. A click gives the view the focus; Escape
// hands it back to the main frame's active view; while a context menu of
// the pane is open, Alt closes it.

#include <QDockWidget>
#include <QMenu>
#include <QPointer>
#include <functional>

class QMainWindow;

namespace platform::ui {
class Document;
}

// What a pane needs to make its view: the view class (a factory), the
// document and the main frame's active view.
struct ViewCreationContext {
  std::function<QWidget*(QWidget* parent)> viewClass;
  platform::ui::Document* document = nullptr;
  QPointer<QWidget> activeView;
};

class CViewDockingControlBar : public QDockWidget {
 public:
  CViewDockingControlBar() = default;
  // Makes the pane in the frame with the view of the context; refused
  // (false) without a frame or a view class.
  bool Create(QMainWindow* frame, const ViewCreationContext& context, const QString& title, int id);
  // The hosted view, or null.
  QWidget* View() const { return m_view; }
  // The frame's active view, which Escape gives the focus back to.
  void SetActiveView(QWidget* view) { m_context.activeView = view; }
  // The context menu open over the pane now (tests and key handling).
  void SetOpenMenu(QMenu* menu) { m_openMenu = menu; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ViewCreationContext m_context;
  QPointer<QWidget> m_view;
  QPointer<QMenu> m_openMenu;
  QPointer<QMainWindow> m_frame;
};
