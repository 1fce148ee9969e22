#pragma once
// The archive operations through which every member of a packaged map enters
// it: add files as new members, write the members that stay into the
// temporary archive, and replace members by files of the same member name.
// Nothing prints or logs; each operation reports by its result. Member names
// are the files' names without folders (kwlib/container/zip_rewrite.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ConversionJob;
namespace kwlib {
class ZipAppendWriter;
}

// Adds the files in order as new members (deflated, dated by the files'
// last-write times); append opens an existing archive, otherwise the archive
// is created anew. A file that is missing, unreadable, or whose member name
// would leave the folder is skipped. The number of files added.
int ZipAddFiles(int append, const char* archivePath, std::uint32_t count, const char* const* filePaths);
// Writes "<archive>.~.zip" with every member of the archive except, per drop
// name, the last member of that name (case ignored); members are copied raw.
// The number of members copied, or -1.
int ZipCopyKeptMembers(const char* const* dropNames, const char* archivePath, std::uint32_t count);
// Puts the files into the archive, replacing members of the same names; the
// archive is created when missing. The file count on success, 0 on failure
// (the old archive then stays as it was); a new archive may hold fewer.
// The export's package in the making (the job's staged package) takes new
// members through its writer: each file is opened before the call returns
// (so it may be deleted then) and its member is read, deflated and written
// while the export goes on; a file that cannot be opened fails the call, a
// member that cannot be written fails FinishStagedPackage. The call is
// counted in the job.
int ZipReplaceFiles(ConversionJob& job, const char* archivePath, std::uint32_t count, const char* const* filePaths);
// Whether the archive is the job's staged package: it takes new members
// without writing again what it holds, so members may go in by several
// calls, each as soon as its files are ready, for what one call costs.
bool ZipIsStagedPackage(const ConversionJob& job, const char* archivePath);
// Waits until every member handed to the job's staged package is written
// and writes the directory after them, so that a step can read the package
// it is building. False, with zipLastError saying why, when a member could
// not be written (FinishStagedPackage tells it again). True without a
// staged package.
bool FlushStagedPackage(ConversionJob& job);
// The writer of the job's staged package, made as a first member would make
// it; null without a staged package.
std::shared_ptr<kwlib::ZipAppendWriter> StagedPackageWriter(ConversionJob& job);
// While one lives, members handed to the job's staged package are deflated
// but not written, so steps may read the package as the last flush left it
// meanwhile (ZipAppendWriter::holdWrites). Nothing is held when the writer
// cannot hold (no threads) or there is none yet. Flushing releases.
class StagedPackageWritesHeld {
 public:
  explicit StagedPackageWritesHeld(const ConversionJob& job);
  ~StagedPackageWritesHeld();
  StagedPackageWritesHeld(const StagedPackageWritesHeld&) = delete;
  StagedPackageWritesHeld& operator=(const StagedPackageWritesHeld&) = delete;
  // True when the file would go to the held writer as a new member of the
  // archive (one that replaces a member would have to flush, and so write).
  bool takes(const char* archivePath, const char* filePath) const;
  void release();

 private:
  const ConversionJob& m_job;
  std::shared_ptr<kwlib::ZipAppendWriter> m_writer;
};
// For member files a worker's job made that go into the job's staged
// package only at its hand-over: the export's package writer deflates them
// meanwhile, on a thread of its own (ZipAppendWriter::deflateLater), so the
// hand-over of a job that waited behind a slow one costs only the writing.
// Nothing when the job adds its members at once or the archive is another.
void ZipDeflateBeforeTurn(const ConversionJob& job, const char* archivePath, const std::vector<std::string>& files);
// Writes the rest of the staged package and lets its writer go. False when
// a member could not be written, with the reason in *failure.
bool FinishStagedPackage(ConversionJob& job, std::string* failure);

// Calls of ZipReplaceFiles in the conversion job and the archive
// bytes they wrote (a rewritten or new archive whole, an append from the old
// directory on), for measuring an export.
struct ZipReplaceTally {
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
};
ZipReplaceTally ZipReplaceTallySoFar(const ConversionJob& job);
