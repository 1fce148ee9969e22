#include "export/package_runtime/zip_members.h"

#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include "convert/conversion_job.h"
#include "kwlib/container/zip_append_writer.h"
#include "kwlib/container/zip_rewrite.h"
#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"
#include "platform/win/parallel_jobs.h"

namespace fs = std::filesystem;

int ZipAddFiles(int append, const char* archivePath, std::uint32_t count, const char* const* filePaths) {
  if (archivePath == nullptr || (count > 0 && filePaths == nullptr)) return 0;
  zipFile archive = zipOpen2(kwlib::detail::resolveForWrite(archivePath).c_str(),
                             append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr, nullptr);
  if (!archive) return 0;
  int added = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* memberName = ZipMemberNameOf(filePaths[i]);
    if (!MemberName_IsSafe(memberName)) continue;
    const fs::path source = kwlib::detail::resolveExisting(filePaths[i]);
    std::error_code error;
    if (source.empty() || !fs::is_regular_file(source, error)) continue;
    if (kwlib::zipAddFileMember(archive, source, memberName)) ++added;
  }
  zipClose(archive, nullptr);
  return added;
}

int ZipCopyKeptMembers(const char* const* dropNames, const char* archivePath, std::uint32_t count) {
  return kwlib::zipCopyKeptMembers(dropNames, count, archivePath);
}

namespace {

std::uint64_t fileBytes(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t bytes = fs::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(bytes);
}

// Counts a call and the archive it wrote whole (rewritten or new).
void tallyArchiveWrite(ConversionJob& job, const fs::path& archive) {
  ++job.zipReplaceCalls;
  job.zipReplaceBytes += fileBytes(archive);
}

// True when the path names the export's package in the making.
bool isStagedPackage(const ConversionJob& job, const char* archivePath) {
  if (job.stagedPackage.empty()) return false;
  std::error_code error, stagedError;
  const fs::path archive = fs::weakly_canonical(kwlib::detail::resolveForWrite(archivePath), error);
  const fs::path staged = fs::weakly_canonical(kwlib::detail::resolveForWrite(job.stagedPackage), stagedError);
  return !error && !stagedError && archive == staged;
}

kwlib::ZipAppendWriter& stagedWriter(ConversionJob& job) {
  if (!job.stagedPackageWriter) {
    // Deflating is about a third of what the export's own thread does:
    // two threads keep up with it, more would only hold more memory.
    const unsigned threads = job.stagedPackageThreads < 0 ? std::min(2u, ParallelJobs_Threads())
                                                          : static_cast<unsigned>(job.stagedPackageThreads);
    // Room for the router's cell and its route-index files together (16
    // copies of the sample: 6 + 2.4 + 0.8 MB): with less, the index files
    // wait for the cell's deflate and hold up the router's hand-over, and
    // with it every layer's members behind it.
    kwlib::ZipAppendLimits limits;
    limits.pendingBytes = std::size_t(10) << 20;
    // The layers' cells that wait for a slow layer's turn, deflated
    // meanwhile into a file beside the package (16 copies of the sample: 1.4 MB,
    // 2.3 with the cells of the first big layer, which waits for the second).
    limits.laterBytes = std::size_t(8) << 20;
    job.stagedPackageWriter = std::make_shared<kwlib::ZipAppendWriter>(job.stagedPackage, threads, limits);
  }
  return *job.stagedPackageWriter;
}

// True when one of the files names a member the writer's archive holds or
// will hold: such a call replaces members, which only a rewrite can.
bool replacesMember(kwlib::ZipAppendWriter& writer, std::uint32_t count, const char* const* filePaths) {
  for (std::uint32_t k = 0; k < count; ++k)
    if (filePaths[k] && writer.holds(ZipMemberNameOf(filePaths[k]))) return true;
  return false;
}

// A new package takes the files it can; later calls put in all of their
// files or fail.
int appendToStagedPackage(ConversionJob& job, kwlib::ZipAppendWriter& writer, const char* archivePath,
                          std::uint32_t count, const char* const* filePaths) {
  const fs::path existing = kwlib::detail::resolveExisting(archivePath);
  std::error_code error;
  const bool exists = !existing.empty() && fs::exists(existing, error);
  ++job.zipReplaceCalls;
  const int handed = writer.add(count, filePaths, !exists);
  if (!exists) return handed;
  return handed == static_cast<int>(count) ? handed : 0;
}

}  // namespace

