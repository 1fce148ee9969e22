#include "kwlib/container/zip_append_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "kwlib/container/detail/zip_end_record.h"
#include "kwlib/container/detail/zip_text_flag.h"
#include "kwlib/container/detail/zip_writing.h"
#include "kwlib/container/zip_rewrite.h"
#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"
#include "platform/win/parallel_jobs.h"

namespace fs = std::filesystem;

namespace kwlib {

namespace {

// libdeflate's level 6 deflates about four times as fast as zlib's default
// level, and a little smaller.
constexpr int kDeflateLevel = 6;
// Raw data is written to minizip in pieces of at most this size.
constexpr std::size_t kZipWritePiece = std::size_t(1) << 30;

std::string lowerName(const char* name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower;
}

}  // namespace

struct ZipFreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};
// Heap bytes that are not set when they are made: a buffer sized for the
// worst case makes only the pages written resident.
using HeapBytes = std::unique_ptr<char, ZipFreeBytes>;

struct ZipFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A member on its way: the caller's file, opened when it was handed over
// (it may be deleted since), then its deflated bytes.
struct ZipPendingMember {
  std::string name;
  std::uint32_t dosDate = 0;
  std::unique_ptr<std::FILE, ZipFileCloser> file;
  std::uint64_t fileSize = 0;  // when it was handed over
  HeapBytes bytes;             // deflated
  // Or, for a member that waits long for its turn, where its deflated
  // bytes lie in the writer's parking file.
  std::int64_t parkedAt = -1;
  std::size_t byteCount = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool read = false;
  bool deflated = false;
  bool text = false;
  bool deflatedAhead = false;  // the bytes are in: nothing to read
};

// A file's member deflated before its turn, with what the file was then.
struct ZipDeflatedAhead {
  ZipPendingMember member;
  std::filesystem::file_time_type writeTime;
  bool announced = false;  // by deflateLater: its bytes count against laterBytes
};

namespace {

struct CompressorFreer {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

HeapBytes heapBytes(std::size_t size) { return HeapBytes(static_cast<char*>(std::malloc(std::max<std::size_t>(size, 1)))); }

// Reads the member's file whole, keeping its size and CRC-32. A file whose
// size differs from the size it had when it was handed over counts as
// unreadable: it was changed meanwhile.
void readMember(ZipPendingMember& member, char* input) {
  std::FILE* file = member.file.get();
  member.size = std::fread(input, 1, static_cast<std::size_t>(member.fileSize), file);
  const bool atEnd = member.size == member.fileSize && std::fgetc(file) == EOF;
  member.read = atEnd && !std::ferror(file);
  member.file.reset();
  if (member.read) member.crc = libdeflate_crc32(0, input, static_cast<std::size_t>(member.size));
}

// Deflates the input raw into the member's bytes, and notes whether
// minizip's zlib would have taken it for text.
void deflateInput(ZipPendingMember& member, const char* input) {
  const auto size = static_cast<std::size_t>(member.size);
  bool text = false;
  if (!detail::zipDeflateSeesText(input, size, &text)) return;
  // One per member, as zlib's state was: kept for the writer, the
  // compressors' tables would stay resident beside the export's peak, where
  // freed they make room for its other blocks.
  const std::unique_ptr<libdeflate_compressor, CompressorFreer> compressor(libdeflate_alloc_compressor(kDeflateLevel));
  if (!compressor) return;
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), size);
  member.bytes = heapBytes(bound);
  if (!member.bytes) return;
  const std::size_t written = libdeflate_deflate_compress(compressor.get(), input, size, member.bytes.get(), bound);
  if (written == 0) return member.bytes.reset();
  // A member waiting for its turn keeps only what it needs: shrinking in
  // place hands back the bound's unwritten rest.
  if (char* exact = static_cast<char*>(std::realloc(member.bytes.get(), written))) {
    static_cast<void>(member.bytes.release());
    member.bytes.reset(exact);
  }
  member.byteCount = written;
  member.text = text;
  member.deflated = true;
}

// Reads the member's file and deflates it whole, in memory, for minizip to
// write raw.
void deflateMember(ZipPendingMember& member) {
  if (member.deflatedAhead) return;
  const HeapBytes input = heapBytes(static_cast<std::size_t>(member.fileSize));
  if (!input) {
    member.read = true;  // nothing wrong with the file: deflated stays false
    member.file.reset();
    return;
  }
  readMember(member, input.get());
  if (member.read) deflateInput(member, input.get());
}

