#pragma once
// Replacing members of a zip archive (a packaged map) by files on disk.
// minizip cannot change an archive in place, so the archive is rewritten:
// every other member is copied with its compressed bytes unchanged into a
// temporary archive beside it (the archive's path followed by ".~.zip"), the
// file is added, and the temporary archive then replaces the archive in one
// rename. Until that rename the archive is untouched, so any failure leaves
// it as it was.
//
// A file's member name is the part of its path after the last "\" (without
// one, after the last "/"); names are matched ignoring the case of ASCII
// letters. A member name with a ".." component, an absolute path or a drive
// letter is refused, among the archive's members as for the file: the archive
// is then left as it was and kwlib::zipLastError() names the member. The
// rewriting itself is the stream library core's (kwlib/container/zip_rewrite.h):
// one walk over the members in directory order, so the time grows with the
// archive's size, not with the square of its member count.

#include <cstdint>

#include "kwlib/container/zip_rewrite.h"

// Puts the first file of the list into the archive in place of the member of
// its member name, or adds it as the last member; creates the archive when it
// does not exist. 1 on success, 0 on failure.
int ZipReplaceFile(const char* archivePath, const char* const* filePaths);
// Opens the archive for adding members (append) or creates it anew and adds
// the list's first file as its last member. 1 on success, 0 on failure.
int ZipAddFile(bool append, const char* const* filePaths, const char* archivePath);
// Writes the temporary archive of the archive with every member except those
// named by the first count entries of the list (names or paths). The number of
// members written, or -1 on failure.
int ZipCopyOtherMembers(const char* const* names, const char* archivePath, std::uint32_t count);