ZipReplaceTally ZipReplaceTallySoFar(const ConversionJob& job) {
  return ZipReplaceTally{job.zipReplaceCalls, job.zipReplaceBytes};
}

std::shared_ptr<kwlib::ZipAppendWriter> StagedPackageWriter(ConversionJob& job) {
  if (job.stagedPackage.empty()) return nullptr;
  stagedWriter(job);
  return job.stagedPackageWriter;
}

bool ZipIsStagedPackage(const ConversionJob& job, const char* archivePath) {
  return archivePath && isStagedPackage(job, archivePath);
}

bool FlushStagedPackage(ConversionJob& job) {
  if (!job.stagedPackageWriter) return true;
  kwlib::ZipAppendWriter& writer = *job.stagedPackageWriter;
  const std::uint64_t before = writer.bytesWritten();
  const bool flushed = writer.flush();
  job.zipReplaceBytes += writer.bytesWritten() - before;
  return flushed;
}

StagedPackageWritesHeld::StagedPackageWritesHeld(const ConversionJob& job) : m_job(job) {
  if (job.stagedPackageWriter && job.stagedPackageWriter->holdWrites()) m_writer = job.stagedPackageWriter;
}

bool StagedPackageWritesHeld::takes(const char* archivePath, const char* filePath) const {
  return m_writer && m_writer == m_job.stagedPackageWriter && archivePath && filePath &&
         isStagedPackage(m_job, archivePath) && !replacesMember(*m_writer, 1, &filePath);
}

StagedPackageWritesHeld::~StagedPackageWritesHeld() { release(); }

void StagedPackageWritesHeld::release() {
  if (m_writer) m_writer->releaseWrites();
  m_writer.reset();
}

void ZipDeflateBeforeTurn(const ConversionJob& job, const char* archivePath, const std::vector<std::string>& files) {
  if (!job.exportThreadStep || files.empty() || !archivePath || !isStagedPackage(job, archivePath)) return;
  const std::shared_ptr<kwlib::ZipAppendWriter> writer = job.stagedPackageAhead.lock();
  if (!writer) return;
  std::vector<const char*> paths;
  for (const std::string& file : files) paths.push_back(file.c_str());
  writer->deflateLater(static_cast<std::uint32_t>(paths.size()), paths.data());
}

bool FinishStagedPackage(ConversionJob& job, std::string* failure) {
  const bool finished = FlushStagedPackage(job);
  if (!finished && failure) *failure = kwlib::zipLastError();
  job.stagedPackageWriter.reset();
  return finished;
}

int ZipReplaceFiles(ConversionJob& job, const char* archivePath, std::uint32_t count, const char* const* filePaths) {
  if (archivePath == nullptr || (count > 0 && filePaths == nullptr)) return 0;
  if (isStagedPackage(job, archivePath)) {
    kwlib::ZipAppendWriter& writer = stagedWriter(job);
    if (!replacesMember(writer, count, filePaths)) return appendToStagedPackage(job, writer, archivePath, count, filePaths);
    // Replacing needs the whole archive as it stands: rewritten below.
    if (!FlushStagedPackage(job)) return 0;
  }
  const fs::path target = kwlib::detail::resolveExisting(archivePath);
  std::error_code error;
  if (!target.empty() && fs::exists(target, error)) {
    const bool replaced = kwlib::zipReplaceMembers(archivePath, count, filePaths);
    tallyArchiveWrite(job, target);
    return replaced ? static_cast<int>(count) : 0;
  }
  // A new archive takes the files it can, under the temporary name first
  // and moved into place.
  const std::string temporaryName = kwlib::zipTemporaryName(archivePath);
  const fs::path temporary = kwlib::detail::resolveForWrite(temporaryName);
  kwlib::zipRemoveQuietly(temporary);
  const int added = ZipAddFiles(0, temporaryName.c_str(), count, filePaths);
  if (!kwlib::zipMendEndRecords(temporaryName) ||
      !kwlib::zipMoveIntoPlace(temporary, kwlib::detail::resolveForWrite(archivePath))) {
    kwlib::zipRemoveQuietly(temporary);
    ++job.zipReplaceCalls;
    return 0;
  }
  tallyArchiveWrite(job, kwlib::detail::resolveForWrite(archivePath));
  return added;
}
