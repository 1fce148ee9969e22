#pragma once
// Building blocks for rewriting zip archives. minizip cannot change an
// archive in place, so a packaged map gets new members by rewriting it: the
// members that stay are copied with their compressed bytes unchanged into a
// temporary archive beside it (the archive's path followed by ".~.zip"), the
// new files are added, and the temporary archive replaces the old one in one
// rename. Both programs' member replacement is built on these.
//
// A file's member name is the part of its path after the last "\" (without
// one, after the last "/"); member names compare ignoring the case of ASCII
// letters.

#include <minizip/zip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Bytes a member name may have while the archive is rewritten (the name
// table's 64-byte entries hold the name and its terminator).
inline constexpr std::uint32_t kZipMaxMemberName = 62;
// New members are streamed through a buffer of this size.
inline constexpr std::uint32_t kZipTransferBytes = 16384;

// The member name of a file path (see above).
const char* ZipMemberNameOf(const char* path);

namespace kwlib {

bool zipSameMemberName(const char* first, const char* second);
// "<archive>.~.zip".
std::string zipTemporaryName(const char* archivePath);
// The file's last-write time, local, as the zip format's DOS date and time
// (date in the high 16 bits).
bool zipFileDosTime(const std::filesystem::path& file, std::uint32_t* dosDate);
// Streams the file into a new deflated member of the open archive; false when
// the file cannot be read, the member not opened or a write fails.
bool zipAddFileMember(zipFile archive, const std::filesystem::path& source, const char* memberName);
// Why the last rewrite or listing of this thread failed ("" when it did not):
// the archive, and the member when one was at fault.
const char* zipLastError();
// The member names of an open unzip handle in directory order, walked once.
// False (with zipLastError) for a damaged directory or an unsafe name (kwlib/files/member_name.h): such a
// name is never carried into a rewritten archive.
bool zipWalkMembers(void* unzipHandle, const char* archivePath, std::vector<std::string>* names);
// The same for an archive by path.
bool zipListMembers(const char* archivePath, std::vector<std::string>* names);
// The decoded bytes of a member of an open unzip handle, found by name
// ignoring case, at most limit of them. False, with zipLastError saying why,
// when the member is missing, damaged, fails its CRC-32 or would need more
// than the decode bound (kwlib/stream/decode_bound.h); room is made as the
// data arrives, so a size the headers claim falsely reserves nothing. A
// member that would give more than refuseAbove bytes is refused.
bool zipReadMember(void* unzipHandle, const char* name, std::size_t limit, std::string* out,
                   std::uint64_t refuseAbove = UINT64_MAX);
// The whole member of an archive by path; a member declaring more than
// maxBytes is refused before it is read.
bool zipReadMemberOf(const char* archivePath, const char* name, std::uint64_t maxBytes, std::string* out);
// Streams the whole member into the file at the target path, never holding
// it in memory; the decode bound applies. A failure leaves no partial file:
// a name with an extension is written as a safe save (kwlib/files/std_file.h),
// which keeps an older file of the name; any other written file is removed.
bool zipExtractMemberOf(const char* archivePath, const char* name, const char* targetPath);
// Writes the temporary archive with every member of the archive except, for
// each drop name (a name or a path), the last member of that name. Members
// are copied raw in one walk in directory order, streamed: same compressed
// bytes, method, level, CRC-32, sizes and DOS date. A temporary archive left
// by an interrupted run is replaced. The number of members written, or -1
// (zipLastError tells why; unsafe names and names longer than
// kZipMaxMemberName are refused before anything is written).
int zipCopyKeptMembers(const char* const* dropNames, std::uint32_t count, const char* archivePath);
// After minizip wrote an archive of 65,535 members or more: adds the zip64
// end record and locator with the true member count that minizip leaves out
// (nothing to do for smaller archives or when they are there).
bool zipMendEndRecords(const std::string& archivePath);
// Puts the files into the archive: each in place of every member of its
// member name, or after the others, the archive created when missing. The
// archive is written anew as the temporary archive (members copied raw, the
// files added, the zip64 end records mended) and moved into place in one
// rename, so the old archive stays whole until the new one is; on failure no
// temporary archive is left. True when every file went in; zipLastError
// tells why not. Unsafe member names, among the files as in the archive,
// and an archive cut short are refused before anything is written.
bool zipReplaceMembers(const char* archivePath, std::uint32_t count, const char* const* filePaths);
// Moves the temporary archive over the archive in one rename; on failure the
// temporary archive is removed and the archive stays as it was.
bool zipMoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& archive);
void zipRemoveQuietly(const std::filesystem::path& path);

}  // namespace kwlib
