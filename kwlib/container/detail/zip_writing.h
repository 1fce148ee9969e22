#pragma once
// Pieces of writing archives that the rewrite and the append writer share.

#include <string>
#include <vector>

namespace kwlib::detail {

// Keeps the reason the last archive operation of this thread failed, which
// zipLastError (kwlib/container/zip_rewrite.h) gives back; returns false.
bool zipFail(std::string text);

// Marks members as text in the archive's directory (internal attributes 1),
// as minizip marks a member it deflated itself when zlib found text in its
// first block; members written raw are not marked. textFlags covers the
// archive's last members, in directory order. False when the directory
// cannot be read or written.
bool zipMarkTextMembers(const std::string& archivePath, const std::vector<bool>& textFlags);

}  // namespace kwlib::detail
