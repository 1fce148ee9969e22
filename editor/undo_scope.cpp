#include "editor/undo_scope.h"

#include "editor/drask_editor_doc.h"

namespace editor {

UndoScope::UndoScope(DraskEditorDoc& doc, const char* name) : m_doc(doc), m_name(name) {
  const std::size_t before = doc.UndoCount();
  m_kept = doc.PushUndo() != 0;
  m_added = doc.UndoCount() > before;
}

UndoScope::~UndoScope() {
  if (m_open) m_doc.DropUnchangedUndo();
}

void UndoScope::close() {
  m_open = false;
  m_doc.DropUnchangedUndo();
}

void UndoScope::closeIfKept() {
  if (m_kept) close();
  m_open = false;
}

void UndoScope::StartModeStep(DraskEditorDoc& doc, const char* name) { UndoScope(doc, name).leaveOpen(); }

void UndoScope::CloseModeStep(DraskEditorDoc& doc) { doc.DropUnchangedUndo(); }

}  // namespace editor
