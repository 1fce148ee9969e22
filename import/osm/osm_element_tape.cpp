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

// The index into kAttributeNames of an attribute's name, or -1: a record is
// written for every nd, tag and member, so the names are told apart by
// their letters instead of a string compare per kept name.
int attributeIndex(const char* name) {
  switch (name[0]) {
    case 'i': return name[1] == 'd' && name[2] == 0 ? 0 : -1;
    case 'r':
      if (name[1] == 'e' && name[2] == 'f' && name[3] == 0) return 1;
      return name[1] == 'o' && name[2] == 'l' && name[3] == 'e' && name[4] == 0 ? 5 : -1;
    case 'k': return name[1] == 0 ? 2 : -1;
    case 'v': return name[1] == 0 ? 3 : -1;
    case 't': return name[1] == 'y' && name[2] == 'p' && name[3] == 'e' && name[4] == 0 ? 4 : -1;
    default: return -1;
  }
}

// Numbers in the tape are LEB128 varints: an id or ref of an OpenStreetMap
// file takes five bytes instead of its text and a length, and a place is
// kept as the step from the place before (signed, zigzag).
char* putVarint(char* at, std::uint64_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<char>(value);
  return at;
}

std::uint64_t takeVarint(const char*& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
}

std::uint64_t zigzag(std::int64_t step) {
  return (static_cast<std::uint64_t>(step) << 1) ^ static_cast<std::uint64_t>(step >> 63);
}
std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// An attribute kept as a number is flagged in its name byte; only text that
// the number gives back unchanged is kept so: digits without a leading zero,
// at most 19 of them (no overflow).
constexpr char kNumberFlag = static_cast<char>(0x80);
constexpr std::size_t kMaxNumberDigits = 19;

// Whether text is such a number (its value then in *value); its length in
// *length either way, from the same walk.
bool canonicalNumber(const char* text, std::uint64_t* value, std::size_t* length) {
  std::uint64_t n = 0;
  std::size_t digits = 0;
  for (; text[digits] >= '0' && text[digits] <= '9'; ++digits)
    n = n * 10 + static_cast<std::uint64_t>(text[digits] - '0');
  if (text[digits] != 0) {
    *length = digits + std::strlen(text + digits);
    return false;
  }
  *length = digits;
  if (digits == 0 || digits > kMaxNumberDigits || (text[0] == '0' && digits > 1)) return false;
  *value = n;
  return true;
}

// Writes the number's text into buffer (at least kMaxNumberDigits + 1 long).
const char* numberText(std::uint64_t value, char* buffer) {
  char* at = buffer + kMaxNumberDigits;
  *at = 0;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return at;
}

// Space for one record: the kind, two places, the count and each attribute
// as a name byte with a ten-byte varint or a length and text.
constexpr std::size_t kRecordFixedMax = 2 + 2 * 10;
constexpr std::size_t kAttributeMax = 1 + 10 + 1;

// The block the next record of at most size bytes goes into, grown by that
// size: the record is written in place and the block cut to what it took.
char* reserveRecord(OsmElementTape& tape, std::size_t size) {
  if (tape.chunks.empty() || tape.chunks.back().bytes.size() + size > tape.chunks.back().bytes.capacity()) {
    tape.chunks.push_back({OsmElementTape::Bytes(), tape.lastLine, tape.lastOffset});
    tape.chunks.back().bytes.reserve(std::max(OsmElementTape::kBlock, size));
  }
  OsmElementTape::Bytes& bytes = tape.chunks.back().bytes;
  const std::size_t used = bytes.size();
  tape.pagesAhead.beforeWrite(bytes.data() + used, bytes.data() + bytes.capacity());
  bytes.resize(used + size);
  return bytes.data() + used;
}

void record(OsmReader& r, char kind, const char** attributes) {
  OsmElementTape& tape = r.elementTape;
  const bool placed = kind != kNd && kind != kTag;
  tape.nds += kind == kNd;
  const char* values[kMaxAttributes] = {};
  // One walk over the element's attributes for the ones the kind keeps.
  if (attributes && kind != kEnd) {
    for (const char** a = attributes; a[0] && a[1]; a += 2) {
      const int index = attributeIndex(a[0]);
      if (index >= 0 && !values[index]) values[index] = a[1];
    }
  }
  struct Kept {
    int name;
    const char* text;
    std::size_t length;
    std::uint64_t number;
    bool isNumber;
  } kept[kMaxAttributes];
  std::size_t size = kRecordFixedMax, count = 0;
  for (const int* name = keptAttributes(kind); *name >= 0; ++name) {
    if (!values[*name]) continue;
    Kept& k = kept[count++];
    k.name = *name;
    k.text = values[*name];
    k.isNumber = canonicalNumber(k.text, &k.number, &k.length);
    size += kAttributeMax + (k.isNumber ? 0 : k.length);
  }
  char* const start = reserveRecord(tape, size);
  char* at = start;
  *at++ = kind;
  if (placed) {
    const auto line = static_cast<std::uint64_t>(r.lineNumber());
    const std::uint64_t offset = r.byteIndex();
    at = putVarint(at, zigzag(static_cast<std::int64_t>(line - tape.lastLine)));
    at = putVarint(at, zigzag(static_cast<std::int64_t>(offset - tape.lastOffset)));
    tape.lastLine = line;
    tape.lastOffset = offset;
  }
  *at++ = static_cast<char>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Kept& k = kept[i];
    if (k.isNumber) {
      *at++ = static_cast<char>(k.name | kNumberFlag);
      at = putVarint(at, k.number);
      continue;
    }
    *at++ = static_cast<char>(k.name);
    at = putVarint(at, k.length);
    std::memcpy(at, k.text, k.length);
    at += k.length;
    *at++ = '\0';
  }
  OsmElementTape::Bytes& bytes = tape.chunks.back().bytes;
  bytes.resize(bytes.size() - size + static_cast<std::size_t>(at - start));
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

