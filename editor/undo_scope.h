#pragma once
// UndoScope: one named edit of the active chart as an undo step. Opening it
// keeps the chart as it is before the edit; closing it drops that state again
// when the edit changed nothing, and sets the document's modified flag. Every
// edit goes through a scope, so the undo list is only ever written here and in
// the document's undo code.
//
//   editor::UndoScope step(doc, "Delete objects");
//   ... edit the active chart ...
//   step.close();
//
// An edit mode keeps its step open between clicks: each edit it finishes
// starts the next step (StartModeStep), and leaving the mode closes the last one.

#include <cstddef>

class DraskEditorDoc;

namespace editor {

class UndoScope {
 public:
  // Opens the step named for the edit.
  UndoScope(DraskEditorDoc& doc, const char* name);
  // A step still open closes, as close() does.
  ~UndoScope();
  UndoScope(const UndoScope&) = delete;
  UndoScope& operator=(const UndoScope&) = delete;

  const char* name() const { return m_name; }
  // The chart's state was kept (false without an active chart or when it
  // could not be taken).
  bool kept() const { return m_kept; }
  // The undo list grew by the opening.
  bool added() const { return m_added; }
  // The edit is over: an unchanged chart leaves no step.
  void close();
  // As close(), but only a step whose state was kept: nothing else is touched.
  void closeIfKept();
  // The step stays as it was opened, the chart not looked at again: a dialog
  // the edit opens or the running mode closes it, or the edit is known to
  // have changed the chart.
  void leaveOpen() { m_open = false; }

  // A step of the running mode starts, named for the edit that ended the
  // last one (or for the mode on entering it): the chart as it is now is
  // kept, so that each edit of a mode is undone on its own.
  static void StartModeStep(DraskEditorDoc& doc, const char* name);
  // The running mode was left: its last step closes as close() does.
  static void CloseModeStep(DraskEditorDoc& doc);

 private:
  DraskEditorDoc& m_doc;
  const char* m_name;
  bool m_kept = false;
  bool m_added = false;
  bool m_open = true;
};

}  // namespace editor
