#pragma once
// An archive that grows at its end while no one reads it: members handed
// over one after another are deflated on a few threads and written in the
// order they were handed over, the directory after the last of them. A
// reader sees what adding each file with minizip gives (names, order, dates,
// CRC-32, sizes, the text flag, the bytes unpacked); only the deflated
// streams differ: each member is deflated whole, in memory, by one thread
// with libdeflate and written raw, so the archive's bytes do not depend on
// the number of threads. An export builds its package this way, so
// compressing its members no longer holds up the steps that make them.
//
// Everything that can fail with the caller's file (its name, opening it) is
// found before add() returns; what can fail later (reading, deflating,
// writing the archive) stops the writing there and is told by the next
// flush(), and by every one after it.

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace kwlib {

struct ZipPendingMember;
struct ZipDeflatedAhead;
class ZipMemberQueue;

// How much of the files a writer holds in memory.
struct ZipAppendLimits {
  // Members handed over and not yet written hold at most about this many
  // of their files' bytes: add() waits for the writing beyond it.
  std::size_t pendingBytes = std::size_t(8) << 20;
  // A larger file is not held whole: it is deflated while it is read, on
  // the adding thread, once the members before it are written.
  std::uint64_t largestHeldFile = std::uint64_t(64) << 20;
  // Files announced by deflateLater are deflated while the deflated bytes
  // kept for them come to at most about this many; the rest wait for their
  // turn. Kept in a file of no name beside the archive, they hold no memory
  // (in memory where no such file can be made).
  std::size_t laterBytes = std::size_t(2) << 20;
};

class ZipAppendWriter {
 public:
  // The archive at the path, opened (created when missing) at the first
  // add. threads: the threads that deflate and write (0: add() does it all
  // before it returns).
  ZipAppendWriter(std::string archivePath, unsigned threads, ZipAppendLimits limits = {});
  // Waits for the members handed over and writes the directory; a failure
  // then goes untold (call flush() first to hear it).
  ~ZipAppendWriter();
  ZipAppendWriter(const ZipAppendWriter&) = delete;
  ZipAppendWriter& operator=(const ZipAppendWriter&) = delete;

  const std::string& path() const { return m_path; }
  // Hands the files over, in order, as new members named after them (see
  // ZipMemberNameOf) and dated by their last-write times. Each file is
  // opened before add() returns and read through that handle later, so the
  // caller may delete it then, but not write it again in place (a file whose
  // size changed meanwhile makes the writing fail). Without
  // takeWhatCan an unsafe member name refuses the whole call before
  // anything is handed over, and a file that cannot be read ends it (the
  // files before it are handed over); with it, both are left out. The
  // number of files handed over; zipLastError tells why one was not.
  int add(std::uint32_t count, const char* const* filePaths, bool takeWhatCan);
  // Deflates the file now, on the calling thread, as add() would deflate
  // it: a later add() of the same path takes these bytes instead of reading
  // the file again, when the file is still as it was (the same size and
  // last-write time). For a large file made long before its turn in the
  // archive, so that its turn costs only the writing. False when the file
  // cannot be read or deflated now (add() then reads it as ever). Safe on
  // any thread beside the writer's other calls; the bytes are held until
  // that add() or until the writer goes.
  bool deflateAhead(const char* filePath);
  // Announces files that will be handed over later, long after they were
  // made (cells whose turn comes after a slow one's): a thread of the
  // writer's own deflates them in this order as deflateAhead does, while
  // the bytes kept stay within ZipAppendLimits::laterBytes, so that their
  // turn costs only the writing. A file handed over before its deflating
  // began is deflated at its turn as ever (one being deflated is waited
  // for); one past the limit too. Nothing without threads. Safe on any
  // thread beside the writer's other calls.
  void deflateLater(std::uint32_t count, const char* const* filePaths);
  // Waits until every file announced so far is deflated or left.
  void waitForAnnounced();
  // Whether a member of the name (ASCII case ignored) is in the archive or
  // handed over. The archive is listed when it was written by others since
  // the last flush.
  bool holds(const char* memberName);
  // Waits until every member handed over is written and writes the
  // directory after them, so the archive can be read whole. False, with
  // zipLastError saying why, when a member could not be deflated or written,
  // now or at an earlier flush: no member after it was written.
  bool flush();
  // While writes are held, members handed over are deflated as ever but
  // wait, whatever their size, instead of being written: the archive stays
  // as the last flush left it, so others may read it meanwhile. Only a
  // writer with threads can hold (without them add() writes before it
  // returns): false then. releaseWrites() lets them be written; flush()
  // releases first.
  bool holdWrites();
  void releaseWrites();
  // Archive bytes written by the flushes so far: the members and the
  // directory, from where the archive's directory began when it was opened.
  std::uint64_t bytesWritten() const { return m_bytesWritten; }

 private:
  bool open();
  bool listArchive();
  bool handOver(const char* filePath, const std::filesystem::path& source);
  // The file's bytes deflated ahead, when it is still as it was then.
  std::unique_ptr<ZipDeflatedAhead> takeAhead(const std::filesystem::path& source, std::uint64_t size);
  void keepAheadLocked(const std::filesystem::path& source, std::unique_ptr<ZipDeflatedAhead> ahead);
  void deflateAnnounced();
  void deflateNextAnnounced(std::unique_lock<std::mutex>& lock);
  void settleAnnounced(const std::vector<std::filesystem::path>& sources);
  void stopDeflatingLater();
  bool writesHeld();
  void write(ZipPendingMember& member);
  bool parkDeflatedBytes(ZipPendingMember& member);
  void keepFailure(const std::string& why);

  const std::string m_path;
  const ZipAppendLimits m_limits;
  void* m_archive = nullptr;  // the zipFile while members are written
  std::uint64_t m_writtenFrom = 0;
  std::uint64_t m_bytesWritten = 0;
  std::unordered_set<std::string> m_names;  // lower-case
  bool m_namesKnown = false;
  // Per member written since the archive was opened: to be marked as text.
  std::vector<bool> m_textFlags;
  bool m_failed = false;
  std::string m_failure;
  std::mutex m_holdLock;
  std::condition_variable m_released;
  bool m_held = false;
  std::unique_ptr<ZipMemberQueue> m_queue;
  std::mutex m_aheadLock;
  std::map<std::filesystem::path, std::unique_ptr<ZipDeflatedAhead>> m_ahead;
  // Under m_aheadLock: files announced by deflateLater and not begun, the
  // one being deflated, and the deflated bytes of those kept in m_ahead.
  std::deque<std::filesystem::path> m_announced;
  std::filesystem::path m_deflatingLater;
  std::size_t m_laterBytesHeld = 0;
  bool m_stopLater = false;
  std::condition_variable m_laterChanged;
  std::thread m_laterThread;
  int m_parkingFile = -1;
  std::int64_t m_parkingEnd = 0;
};

}  // namespace kwlib