// One record after its kind: the steps of its place (for the kinds that
// carry one) and its attributes (numbers written out into numbers).
struct TapeRecord {
  std::int64_t lineStep = 0, offsetStep = 0;
  int count = 0;
  int names[kMaxAttributes] = {};  // index into kAttributeNames
  const char* texts[kMaxAttributes] = {};
};
const char* readRecord(char kind, const char* at, TapeRecord& record,
                       char (&numbers)[kMaxAttributes][kMaxNumberDigits + 1]) {
  if (kind != kNd && kind != kTag) {
    record.lineStep = unzigzag(takeVarint(at));
    record.offsetStep = unzigzag(takeVarint(at));
  }
  record.count = *at++;
  for (int i = 0; i < record.count; ++i) {
    const char name = *at++;
    record.names[i] = name & ~kNumberFlag;
    if (name & kNumberFlag) {
      record.texts[i] = numberText(takeVarint(at), numbers[i]);
      continue;
    }
    const std::uint64_t length = takeVarint(at);
    record.texts[i] = at;
    at += length + 1;
  }
  return at;
}

// Replays one block through the pass's handlers (an OsmStop passes through).
void replayBlock(OsmReader& r, OsmElementTape& tape, const OsmElementTape::Block& block) {
  static const char* const kElementNames[] = {"way", "relation", "nd", "tag", "member"};
  const char* at = block.bytes.data();
  const char* const end = at + block.bytes.size();
  tape.lastLine = block.line;
  tape.lastOffset = block.offset;
  char numbers[kMaxAttributes][kMaxNumberDigits + 1];
  while (at < end) {
    const char kind = *at++;
    if (kind == kNd && r.passNd) {
      // An nd keeps only its ref, as a number or as the text the file wrote.
      if (*at++ == 0) continue;
      const char name = *at++;
      if (name & kNumberFlag) {
        r.passNd(r, takeVarint(at));
        continue;
      }
      const std::uint64_t length = takeVarint(at);
      const char* text = at;
      at += length + 1;
      r.passNd(r, OsmParseId(text));
      continue;
    }
    if (kind == kTag && r.passTag) {
      // A tag keeps its "k" and "v" (index 2 and 3 of the names), each a
      // number or text.
      const char* texts[2] = {};
      const int count = *at++;
      for (int i = 0; i < count; ++i) {
        const char name = *at++;
        const char*& text = texts[(name & ~kNumberFlag) == 2 ? 0 : 1];
        if (name & kNumberFlag) {
          text = numberText(takeVarint(at), numbers[i]);
          continue;
        }
        const std::uint64_t length = takeVarint(at);
        text = at;
        at += length + 1;
      }
      r.passTag(r, texts[0], texts[1]);
      continue;
    }
    TapeRecord record;
    at = readRecord(kind, at, record, numbers);
    if (kind != kNd && kind != kTag) {
      tape.lastLine += static_cast<std::uint64_t>(record.lineStep);
      tape.lastOffset += static_cast<std::uint64_t>(record.offsetStep);
      r.replayLine = static_cast<unsigned long>(tape.lastLine);
      r.replayOffset = tape.lastOffset;
    }
    const char* attributes[2 * kMaxAttributes + 1] = {};
    for (int i = 0; i < record.count; ++i) {
      attributes[2 * i] = kAttributeNames[record.names[i]];
      attributes[2 * i + 1] = record.texts[i];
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

void forEachTapeWay(const OsmElementTape& tape, std::size_t block, const TapeWayVisit& visit) {
  char numbers[kMaxAttributes][kMaxNumberDigits + 1];
  TapeRecord record;
  bool inWay = false, started = false;
  for (std::size_t b = block; b < tape.chunks.size(); ++b) {
    const char* at = tape.chunks[b].bytes.data();
    const char* const end = at + tape.chunks[b].bytes.size();
    while (at < end) {
      const char kind = *at++;
      at = readRecord(kind, at, record, numbers);
      if (kind == kRelationStart) return;  // no way after it
      if (kind == kWayStart) {
        if (b != block) return;  // the next block's way
        started = inWay = true;
        visit(TapeWayStep::kStart, nullptr, nullptr);
      } else if (!started) {
        continue;  // the end of a way begun in the block before
      } else if (inWay && kind == kTag) {
        const char* texts[2] = {};
        for (int i = 0; i < record.count; ++i) texts[record.names[i] == 2 ? 0 : 1] = record.texts[i];
        visit(TapeWayStep::kTag, texts[0], texts[1]);
      } else if (inWay && kind == kEnd) {
        inWay = false;
        visit(TapeWayStep::kEnd, nullptr, nullptr);
      }
    }
    if (!inWay) return;
  }
}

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
  tape.lastLine = tape.lastOffset = 0;
  try {
    for (OsmElementTape::Block& block : tape.chunks) {
      replayBlock(r, tape, block);
      if (r.releaseTape) releaseStorage(block.bytes);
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
