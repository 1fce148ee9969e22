#include "platform/ui/file_dialog.h"

#include <mutex>

namespace platform::ui {
namespace {

std::mutex g_dialogLock;
FileDialogPresenter g_dialogPresenter;

std::vector<std::string> splitPatterns(const std::string& text) {
  std::vector<std::string> patterns;
  std::string current;
  for (char c : text + ";") {
    if (c != ';') {
      current += c;
      continue;
    }
    const auto first = current.find_first_not_of(' ');
    const auto last = current.find_last_not_of(' ');
    if (first != std::string::npos) patterns.push_back(current.substr(first, last - first + 1));
    current.clear();
  }
  return patterns;
}

}  // namespace

FileDialogPresenter setFileDialogPresenter(FileDialogPresenter presenter) {
  std::lock_guard guard(g_dialogLock);
  std::swap(g_dialogPresenter, presenter);
  return presenter;
}

bool canAskForFileNames() {
  std::lock_guard guard(g_dialogLock);
  return static_cast<bool>(g_dialogPresenter);
}

std::vector<NameFilter> parseFilter(const std::string& pipes) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : pipes) {
    if (c == '|') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  std::vector<NameFilter> filters;
  // An empty text ends the list ("||"); a text without patterns is dropped.
  for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
    filters.push_back({parts[i], splitPatterns(parts[i + 1])});
  return filters;
}

std::vector<std::string> toQtNameFilters(const std::string& pipes) {
  std::vector<std::string> names;
  for (const NameFilter& filter : parseFilter(pipes)) {
    std::string text = filter.text;
    if (const auto open = text.rfind('('); open != std::string::npos && text.find(')', open) != std::string::npos)
      text.erase(open);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::string patterns;
    for (const std::string& pattern : filter.patterns) patterns += (patterns.empty() ? "" : " ") + pattern;
    names.push_back(text + " (" + patterns + ")");
  }
  return names;
}

std::string toQtFilter(const std::string& pipes) {
  std::string joined;
  for (const std::string& name : toQtNameFilters(pipes)) joined += (joined.empty() ? "" : ";;") + name;
  return joined;
}

CFileDialogEx::CFileDialogEx(bool open, std::string defaultExtension, std::string fileName, std::string filter) {
  m_request.open = open;
  m_request.defaultExtension = std::move(defaultExtension);
  m_request.fileName = std::move(fileName);
  m_request.filter = std::move(filter);
}

int CFileDialogEx::DoModal() {
  FileDialogPresenter presenter;
  {
    std::lock_guard guard(g_dialogLock);
    presenter = g_dialogPresenter;
  }
  m_answer = {};
  m_answer.filterIndex = m_request.filterIndex;
  if (!presenter) return kFileDialogCancel;
  FileDialogAnswer answer = presenter(m_request);
  if (answer.result != kFileDialogOk || answer.paths.empty()) {
    m_answer.result = kFileDialogCancel;
    return kFileDialogCancel;
  }
  m_answer = std::move(answer);
  return kFileDialogOk;
}

}  // namespace platform::ui
