/*
 * Supplies the default behaviour of an edit mode and finds the class for a mode id. Moves and
 * clicks do nothing by default, while a cancel tries dropStep first and sets edit mode 0 when no
 * step was dropped. MakeEditMode asks the element, paper value and drag families in turn, takes
 * the first mode made, and otherwise returns whatever the object family gives, null included.
 */
#include "editor/modes/edit_mode.h"

#include "editor/drask_editor_doc.h"
#include "editor/modes/mode_families.h"

namespace editor {

void EditMode::move(platform::ui::View*, const _xy_&) {}

void EditMode::click(const _xy_&) {}

void EditMode::cancel(const _xy_& point) {
  if (!dropStep(point)) m_doc.SetEditMode(0);
}

bool EditMode::dropStep(const _xy_&) { return false; }

// A mode without its own prompt shows that the state is unknown.
void EditMode::showPrompt() { prompt({"??????????", 0}); }

void EditMode::prompt(const ModePrompt& shown) { m_doc.SetPrompt(shown.text, shown.cursor); }

int EditMode::selectedCount() const { return m_doc.Selection().Count(); }

int EditMode::selectedKind(int i) const { return m_doc.Selection().KindAt(i); }

std::unique_ptr<EditMode> MakeEditMode(DraskEditorDoc& doc, int id) {
  if (auto mode = MakeElementMode(doc, id)) return mode;
  if (auto mode = MakePaperValueMode(doc, id)) return mode;
  if (auto mode = MakeDragMode(doc, id)) return mode;
  return MakeObjectMode(doc, id);
}

}  // namespace editor
