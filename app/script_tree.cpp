/*
 * Turns a folder of scripts into a tree of names and makes menus and keyboard shortcuts from it. A
 * script is known by its number: a folder's own names come first, then those of each sub-folder in
 * turn. Counting, path lookup, menu building and shortcut collection all walk the tree in that
 * order, so their numbers agree, and a change to one walk must be made in the others. The scan
 * comes first; shortcuts are collected before the menu is built if their text is to show in it.
 */
#include "app/script_tree.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "appcore/app_paths.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// The casts matter because tolower is undefined for negative char values, which letters outside
// ASCII can have.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && appcore::EndsWithNoCase(a, b);
}

// The text a menu shows for a name: up to "##", '_' as blanks; the shortcut
// text after its tab stays.
std::string ShownText(const std::string& name) {
  const std::size_t tab = name.find('\t');
  std::string base = name.substr(0, tab);
  const std::string shortcut = tab == std::string::npos ? std::string() : name.substr(tab);
  // The filter word goes and the shortcut is put back: "My_plot##expert" with a tab and "Ctrl+P"
  // shows as "My plot" with the same tab and shortcut.
  if (const std::size_t filter = base.find("##"); filter != std::string::npos) base.resize(filter);
  std::replace(base.begin(), base.end(), '_', ' ');
  return base + shortcut;
}

// A name without "##" passes, and so does every name when no filter is given. "Plot##expert"
// passes the filter "Expert" but not "basic". The word ends at the tab, so an added shortcut does
// not spoil the match.
bool PassesFilter(const std::string& name, const std::string* filter) {
  const std::size_t mark = name.find("##");
  if (mark == std::string::npos || !filter) return true;
  std::string word = name.substr(mark + 2);
  word = word.substr(0, word.find('\t'));
  return EqualIgnoringCase(word, *filter);
}

// The "#shortcut:" of a script file: at most five pieces of 77 characters read.
std::optional<std::string> ShortcutDeclaration(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // No value means the file could not be opened; an empty string means it has no declaration. The
  // caller skips both.
  if (!file) return std::nullopt;
  std::string line;
  int pieces = 0;
  while (pieces < 5 && std::getline(file, line)) {
    // A line of 200 characters uses three pieces, of 77, 77 and 46, and leaves two for the
    // following lines.
    for (std::size_t start = 0; pieces < 5 && (start < line.size() || start == 0); start += 77, ++pieces) {
      const std::string piece = line.substr(start, 77);
      if (const std::size_t at = piece.find("#shortcut:"); at != std::string::npos) return piece.substr(at + 10);
      // Leaves before the count goes up, so empty lines use none of the five pieces.
      if (line.empty()) break;
    }
  }
  return std::string();
}

}  // namespace

// Adds to the names and children already held, so it is meant for a fresh tree. The result counts
// the script files of this folder alone, without sub-folders, and counts a ".d" and ".da" pair as
// two.
int ScriptTree::ScanFolder(const std::string& folder) {
  const std::size_t separator = folder.find_last_of("\\/");
  m_displayName = separator == std::string::npos ? folder : folder.substr(separator + 1);
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  // The error_code forms keep an unreadable folder from throwing. Entries read before an error are
  // still used.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
  if (error && entries.empty()) return 0;
  // The listing in name order, so the cap takes the same files on every system.
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return LessIgnoringCase(a.path().filename().string(), b.path().filename().string());
  });
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : entries) {
    // The cap counts files only, but reaching it ends the whole walk, sub-folders later in the
    // order included.
    if (static_cast<int>(files.size()) >= kMaxScriptFilesPerFolder) break;
    const std::string name = entry.path().filename().string();
    // A leading underscore keeps a file or a whole folder out of the tree.
    if (name.empty() || name.front() == '_') continue;
    if (entry.is_directory(error)) {
      ScriptTree child;
      child.ScanFolder(entry.path().string());
      m_children.push_back(std::move(child));
    } else if (appcore::EndsWithNoCase(name, ".d") || appcore::EndsWithNoCase(name, ".da")) {
      files.push_back(name);
    }
  }
  std::sort(m_children.begin(), m_children.end(),
            [](const ScriptTree& a, const ScriptTree& b) { return a.m_displayName < b.m_displayName; });
  std::sort(files.begin(), files.end(), LessIgnoringCase);
  for (const std::string& file : files) {
    if (appcore::EndsWithNoCase(file, ".d")) {
      m_names.push_back(file.substr(0, file.size() - 2));
    } else {
      std::string name = file.substr(0, file.size() - 3);
      // "plot.d" sorts just before "plot.da", so comparing with the last name is enough to list
      // the pair once.
      if (m_names.empty() || !EqualIgnoringCase(m_names.back(), name)) m_names.push_back(std::move(name));
    }
  }
  return static_cast<int>(files.size());
}

int ScriptTree::ScriptCount() const {
  int count = static_cast<int>(m_names.size());
  for (const ScriptTree& child : m_children) count += child.ScriptCount();
  return count;
}

