#pragma once
// The families of edit modes, each in its own file: the mode of the id when
// the family has it, else null.

#include <memory>

#include "editor/modes/edit_mode.h"

namespace editor {

// The prompt of the modes whose first click picks the object to edit.
inline constexpr ModePrompt kSelectObjectToEdit{"L - Select object to edit;  R - Cancel;", 182};

// Nodes, edges and the object in edit: 511, 521, 522, 523, 541 to 543, 551,
// 563 to 566 and 583.
std::unique_ptr<EditMode> MakeElementMode(DraskEditorDoc& doc, int id);
// The paper-chart values: 544, 567 to 576, 578, 580, 581, 584, 589 and 590.
std::unique_ptr<EditMode> MakePaperValueMode(DraskEditorDoc& doc, int id);
// Dragging copies of objects: 579, 582, 585, 586 and 587.
std::unique_ptr<EditMode> MakeDragMode(DraskEditorDoc& doc, int id);
// Picking whole objects: 577, 588, 591, 592, 594 to 598 and 600.
std::unique_ptr<EditMode> MakeObjectMode(DraskEditorDoc& doc, int id);

}  // namespace editor
