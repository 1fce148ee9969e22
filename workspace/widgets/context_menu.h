#pragma once
// A pane's context menu from the entries its document or tree offers.

#include <functional>
#include <vector>

#include "workspace/ctx_tree_view.h"

class QMenu;
class QWidget;

// The menu named by menuId (0: unnamed), each entry an action named by its
// command (command 0 a separator), with its check and enabled state;
// choosing it runs the command. The entry of defaultCommand (0: none) is the
// menu's default.
QMenu* MenuOfEntries(QWidget* parent, int menuId, const std::vector<CtxMenuItem>& entries, int defaultCommand,
                     const std::function<void(int command)>& run);
