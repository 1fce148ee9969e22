#pragma once
// MemberReads: every member of a zip-archived map read whole once, on a few
// threads beside the test sections. Reading a member whole tests it (it
// inflates, matches its CRC-32 and is as long as it claims), and the bytes
// of the members the sections load whole (the cells) are handed to them, so
// that no member is inflated twice: inflating is most of the checker's work
// on a large map.
//
// The members sections take are read first, in the order they are taken,
// but never much further ahead than the sections have taken: bytes read and
// not yet taken stay under a bound, and readers that may not run ahead test
// the other members meanwhile. A member a section waits for is read next
// whatever the bound, so a section taking out of order only waits.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/workbench/data_reader.h"

namespace qc {

// A member read whole: whether it was read and, when damaged, the reason.
struct MemberTest {
  bool done = false;
  std::optional<std::string> damage;
};

// Reads the member whole into the array (emptied first) and tells how it went.
MemberTest testMember(kwlib::workbench::KwDataReader& reader, cArray& bytes, const char* name);

// The bytes of one member as read; the block goes with it.
class MemberBytes {
 public:
  explicit MemberBytes(cArray& read);  // takes the array's block
  ~MemberBytes();
  MemberBytes(const MemberBytes&) = delete;
  MemberBytes& operator=(const MemberBytes&) = delete;
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(m_array.items), m_array.count};
  }

 private:
  cArray m_array;
};

class MemberReads {
 public:
  // Bytes read ahead of the sections and not yet taken, at most: room for
  // dozens of ordinary cells while the large ones pass one at a time.
  static constexpr std::size_t kAheadBytes = std::size_t{8} << 20;

  // Starts the readers on the archive: members are the archive's member
  // names (the tests come back in their order), wanted the names sections
  // will take, in the order they take them, a name once for every take.
  // Readers that cannot be started leave their share to the others; with
  // none, nothing is read here.
  MemberReads(const std::string& path, const std::vector<std::string>& members,
              const std::vector<std::string>& wanted, unsigned threads);
  ~MemberReads();
  MemberReads(const MemberReads&) = delete;
  MemberReads& operator=(const MemberReads&) = delete;

  // The bytes of a wanted member, waiting until they are read; null when the
  // name is not wanted (or was taken as often as wanted already), when the
  // member did not read whole, or when no reader is left to read it.
  std::shared_ptr<const MemberBytes> take(const std::string& name);
  // Whether the two names find the same member.
  bool sameMember(const std::string& first, const std::string& second) const;
  // Every member's test in the order of the members, once all are read; a
  // member no reader got to is not done. Bytes not taken by then are dropped.
  std::vector<MemberTest> tests();

 private:
  enum class State { kWaiting, kReading, kRead };
  struct Member {
    std::string name;
    State state = State::kWaiting;
    MemberTest test;
    int takesLeft = 0;   // takes still to come
    bool asked = false;  // a section waits for it
    std::shared_ptr<const MemberBytes> bytes;
  };

  void work(const std::string& path);
  // The next member to read (the lock held), or none.
  std::optional<std::size_t> nextMember();
  void finish(std::size_t index, MemberTest test, std::shared_ptr<const MemberBytes> bytes);
  void drop(Member& member);

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Member> m_members;
  std::unordered_map<std::string, std::size_t> m_byName;  // ASCII letters in lower case
  std::vector<std::size_t> m_wantedOrder;                  // each wanted member once
  std::size_t m_nextWanted = 0;                            // in m_wantedOrder
  std::size_t m_nextOther = 0;                             // in m_members
  std::vector<std::size_t> m_asked;                        // in the order sections asked
  std::size_t m_unstarted = 0;
  std::size_t m_heldBytes = 0;
  unsigned m_running = 0;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

}  // namespace qc
