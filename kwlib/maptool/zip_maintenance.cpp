#include "kwlib/maptool/zip_maintenance.h"

#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"

namespace fs = std::filesystem;

namespace {

fs::path existingPath(const char* text) { return kwlib::detail::resolveExisting(text); }
fs::path writePath(const std::string& text) { return kwlib::detail::resolveForWrite(text); }

// The member count of the archive and whether it holds a member of the name,
// from one walk that also refuses unsafe member names.
bool findMaintainedMember(const char* archivePath, const char* memberName, std::uint64_t* members, bool* found) {
  std::vector<std::string> names;
  if (!kwlib::zipListMembers(archivePath, &names)) return false;
  *members = names.size();
  *found = std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return kwlib::zipSameMemberName(name.c_str(), memberName); });
  return true;
}

}  // namespace

int ZipAddFile(bool append, const char* const* filePaths, const char* archivePath) {
  if (!filePaths || !filePaths[0] || !archivePath) return 0;
  const char* memberName = ZipMemberNameOf(filePaths[0]);
  if (!MemberName_IsSafe(memberName)) return 0;
  zipFile archive = zipOpen64(writePath(archivePath).c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
  if (!archive) return 0;
  bool ok = kwlib::zipAddFileMember(archive, existingPath(filePaths[0]), memberName);
  ok = zipClose(archive, nullptr) == ZIP_OK && ok;
  return ok ? 1 : 0;
}

int ZipCopyOtherMembers(const char* const* names, const char* archivePath, std::uint32_t count) {
  return kwlib::zipCopyKeptMembers(names, count, archivePath);
}

int ZipReplaceFile(const char* archivePath, const char* const* filePaths) {
  if (!archivePath || !filePaths || !filePaths[0]) return 0;
  const char* memberName = ZipMemberNameOf(filePaths[0]);
  if (!MemberName_IsSafe(memberName)) return 0;
  const std::string temporary = kwlib::zipTemporaryName(archivePath);
  const fs::path target = existingPath(archivePath);
  const fs::path staging = writePath(temporary);

  // A temporary archive left behind by an interrupted run is no one's.
  kwlib::zipRemoveQuietly(staging);
  std::error_code error;
  if (!fs::exists(target, error)) {
    // Even a new archive is written under the temporary name first, so that
    // a failed add leaves no half-written archive behind.
    if (ZipAddFile(false, filePaths, temporary.c_str()) != 1) {
      kwlib::zipRemoveQuietly(staging);
      return 0;
    }
    return kwlib::zipMoveIntoPlace(staging, writePath(archivePath)) ? 1 : 0;
  }

  std::uint64_t members = 0;
  bool found = false;
  if (!findMaintainedMember(archivePath, memberName, &members, &found)) return 0;
  const std::uint64_t kept = members - (found ? 1 : 0);
  if (found) {
    const char* const drop[] = {memberName};
    if (ZipCopyOtherMembers(drop, archivePath, 1) != static_cast<int>(kept)) {
      kwlib::zipRemoveQuietly(staging);
      return 0;
    }
  } else if (!fs::copy_file(target, staging, fs::copy_options::overwrite_existing, error)) {
    return 0;
  }
  if (ZipAddFile(kept > 0, filePaths, temporary.c_str()) != 1 || !kwlib::zipMendEndRecords(temporary)) {
    kwlib::zipRemoveQuietly(staging);
    return 0;
  }
  // One rename replaces the old archive: it is never missing, and a failure
  // here leaves it unchanged.
  return kwlib::zipMoveIntoPlace(staging, target) ? 1 : 0;
}
