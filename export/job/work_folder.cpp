/*
 * Opens, locks, cleans and releases the folder an export works in, and writes and packs single
 * files of it. OpenExportWorkFolder makes the folder, locks "export.lock" in it and passes the
 * descriptor and path to the caller's WorkFolderLock, whose release or destructor ends the hold.
 * The lock file lies inside the folder, so RemoveEmptyExportWorkFolder can succeed only after the
 * lock was released.
 */
#include "export/job/work_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/conversion_job.h"
#include "export/package_runtime/zip_members.h"
#include "platform/win/file_lock.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLockName[] = "export.lock";
// Tries of a folder that exports ahead of this one keep removing.
constexpr int kFolderTries = 16;

// Returns false so that callers can report and fail in one statement. The folder "a.wrk" with the
// cause "Permission denied" gives "cannot create working folder a.wrk: Permission denied".
bool cannotCreate(ConversionJob& job, const std::string& folder, const std::string& cause = {}) {
  ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
             ConvFormat("cannot create working folder %s%s%s", folder.c_str(), cause.empty() ? "" : ": ",
                        cause.c_str()));
  return false;
}

// Makes the folder when it is missing; false when something else is there.
bool makeFolder(const std::string& folder, bool& created) {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling one counts as present and then fails the
  // directory test; a link to a directory is accepted.
  if (fs::exists(fs::symlink_status(folder, error))) return fs::is_directory(fs::status(folder, error));
  created = fs::create_directory(folder, error);
  return created;
}

// Everything in the folder but its lock file goes; the number of entries.
std::size_t removeLeftovers(const std::string& folder) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // The caller holds the lock through this file: with its name gone, another export could create
    // and lock a new one.
    if (entry->path().filename() == kLockName) continue;
    std::error_code ignored;
    if (fs::remove_all(entry->path(), ignored) > 0) ++removed;
  }
  return removed;
}

}  // namespace

// A descriptor of -1 means nothing is held, so the destructor's call after an explicit release
// does nothing.
void WorkFolderLock::release(bool removeFolder) {
  if (m_fd < 0) return;
  std::error_code ignored;
  if (removeFolder) fs::remove_all(m_folder, ignored);
  else fs::remove(fs::path(m_folder) / kLockName, ignored);
  ::close(m_fd);
  m_fd = -1;
}

bool OpenExportWorkFolder(ConversionJob& job, const std::string& folder, bool& created, WorkFolderLock& lock) {
  // An earlier hold ends first, as its descriptor would be lost when m_fd is overwritten below.
  lock.release(false);
  bool waiting = false;
  for (int attempt = 0; attempt < kFolderTries; ++attempt) {
    // makeFolder leaves created alone when the folder exists, so a true from an earlier try must
    // be cleared.
    created = false;
    if (!makeFolder(folder, created)) return cannotCreate(job, folder);
    // The first try passes false, so a held lock comes back as EWOULDBLOCK and the warning is
    // printed; later tries pass true.
    const platform::win::LockedFile locked = platform::win::openLocked(fs::path(folder) / kLockName, waiting);
    if (locked.fd < 0 && locked.error == EWOULDBLOCK) {
      const std::string line =
          ConvFormat("* warning: another export works in %s; waiting for it to end", folder.c_str());
      ConvPrint(job, line.c_str());
      waiting = true;
      continue;
    }
    // The export ahead of this one removed the folder when it ended.
    if (locked.fd < 0 && locked.error == ENOENT) continue;
    if (locked.fd < 0) return cannotCreate(job, folder, std::strerror(locked.error));
    lock.m_fd = locked.fd;
    lock.m_folder = folder;
    if (locked.existed) {
      // Nobody held the lock: the export that made the folder did not end.
      if (const std::size_t removed = removeLeftovers(folder))
        ConvPrint(job, ConvFormat("* warning: removed %zu files that an interrupted export left in %s", removed,
                                  folder.c_str())
                           .c_str());
      created = true;
    }
    return true;
  }
  // Reached when 16 tries ended in EWOULDBLOCK or ENOENT; a busy try counts too.
  return cannotCreate(job, folder, "other exports keep removing it");
}

void RemoveEmptyExportWorkFolder(const std::string& folder) {
  std::error_code error;
  // remove deletes a directory only when it is empty, so a file that appears after the check is
  // kept.
  if (std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error) && !error)
    std::filesystem::remove(folder, error);
}

bool WriteCrLfTextFile(const std::string& path, const std::string& text) {
  std::string bytes;
  // Room for one added CR per 16 characters: 1600 characters reserve 1700, enough for 100 lines,
  // and the string grows beyond that.
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    // Text must come with plain "\n", as an existing CR LF would become CR CR LF.
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  bool written = false;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The flush brings out a write error, such as a full disk, before the result is taken; the
    // block then closes the file ahead of its removal.
    written = file && file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
  }
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return written;
}

bool AddWorkFileToPackage(ConversionJob& job, const std::string& outputPath, const std::string& path) {
  const char* files[] = {path.c_str()};
  const bool added = ZipReplaceFiles(job, outputPath.c_str(), 1, files) != 0;
  // The file goes even when adding failed, so a retry has to write it again.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return added;
}
