#include "kwlib/maptool/zip_maintenance.h"

#include <minizip/zip.h>

#include <filesystem>
#include <string>

#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"

namespace fs = std::filesystem;

namespace {

fs::path existingPath(const char* text) { return kwlib::detail::resolveExisting(text); }
fs::path writePath(const std::string& text) { return kwlib::detail::resolveForWrite(text); }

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
  return kwlib::zipReplaceMembers(archivePath, 1, filePaths) ? 1 : 0;
}
