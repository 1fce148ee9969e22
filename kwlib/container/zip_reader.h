#pragma once
// Reading zip archives through minizip: the part both programs' zip readers
// share. Members are located ignoring the case of ASCII letters (packaged maps
// name members as the catalogue spells them, which need not be the archive's
// spelling; minizip's default would compare case-sensitively here). After an
// input/output error the archive is dropped and reopened from the stored path
// by the next member operation; a caller may also close it between uses.
//
// Sizes from the zip directory are checked before anything is allocated: a
// stored member must be as long as its data, a deflated one cannot expand
// more than deflate allows, a large one no more than map content does, and
// members of 2 GiB or more are refused. An archive that gives one member
// name twice is refused when opened: look-ups find only the first.
//
// Damage goes to the owner's fault record: an archive that is no zip at its
// path, a member whose sizes are not plausible at the offset of its directory
// entry in the archive, data that does not inflate or fails its checksum at
// the offset reached in the member ("path:member").

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/stream/fault.h"

struct unz_file_info64_s;

namespace kwlib::detail {

// A recorded position in the zip directory.
struct ZipEntryPos {
  std::uint64_t directoryOffset = 0;
  std::uint64_t entryNumber = 0;
};

class ZipArchiveReader {
 public:
  explicit ZipArchiveReader(FaultRecord& faults);
  ~ZipArchiveReader();
  ZipArchiveReader(const ZipArchiveReader&) = delete;
  ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

  // Closes any archive, opens the path and stores it; true when it opened.
  bool open(const char* path);
  // Closes a valid handle and opens the stored path again.
  bool reopen();
  void close();
  const char* path() const;
  // The minizip handle, or null when closed.
  void* handle() const { return m_lost ? nullptr : m_handle; }

  // Locates the member and opens it for reading.
  bool select(const char* name);
  void closeMember();
  // Up to n bytes of the current member; false when minizip reports an error.
  bool readCurrent(void* buffer, std::uint32_t n, std::uint32_t* outCount);
  // Uncompressed size of the current member.
  bool currentSize(std::uint32_t* size);

  // The whole member into the byte array (emptied first), with two zero bytes
  // after the data when asked. Without an array only the size is taken.
  bool readMember(const char* name, cArray* array, bool terminate, std::uint32_t* outSize);
  // Reads the whole member as readMember does, with the faults it records,
  // into one piece of room used over again: the member is tested without
  // being kept.
  bool testMember(const char* name, std::vector<std::uint8_t>& room);
  // The member into a file opened for writing, in pieces of 1 MiB.
  bool copyMember(const char* name, cStdFile* destination);
  // Reads every member once to its end: a member whose data does not inflate,
  // fails its CRC-32 or is not the size it claims is recorded as a fault, also
  // when no one else ever reads it. True when all are intact.
  bool testMembers();

  // Member names in the order of the zip directory; valid until the next call.
  bool firstName(const char** outName);
  bool nextName(const char** outName);
  bool entryPos(ZipEntryPos* out);
  bool setEntryPos(const ZipEntryPos& position);

 private:
  bool ensureOpen();
  bool locate(const char* name);
  // minizip's case-ignoring look-up (its result code), answered from the
  // name index when there is one: minizip walks the whole directory per
  // look-up, a seek and a read per entry.
  int locateCode(const char* name);
  // Reads the directory's names into the index, then goes back to the
  // current entry (here).
  void indexNames(const ZipEntryPos& here);
  bool openCurrent();
  // The current member's sizes from the directory, checked; the fault is
  // recorded when they are refused.
  bool acceptableSize(const unz_file_info64_s& info);
  // Indexes the directory's names; false (the fault recorded) when a name
  // is given twice.
  bool namesAreUnique();
  // Records why minizip refused the archive at the resolved path.
  void recordRefusal(const std::string& resolved);
  // Reads the selected member's size bytes piece by piece, each where room
  // says (null: no room), then closes it, checking the CRC-32.
  bool readSelectedWhole(std::uint32_t size, const std::function<std::uint8_t*(std::uint32_t piece)>& room);
  bool currentName(const char** outName);
  // Drops the archive after an input/output error so that it is reopened.
  void dropAfter(int code);
  std::string memberFaultName() const;
  void recordMemberFault(FaultKind kind, std::uint64_t offset) {
    m_faults.RecordFault(kind, offset, memberFaultName());
  }

  FaultRecord& m_faults;
  std::string m_memberName;  // of the last member located

  void* m_handle = nullptr;
  bool m_lost = false;
  bool m_memberOpen = false;
  cArray m_path;
  cArray m_names;
  // The directory's names (ASCII letters in lower case; the first entry of
  // a name) and their places, read at the first look-up of an opening.
  struct NameIndex {
    enum State { kUnread, kIndexed, kUnreadable, kLost } state = kUnread;
    std::unordered_map<std::string, ZipEntryPos> places;
    std::string duplicate;  // the first name given twice, as the directory spells it
    std::uint64_t duplicateAt = 0;  // its second entry's place in the directory
  } m_entries;
};

}  // namespace kwlib::detail
