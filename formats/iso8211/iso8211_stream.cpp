// The three stream kinds under ISO 8211 files: a file, a measuring sink that
// only counts what is written, and a caller's memory block.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/iso8211/iso8211.h"
#include "platform/win/files.h"

namespace {

// The fresh assignment drops all state of an earlier use, the read-ahead block included. A
// descriptor still held is forgotten, not closed, so closing has to come first.
void resetStream(Iso8211Stream* stream, int kind) {
  *stream = Iso8211Stream{};
  stream->kind = kind;
}

// Opens an existing file for reading; a name given in another letter case or
// with '\' separators is still found.
int openFileForReading(const char* path) {
  if (!path) return -1;
  const auto found = platform::win::findExisting(path);
  if (!found) return -1;
  return ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
}

int openFileForWriting(const char* path) {
  if (!path || !*path) return -1;
  const auto target = platform::win::pathFromText(path);
  // The descriptor is readable as well as writable, which the unbuffered branch of
  // Iso8211_StreamRead needs.
  return ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// A failed query gives -1, which Iso8211_StreamAtEnd takes as the end.
std::int64_t fileSize(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// One read may deliver less than asked, so the loop goes on until n bytes are in. Reaching the end
// of the file first counts as failure, although the bytes read so far are already in out.
bool readAll(int fd, std::uint8_t* out, std::int64_t n) {
  while (n > 0) {
    const ssize_t got = ::read(fd, out, static_cast<std::size_t>(n));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= got;
  }
  return true;
}

// Up to n bytes at offset (fewer only at the end of the file); -1 on error.
std::int64_t readAt(int fd, std::uint8_t* out, std::int64_t n, std::int64_t offset) {
  std::int64_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's own offset alone, so for a read-only file stream->position is
    // the only position that counts.
    const ssize_t got = ::pread(fd, out + done, static_cast<std::size_t>(n - done), static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

// A file read record by record asks the system for a few hundred bytes at a
// time; the stream reads ahead in blocks of this size instead.
constexpr std::int64_t kReadAheadBytes = 64 * 1024;

// n bytes at the stream's position, through its read-ahead block; the
// position moves past what was delivered (all of it, or what the file held).
bool readBuffered(Iso8211Stream* stream, std::uint8_t* out, std::int64_t n) {
  // Each turn either copies from the block or refills it. With a block of 65536 bytes from offset
  // 0, position 65530 and n = 10, the first turn copies 6 bytes, the second refills from 65536 and
  // the third copies the last 4.
  while (n > 0) {
    // A seek need not discard the block: a position outside it gives a negative offset or one past
    // aheadLength, and both lead to a new read.
    const std::int64_t inBlock = stream->position - stream->aheadStart;
    if (inBlock >= 0 && inBlock < stream->aheadLength) {
      const std::int64_t take = std::min(n, stream->aheadLength - inBlock);
      std::memcpy(out, stream->ahead.data() + inBlock, static_cast<std::size_t>(take));
      out += take;
      n -= take;
      stream->position += take;
      continue;
    }
    // A remainder this large goes straight into the caller's buffer. The block stays as it was and
    // is still valid for its own range.
    if (n >= kReadAheadBytes) {
      const std::int64_t got = readAt(stream->fd, out, n, stream->position);
      if (got > 0) stream->position += got;
      return got == n;
    }
    stream->ahead.resize(static_cast<std::size_t>(kReadAheadBytes));
    const std::int64_t got = readAt(stream->fd, stream->ahead.data(), kReadAheadBytes, stream->position);
    // Start and length have to change together with the block's bytes. After a failed read the
    // length is 0, so the overwritten block can never be taken for file data.
    stream->aheadStart = stream->position;
    stream->aheadLength = std::max<std::int64_t>(got, 0);
    if (got <= 0) return false;
  }
  return true;
}

// A write may accept only part of the data, so the loop continues behind what was taken. On
// failure the part already accepted stays in the file.
bool writeAll(int fd, const std::uint8_t* data, std::int64_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, static_cast<std::size_t>(n));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= put;
  }
  return true;
}

// A memory block needs data unless it is empty: code noBlock or nullData.
int takeMemoryBlock(Iso8211Block* block, Iso8211Stream* stream, int noBlock, int nullData) {
  if (!block) return noBlock;
  if (!block->data && block->size != 0) return nullData;
  resetStream(stream, ISO8211_STREAM_MEMORY);
  // The bytes are borrowed, not copied, so the caller's memory must outlive the stream. The size
  // is taken once here; later changes to the block's size have no effect.
  stream->memory = static_cast<std::uint8_t*>(block->data);
  stream->size = std::max<std::int32_t>(block->size, 0);
  return 0;
}

}  // namespace

int Iso8211_StreamOpenRead(Iso8211Block* block, Iso8211Stream* stream, int kind, const char* path) {
  switch (kind) {
    case ISO8211_STREAM_FILE: {
      const int fd = openFileForReading(path);
      if (fd < 0) return -1;
      // The reset waits until the open has succeeded, so a failed open leaves the stream object
      // untouched.
      resetStream(stream, kind);
      stream->fd = fd;
      stream->readOnly = true;
      stream->size = fileSize(fd);
      return 0;
    }
    case ISO8211_STREAM_MEASURE: return 1;
    case ISO8211_STREAM_MEMORY: return takeMemoryBlock(block, stream, 2, 3);
    default: return 4;
  }
}

int Iso8211_StreamOpenWrite(Iso8211Block* block, Iso8211Stream* stream, int kind, const char* path) {
  switch (kind) {
    case ISO8211_STREAM_FILE: {
      const int fd = openFileForWriting(path);
      if (fd < 0) return -1;
      resetStream(stream, kind);
      stream->fd = fd;
      return 0;
    }
    case ISO8211_STREAM_MEASURE:
      if (!block) return 2;
      resetStream(stream, kind);
      // Only the pointer is kept, and the count is stored through it at the close; the block must
      // live until then.
      stream->caller = block;
      return 0;
    case ISO8211_STREAM_MEMORY: return takeMemoryBlock(block, stream, 30, 31);
    default: return 4;
  }
}

int Iso8211_StreamRead(void* buffer, Iso8211Stream* stream, std::int64_t n) {
  if (n < 0) return 1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  switch (stream->kind) {
    case ISO8211_STREAM_FILE: {
      if (stream->readOnly) return readBuffered(stream, out, n) ? 0 : 1;
      return readAll(stream->fd, out, n) ? 0 : 1;
    }
    case ISO8211_STREAM_MEMORY:
      // Comparing with the bytes left avoids the overflow that position + n could produce for a
      // huge n.
      if (n > stream->size - stream->position) return 1;
      // An empty block may have null data, and memcpy must not be given a null pointer even for
      // zero bytes.
      if (n > 0) std::memcpy(out, stream->memory + stream->position, static_cast<std::size_t>(n));
      stream->position += n;
      return 0;
    default: return 1;
  }
}

int Iso8211_StreamWrite(const void* buffer, Iso8211Stream* stream, std::int64_t n) {
  if (n < 0) return 1;
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  switch (stream->kind) {
    case ISO8211_STREAM_FILE: return writeAll(stream->fd, data, n) ? 0 : 1;
    case ISO8211_STREAM_MEASURE:
      // The data is never looked at. Size keeps the farthest point reached: after 100 bytes, a
      // seek back to 10 and a write of 20, it is still 100.
      stream->position += n;
      stream->size = std::max(stream->size, stream->position);
      return 0;
    case ISO8211_STREAM_MEMORY:
      if (n > stream->size - stream->position) return 1;
      if (n > 0) std::memcpy(stream->memory + stream->position, data, static_cast<std::size_t>(n));
      stream->position += n;
      return 0;
    default: return 1;
  }
}

int Iso8211_StreamAtEnd(Iso8211Stream* stream) {
  switch (stream->kind) {
    case ISO8211_STREAM_FILE: {
      const std::int64_t position = Iso8211_StreamTell(stream);
      const std::int64_t size = Iso8211_StreamSize(stream);
      // An unknown position or size counts as the end, so a loop that runs until the end cannot
      // spin on a failing descriptor.
      return position < 0 || size < 0 || position >= size ? 1 : 0;
    }
    case ISO8211_STREAM_MEMORY: return stream->position >= stream->size ? 1 : 0;
    default: return 1;
  }
}

std::int64_t Iso8211_StreamTell(Iso8211Stream* stream) {
  switch (stream->kind) {
    case ISO8211_STREAM_FILE: return stream->readOnly ? stream->position : ::lseek(stream->fd, 0, SEEK_CUR);
    case ISO8211_STREAM_MEASURE:
    case ISO8211_STREAM_MEMORY: return stream->position;
    default: return -1;
  }
}

std::int64_t Iso8211_StreamSize(Iso8211Stream* stream) {
  switch (stream->kind) {
    case ISO8211_STREAM_FILE: return stream->readOnly ? stream->size : fileSize(stream->fd);
    case ISO8211_STREAM_MEASURE:
    case ISO8211_STREAM_MEMORY: return stream->size;
    default: return -1;
  }
}

std::int64_t Iso8211_StreamSeek(Iso8211Stream* stream, std::int64_t offset, int origin) {
  if (stream->kind == ISO8211_STREAM_FILE && stream->readOnly) {
    // Reads take the position from the stream, not from the descriptor.
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? stream->position : stream->size;
    // Only positions before the start are refused. A read-only file may be placed past its end,
    // where reads of one byte or more fail and Iso8211_StreamAtEnd gives 1.
    if (base + offset < 0) return -1;
    stream->position = base + offset;
    return stream->position;
  }
  if (stream->kind == ISO8211_STREAM_FILE) {
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const std::int64_t reached = ::lseek(stream->fd, offset, whence);
    if (stream->readOnly && reached >= 0) stream->position = reached;
    return reached;
  }
  if (stream->kind != ISO8211_STREAM_MEASURE && stream->kind != ISO8211_STREAM_MEMORY) return -1;
  const std::int64_t base = origin == 0 ? 0 : origin == 1 ? stream->position : stream->size;
  const std::int64_t target = base + offset;
  // The end itself is allowed, nothing beyond it. This keeps position within 0..size, which the
  // bounds checks of memory reads and writes rely on.
  if (target < 0 || target > stream->size) return -1;
  stream->position = target;
  return target;
}

void Iso8211_StreamClose(Iso8211Stream* stream) {
  if (stream->kind == ISO8211_STREAM_FILE && stream->fd >= 0) ::close(stream->fd);
  if (stream->kind == ISO8211_STREAM_MEASURE && stream->caller) {
    stream->caller->size = static_cast<std::int32_t>(stream->size);
  }
  // Kind 0 sends later calls to their failing branches and makes a second close harmless.
  resetStream(stream, 0);
}
