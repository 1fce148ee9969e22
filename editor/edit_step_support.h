#pragma once
// What the edit modes' move and click steps share inside the editor
// document: the snap target under the cursor and the batching of repaints.

#include <vector>

#include "editor/drask_editor_doc.h"

// A node (kind 1), a vertex (258) or a segment (258, its first vertex, two
// entries) under the cursor.
struct DraskEditorDoc::SnapTarget {
  int kind = 0;
  std::int32_t index = 0;
  std::int32_t vertex = 0;
  bool segment = false;
  _chart_* chart = nullptr;
  explicit operator bool() const { return kind != 0; }
  std::vector<CtxSelectionSet::Entry> entries() const {
    std::vector<CtxSelectionSet::Entry> list{{kind, index, vertex, chart}};
    if (segment) list.push_back({kind, index, vertex + 1, chart});
    return list;
  }
};


class DraskEditorDoc::RepaintBatch {
 public:
  explicit RepaintBatch(DraskEditorDoc& document) : m_document(document) { ++m_document.m_repaintBatches; }
  ~RepaintBatch() {
    if (--m_document.m_repaintBatches == 0 && m_document.m_repaintPending) {
      m_document.m_repaintPending = false;
      m_document.RedrawViews(0);
    }
  }
  RepaintBatch(const RepaintBatch&) = delete;
  RepaintBatch& operator=(const RepaintBatch&) = delete;

 private:
  DraskEditorDoc& m_document;
};

