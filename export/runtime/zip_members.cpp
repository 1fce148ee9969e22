#include "export/runtime/zip_members.h"

#include <minizip/zip.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "convert/conversion_job.h"
#include "kwlib/container/zip_rewrite.h"
#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"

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

void tallyReplacement(const fs::path& archive, std::uint32_t count, const char* const* filePaths) {
  std::error_code ignored;
  ConversionJob& job = RunningConversion();
  ++job.zipReplaceCalls;
  const auto size = [&](const fs::path& path) {
    const std::uintmax_t bytes = fs::file_size(path, ignored);
    return ignored ? std::uint64_t{0} : static_cast<std::uint64_t>(bytes);
  };
  if (!archive.empty()) job.zipReplaceBytes += size(archive);
  for (std::uint32_t k = 0; k < count; ++k)
    if (filePaths[k]) job.zipReplaceBytes += size(kwlib::detail::resolveExisting(filePaths[k]));
}

}  // namespace

ZipReplaceTally ZipReplaceTallySoFar() {
  const ConversionJob& job = RunningConversion();
  return ZipReplaceTally{job.zipReplaceCalls, job.zipReplaceBytes};
}

int ZipReplaceFiles(const char* archivePath, std::uint32_t count, const char* const* filePaths) {
  if (archivePath == nullptr || (count > 0 && filePaths == nullptr)) return 0;
  const fs::path target = kwlib::detail::resolveExisting(archivePath);
  tallyReplacement(target, count, filePaths);
  std::error_code error;
  if (!target.empty() && fs::exists(target, error))
    return kwlib::zipReplaceMembers(archivePath, count, filePaths) ? static_cast<int>(count) : 0;
  // A new archive takes the files it can, under the temporary name first
  // and moved into place.
  const std::string temporaryName = kwlib::zipTemporaryName(archivePath);
  const fs::path temporary = kwlib::detail::resolveForWrite(temporaryName);
  kwlib::zipRemoveQuietly(temporary);
  const int added = ZipAddFiles(0, temporaryName.c_str(), count, filePaths);
  if (!kwlib::zipMendEndRecords(temporaryName) ||
      !kwlib::zipMoveIntoPlace(temporary, kwlib::detail::resolveForWrite(archivePath))) {
    kwlib::zipRemoveQuietly(temporary);
    return 0;
  }
  return added;
}
