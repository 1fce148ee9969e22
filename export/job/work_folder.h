#pragma once
// The working folder of an export (the output path with ".wrk" appended):
// made when missing, used as it is when it exists, and removed at the end
// only when the export made it and nothing is left in it.
//
// One export at a time works in a folder: it holds the lock of the folder's
// "export.lock" (platform/win/file_lock.h) until it is done. A second export
// of the same output waits, saying so, until the first ends; a lock file that
// no one holds was left by an export that did not end (killed, crashed), and
// what that export left in the folder goes before this one starts, said in
// the log.

#include <string>

struct ConversionJob;

// The hold of a working folder's lock.
class WorkFolderLock {
 public:
  WorkFolderLock() = default;
  ~WorkFolderLock() { release(false); }
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  // Lets go: the lock file goes while it is still held, with the whole folder
  // when asked, so a waiting export never finds this export's files.
  void release(bool removeFolder);

 private:
  friend bool OpenExportWorkFolder(ConversionJob&, const std::string&, bool&, WorkFolderLock&);
  int m_fd = -1;
  std::string m_folder;
};

// True when the folder is there to use and its lock held; created tells
// whether the export owns the folder (this call made it, or it held only
// what an export that did not end left). A file in its place, or a folder
// that cannot be made or locked, reports "***** cannot create working
// folder <folder>" to the job and gives false.
bool OpenExportWorkFolder(ConversionJob& job, const std::string& folder, bool& created, WorkFolderLock& lock);
// Removes the folder when it holds nothing; one that still holds files stays.
void RemoveEmptyExportWorkFolder(const std::string& folder);

// Writes a text file of the package with every "\n" as CR LF (the map
// readers rely on it); a file that cannot be written completely is removed.
bool WriteCrLfTextFile(const std::string& path, const std::string& text);
// Puts a file of the working folder into the package (ZipReplaceFiles with
// the job) and deletes it; true when it was added.
bool AddWorkFileToPackage(ConversionJob& job, const std::string& outputPath, const std::string& path);
