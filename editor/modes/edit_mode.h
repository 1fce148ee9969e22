#pragma once
// EditMode: what the chart view's mouse does while an edit mode runs. The
// document runs one mode at a time (its id is the document's edit mode) and
// hands it the mouse: moves, left-button releases (the mode's edit) and
// right-button releases (the cancel). A mode is made for its id by
// MakeEditMode. The mode keeps its own state (a first object chosen, a
// step counter); what modes share (the chart, the edit chart, the selection
// and the undo steps) stays in the document, which the mode reaches through
// its public interface.
//
// The cancel is the same in every mode: the step under way (a drag, a picked
// object, a chosen first object) is dropped, or when there is none the mode
// is left. A mode says what its step under way is by dropStep().
//
// The prompt and the cursor tell the user what the buttons do in the mode's
// state; each mode shows its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/doc_view.h"

class DraskEditorDoc;
struct _xy_;

namespace editor {

// A prompt with its cursor number.
struct ModePrompt {
  const char* text;
  int cursor;
};

class EditMode {
 public:
  virtual ~EditMode() = default;
  EditMode(const EditMode&) = delete;
  EditMode& operator=(const EditMode&) = delete;

  int id() const { return m_id; }

  // The mode is entered (the document's state reset, its undo step opened):
  // the id the document runs from now on, or none when the mode refuses to
  // start (the document then keeps the mode it had, prompt unchanged).
  virtual std::optional<int> activate() { return m_id; }
  // The mode is left for no mode (before its undo step closes).
  virtual void deactivate() {}
  // The mouse moved to the view point (view null: the move is replayed).
  virtual void move(platform::ui::View* view, const _xy_& viewPoint);
  // The left button was released at the chart point.
  virtual void click(const _xy_& point);
  // The right button was released at the chart point.
  virtual void cancel(const _xy_& point);
  // The rubber band selected the unprotected features of rows (in the
  // modes whose left drag selects).
  virtual void selectRows(const std::vector<std::int32_t>& rows) { (void)rows; }
  // The document's editing state was reset: the mode's own state goes too.
  virtual void reset() {}
  // Whether the right button means anything without an active chart.
  virtual bool cancelsWithoutChart() const { return false; }
  // Shows the prompt and cursor of the mode's state.
  virtual void showPrompt();

 protected:
  EditMode(DraskEditorDoc& doc, int id) : m_doc(doc), m_id(id) {}
  DraskEditorDoc& doc() const { return m_doc; }
  // Drops the step under way; false when there is none.
  virtual bool dropStep(const _xy_& point);
  void prompt(const ModePrompt& shown);
  // What the selection set holds: its size and the kind of entry i (0 past the end).
  int selectedCount() const;
  int selectedKind(int i) const;

 private:
  DraskEditorDoc& m_doc;
  int m_id;
};

// The mode of the id; null for an id without behaviour (the document runs it
// as a plain mode that takes no input).
std::unique_ptr<EditMode> MakeEditMode(DraskEditorDoc& doc, int id);

}  // namespace editor
