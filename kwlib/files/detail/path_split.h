#pragma once
// Splitting of path texts into folder, name and extension. The workbench and
// the map tool disagree on one point: where an extension begins.

#include <cstddef>
#include <string>

namespace kwlib::detail {

enum class ExtensionRule {
  // The last "." of the last component that has further characters after it
  // ("a." has no extension; ".cfg" is an extension, but a title keeps a dot at
  // the component's start).
  kWorkbench,
  // The last "." of the last component, as the platform's path splitting does
  // ("a." has the extension "."; ".cfg" has the title "").
  kMapTool,
};

inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

template <typename Char>
bool isPathSeparator(Char c) {
  return c == ':' || c == '/' || c == '\\';
}

// Start of the last component (after the last ":", "/" or "\").
template <typename Char>
std::size_t componentStart(const std::basic_string<Char>& path) {
  std::size_t start = path.size();
  while (start > 0 && !isPathSeparator(path[start - 1])) --start;
  return start;
}

// Position of the dot that starts the extension, or kNoPosition.
template <typename Char>
std::size_t extensionStart(const std::basic_string<Char>& path, ExtensionRule rule, bool forTitle) {
  const std::size_t start = componentStart(path);
  for (std::size_t i = path.size(); i > start; --i) {
    if (path[i - 1] != '.') continue;
    const std::size_t dot = i - 1;
    if (rule == ExtensionRule::kMapTool) return dot;
    if (dot + 1 == path.size()) continue;  // a dot with nothing after it does not count
    if (forTitle && dot == start) return kNoPosition;
    return dot;
  }
  return kNoPosition;
}

// The last component without its extension.
template <typename Char>
std::basic_string<Char> titleOf(const std::basic_string<Char>& path, ExtensionRule rule) {
  const std::size_t start = componentStart(path);
  const std::size_t dot = extensionStart(path, rule, true);
  return path.substr(start, dot == kNoPosition ? std::basic_string<Char>::npos : dot - start);
}

// The folder part: up to and including the last separator.
template <typename Char>
std::basic_string<Char> folderOf(const std::basic_string<Char>& path) {
  return path.substr(0, componentStart(path));
}

}  // namespace kwlib::detail
