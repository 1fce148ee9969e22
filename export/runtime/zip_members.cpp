#include "export/runtime/zip_members.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "convert/conversion_job.h"
#include "kwlib/container/zip_rewrite.h"
#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"

namespace fs = std::filesystem;

namespace {

// Case-insensitive order of member names (ASCII letters folded).
bool memberNameBefore(const std::string& first, const std::string& second) {
  auto folded = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end(),
                                      [&](char a, char b) { return folded(a) < folded(b); });
}

// For every member of the archive whose name is one of the new members', that
// new member's name (a name twice in the archive comes twice). False when the
// archive cannot be read.
bool membersToReplace(const fs::path& archivePath, std::vector<std::string> newNames, std::uint64_t* members,
                      std::vector<std::string>* replaced) {
  std::sort(newNames.begin(), newNames.end(), memberNameBefore);
  // The shared walk refuses members with unsafe names, so an archive holding
  // one is never carried on, whether members are replaced or only added.
  std::vector<std::string> existing;
  if (!kwlib::zipListMembers(archivePath.c_str(), &existing)) return false;
  *members = existing.size();
  for (const std::string& member : existing) {
    const auto hit = std::lower_bound(newNames.begin(), newNames.end(), member, memberNameBefore);
    if (hit != newNames.end() && kwlib::zipSameMemberName(hit->c_str(), member.c_str())) replaced->push_back(*hit);
  }
  return true;
}

}  // namespace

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
  const std::string temporaryName = kwlib::zipTemporaryName(archivePath);
  const fs::path temporary = kwlib::detail::resolveForWrite(temporaryName);
  // A temporary archive left behind by a crash would block every later
  // replacement: it is no one's, so it goes first.
  kwlib::zipRemoveQuietly(temporary);
  std::error_code error;
  if (target.empty() || !fs::exists(target, error)) {
    // A new archive, written under the temporary name and moved into place.
    const int added = ZipAddFiles(0, temporaryName.c_str(), count, filePaths);
    if (!kwlib::zipMoveIntoPlace(temporary, kwlib::detail::resolveForWrite(archivePath))) return 0;
    return added;
  }
  std::vector<std::string> newNames;
  for (std::uint32_t i = 0; i < count; ++i) newNames.emplace_back(ZipMemberNameOf(filePaths[i]));
  std::uint64_t members = 0;
  std::vector<std::string> replaced;
  if (!membersToReplace(target, newNames, &members, &replaced)) return 0;
  const std::uint64_t kept = members - replaced.size();
  if (replaced.empty()) {
    if (!fs::copy_file(target, temporary, fs::copy_options::none, error)) return 0;
  } else {
    std::vector<const char*> drops;
    for (const std::string& name : replaced) drops.push_back(name.c_str());
    if (ZipCopyKeptMembers(drops.data(), archivePath, static_cast<std::uint32_t>(drops.size())) !=
        static_cast<std::int64_t>(kept)) {
      kwlib::zipRemoveQuietly(temporary);
      return 0;
    }
  }
  if (ZipAddFiles(kept > 0 ? 1 : 0, temporaryName.c_str(), count, filePaths) != static_cast<int>(count)) {
    kwlib::zipRemoveQuietly(temporary);
    return 0;
  }
  // One rename replaces the old archive, so it is never missing.
  return kwlib::zipMoveIntoPlace(temporary, target) ? static_cast<int>(count) : 0;
}
