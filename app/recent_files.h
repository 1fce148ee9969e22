#pragma once
// The recent-file list of the File menu: 16 entries, newest first, kept under
// "Recent File List" as "File1" to "File16", and the command that opens one.

#include <string>
#include <vector>

namespace appcore {
class SettingsStore;
}

namespace app {

class RecentFileList {
 public:
  static constexpr int kSize = 16;
  static constexpr const char* kSection = "Recent File List";

  void Load(const appcore::SettingsStore& settings);
  void Save(appcore::SettingsStore& settings) const;
  // Puts the path first; the same file (case ignored) moves up, the oldest
  // drops out. False when the list stays as it was (the path, spelt alike,
  // was first already or is empty).
  bool Add(const std::string& path);
  const std::vector<std::string>& Entries() const { return m_entries; }

 private:
  std::vector<std::string> m_entries;
};

// What opening a recent file needs of the window and its document.
class RecentFileHost {
 public:
  virtual ~RecentFileHost() = default;
  virtual bool HasMainWindow() const = 0;
  virtual bool HasDocument() const = 0;
  // True when a chart of that file (case ignored) is loaded in the document.
  virtual bool IsChartLoaded(const std::string& path) const = 0;
  virtual bool OpenDocument(const std::string& path) = 0;
  // The file-type index the File Open dialog remembers.
  virtual int FileTypeIndex() const = 0;
  virtual void SetFileTypeIndex(int index) = 0;
};

// The command of a recent-file item (57616 + index): false when nothing
// could be done; true when the chart is loaded already (nothing opened);
// otherwise the result of opening it with the file-type index 1, the
// remembered index restored afterwards.
bool OpenRecentFile(RecentFileHost& host, const RecentFileList& list, int commandId);

}  // namespace app
