/*
 * Adds files to zip archives, replaces their members and keeps a running tally on the conversion
 * job of how often and how much was written. A replacement takes one of three paths: an append in
 * place when the target is the job's staged package and no member name collides, a rewrite of
 * another existing archive, or a new archive built under a temporary name and then moved into
 * place. The tally grows on all three paths, but the bytes it counts depend on the path.
 */
#include "export/runtime/zip_members.h"

#include <minizip/zip.h>

#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include "convert/conversion_job.h"
#include "kwlib/container/zip_rewrite.h"
#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"

namespace fs = std::filesystem;

// Returns how many files went in. A result below count means that some were skipped for an unsafe
// member name, a source that is not a regular file or a failed add; 0 also stands for bad
// arguments or an archive that does not open.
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

// True when the archive is the export's working copy and none of the files
// names a member it already holds: then they can be appended in place.
bool appendsToStagedPackage(const ConversionJob& job, const fs::path& archive, std::uint32_t count,
                            const char* const* filePaths) {
  const std::string& staged = job.stagedPackage;
  std::error_code error;
  // Compares file identity, so two spellings of one path still match. An error counts as no match
  // and sends the caller to the full rewrite.
  if (staged.empty() || !fs::equivalent(archive, kwlib::detail::resolveExisting(staged.c_str()), error)) return false;
  std::vector<std::string> members;
  if (!kwlib::zipListMembers(archive.c_str(), &members)) return false;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (!filePaths[k]) return false;
    for (const std::string& member : members)
      if (kwlib::zipSameMemberName(member.c_str(), ZipMemberNameOf(filePaths[k]))) return false;
  }
  return true;
}

int appendToStagedPackage(ConversionJob& job, const fs::path& archive, std::uint32_t count,
                          const char* const* filePaths) {
  // Tallies the bytes reported by the append, not the size of the whole archive as
  // tallyArchiveWrite does.
  std::uint64_t written = 0;
  const bool added = kwlib::zipAppendMembers(archive.c_str(), count, filePaths, &written);
  ++job.zipReplaceCalls;
  job.zipReplaceBytes += written;
  return added ? static_cast<int>(count) : 0;
}

}  // namespace

ZipReplaceTally ZipReplaceTallySoFar(const ConversionJob& job) {
  return ZipReplaceTally{job.zipReplaceCalls, job.zipReplaceBytes};
}

int ZipReplaceFiles(ConversionJob& job, const char* archivePath, std::uint32_t count, const char* const* filePaths) {
  if (archivePath == nullptr || (count > 0 && filePaths == nullptr)) return 0;
  const fs::path target = kwlib::detail::resolveExisting(archivePath);
  std::error_code error;
  if (!target.empty() && fs::exists(target, error)) {
    if (appendsToStagedPackage(job, target, count, filePaths))
      return appendToStagedPackage(job, target, count, filePaths);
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
  // Mending comes before the move, while the archive still has its temporary name. If either step
  // fails, the temporary is removed and the call is tallied without bytes.
  if (!kwlib::zipMendEndRecords(temporaryName) ||
      !kwlib::zipMoveIntoPlace(temporary, kwlib::detail::resolveForWrite(archivePath))) {
    kwlib::zipRemoveQuietly(temporary);
    ++job.zipReplaceCalls;
    return 0;
  }
  tallyArchiveWrite(job, kwlib::detail::resolveForWrite(archivePath));
  // Can be below count, even 0, with the new archive already in place.
  return added;
}
