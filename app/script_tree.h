#pragma once
// The users' scripts of a "Scripts.*" folder beside the program, as a tree of
// folders: the script names in sorted order (a ".d" source and its ".da"
// compiled text are one script), sub-folders as sub-trees. Scripts are
// numbered depth first (a tree's own names, then each child's scripts), so
// a command id minus the first id of its menu is the number of its script.

#include <limits>
#include <string>
#include <vector>

#include "app/menu_entry.h"

namespace app {

// A keyboard shortcut a tool script declares with "#shortcut:".
struct ScriptShortcut {
  bool control = false;
  bool alt = false;
  bool shift = false;
  char key = 0;  // an upper-case letter or a digit
  int command = 0;
};

// At most this many shortcuts are kept; further ones are dropped.
inline constexpr int kMaxScriptShortcuts = 256;
// At most this many files of one folder are looked at.
inline constexpr int kMaxScriptFilesPerFolder = 99;

class ScriptTree {
 public:
  // Fills an empty tree from the folder; the number of script files taken.
  // A folder that cannot be listed gives an empty tree and 0.
  int ScanFolder(const std::string& folder);

  const std::string& DisplayName() const { return m_displayName; }
  const std::vector<std::string>& Names() const { return m_names; }
  const std::vector<ScriptTree>& Children() const { return m_children; }
  bool IsEmpty() const { return m_names.empty() && m_children.empty(); }
  // The scripts of the tree and its sub-trees.
  int ScriptCount() const;

  // The path of script n relative to the tree's folder, sub-folders joined by
  // '\'; empty beyond the tree. A shortcut text stays on the name.
  std::string GetScriptPath(int n) const;

  // The menu items from the first id on, a sub-menu for each sub-folder;
  // names with "##" are left out unless the text after it equals the filter
  // (case ignored) when a filter is given. The next free id.
  int BuildMenu(int firstId, std::vector<MenuEntry>& items, const std::string* filter = nullptr) const;
  // Builds the tree's items right after the last item of the command id
  // (ids from that id + 1, none beyond lastId); nothing when the menu has no
  // such item.
  void InsertMenuItemsAfter(std::vector<MenuEntry>& menu, int id, const std::string* filter = nullptr,
                            int lastId = std::numeric_limits<int>::max()) const;

  // Reads the "#shortcut:" line of each script (the tree's folder is
  // parentPath, the display name and a separator), adds the shortcut text to
  // the names and the shortcuts to entries (at most kMaxScriptShortcuts in
  // all); id counts every script. The number of entries written.
  int CollectShortcuts(const std::string& parentPath, int& id, std::vector<ScriptShortcut>& entries);

 private:
  std::string m_displayName;
  std::vector<std::string> m_names;
  std::vector<ScriptTree> m_children;
};

// A menu of at most the commands of its range: items beyond lastId, in
// sub-menus too, are dropped.
void DropMenuIdsAbove(std::vector<MenuEntry>& items, int lastId);

// The text a menu shows for a shortcut: "Ctrl+", "Alt+", "Shift+" and the key.
std::string ShortcutText(const ScriptShortcut& shortcut);

}  // namespace app