bool writeHeldBytes(zipFile archive, const ZipPendingMember& member) {
  for (std::size_t at = 0; at < member.byteCount; at += kZipWritePiece) {
    const auto piece = static_cast<unsigned>(std::min(kZipWritePiece, member.byteCount - at));
    if (zipWriteInFileInZip(archive, member.bytes.get() + at, piece) != ZIP_OK) return false;
  }
  return true;
}

bool writeParkedBytes(zipFile archive, const ZipPendingMember& member, int parkingFile) {
  std::vector<char> piece(kZipTransferBytes);
  for (std::size_t done = 0; done < member.byteCount;) {
    const ssize_t read = ::pread(parkingFile, piece.data(), std::min(piece.size(), member.byteCount - done),
                                 static_cast<off_t>(member.parkedAt + static_cast<std::int64_t>(done)));
    if (read <= 0 || zipWriteInFileInZip(archive, piece.data(), static_cast<unsigned>(read)) != ZIP_OK) return false;
    done += static_cast<std::size_t>(read);
  }
  return true;
}

// libdeflate chooses its CRC-32 routine on its first call and stores the
// choice without a lock, so deflating threads that make the process's first
// call together race on it. The first call is made here, once and under a
// lock, before a writer starts its threads.
void chooseCrcRoutineBeforeThreads() {
  static std::mutex lock;
  static bool chosen = false;
  const std::lock_guard<std::mutex> guard(lock);
  if (chosen) return;
  const unsigned char byte = 0;
  static_cast<void>(libdeflate_crc32(0, &byte, 1));
  chosen = true;
}

}  // namespace

class ZipMemberQueue : public ParallelJobs_OrderedQueue<ZipPendingMember> {
 public:
  using ParallelJobs_OrderedQueue<ZipPendingMember>::ParallelJobs_OrderedQueue;
};

ZipAppendWriter::ZipAppendWriter(std::string archivePath, unsigned threads, ZipAppendLimits limits)
    : m_path(std::move(archivePath)), m_limits(limits) {
  chooseCrcRoutineBeforeThreads();
  m_queue = std::make_unique<ZipMemberQueue>(threads, m_limits.pendingBytes, deflateMember,
                                             [this](ZipPendingMember& member) { write(member); });
}

ZipAppendWriter::~ZipAppendWriter() {
  stopDeflatingLater();
  try {
    flush();
  } catch (...) {
  }
  if (m_parkingFile >= 0) ::close(m_parkingFile);
}

bool ZipAppendWriter::holds(const char* memberName) {
  // An unreadable archive holds nothing here: open() then tells why.
  if (!m_namesKnown) listArchive();
  return m_names.count(lowerName(memberName)) > 0;
}

// The names of the members the archive holds now, and where its directory
// begins; true for a missing archive (nothing held).
bool ZipAppendWriter::listArchive() {
  m_names.clear();
  m_writtenFrom = 0;
  const fs::path existing = detail::resolveExisting(m_path);
  std::error_code error;
  if (existing.empty() || !fs::exists(existing, error)) return m_namesKnown = true;
  std::vector<std::string> names;
  if (!zipListMembers(m_path.c_str(), &names)) return false;
  for (const std::string& name : names) m_names.insert(lowerName(name.c_str()));
  detail::ZipEndRecord end;
  if (detail::zipReadEndRecord(existing.string(), &end)) m_writtenFrom = end.directoryOffset;
  return m_namesKnown = true;
}

bool ZipAppendWriter::open() {
  m_textFlags.clear();
  if (!listArchive()) return false;
  const fs::path existing = detail::resolveExisting(m_path);
  std::error_code error;
  const bool exists = !existing.empty() && fs::exists(existing, error);
  m_archive = zipOpen64(detail::resolveForWrite(m_path).c_str(), exists ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
  return m_archive || detail::zipFail("'" + m_path + "' cannot be written");
}

int ZipAppendWriter::add(std::uint32_t count, const char* const* filePaths, bool takeWhatCan) {
  if (count > 0 && !filePaths) return detail::zipFail("no files named");
  std::vector<bool> safe(count, true);
  for (std::uint32_t k = 0; k < count; ++k) {
    const char* name = filePaths[k] ? ZipMemberNameOf(filePaths[k]) : nullptr;
    if (name && MemberName_IsSafe(name)) continue;
    detail::zipFail(std::string("unsafe member name '") + (name ? name : "") + "'");
    if (!takeWhatCan) return 0;
    safe[k] = false;
  }
  if (!m_archive && !open()) return 0;
  std::vector<fs::path> sources(count);
  for (std::uint32_t k = 0; k < count; ++k)
    if (safe[k]) sources[k] = detail::resolveExisting(filePaths[k]);
  settleAnnounced(sources);
  int handed = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (safe[k] && handOver(filePaths[k], sources[k])) {
      ++handed;
    } else if (!takeWhatCan) {
      break;
    }
  }
  return handed;
}

