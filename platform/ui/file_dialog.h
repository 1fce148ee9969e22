#pragma once
// File dialogs for documents that must ask for file names. The dialog itself
// knows no toolkit: the workbench installs a windowed presenter (a
// non-native dialog, so tests can drive it); tests install presenters that
// answer; without one nobody can be asked and every dialog is cancelled.
//
// Filters come as the pipe lists the callers write ("Text (*.a)|*.a|All
// (*.*)|*.*||"): pairs of a shown text and its patterns separated by ';',
// ended by an empty pair.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

// Results of CFileDialogEx::DoModal.
inline constexpr int kFileDialogOk = 1;
inline constexpr int kFileDialogCancel = 2;

struct FileDialogRequest {
  bool open = true;
  std::string defaultExtension;
  std::string fileName;    // initial name, may be a full path
  std::string folder;      // initial folder; empty: the presenter's choice
  std::string filter;      // pipe list
  int filterIndex = 1;     // from 1
  bool multiSelect = false;
};

struct FileDialogAnswer {
  int result = kFileDialogCancel;
  std::vector<std::string> paths;  // full paths in the dialog's order
  int filterIndex = 1;             // from 1
};

using FileDialogPresenter = std::function<FileDialogAnswer(const FileDialogRequest&)>;
// Installs a presenter (empty: none); returns the previous one.
FileDialogPresenter setFileDialogPresenter(FileDialogPresenter presenter);
// True while a presenter is installed: a file name can be asked for.
bool canAskForFileNames();

// One entry of a pipe filter: the shown text and its patterns.
struct NameFilter {
  std::string text;
  std::vector<std::string> patterns;
};
std::vector<NameFilter> parseFilter(const std::string& pipes);
// The name filters of a toolkit dialog, one per entry: the text with its
// parenthesised part replaced by the real patterns separated by blanks, as
// toolkit dialogs read the patterns from the text ("OSM (*.osm,*.xml)|
// *.osm;*.xml" → "OSM (*.osm *.xml)"). Joined with ";;" by toQtFilter.
std::vector<std::string> toQtNameFilters(const std::string& pipes);
std::string toQtFilter(const std::string& pipes);

// The file dialog of the documents. Open dialogs of several files give full
// paths; the answer's filter index is what the caller reads afterwards.
class CFileDialogEx {
 public:
  CFileDialogEx(bool open, std::string defaultExtension, std::string fileName, std::string filter);
  virtual ~CFileDialogEx() = default;

  // 1 (OK) or 2 (cancelled, or nobody to ask).
  virtual int DoModal();

  FileDialogRequest& Request() { return m_request; }
  const std::vector<std::string>& GetPaths() const { return m_answer.paths; }
  // The first chosen path, or empty.
  std::string GetPathName() const { return m_answer.paths.empty() ? std::string() : m_answer.paths.front(); }
  int GetFilterIndex() const { return m_answer.filterIndex; }

 protected:
  FileDialogRequest m_request;
  FileDialogAnswer m_answer;
};

}  // namespace platform::ui
