#pragma once
// Files that one process at a time may hold: an exclusive advisory lock
// (flock) on an open descriptor. The kernel lets go of it when the holder
// closes the descriptor or ends, however it ends, so a lock file found
// unlocked was left by a process that is gone: its work there is debris.
//
// A holder that is done removes or renames its file while it still holds the
// lock. A process that was waiting for that lock then holds it on a file no
// longer under the name; openLocked sees that and tries the name again, so two
// processes never both hold "the" file of one name.

#include <filesystem>

namespace platform::win {

struct LockedFile {
  int fd = -1;           // read-write, close-on-exec; -1 when not taken
  bool existed = false;  // the file was there before this call (nobody held it)
  int error = 0;         // errno of a failure; EWOULDBLOCK: another process holds it
};

// Opens the file for reading and writing (created when missing, never
// truncated) and takes its exclusive lock. Without wait a lock that another
// process holds fails at once with EWOULDBLOCK; with wait the call blocks
// until it is free. The caller closes the descriptor to let go.
LockedFile openLocked(const std::filesystem::path& path, bool wait);

}  // namespace platform::win
