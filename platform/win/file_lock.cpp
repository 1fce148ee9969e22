#include "platform/win/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::win {
namespace {

// Tries of a name whose holders keep replacing the file under it; each try
// follows one holder's end, so a few suffice.
constexpr int kNameTries = 64;

// Whether the locked descriptor is still the file under the name.
bool stillNamed(int fd, const std::filesystem::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

LockedFile openLocked(const std::filesystem::path& path, bool wait) {
  LockedFile result;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    bool created = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // removed between the two calls
    }
    if (fd < 0) {
      result.error = errno;
      return result;
    }
    int locked;
    do locked = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      result.error = errno == EAGAIN ? EWOULDBLOCK : errno;
      ::close(fd);
      return result;
    }
    if (stillNamed(fd, path)) {
      result.fd = fd;
      result.existed = !created;
      return result;
    }
    ::close(fd);
  }
  result.error = EBUSY;
  return result;
}

}  // namespace platform::win
