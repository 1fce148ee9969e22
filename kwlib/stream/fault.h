#pragma once
// Why a stream or a reader refused its input. The fixed interfaces answer
// false, 0 or -1 as they always did; beside that, the object that found the
// damage keeps its kind, the byte offset at which it was found and the file
// or member it was reading, so a caller can say "map.qnm: truncated data at
// byte 4096" instead of "cannot read".

#include <cstdint>
#include <string>

namespace kwlib {

enum class FaultKind : std::uint8_t {
  kNone,
  kTruncated,    // the data ends before a field or a block it announces
  kBadMagic,     // a signature that is not the format's
  kBadSize,      // a size, count or region that the data cannot hold
  kBadValue,     // a field outside its range: a version, a number or index that names nothing
  kNoDecoder,    // a packing method this program does not decode
  kUndecodable,  // packed bytes that do not decode to their recorded size
  kReadError,    // the file or archive reported an error
  kBadChecksum,  // the data does not match its recorded checksum
  kOverBound,    // a declared decoded size beyond the decode bound (kwlib/stream/decode_bound.h)
  kDuplicateName,  // an archive holding two members of one name: readers would find only the first
  kHeaderMismatch,  // a member's local header that disagrees with its directory entry
  kOutOfProportion,  // an inflated size no content of the format comes to from that packed size
};

struct StreamFault {
  FaultKind kind = FaultKind::kNone;
  std::uint64_t offset = 0;  // from the start of the named file or member
  std::string name;          // file path, "path:member", or empty when unnamed
  std::uint64_t size = 0;    // kOverBound, kOutOfProportion: the declared size
  std::uint64_t bound = 0;   // kOverBound: the bound it exceeds; kOutOfProportion: the packed size
};

// A short English name of the kind ("truncated data", "bad size" ...).
const char* faultKindText(FaultKind kind);
// "name: kind at byte offset" (the name and its colon left out when empty),
// with the size and the bound for kOverBound; "" when nothing was recorded.
std::string describeFault(const StreamFault& fault);

// The record a stream or reader keeps: the last fault since it was cleared.
class FaultRecord {
 public:
  const StreamFault& LastFault() const { return m_fault; }
  bool HasFault() const { return m_fault.kind != FaultKind::kNone; }
  void ClearFault() { m_fault = StreamFault{}; }
  void RecordFault(FaultKind kind, std::uint64_t offset, std::string name) {
    m_fault = StreamFault{kind, offset, std::move(name)};
  }
  // A declared size beyond the decode bound, found at the offset.
  void RecordOverBound(std::uint64_t offset, std::string name, std::uint64_t size, std::uint64_t bound) {
    m_fault = StreamFault{FaultKind::kOverBound, offset, std::move(name), size, bound};
  }
  // A member that would inflate from packed bytes to size bytes, found at
  // the offset.
  void RecordOutOfProportion(std::uint64_t offset, std::string name, std::uint64_t size, std::uint64_t packed) {
    m_fault = StreamFault{FaultKind::kOutOfProportion, offset, std::move(name), size, packed};
  }
  // Takes over a fault found by a lower reader, moving its offset by base
  // (the lower reader's start in this one's file) and naming it when it was
  // unnamed.
  void AdoptFault(const StreamFault& fault, std::uint64_t base, const std::string& name) {
    if (fault.kind == FaultKind::kNone) return;
    m_fault = fault;
    m_fault.offset += base;
    if (fault.name.empty()) m_fault.name = name;
  }

 private:
  StreamFault m_fault;
};

}  // namespace kwlib
