/* A library the tests preload into a program they run (LD_PRELOAD) to give
 * it a full or read-only folder without root rights or a small file system:
 *
 *   DISK_FAULT_FULL=<folder>      writes to files below the folder fail with
 *                                 ENOSPC ("No space left on device"), as on
 *                                 a full disk: opening and creating succeed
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
  return strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0' || folder[length - 1] == '/');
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

static int streamFull(FILE* stream) { return stream && descriptorFull(fileno(stream)); }

static int writingFlags(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0; }
static int writingMode(const char* mode) { return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+')); }

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  if (size && count && streamFull(stream)) {
    errno = ENOSPC;
    return 0;
  }
  return NEXT(fwrite)(data, size, count, stream);
}

int fputs(const char* text, FILE* stream) {
  if (streamFull(stream)) {
    errno = ENOSPC;
    return EOF;
  }
  return NEXT(fputs)(text, stream);
}

int fputc(int c, FILE* stream) {
  if (streamFull(stream)) {
    errno = ENOSPC;
    return EOF;
  }
  return NEXT(fputc)(c, stream);
}

int vfprintf(FILE* stream, const char* format, va_list arguments) {
  if (streamFull(stream)) {
    errno = ENOSPC;
    return -1;
  }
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
  if (count && descriptorFull(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(write)(fd, data, count);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  if (count && descriptorFull(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite)(fd, data, count, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset) {
  if (count && descriptorFull(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite64)(fd, data, count, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  if (count && descriptorFull(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(writev)(fd, pieces, count);
}

int fsync(int fd) {
  if (descriptorFull(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  if (descriptorFull(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(fdatasync)(fd);
}

static int refusedOpen(const char* path, int flags) {
  if (!writingFlags(flags) || !pathBelow(path, "DISK_FAULT_READONLY")) return 0;
  errno = EACCES;
  return 1;
}

/* The mode argument is read only when a file may be created. */
static mode_t modeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  va_start(arguments, flags);
  mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refusedOpen(path, flags)) return -1;
  return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  va_start(arguments, flags);
  mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refusedOpen(path, flags)) return -1;
  return NEXT(open64)(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  va_start(arguments, flags);
  mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refusedOpen(path, flags)) return -1;
  return NEXT(openat)(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  va_start(arguments, flags);
  mode = modeOf(flags, arguments);
  va_end(arguments);
  if (refusedOpen(path, flags)) return -1;
  return NEXT(openat64)(folder, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  if (refusedOpen(path, O_CREAT | O_WRONLY)) return -1;
  return NEXT(creat)(path, mode);
}

FILE* fopen(const char* path, const char* mode) {
  if (writingMode(mode) && pathBelow(path, "DISK_FAULT_READONLY")) {
    errno = EACCES;
    return NULL;
  }
  return NEXT(fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  if (writingMode(mode) && pathBelow(path, "DISK_FAULT_READONLY")) {
    errno = EACCES;
    return NULL;
  }
  return NEXT(fopen64)(path, mode);
}

int mkdir(const char* path, mode_t mode) {
  if (pathBelow(path, "DISK_FAULT_READONLY")) {
    errno = EACCES;
    return -1;
  }
  return NEXT(mkdir)(path, mode);
}

int rename(const char* from, const char* to) {
  if (pathBelow(to, "DISK_FAULT_READONLY")) {
    errno = EACCES;
    return -1;
  }
  return NEXT(rename)(from, to);
}
