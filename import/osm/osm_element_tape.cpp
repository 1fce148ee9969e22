// The element tape: pass I keeps the ways and relations after the node run
// (each element with only the attributes the later passes read), and passes
// II and V replay it through their own handlers instead of parsing that part
// of the file again.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_attributes.h"

namespace osm_detail {

namespace {

// Record kinds: a way or relation start and the end of either carry their
// place; a member carries its own; an nd or tag takes its parent's.
constexpr char kWayStart = 'W', kRelationStart = 'R', kNd = 'N', kTag = 'T', kMember = 'M', kEnd = 'E';
constexpr const char* kAttributeNames[] = {"id", "ref", "k", "v", "type", "role"};
constexpr std::size_t kMaxAttributes = std::size(kAttributeNames);

void dropTape(OsmElementTape& tape) {
  tape = OsmElementTape{};
  tape.plain = false;
}

// The attributes (by index into kAttributeNames) each kind keeps, up to a
// negative entry.
const int* keptAttributes(char kind) {
  static const int kId[] = {0, -1}, kRef[] = {1, -1}, kKeyValue[] = {2, 3, -1}, kTypeRefRole[] = {4, 1, 5, -1},
                   kNone[] = {-1};
  switch (kind) {
    case kWayStart:
    case kRelationStart: return kId;
    case kNd: return kRef;
    case kTag: return kKeyValue;
    case kMember: return kTypeRefRole;
    default: return kNone;
  }
}

template <typename Value>
void append(std::string& block, const Value& value) {
  block.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename Value>
Value take(const char*& at) {
  Value value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

void record(OsmReader& r, char kind, const char** attributes) {
  OsmElementTape& tape = r.elementTape;
  const bool placed = kind != kNd && kind != kTag;
  const char* values[kMaxAttributes] = {};
  const int* kept = keptAttributes(kind);
  std::size_t keptCount = 0;
  while (kept[keptCount] >= 0) ++keptCount;
  std::size_t size = 2 + (placed ? sizeof(std::uint64_t) * 2 : 0);
  for (std::size_t i = 0; i < keptCount; ++i) {
    values[i] = attributes ? OsmAttribute(attributes, kAttributeNames[kept[i]]) : nullptr;
    if (values[i]) size += 1 + sizeof(std::uint32_t) + std::strlen(values[i]) + 1;
  }
  if (tape.blocks.empty() || tape.blocks.back().size() + size > tape.blocks.back().capacity()) {
    tape.blocks.emplace_back();
    tape.blocks.back().reserve(std::max(OsmElementTape::kBlock, size));
  }
  std::string& block = tape.blocks.back();
  block.push_back(kind);
  if (placed) {
    append(block, static_cast<std::uint64_t>(r.lineNumber()));
    append(block, r.byteIndex());
  }
  char count = 0;
  for (std::size_t i = 0; i < keptCount; ++i) count = static_cast<char>(count + (values[i] != nullptr));
  block.push_back(count);
  for (std::size_t i = 0; i < keptCount; ++i) {
    if (!values[i]) continue;
    block.push_back(static_cast<char>(kept[i]));
    const auto length = static_cast<std::uint32_t>(std::strlen(values[i]));
    append(block, length);
    block.append(values[i], length).push_back('\0');
  }
}

char recordKind(const OsmReader& r, int kind) {
  const int parent = r.depth >= 2 ? r.stack[1] : kElemOther;
  if (r.depth == 2 && kind == kElemWay) return kWayStart;
  if (r.depth == 2 && kind == kElemRelation) return kRelationStart;
  if (r.depth != 3) return 0;
  if (kind == kElemNd && parent == kElemWay) return kNd;
  if (kind == kElemTag && (parent == kElemWay || parent == kElemRelation)) return kTag;
  if (kind == kElemMember && parent == kElemRelation) return kMember;
  return 0;
}

// Replays one block through the pass's handlers (an OsmStop passes through).
void replayBlock(OsmReader& r, const std::string& block) {
  static const char* const kElementNames[] = {"way", "relation", "nd", "tag", "member"};
  const char* at = block.data();
  const char* const end = at + block.size();
  while (at < end) {
    const char kind = *at++;
    if (kind != kNd && kind != kTag) {
      r.replayLine = static_cast<unsigned long>(take<std::uint64_t>(at));
      r.replayOffset = take<std::uint64_t>(at);
    }
    const char* attributes[2 * kMaxAttributes + 1] = {};
    const int count = *at++;
    for (int i = 0; i < count; ++i) {
      attributes[2 * i] = kAttributeNames[static_cast<int>(*at++)];
      const auto length = take<std::uint32_t>(at);
      attributes[2 * i + 1] = at;
      at += length + 1;
    }
    switch (kind) {
      case kWayStart: r.passStart(r, kElementNames[0], attributes); break;
      case kRelationStart: r.passStart(r, kElementNames[1], attributes); break;
      case kEnd: r.passEnd(r, kElementNames[0]); break;
      default: {
        const char* name = kind == kNd ? kElementNames[2] : kind == kTag ? kElementNames[3] : kElementNames[4];
        r.passStart(r, name, attributes);
        r.passEnd(r, name);
      }
    }
  }
}

}  // namespace

void recordTapeStart(OsmReader& r, int kind, const char** attributes) {
  OsmElementTape& tape = r.elementTape;
  if (!tape.open || !tape.plain) return;
  const char recorded = recordKind(r, kind);
  if (recorded == 0) {
    dropTape(tape);
    return;
  }
  try {
    record(r, recorded, attributes);
  } catch (const std::bad_alloc&) {
    dropTape(tape);  // the passes parse the section again instead
  }
}

// Before the element is taken off the stack.
void recordTapeEnd(OsmReader& r, int kind) {
  OsmElementTape& tape = r.elementTape;
  if (!tape.open || !tape.plain || r.depth != 2 || (kind != kElemWay && kind != kElemRelation)) return;
  try {
    record(r, kEnd, nullptr);
  } catch (const std::bad_alloc&) {
    dropTape(tape);
  }
}

void closeElementTape(OsmReader& r) {
  OsmElementTape& tape = r.elementTape;
  tape.open = false;
  tape.endLine = r.lineNumber();
  tape.endOffset = r.byteIndex();
}

bool replayElementTape(OsmReader& r) {
  OsmElementTape& tape = r.elementTape;
  r.replaying = true;
  try {
    for (std::string& block : tape.blocks) {
      replayBlock(r, block);
      if (r.releaseTape) block = std::string();
    }
  } catch (const OsmStop& stop) {
    if (stop.message.empty()) {
      r.replaying = false;
      return true;
    }
    r.reportStop(stop.message);
    r.replaying = false;
    return false;
  } catch (...) {
    r.replaying = false;
    throw;
  }
  // Later messages are placed where the parse of the whole file ended.
  r.replayLine = tape.endLine;
  r.replayOffset = tape.endOffset;
  return true;
}

}  // namespace osm_detail