bool ZipAppendWriter::handOver(const char* filePath, const fs::path& source) {
  const char* name = ZipMemberNameOf(filePath);
  const std::string failure = std::string("'") + filePath + "' cannot be added";
  std::error_code error;
  ZipPendingMember member;
  member.name = name;
  if (source.empty() || !fs::is_regular_file(source, error) || !zipFileDosTime(source, &member.dosDate))
    return detail::zipFail(failure);
  const std::uintmax_t size = fs::file_size(source, error);
  if (error) return detail::zipFail(failure);
  const bool held = writesHeld();
  if (std::unique_ptr<ZipDeflatedAhead> ahead = takeAhead(source, size)) {
    ahead->member.name = name;
    ahead->member.dosDate = member.dosDate;
    m_names.insert(lowerName(name));
    const std::size_t weight = ahead->member.byteCount;
    try {
      m_queue->hand(std::move(ahead->member), held ? 0 : weight);
    } catch (...) {
      keepFailure("no memory to deflate the members of '" + m_path + "'");
    }
    return true;
  }
  if (size > m_limits.largestHeldFile && !held) {
    // Streamed once the members before it are in: too large to hold.
    try {
      m_queue->finish();
    } catch (...) {
      keepFailure("no memory to deflate the members of '" + m_path + "'");
    }
    if (m_failed) return true;  // told by the next flush, as any member after a failure
    if (!zipAddFileMember(static_cast<zipFile>(m_archive), source, name)) {
      keepFailure("member '" + member.name + "' cannot be written to '" + m_path + "'");
      return true;
    }
    m_textFlags.push_back(false);  // minizip marked it itself
    m_names.insert(lowerName(name));
    return true;
  }
  // Not inherited by programs the export starts while the member waits.
  member.file.reset(std::fopen(source.c_str(), "rbe"));
  if (!member.file) return detail::zipFail(failure);
  member.fileSize = size;
  m_names.insert(lowerName(name));
  // Open files count as well as their bytes: a run of small files waits too.
  const std::size_t weight = static_cast<std::size_t>(size) + kZipTransferBytes * 4;
  try {
    // Held members cannot be written to make room: they never wait.
    m_queue->hand(std::move(member), held ? 0 : weight);
  } catch (...) {
    keepFailure("no memory to deflate the members of '" + m_path + "'");
  }
  return true;
}

namespace {

// The file's member deflated now, with the file's size and time; null when
// it cannot be read or deflated.
std::unique_ptr<ZipDeflatedAhead> deflatedNow(const fs::path& source) {
  std::error_code error;
  if (source.empty() || !fs::is_regular_file(source, error)) return nullptr;
  auto ahead = std::make_unique<ZipDeflatedAhead>();
  ahead->writeTime = fs::last_write_time(source, error);
  if (error) return nullptr;
  ahead->member.fileSize = fs::file_size(source, error);
  if (error) return nullptr;
  ahead->member.file.reset(std::fopen(source.c_str(), "rbe"));
  if (!ahead->member.file) return nullptr;
  deflateMember(ahead->member);
  if (!ahead->member.read || !ahead->member.deflated) return nullptr;
  ahead->member.deflatedAhead = true;
  return ahead;
}

}  // namespace

bool ZipAppendWriter::deflateAhead(const char* filePath) {
  const fs::path source = filePath ? detail::resolveExisting(filePath) : fs::path();
  std::unique_ptr<ZipDeflatedAhead> ahead = deflatedNow(source);
  if (!ahead) return false;
  const std::lock_guard<std::mutex> lock(m_aheadLock);
  keepAheadLocked(source, std::move(ahead));
  return true;
}

