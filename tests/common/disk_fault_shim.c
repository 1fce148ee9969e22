/* A library the tests preload into a program they run (LD_PRELOAD) to give
 * it a full or read-only folder without root rights or a small file system:
 *
 *   DISK_FAULT_FULL=<folder>      writes to files below the folder fail with
 *                                 ENOSPC ("No space left on device"), as on
 *                                 a full disk: opening and creating succeed
 *   DISK_FAULT_FULL_AFTER=<bytes> with DISK_FAULT_FULL: the disk fills up
 *                                 only after that many bytes were written
 *                                 below the folder; what came before is on
 *                                 it (flushing and syncing it succeed)
 *   DISK_FAULT_READONLY=<folder>  opening a file below it for writing,
 *                                 creating a folder or renaming into it fail
 *                                 with EACCES ("Permission denied")
 *
 * The folders are absolute paths; a file is below one when its path (made
 * absolute from the working folder) begins with it. Writes are caught where
 * the programs' code makes them: fwrite, fputs, fputc, fprintf, write,
 * pwrite, writev, fsync and fdatasync; reads pass untouched. Under the
 * address sanitizer the test also sets ASAN_OPTIONS=verify_asan_link_order=0,
 * since this library then comes before the sanitizer's runtime. */

#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define PATH_ROOM 4096

static int below(const char* path, const char* folder) {
  size_t length;
  if (!path || !folder || !*folder) return 0;
  length = strlen(folder);
  if (strncmp(path, folder, length) != 0) return 0;
  return path[length] == '/' || path[length] == '\0' || folder[length - 1] == '/';
}

/* The path made absolute from the working folder. */
static int pathBelow(const char* path, const char* variable) {
  char absolute[PATH_ROOM];
  const char* folder = getenv(variable);
  if (!folder || !path) return 0;
  if (path[0] == '/') return below(path, folder);
  if (!getcwd(absolute, sizeof absolute)) return 0;
  if (strlen(absolute) + 1 + strlen(path) + 1 > sizeof absolute) return 0;
  strcat(absolute, "/");
  strcat(absolute, path);
  return below(absolute, folder);
}

static int descriptorFull(int fd) {
  char link[64], target[PATH_ROOM];
  ssize_t length;
  const char* folder = getenv("DISK_FAULT_FULL");
  if (!folder || fd < 0) return 0;
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  return below(target, folder);
}

/* Bytes written below the full folder before it filled up: the room left,
 * -1 without DISK_FAULT_FULL_AFTER. */
static long long roomLeft(void) {
  static long long room = -2;
  if (room == -2) {
    const char* after = getenv("DISK_FAULT_FULL_AFTER");
    room = after && *after ? atoll(after) : -1;
  }
  return room;
}

/* Whether a write of that many bytes to the descriptor fails: always below
 * the full folder, or once its room is used up. */
static int writeFails(int fd, size_t bytes) {
  static long long used = 0;
  if (!descriptorFull(fd)) return 0;
  if (roomLeft() < 0 || used + (long long)bytes > roomLeft()) return 1;
  used += (long long)bytes;
  return 0;
}

static int streamWriteFails(FILE* stream, size_t bytes) { return stream && writeFails(fileno(stream), bytes); }
/* Flushing and syncing fail only on a disk that is full from the start. */
static int syncFails(int fd) { return roomLeft() < 0 && descriptorFull(fd); }

static int writingFlags(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0; }
static int writingMode(const char* mode) {
  return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* Ends the call with ENOSPC when the condition holds. */
#define FULL_IF(condition, failure)                                                 \
  do {                                                                              \
    if (condition) {                                                                \
      errno = ENOSPC;                                                               \
      return failure;                                                               \
    }                                                                               \
  } while (0)

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  FULL_IF(size && count && streamWriteFails(stream, size * count), 0);
  return NEXT(fwrite)(data, size, count, stream);
}

int fputs(const char* text, FILE* stream) {
  FULL_IF(streamWriteFails(stream, text ? strlen(text) : 0), EOF);
  return NEXT(fputs)(text, stream);
}

int fputc(int c, FILE* stream) {
  FULL_IF(streamWriteFails(stream, 1), EOF);
  return NEXT(fputc)(c, stream);
}

int vfprintf(FILE* stream, const char* format, va_list arguments) {
  FULL_IF(streamWriteFails(stream, strlen(format)), -1);
  return NEXT(vfprintf)(stream, format, arguments);
}

int fprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  int result;
  va_start(arguments, format);
  result = vfprintf(stream, format, arguments);
  va_end(arguments);
  return result;
}

ssize_t write(int fd, const void* data, size_t count) {
  FULL_IF(count && writeFails(fd, count), -1);
  return NEXT(write)(fd, data, count);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  FULL_IF(count && writeFails(fd, count), -1);
  return NEXT(pwrite)(fd, data, count, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset) {
  FULL_IF(count && writeFails(fd, count), -1);
  return NEXT(pwrite64)(fd, data, count, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  size_t bytes = 0;
  int k;
  for (k = 0; k < count; ++k) bytes += pieces[k].iov_len;
  FULL_IF(count && writeFails(fd, bytes), -1);
  return NEXT(writev)(fd, pieces, count);
}

int fsync(int fd) {
  FULL_IF(syncFails(fd), -1);
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  FULL_IF(syncFails(fd), -1);
  return NEXT(fdatasync)(fd);
}

/* Ends the call with EACCES when the path lies below the read-only folder. */
#define READ_ONLY_IF(condition, path, failure)                                      \
  do {                                                                              \
    if ((condition) && pathBelow(path, "DISK_FAULT_READONLY")) {                    \
      errno = EACCES;                                                               \
      return failure;                                                               \
    }                                                                               \
  } while (0)

/* The open family: the mode argument is there only when a file may be
 * created, and is passed on as it came. */
#define DEFINE_OPEN(name, parameters, arguments)                                    \
  int name parameters {                                                             \
    va_list list;                                                                   \
    mode_t mode = 0;                                                                \
    va_start(list, flags);                                                          \
    if (flags & (O_CREAT | O_TMPFILE)) mode = (mode_t)va_arg(list, int);            \
    va_end(list);                                                                   \
    READ_ONLY_IF(writingFlags(flags), path, -1);                                    \
    return NEXT(name) arguments;                                                    \
  }

DEFINE_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
DEFINE_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
DEFINE_OPEN(openat, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))
DEFINE_OPEN(openat64, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))

int creat(const char* path, mode_t mode) {
  READ_ONLY_IF(1, path, -1);
  return NEXT(creat)(path, mode);
}

FILE* fopen(const char* path, const char* mode) {
  READ_ONLY_IF(writingMode(mode), path, NULL);
  return NEXT(fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  READ_ONLY_IF(writingMode(mode), path, NULL);
  return NEXT(fopen64)(path, mode);
}

int mkdir(const char* path, mode_t mode) {
  READ_ONLY_IF(1, path, -1);
  return NEXT(mkdir)(path, mode);
}

int rename(const char* from, const char* to) {
  READ_ONLY_IF(1, to, -1);
  return NEXT(rename)(from, to);
}