std::string ScriptTree::GetScriptPath(int n) const {
  if (n < 0) return {};
  if (n < static_cast<int>(m_names.size())) return m_names[static_cast<std::size_t>(n)];
  // Numbers past the own names are passed on relative to each child. With 3 own names and a first
  // child of 2, number 4 is that child's number 1. The path starts below this folder, whose own
  // name is left out.
  n -= static_cast<int>(m_names.size());
  for (const ScriptTree& child : m_children) {
    const int count = child.ScriptCount();
    if (n < count) {
      const std::string name = child.GetScriptPath(n);
      return name.empty() ? std::string() : child.m_displayName + "\\" + name;
    }
    n -= count;
  }
  return {};
}

int ScriptTree::BuildMenu(int firstId, std::vector<MenuEntry>& items, const std::string* filter) const {
  int id = firstId;
  for (const std::string& name : m_names) {
    if (PassesFilter(name, filter)) items.push_back({ShownText(name), id, {}});
    // Hidden names use up an id too, so an id less firstId remains the number GetScriptPath takes.
    // From 100, the third name is 102 even when the second is filtered out.
    ++id;
  }
  for (const ScriptTree& child : m_children) {
    MenuEntry popup;
    popup.text = child.m_displayName;
    std::replace(popup.text.begin(), popup.text.end(), '_', ' ');
    // The child returns the next free id, from which the following child continues.
    id = child.BuildMenu(id, popup.children, filter);
    // An empty sub-folder still shows, as an empty sub-menu.
    if (popup.children.empty()) popup.children.push_back({"", 0, {}});
    items.push_back(std::move(popup));
  }
  return id;
}

void DropMenuIdsAbove(std::vector<MenuEntry>& items, int lastId) {
  for (auto it = items.begin(); it != items.end();) {
    // Children are trimmed before their parent is tested. An id equal to lastId stays.
    if (!it->children.empty()) DropMenuIdsAbove(it->children, lastId);
    if (it->id > lastId)
      it = items.erase(it);
    else
      ++it;
  }
}

void ScriptTree::InsertMenuItemsAfter(std::vector<MenuEntry>& menu, int id, const std::string* filter,
                                      int lastId) const {
  // Searches from the end, so the last item with this id is the anchor. The base of the reverse
  // iterator is the position just after it, where the new items go. Without such an item the menu
  // stays unchanged.
  const auto found = std::find_if(menu.rbegin(), menu.rend(), [id](const MenuEntry& item) { return item.id == id; });
  if (found == menu.rend()) return;
  std::vector<MenuEntry> items;
  BuildMenu(id + 1, items, filter);
  DropMenuIdsAbove(items, lastId);
  menu.insert(found.base(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// The id is shared by the whole recursion and must start at the first id given to BuildMenu for
// the commands to match. The parent path must be empty or end in a separator, as the folder name
// is added straight to it.
int ScriptTree::CollectShortcuts(const std::string& parentPath, int& id, std::vector<ScriptShortcut>& entries) {
  const std::string folder = parentPath + m_displayName + "/";
  int written = 0;
  for (std::string& name : m_names) {
    // Counted before any of the skips below, so scripts without a shortcut keep their number.
    const int command = id++;
    const std::optional<std::string> declaration = ShortcutDeclaration(folder + name + ".d");
    if (!declaration || declaration->empty()) continue;
    std::string rest = *declaration;
    ScriptShortcut shortcut;
    // Removes the word wherever it stands, so the modifiers may come in any order, but in lower
    // case only. "ctrl+shift+p" sets control and shift and leaves "p", which becomes the key P.
    const auto take = [&rest](const std::string& word) {
      const std::size_t at = rest.find(word);
      if (at == std::string::npos) return false;
      rest.erase(at, word.size());
      return true;
    };
    shortcut.control = take("ctrl+");
    shortcut.alt = take("alt+");
    shortcut.shift = take("shift+");
    // Only the first character left is used, and it must be a letter or digit.
    if (rest.empty() || !std::isalnum(static_cast<unsigned char>(rest.front()))) continue;
    shortcut.key = static_cast<char>(std::toupper(static_cast<unsigned char>(rest.front())));
    shortcut.command = command;
    // Goes on instead of stopping, because the ids of the remaining scripts must still be counted.
    if (static_cast<int>(entries.size()) >= kMaxScriptShortcuts) continue;
    entries.push_back(shortcut);
    // From here on the name carries its shortcut after a tab. A second run would look for a file
    // by that longer name, so this is done once per scan.
    name += "\t" + ShortcutText(shortcut);
    ++written;
  }
  for (ScriptTree& child : m_children) written += child.CollectShortcuts(folder, id, entries);
  return written;
}

// The modifiers come out in a fixed order, however the script wrote them.
std::string ShortcutText(const ScriptShortcut& shortcut) {
  std::string text;
  if (shortcut.control) text += "Ctrl+";
  if (shortcut.alt) text += "Alt+";
  if (shortcut.shift) text += "Shift+";
  return text + shortcut.key;
}

}  // namespace app