void ZipAppendWriter::keepAheadLocked(const fs::path& source, std::unique_ptr<ZipDeflatedAhead> ahead) {
  std::unique_ptr<ZipDeflatedAhead>& kept = m_ahead[source];
  if (kept && kept->announced) m_laterBytesHeld -= kept->member.byteCount;
  if (ahead->announced) m_laterBytesHeld += ahead->member.byteCount;
  kept = std::move(ahead);
}

void ZipAppendWriter::deflateLater(std::uint32_t count, const char* const* filePaths) {
  if (m_queue->threads() == 0 || !filePaths) return;
  try {
    std::vector<fs::path> sources;
    for (std::uint32_t k = 0; k < count; ++k)
      if (filePaths[k]) sources.push_back(detail::resolveExisting(filePaths[k]));
    const std::lock_guard<std::mutex> lock(m_aheadLock);
    if (m_stopLater) return;
    for (fs::path& source : sources)
      if (!source.empty()) m_announced.push_back(std::move(source));
    if (!m_laterThread.joinable()) m_laterThread = std::thread([this] { deflateAnnounced(); });
  } catch (...) {
    // No memory or no thread: deflated at their turns as ever.
    const std::lock_guard<std::mutex> lock(m_aheadLock);
    if (!m_laterThread.joinable()) m_announced.clear();
  }
  m_laterChanged.notify_all();
}

// The thread of deflateLater: the announced files one after another.
void ZipAppendWriter::deflateAnnounced() {
  std::unique_lock<std::mutex> lock(m_aheadLock);
  for (;;) {
    m_laterChanged.wait(lock, [&] { return m_stopLater || !m_announced.empty(); });
    if (m_stopLater) return;
    try {
      deflateNextAnnounced(lock);
    } catch (...) {
      // No memory for it now: deflated at its turn.
      if (!lock.owns_lock()) lock.lock();
    }
    m_deflatingLater.clear();
    m_laterChanged.notify_all();
  }
}

// Deflates the first announced file, the lock let go meanwhile, and keeps
// it while the bytes kept leave room for it.
void ZipAppendWriter::deflateNextAnnounced(std::unique_lock<std::mutex>& lock) {
  m_deflatingLater = m_announced.front();
  m_announced.pop_front();
  const fs::path source = m_deflatingLater;
  const bool room = m_laterBytesHeld < m_limits.laterBytes;
  lock.unlock();
  std::unique_ptr<ZipDeflatedAhead> ahead = room ? deflatedNow(source) : nullptr;
  if (ahead) parkDeflatedBytes(ahead->member);
  lock.lock();
  if (ahead && m_laterBytesHeld + ahead->member.byteCount <= m_limits.laterBytes) {
    ahead->announced = true;
    keepAheadLocked(source, std::move(ahead));
  }
}

// Files handed over leave the announced ones, all at once: those not begun
// are deflated at their turns, on the writer's threads beside each other;
// one being deflated is waited for.
void ZipAppendWriter::settleAnnounced(const std::vector<fs::path>& sources) {
  std::unique_lock<std::mutex> lock(m_aheadLock);
  if (m_announced.empty() && m_deflatingLater.empty()) return;
  const auto handed = [&](const fs::path& file) { return std::find(sources.begin(), sources.end(), file) != sources.end(); };
  m_announced.erase(std::remove_if(m_announced.begin(), m_announced.end(), handed), m_announced.end());
  m_laterChanged.wait(lock, [&] { return m_deflatingLater.empty() || !handed(m_deflatingLater); });
}

void ZipAppendWriter::waitForAnnounced() {
  std::unique_lock<std::mutex> lock(m_aheadLock);
  m_laterChanged.wait(lock, [&] { return m_announced.empty() && m_deflatingLater.empty(); });
}

void ZipAppendWriter::stopDeflatingLater() {
  {
    const std::lock_guard<std::mutex> lock(m_aheadLock);
    m_stopLater = true;
    m_announced.clear();
  }
  m_laterChanged.notify_all();
  if (m_laterThread.joinable()) m_laterThread.join();
}

std::unique_ptr<ZipDeflatedAhead> ZipAppendWriter::takeAhead(const fs::path& source, std::uint64_t size) {
  std::unique_ptr<ZipDeflatedAhead> ahead;
  {
    const std::lock_guard<std::mutex> lock(m_aheadLock);
    const auto found = m_ahead.find(source);
    if (found == m_ahead.end()) return nullptr;
    ahead = std::move(found->second);
    m_ahead.erase(found);
    // No one waits for the bytes kept to shrink (the deflating thread looks
    // for room when it begins a file): the thread is not woken for it.
    if (ahead->announced) m_laterBytesHeld -= ahead->member.byteCount;
  }
  std::error_code error;
  const fs::file_time_type writeTime = fs::last_write_time(source, error);
  if (error || writeTime != ahead->writeTime || size != ahead->member.size) return nullptr;
  return ahead;
}

