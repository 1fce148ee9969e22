#pragma once
// A docking pane that hosts a document view in a small frame of its own, so
// the view is made, attached to its document and given its first update as
// the frame's main view would be. A click gives the view the focus; Escape
// hands it back to the main frame's active view; while a context menu of
// the pane is open, Alt closes it. A pane behind another's tab at the start
// may make its view only when it first comes into view or is asked for, for
// a view that takes everything it shows from its document then.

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
  // The view is made when the pane first comes into view or View() is
  // asked, rather than with the pane.
  bool madeWhenShown = false;
};

class CViewDockingControlBar : public QDockWidget {
 public:
  CViewDockingControlBar() = default;
  // Makes the pane in the frame with the view of the context; refused
  // (false) without a frame or a view class.
  bool Create(QMainWindow* frame, const ViewCreationContext& context, const QString& title, int id);
  // The hosted view (made now if it waited to be shown), or null.
  QWidget* View();
  // Called with the view once it is made (at once when it already is): the
  // owner's setup of a view that may be made late.
  void WhenViewMade(std::function<void(QWidget* view)> made);
  // The frame's active view, which Escape gives the focus back to.
  void SetActiveView(QWidget* view) { m_context.activeView = view; }
  // The context menu open over the pane now (tests and key handling).
  void SetOpenMenu(QMenu* menu) { m_openMenu = menu; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Makes, attaches and first updates the view, once.
  void MakeView();

  ViewCreationContext m_context;
  QPointer<QWidget> m_view;
  QPointer<QWidget> m_helperFrame;
  bool m_viewMade = false;
  std::function<void(QWidget* view)> m_viewMadeHandler;
  QPointer<QMenu> m_openMenu;
  QPointer<QMainWindow> m_frame;
};
