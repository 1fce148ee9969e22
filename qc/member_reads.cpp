/*
 * Inflates the members of a zip map on worker threads and hands the bytes of some of them to
 * callers. The constructor fixes the name index and the reading order, then starts threads in
 * work(), which loop through nextMember(), a read made without the lock, and finish(). take() and
 * the threads share the member table, the held byte count and the count of running threads under
 * m_lock, and wake one another through m_changed. tests() belongs after the last take(), since it
 * gives up the takes still due and joins the threads.
 */
#include "qc/member_reads.h"

#include <new>
#include <system_error>
#include <utility>

#include "kwlib/stream/fault.h"

namespace qc {
namespace {

// Member names as the archive finds them: ASCII letters in either case.
std::string lookupName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The test of a member the reader has just read whole (or failed to).
MemberTest testAfter(const kwlib::workbench::KwDataReader& reader, bool read) {
  // The fault is the reader's last one, so it must be cleared before each read or an earlier
  // member's damage would show here. A read that fails without leaving a fault gives no damage
  // text.
  if (read || !reader.HasFault()) return {true, std::nullopt};
  return {true, kwlib::describeFault(reader.LastFault())};
}

// Reads the member whole into the array; true when its bytes are there.
bool readWhole(kwlib::workbench::KwDataReader& reader, cArray& bytes, const char* name, MemberTest* test) {
  reader.ClearFault();
  const bool read = reader.ReadMember(false, name, 0, 0, &bytes, false);
  *test = testAfter(reader, read);
  return read;
}

}  // namespace

MemberTest testMember(kwlib::workbench::KwDataReader& reader, cArray& bytes, const char* name) {
  MemberTest test;
  readWhole(reader, bytes, name, &test);
  return test;
}

MemberBytes::MemberBytes(cArray& read) : m_array(read) {
  // The block is this object's now; the array the caller keeps is empty.
  read.items = nullptr;
  read.count = read.capacity = 0;
}

MemberBytes::~MemberBytes() { cArray_Free(&m_array); }

MemberReads::MemberReads(const std::string& path, const std::vector<std::string>& members,
                         const std::vector<std::string>& wanted, unsigned threads) {
  m_members.reserve(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    m_members.emplace_back().name = members[k];
    m_byName.emplace(lookupName(members[k]), k);  // the first of equal names
  }
  m_unstarted = m_members.size();
  for (const std::string& name : wanted) {
    const auto found = m_byName.find(lookupName(name));
    if (found == m_byName.end()) continue;
    // A name wanted three times gets takesLeft 3 but a single place in m_wantedOrder, that of its
    // first mention.
    if (m_members[found->second].takesLeft++ == 0) m_wantedOrder.push_back(found->second);
  }
  // Held while the threads start, so that none can count itself out of m_running before it has
  // been counted in.
  const std::lock_guard<std::mutex> lock(m_lock);
  for (unsigned t = 0; t < threads && t < members.size(); ++t) {
    try {
      // The path is captured by copy, because the constructor's argument may be gone while the
      // thread still runs.
      m_threads.emplace_back([this, path] { work(path); });
      ++m_running;
    } catch (const std::system_error&) {
      break;  // those running share all the members
    }
  }
}

MemberReads::~MemberReads() {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    // Threads look at m_stop only between members, so the joins below wait for reads already
    // begun.
    m_stop = true;
  }
  m_changed.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

std::shared_ptr<const MemberBytes> MemberReads::take(const std::string& name) {
  std::unique_lock<std::mutex> lock(m_lock);
  const auto found = m_byName.find(lookupName(name));
  if (found == m_byName.end()) return nullptr;
  Member& member = m_members[found->second];
  if (member.takesLeft == 0) return nullptr;
  if (member.state == State::kWaiting && !member.asked) {
    member.asked = true;
    m_asked.push_back(found->second);
    m_changed.notify_all();
  }
  // The second condition ends the wait once the last reader has gone; otherwise a section could
  // wait for ever.
  m_changed.wait(lock, [&] { return member.state == State::kRead || m_running == 0; });
  if (member.state != State::kRead) return nullptr;
  // Copied before drop() resets the member's own pointer, so the caller's copy keeps the block
  // alive after the last take.
  std::shared_ptr<const MemberBytes> bytes = member.bytes;
  if (--member.takesLeft == 0) {
    drop(member);
    m_changed.notify_all();  // room for reading ahead
  }
  return bytes;
}

bool MemberReads::sameMember(const std::string& first, const std::string& second) const {
  const auto found = m_byName.find(lookupName(first));
  // Needs no lock, as m_byName does not change after the constructor. Two equal names that match
  // no member give false.
  return found != m_byName.end() && m_byName.find(lookupName(second)) == found;
}

std::vector<MemberTest> MemberReads::tests() {
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // No section takes any more: what is held goes, and members kept for a
    // section are only tested now.
    for (Member& member : m_members) {
      member.takesLeft = 0;
      drop(member);
    }
    // nextMember() has moved past members that had takes left; they count as others now, so the
    // search starts again from the front.
    m_nextOther = 0;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_running == 0; });
  }
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
  std::vector<MemberTest> tests;
  tests.reserve(m_members.size());
  for (const Member& member : m_members) tests.push_back(member.test);
  return tests;
}

