#include "kwlib/stream/fault.h"

namespace kwlib {

const char* faultKindText(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone: return "no fault";
    case FaultKind::kTruncated: return "truncated data";
    case FaultKind::kBadMagic: return "unknown signature";
    case FaultKind::kBadSize: return "size beyond the data";
    case FaultKind::kBadValue: return "value out of range";
    case FaultKind::kNoDecoder: return "packing method not supported";
    case FaultKind::kUndecodable: return "packed data does not decode";
    case FaultKind::kReadError: return "read error";
    case FaultKind::kBadChecksum: return "checksum mismatch";
    case FaultKind::kOverBound: return "decoded size over the bound";
    case FaultKind::kDuplicateName: return "a second member of that name";
    case FaultKind::kHeaderMismatch: return "local header disagrees with the directory";
    case FaultKind::kOutOfProportion: return "inflated size out of proportion to its packed size";
  }
  return "fault";
}

std::string describeFault(const StreamFault& fault) {
  if (fault.kind == FaultKind::kNone) return {};
  std::string text = fault.name.empty() ? std::string() : fault.name + ": ";
  text += faultKindText(fault.kind);
  if (fault.kind == FaultKind::kOverBound)
    text += " (" + std::to_string(fault.size) + " bytes declared, bound " + std::to_string(fault.bound) + ")";
  if (fault.kind == FaultKind::kOutOfProportion)
    text += " (" + std::to_string(fault.size) + " bytes from " + std::to_string(fault.bound) + ")";
  return text + " at byte " + std::to_string(fault.offset);
}

}  // namespace kwlib
