#pragma once
// Column order and widths of the workbench's list views, kept in the docking
// workspace's section of the list ("AdvancedControls\<section>"): "ColumnOrder"
// and "ColumnWidth", each 4 little-endian bytes a column.

#include <string>

class QHeaderView;

namespace app {

inline constexpr int kListColumnOrder = 1;
inline constexpr int kListColumnWidth = 2;

// Stores what the bits of what ask for; false when there is no header, no
// column or no section.
bool SaveListColumns(const QHeaderView* header, const std::string& section, int what);
// Applies the stored order, then the widths, each only when its size is 4
// bytes a current column; true when every asked property was applied (an
// order applied before a failing width stays applied).
bool RestoreListColumns(QHeaderView* header, const std::string& section, int what);

}  // namespace app