void MemberReads::drop(Member& member) {
  if (member.bytes) m_heldBytes -= member.bytes->bytes().size();
  member.bytes.reset();
}

std::optional<std::size_t> MemberReads::nextMember() {
  for (const std::size_t k : m_asked)
    if (m_members[k].state == State::kWaiting) return k;
  while (m_nextWanted < m_wantedOrder.size() && m_members[m_wantedOrder[m_nextWanted]].state != State::kWaiting)
    ++m_nextWanted;
  // With 8388607 bytes held the next wanted member is still begun; with 8388608 it waits until a
  // last take frees some.
  if (m_nextWanted < m_wantedOrder.size() && m_heldBytes < kAheadBytes) return m_wantedOrder[m_nextWanted];
  for (; m_nextOther < m_members.size(); ++m_nextOther) {
    const Member& member = m_members[m_nextOther];
    if (member.state == State::kWaiting && member.takesLeft == 0) return m_nextOther;
  }
  return std::nullopt;
}

void MemberReads::finish(std::size_t index, MemberTest test, std::shared_ptr<const MemberBytes> bytes) {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    Member& member = m_members[index];
    member.state = State::kRead;
    member.test = std::move(test);
    // tests() may have cleared takesLeft during the read; the bytes are then let go here, as no
    // take would ever release them.
    if (bytes && member.takesLeft > 0) {
      m_heldBytes += bytes->bytes().size();
      member.bytes = std::move(bytes);
    }
  }
  m_changed.notify_all();
}

void MemberReads::work(const std::string& path) {
  kwlib::workbench::KwDataReaderZip reader;
  std::vector<std::uint8_t> room;  // for the members no section takes
  const bool open = reader.Open(path.c_str());
  // The lock lives in the loop's own scope and is released on leaving it, which lets the block
  // after the loop lock the mutex again.
  for (std::unique_lock<std::mutex> lock(m_lock); open && !m_stop;) {
    std::optional<std::size_t> next;
    m_changed.wait(lock, [&] {
      next = m_stop ? std::nullopt : nextMember();
      return m_stop || next || m_unstarted == 0;
    });
    if (!next) break;
    Member& member = m_members[*next];
    member.state = State::kReading;
    --m_unstarted;
    const bool kept = member.takesLeft > 0;
    const std::string name = member.name;
    lock.unlock();
    MemberTest test;
    std::shared_ptr<const MemberBytes> bytes;
    try {
      if (kept) {
        cArray read;
        cArray_Init(&read, 1, 65536);
        try {
          if (readWhole(reader, read, name.c_str(), &test)) bytes = std::make_shared<const MemberBytes>(read);
        } catch (const std::bad_alloc&) {
          cArray_Free(&read);
          throw;
        }
        // Frees the block only after a failed read; on success MemberBytes has taken it and left
        // the array empty.
        cArray_Free(&read);
      } else {
        reader.ClearFault();
        test = testAfter(reader, reader.TestMember(name.c_str(), room));
      }
    } catch (const std::bad_alloc&) {
      // The test stays not done, yet finish() still marks the member read, so a waiting take()
      // returns null instead of hanging.
      test = {};  // left to the caller's reader
      bytes.reset();
    }
    finish(*next, std::move(test), std::move(bytes));
    lock.lock();
  }
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    --m_running;
  }
  m_changed.notify_all();
}

}  // namespace qc
