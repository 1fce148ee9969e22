/*
 * Lists the folder entries that match a wildcard pattern as records of name, date, attributes and
 * size. ReadFolder and ReadFile both go through listPattern, which splits the pattern, finds the
 * folder and appends a record for each match. ReadFolder collects them all, while ReadFile stops
 * at the first. The records stay in the container's item list for the index methods.
 */
#include "kwlib/maptool/file_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kwlib/files/time_stamps.h"
#include "platform/win/files.h"

namespace win = platform::win;

namespace {

constexpr std::size_t kPathLimit = 260;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Days since 30 December 1899, from the write time taken through local calendar
// fields and back, as the directory search of the original did.
double dayCount(std::time_t writeTime) {
  int year, month, day, hour, minute, second;
  LocalTimeToParts(writeTime, &year, &month, &day, &hour, &minute, &second);
  const std::time_t rebuilt = LocalPartsToTime(year, month, day, hour, minute, second);
  // 25569 is the number of days from 30 December 1899 to 1 January 1970: 129600 seconds give 1.5 +
  // 25569 = 25570.5.
  return static_cast<std::uint32_t>(rebuilt) / 86400.0 + 25569.0;
}

bool makeRecord(const win::fs::path& path, const std::string& name, KwFileAttr& record) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  std::memset(&record, 0, sizeof record);
  // The record was just zeroed, so copying at most one byte less than the field holds keeps the
  // name terminated; longer names are cut.
  std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
  record.date = dayCount(info.st_mtime);
  const bool folder = S_ISDIR(info.st_mode);
  record.attrib = folder ? kFileAttrFolder : kFileAttrArchive;
  if (!(info.st_mode & S_IWUSR)) record.attrib |= kFileAttrReadOnly;
  if (name.size() > 0 && name[0] == '.' && name != "." && name != "..") record.attrib |= kFileAttrHidden;
  // Folders keep size 0; a file too large for 32 bits, say 5 GiB, is reported as 0xFFFFFFFF.
  if (!folder)
    record.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
  return true;
}

// Appends the entries matching a pattern (folder part and wildcard name part);
// with firstOnly, only the first. Returns whether anything matched.
bool listPattern(const std::string& pattern, bool firstOnly, std::vector<KwFileAttr>& out) {
  std::size_t cut = pattern.size();
  while (cut > 0 && !isSeparator(pattern[cut - 1])) --cut;
  const std::string folderText = pattern.substr(0, cut);
  const std::string mask = pattern.substr(cut);
  win::fs::path folder(".");
  if (!folderText.empty()) {
    const auto found = win::findExisting(folderText);
    if (!found) return false;
    folder = *found;
  }
  std::error_code ec;
  if (!win::fs::is_directory(folder, ec)) return false;
  bool any = false;
  // A true result means stop, not success: an entry whose status can't be read is skipped and the
  // search goes on.
  auto add = [&](const win::fs::path& path, const std::string& name) {
    KwFileAttr record;
    if (!makeRecord(path, name, record)) return false;
    out.push_back(record);
    any = true;
    return firstOnly;
  };
  // The original's directory search reports "." and ".." first.
  for (const char* dots : {".", ".."})
    if (win::wildcardMatch(mask, dots) && add(folder / dots, dots)) return true;
  for (const win::FoundEntry& entry : win::findFiles(folder, mask))
    if (add(folder / entry.name, entry.name)) return true;
  return any;
}

}  // namespace

KwFileAttrCont* KwFileAttrCont::Create() { return new (std::nothrow) KwFileAttrContWin(); }

int KwFileAttrContWin::ReadFolder(const char* folder, const char* mask, const void* append) {
  std::string pattern;
  if (folder && *folder) {
    pattern.assign(folder, strnlen(folder, kPathLimit));
    if (!isSeparator(pattern.back())) pattern += '\\';
  }
  pattern += mask ? mask : "*.*";
  // The append pointer serves only as a flag; the returned count includes items kept from before.
  if (!append) m_items.clear();
  listPattern(pattern, false, m_items);
  return static_cast<int>(m_items.size());
}

bool KwFileAttrContWin::ReadFile(const char* pattern) {
  m_items.clear();
  return pattern && listPattern(pattern, true, m_items);
}

bool KwFileAttrContWin::IsFile(std::uint32_t i) {
  return i < m_items.size() && !(m_items[i].attrib & kFileAttrFolder);
}

// The pointer reaches into the vector, so the next ReadFolder or ReadFile can invalidate it.
KwFileAttr* KwFileAttrContWin::GetItem(std::uint32_t i) { return i < m_items.size() ? &m_items[i] : nullptr; }
