// Reading data records one by one, finding fields and cutting subfields.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "formats/iso8211/detail/record_layout.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/c_locale.h"

namespace {

namespace layout = iso8211::detail;

constexpr int kDrShortLeader = 1;
constexpr int kDrReadFailed = 2;
constexpr int kBadDrLeader = 30;
constexpr int kBadDrDirectory = 31;
constexpr int kDrNoMemory = 40;
constexpr double kRadiansPerDegree = 0.0174532925199433;

struct DrFailure {
  int code;
  const char* text;
};

bool isPadding(const std::uint8_t* bytes, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (bytes[i] != '^') return false;
  }
  return n > 0;
}

// Reads the leader; false at '^' padding, which ends the file quietly.
bool readDrLeader(Iso8211File& file, std::uint8_t* leader) {
  const std::int64_t left = Iso8211_StreamSize(&file.stream) - Iso8211_StreamTell(&file.stream);
  if (left >= 0 && left < ISO8211_LEADER_SIZE) {
    if (left > 0 && Iso8211_StreamRead(leader, &file.stream, left) == 0 && isPadding(leader, left)) return false;
    throw DrFailure{kDrShortLeader, ""};
  }
  if (Iso8211_StreamRead(leader, &file.stream, ISO8211_LEADER_SIZE) != 0) throw DrFailure{kDrShortLeader, ""};
  return leader[0] != '^';
}

void readBody(Iso8211File& file, Iso8211Record& record, std::int64_t length) {
  const std::int64_t left = Iso8211_StreamSize(&file.stream) - Iso8211_StreamTell(&file.stream);
  if (length < 0 || length > left) throw DrFailure{kDrReadFailed, "record read error"};
  try {
    record.buffer.assign(static_cast<std::size_t>(length) + 1, 0);
  } catch (const std::bad_alloc&) {
    throw DrFailure{kDrNoMemory, "record is too long"};
  }
  if (Iso8211_StreamRead(record.buffer.data(), &file.stream, length) != 0) {
    throw DrFailure{kDrReadFailed, "record read error"};
  }
}

// A record written with length 0 runs to the end of its last field; the
// stream is set right behind it.
void endLongRecord(Iso8211File& file, Iso8211Record& record) {
  std::int64_t end = 0;
  for (const Iso8211DirEntry& entry : record.entries) {
    end = std::max<std::int64_t>(end, static_cast<std::int64_t>(entry.position) + entry.length);
  }
  if (end > record.fieldAreaLength) throw DrFailure{kDrReadFailed, "long record"};
  record.fieldAreaLength = end;
  const std::int64_t next = record.fileOffset + ISO8211_LEADER_SIZE + static_cast<std::int64_t>(record.fieldAreaOffset) + end;
  if (Iso8211_StreamSeek(&file.stream, next, 0) != next) throw DrFailure{kDrReadFailed, "long record"};
  record.buffer.resize(record.fieldAreaOffset + static_cast<std::size_t>(end) + 1);
  record.buffer.back() = 0;
}

// A field ends with the field terminator, or, in UCS-2 text (national
// attributes at lexical level 2), with its 16-bit form (0x1E, 0x00).
bool endsWithFieldTerminator(const std::uint8_t* field, std::int32_t length) {
  if (length >= 1 && field[length - 1] == ISO8211_FIELD_TERMINATOR) return true;
  return length >= 2 && field[length - 2] == ISO8211_FIELD_TERMINATOR && field[length - 1] == 0;
}

// What a record read whole may still have wrong inside: every field must
// end with a field terminator, and the field area must begin right behind
// the directory. A flipped terminator or a shifted base address would
// otherwise hand the next field's bytes to the reader of this one. Empty
// when the record is sound.
std::string damageOf(const Iso8211Record& record, std::int64_t directoryEnd) {
  if (directoryEnd >= 0 && static_cast<std::int64_t>(record.fieldAreaOffset) != directoryEnd + 1) {
    return "base address does not follow the directory";
  }
  for (const Iso8211DirEntry& entry : record.entries) {
    if (!endsWithFieldTerminator(record.fieldBytes(entry), entry.length)) {
      return "field " + entry.tag + " does not end with a field terminator";
    }
  }
  return {};
}