void ZipAppendWriter::write(ZipPendingMember& member) {
  {
    std::unique_lock<std::mutex> lock(m_holdLock);
    m_released.wait(lock, [&] { return !m_held; });
  }
  if (m_failed) return;
  if (!member.read) return keepFailure("'" + member.name + "' cannot be read while it is added to '" + m_path + "'");
  if (!member.deflated) return keepFailure("member '" + member.name + "' of '" + m_path + "' cannot be deflated");
  auto* archive = static_cast<zipFile>(m_archive);
  zip_fileinfo info{};
  info.dosDate = member.dosDate;
  bool ok = zipOpenNewFileInZip2(archive, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
  ok = ok && (member.parkedAt >= 0 ? writeParkedBytes(archive, member, m_parkingFile) : writeHeldBytes(archive, member));
  ok = zipCloseFileInZipRaw64(archive, member.size, member.crc) == ZIP_OK && ok;
  if (!ok) keepFailure("member '" + member.name + "' cannot be written to '" + m_path + "'");
  if (ok) m_textFlags.push_back(member.text);
  // The member's memory goes now, not when the queue drops the slot.
  member.bytes.reset();
}

// Moves the deflated bytes out of memory to the end of the parking file, a
// file of no name beside the archive (gone when closed), made at the first:
// a member deflated long before its turn then holds no memory meanwhile.
// Only the thread of deflateLater parks. False, with the bytes still held,
// when the file cannot be made or written.
bool ZipAppendWriter::parkDeflatedBytes(ZipPendingMember& member) {
  if (m_parkingFile < 0) {
    const fs::path folder = fs::absolute(detail::resolveForWrite(m_path)).parent_path();
    m_parkingFile = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_parkingFile < 0) return false;
  }
  for (std::size_t done = 0; done < member.byteCount;) {
    const ssize_t written = ::pwrite(m_parkingFile, member.bytes.get() + done, member.byteCount - done,
                                     static_cast<off_t>(m_parkingEnd + static_cast<std::int64_t>(done)));
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  member.parkedAt = m_parkingEnd;
  m_parkingEnd += static_cast<std::int64_t>(member.byteCount);
  member.bytes.reset();
  return true;
}

void ZipAppendWriter::keepFailure(const std::string& why) {
  if (m_failed) return;
  m_failed = true;
  m_failure = why;
}

bool ZipAppendWriter::holdWrites() {
  if (m_queue->threads() == 0) return false;
  const std::lock_guard<std::mutex> lock(m_holdLock);
  return m_held = true;
}

void ZipAppendWriter::releaseWrites() {
  {
    const std::lock_guard<std::mutex> lock(m_holdLock);
    m_held = false;
  }
  m_released.notify_all();
}

bool ZipAppendWriter::writesHeld() {
  const std::lock_guard<std::mutex> lock(m_holdLock);
  return m_held;
}

bool ZipAppendWriter::flush() {
  releaseWrites();
  try {
    m_queue->finish();
  } catch (...) {
    keepFailure("no memory to deflate the members of '" + m_path + "'");
  }
  if (m_archive) {
    // The directory of the members written, also after a failure: the
    // archive stays readable up to there.
    if (zipClose(static_cast<zipFile>(m_archive), nullptr) != ZIP_OK)
      keepFailure("the directory of '" + m_path + "' cannot be written");
    m_archive = nullptr;
    // Others may write the archive now: its names are listed again.
    m_namesKnown = false;
    if (!detail::zipMarkTextMembers(m_path, m_textFlags))
      keepFailure("the directory of '" + m_path + "' cannot be written");
    m_textFlags.clear();
    if (!zipMendEndRecords(m_path)) keepFailure(zipLastError());
    std::error_code error;
    const std::uintmax_t size = fs::file_size(detail::resolveExisting(m_path), error);
    if (!error && size > m_writtenFrom) m_bytesWritten += size - m_writtenFrom;
  }
  return !m_failed || detail::zipFail(m_failure);
}

}  // namespace kwlib
