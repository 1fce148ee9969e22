/*
 * Keeps a short list of file paths, newest first, and opens one of them by its menu command. The
 * list is read from and written to numbered settings, and a path is held once whatever its case.
 * Opening goes through the host, which supplies the window and document.
 */
#include "app/recent_files.h"

#include <algorithm>

#include "app/frame_ids.h"
#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"

namespace app {
namespace {

// With equal lengths, a matching ending is a match of the whole path.
bool SameFile(const std::string& a, const std::string& b) {
  return a.size() == b.size() && appcore::EndsWithNoCase(a, b);
}

std::string EntryName(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

void RecentFileList::Load(const appcore::SettingsStore& settings) {
  m_entries.clear();
  for (int index = 0; index < kSize; ++index) {
    const std::string path = settings.readString(kSection, EntryName(index), "");
    // Missing values are skipped, so File1 and File3 alone load as the first two entries.
    if (!path.empty()) m_entries.push_back(path);
  }
}

void RecentFileList::Save(appcore::SettingsStore& settings) const {
  for (int index = 0; index < kSize; ++index) {
    // Names past the end of the list are removed, or entries from a longer list would return at
    // the next load.
    if (index < static_cast<int>(m_entries.size()))
      settings.writeString(kSection, EntryName(index), m_entries[static_cast<std::size_t>(index)]);
    else
      settings.remove(kSection, EntryName(index));
  }
}

bool RecentFileList::Add(const std::string& path) {
  // This comparison is exact, so the first path in another case still counts as a change and its
  // new spelling is stored.
  if (path.empty() || (!m_entries.empty() && m_entries.front() == path)) return false;
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [&](const std::string& entry) { return SameFile(entry, path); }),
                  m_entries.end());
  m_entries.insert(m_entries.begin(), path);
  if (m_entries.size() > static_cast<std::size_t>(kSize)) m_entries.resize(kSize);
  return true;
}

bool OpenRecentFile(RecentFileHost& host, const RecentFileList& list, int commandId) {
  const int index = commandId - ids::kCmdFirstRecentFile;
  if (!host.HasMainWindow() || !host.HasDocument()) return false;
  if (index < 0 || index >= static_cast<int>(list.Entries().size())) return false;
  // A copy: opening the file puts it first in the list.
  const std::string path = list.Entries()[static_cast<std::size_t>(index)];
  if (host.IsChartLoaded(path)) return true;
  const int remembered = host.FileTypeIndex();
  host.SetFileTypeIndex(1);
  const bool opened = host.OpenDocument(path);
  // Restored whether or not the opening succeeded.
  host.SetFileTypeIndex(remembered);
  return opened;
}

}  // namespace app