// Reads the next record into record; false at the quiet end of the file.
// damage receives what damageOf finds.
bool readRecord(Iso8211File& file, Iso8211Record& record, std::string& damage) {
  if (record.leaderId == 'R') {
    // Every record after an 'R' leader is a bare field area under the same directory.
    readBody(file, record, record.fieldAreaLength);
    record.fieldAreaOffset = 0;
    damage = damageOf(record, -1);
    return true;
  }
  std::uint8_t leader[ISO8211_LEADER_SIZE];
  if (!readDrLeader(file, leader)) return false;
  if (leader[6] != 'D' && leader[6] != 'R') throw DrFailure{kBadDrLeader, "wrong Leader Identifier"};
  layout::LeaderNumbers numbers;
  if (!layout::decodeLeaderNumbers(leader, file.flags, numbers)) throw DrFailure{kBadDrLeader, "wrong record length"};
  layout::EntryMap map;
  if (!layout::decodeEntryMap(leader, map)) throw DrFailure{kBadDrDirectory, "wrong entry map"};

  std::int64_t bodyLength = numbers.recordLength - ISO8211_LEADER_SIZE;
  const bool longRecord = bodyLength < 0;
  if (longRecord) bodyLength = Iso8211_StreamSize(&file.stream) - Iso8211_StreamTell(&file.stream);
  readBody(file, record, bodyLength);

  const auto body = static_cast<std::size_t>(bodyLength);
  const std::size_t directoryEnd = layout::findByte(record.buffer.data(), 0, body, ISO8211_FIELD_TERMINATOR);
  if (directoryEnd == body || !layout::parseDirectory(record.buffer.data(), directoryEnd, map, record.entries)) {
    throw DrFailure{kBadDrDirectory, "bad directory"};
  }
  const std::int64_t fieldStart = numbers.baseAddress - ISO8211_LEADER_SIZE;
  if (fieldStart <= static_cast<std::int64_t>(directoryEnd) || fieldStart > bodyLength) {
    throw DrFailure{kBadDrDirectory, "bad base address"};
  }
  record.leaderId = static_cast<char>(leader[6]);
  record.sizeFieldLength = map.sizeLength;
  record.sizeFieldPosition = map.sizePosition;
  record.sizeFieldTag = map.sizeTag;
  record.fieldAreaOffset = static_cast<std::size_t>(fieldStart);
  record.fieldAreaLength = bodyLength - fieldStart;
  if (longRecord) endLongRecord(file, record);
  if (!layout::entriesInside(record.entries, record.fieldAreaLength)) {
    throw DrFailure{kBadDrDirectory, "field outside the record"};
  }
  damage = damageOf(record, static_cast<std::int64_t>(directoryEnd));
  return true;
}

// Leader bytes a character-form DR may start with: decimal record length
// and base address with room for a directory between them, 'D' or 'R', and
// an entry map of digits.
bool looksLikeLeader(const std::uint8_t* leader) {
  const layout::LeaderNumbers numbers{layout::decimalField(leader, 5), layout::decimalField(leader + 12, 5)};
  layout::EntryMap map;
  return (leader[6] == 'D' || leader[6] == 'R') && leader[22] == '0' && layout::decodeEntryMap(leader, map) &&
         numbers.baseAddress > ISO8211_LEADER_SIZE && numbers.recordLength > numbers.baseAddress;
}

// True when a record that reads whole and sound starts at offset.
bool soundRecordAt(Iso8211File& file, std::int64_t offset) {
  if (Iso8211_StreamSeek(&file.stream, offset, 0) != offset) return false;
  Iso8211Record probe;
  std::string damage;
  try {
    return readRecord(file, probe, damage) && damage.empty();
  } catch (const DrFailure&) {
  } catch (const std::bad_alloc&) {
  }
  return false;
}

// Where reading can go on after a record that could not be read: the first
// place behind its start where a sound record starts, so that one record
// whose length or directory went wrong does not lose the rest of the file.
// -1 when there is none (the file ends there) or nothing to look for
// (binary leaders have no pattern of digits to find).
std::int64_t nextSoundRecord(Iso8211File& file, std::int64_t after) {
  if (file.flags & ISO8211_BINARY_LEADERS) return -1;
  constexpr std::int64_t kChunk = 1 << 16;
  const std::int64_t size = Iso8211_StreamSize(&file.stream);
  std::vector<std::uint8_t> chunk;
  for (std::int64_t start = after + 1; start + ISO8211_LEADER_SIZE <= size; start += kChunk) {
    const std::int64_t length = std::min(kChunk + ISO8211_LEADER_SIZE - 1, size - start);
    chunk.resize(static_cast<std::size_t>(length));
    if (Iso8211_StreamSeek(&file.stream, start, 0) != start || Iso8211_StreamRead(chunk.data(), &file.stream, length) != 0) {
      return -1;
    }
    for (std::int64_t at = 0; at < kChunk && at + ISO8211_LEADER_SIZE <= length; ++at) {
      if (looksLikeLeader(chunk.data() + at) && soundRecordAt(file, start + at)) return start + at;
    }
  }
  return -1;
}

}  // namespace

