#pragma once
// An item of a menu that a document fills (script tools, loaders): a command
// with its text, a sub-menu, or a separator.

#include <string>
#include <vector>

namespace app {

struct MenuEntry {
  std::string text;  // empty with no id and no children: a separator
  int id = 0;
  std::vector<MenuEntry> children;
};

}  // namespace app