Iso8211Record* Iso8211_ReadRecord(Iso8211File* file, Iso8211Record* record) {
  if (!file || Iso8211_StreamAtEnd(&file->stream)) return nullptr;
  std::unique_ptr<Iso8211Record> allocated;
  try {
    if (!record) {
      allocated = std::make_unique<Iso8211Record>();
      record = allocated.get();
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const std::int64_t offset = Iso8211_StreamTell(&file->stream);
  const bool afterLeader = record->leaderId != 'R';
  record->fileOffset = offset;
  int code = 0;
  std::string text;
  try {
    std::string damage;
    if (!readRecord(*file, *record, damage)) {
      Iso8211_FreeRecord(record);
      return nullptr;
    }
    record->damaged = !damage.empty();
    if (record->damaged) S57Log_ReportNow(kBadDrDirectory, damage.c_str(), 0, file->name.c_str(), offset);
    allocated.release();
    return record;
  } catch (const DrFailure& failure) {
    code = failure.code;
    text = failure.text;
  } catch (const std::bad_alloc&) {
    code = kDrNoMemory;
    text = "record is too long";
  }
  Iso8211_FreeRecord(record);
  const std::int64_t next = afterLeader ? nextSoundRecord(*file, offset) : -1;
  const bool resumed = next >= 0 && Iso8211_StreamSeek(&file->stream, next, 0) == next;
  if (resumed) {
    char where[64];
    std::snprintf(where, sizeof where, "; reading goes on with the record at hex%08X", static_cast<unsigned>(next));
    text += where;
  }
  S57Log_SetError(code, text.c_str(), 0);
  S57Log_Report(file->name.c_str(), offset, S57LOG_KIND_PLAIN, 0, -1, 0);
  S57Log_ClearError();
  if (!resumed) {
    file->readFailed = true;
    return nullptr;
  }
  // The record is lost but the file goes on: it comes back empty and
  // damaged, which every reader passes over.
  record->fileOffset = offset;
  record->leaderId = 'D';
  record->buffer.assign(1, 0);
  record->damaged = true;
  allocated.release();
  return record;
}

void Iso8211_FreeRecord(Iso8211Record* record) {
  if (record) *record = Iso8211Record{};
}

const Iso8211DirEntry* Iso8211_FindField(const char* tag, const Iso8211DirEntry* entries, std::size_t count) {
  if (!tag || !entries) return nullptr;
  // Called for every field of every record the readers look at: the few
  // characters of a tag are compared in place, not through a library call.
  // The readers ask by whole tags of four characters, which compare as one
  // 32-bit word each.
  if (tag[0] && tag[1] && tag[2] && tag[3] && !tag[4]) {
    std::uint32_t wanted;
    std::memcpy(&wanted, tag, 4);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& candidate = entries[i].tag;
      if (candidate.size() < 4) continue;
      std::uint32_t word;
      std::memcpy(&word, candidate.data(), 4);
      if (word == wanted) return &entries[i];
    }
    return nullptr;
  }
  const std::size_t length = std::strlen(tag);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& candidate = entries[i].tag;
    const std::size_t compared = std::min(length, candidate.size());
    std::size_t at = 0;
    while (at < compared && candidate[at] == tag[at]) ++at;
    if (at == compared && candidate.size() >= length) return &entries[i];
  }
  return nullptr;
}

const Iso8211DirEntry* Iso8211_FindField(const char* tag, const Iso8211Record* record) {
  return record ? Iso8211_FindField(tag, record->entries.data(), record->entries.size()) : nullptr;
}

namespace {

template <typename Char>
Char* nextSubfieldOf(Char** cursor) {
  if (!cursor || !*cursor) return nullptr;
  Char* start = *cursor;
  Char* end = start;
  while (*end != 0 && *end != ISO8211_UNIT_TERMINATOR && *end != ISO8211_FIELD_TERMINATOR) ++end;
  if (*end == 0) return nullptr;
  *end = 0;
  *cursor = end + 1;
  return start;
}

}  // namespace

char* Iso8211_NextSubfield(char** cursor) { return nextSubfieldOf(cursor); }

char16_t* Iso8211_NextSubfieldWide(char16_t** cursor) { return nextSubfieldOf(cursor); }

std::int32_t Iso8211_TextToInt(const char* text) {
  return text ? static_cast<std::int32_t>(std::strtol(text, nullptr, 10)) : 0;
}

float Iso8211_TextToFloat(const char* text) {
  return text ? static_cast<float>(platform::win::cStrtod(text, nullptr)) : 0.0f;
}

double Iso8211_TextDegToRad(const char* text) {
  if (!text) return 0.0;
  char* end = nullptr;
  const double degrees = platform::win::cStrtod(text, &end);
  return end == text ? 0.0 : degrees * kRadiansPerDegree;
}
