// Writing ISO 8211 files: the DDR of a filled file object, then data records
// built field by field.
//
// A DR is assembled whole and handed to the stream in one write, so a memory
// block too small for it receives none of it.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/iso8211/iso8211.h"
#include "formats/s57log/s57_log.h"
#include "support/tool/path_utils.h"

namespace {

constexpr int kWriteDdrFailed = 1;
constexpr int kWriteDrFailed = 2;
// Data records always use four-character tags, whatever tag size the DDR has.
constexpr int kDrTagSize = 4;

// A number zero-padded to width digits; false when it needs more.
bool appendDigits(std::string& out, std::int64_t value, int width) {
  char text[24];
  // The width is only a minimum for snprintf, so a number that is too long shows up as a larger
  // count: 123 in width 2 prints three characters and is refused, with nothing appended.
  const int written = std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
  if (value < 0 || written != width) return false;
  out.append(text, static_cast<std::size_t>(written));
  return true;
}

// Overwrites five characters of the leader in place. Values must lie in 0..99999, since a longer
// number would lose its last digits; both builders check this before they call.
void putDigits(std::string& leader, std::size_t at, std::int64_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%05lld", static_cast<long long>(value));
  leader.replace(at, 5, text, 5);
}

// Zero still takes one digit, so a directory column is never zero wide; 99 gives 2 and 100 gives
// 3.
int decimalDigits(std::int64_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Longer text is cut and shorter text is filled with blanks: "AB" in width 4 becomes "AB" and two
// blanks.
std::string fixedWidth(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string fileControlField(const Iso8211File& file) {
  const auto tagSize = static_cast<std::size_t>(file.sizeFieldTag);
  std::string field = fixedWidth(file.fileControls, static_cast<std::size_t>(file.fieldControlLength));
  field += file.title;
  field += ISO8211_UNIT_TERMINATOR;
  // The tag pairs follow each other without separators, so only their fixed width tells them
  // apart: with tag size 4 each pair takes eight characters.
  for (const auto& [parent, child] : file.tagPairs) field += fixedWidth(parent, tagSize) + fixedWidth(child, tagSize);
  field += ISO8211_FIELD_TERMINATOR;
  return field;
}

std::string descriptionField(const Iso8211File& file, const Iso8211FieldDesc& desc) {
  std::string controls;
  controls += static_cast<char>('0' + desc.structureCode % 10);
  controls += static_cast<char>('0' + desc.typeCode % 10);
  controls += fixedWidth(desc.auxControls, 2) + fixedWidth(desc.printableGraphics, 2);
  if (file.interchangeLevel >= 3) controls += fixedWidth(desc.escapeSequence, 3);
  // The controls come to 6 characters, or 9 from level 3 on with the escape sequence. They are
  // then cut or padded to fieldControlLength, so a length of 6 at level 3 would drop the escape
  // sequence.
  std::string field = fixedWidth(controls, static_cast<std::size_t>(file.fieldControlLength)) + desc.name;
  if (file.interchangeLevel >= 2) {
    field += ISO8211_UNIT_TERMINATOR;
    field += desc.arrayDescriptor;
    field += ISO8211_UNIT_TERMINATOR;
    field += desc.formatControls;
  }
  field += ISO8211_FIELD_TERMINATOR;
  return field;
}

// The whole DDR; empty when a number does not fit its digits.
std::string buildDdr(Iso8211File& file) {
  const auto tagSize = static_cast<std::size_t>(file.sizeFieldTag);
  std::string fieldArea = fileControlField(file);
  std::vector<std::size_t> lengths{fieldArea.size()};
  for (const Iso8211FieldDesc& desc : file.fields) {
    const std::string field = descriptionField(file, desc);
    lengths.push_back(field.size());
    fieldArea += field;
  }
  // The directory needs one entry for field 0000 and then one for each field description, in the
  // same order, because lengths are matched to entries by index alone.
  if (file.ddrEntries.size() != lengths.size()) return {};
  std::string directory;
  std::int64_t position = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    Iso8211DirEntry& entry = file.ddrEntries[i];
    // Lengths and positions are stored back into the file object, so its directory describes what
    // is written.
    entry.length = static_cast<std::int32_t>(lengths[i]);
    entry.position = static_cast<std::int32_t>(position);
    directory += fixedWidth(entry.tag, tagSize);
    if (!appendDigits(directory, entry.length, file.sizeFieldLength) ||
        !appendDigits(directory, entry.position, file.sizeFieldPosition)) {
      return {};
    }
    position += entry.length;
  }
  directory += ISO8211_FIELD_TERMINATOR;
  // The base address counts the leader and the directory with its terminator. With tag, length and
  // position widths of 4, 3 and 4, three entries take 33 characters, which gives 24 + 33 + 1 = 58.
  const std::int64_t baseAddress = ISO8211_LEADER_SIZE + static_cast<std::int64_t>(directory.size());
  const std::int64_t recordLength = baseAddress + static_cast<std::int64_t>(fieldArea.size());
  // The DDR has no "00000" form for an overlong record as a DR has, so it is refused.
  if (recordLength > ISO8211_MAX_RECORD_LENGTH) return {};

  std::string leader(ISO8211_LEADER_SIZE, ' ');
  putDigits(leader, 0, recordLength);
  leader[5] = static_cast<char>('0' + file.interchangeLevel % 10);
  leader[6] = 'L';
  leader[7] = file.inlineCodeExtension;
  leader[8] = static_cast<char>('0' + file.version % 10);
  leader[9] = file.applicationIndicator;
  leader[10] = '0';
  leader[11] = static_cast<char>('0' + file.fieldControlLength % 10);
  putDigits(leader, 12, baseAddress);
  leader.replace(17, 3, fixedWidth(file.extendedCharSet, 3));
  leader[20] = static_cast<char>('0' + file.sizeFieldLength);
  leader[21] = static_cast<char>('0' + file.sizeFieldPosition);
  leader[22] = '0';
  leader[23] = static_cast<char>('0' + file.sizeFieldTag);
  file.ddrLength = recordLength;
  return leader + directory + fieldArea;
}

// The three entry widths and the field control length each go into the leader as a single digit.
// The check has to pass before buildDdr, which does not test them itself.
bool validWriteLayout(const Iso8211File& file) {
  return file.sizeFieldTag >= 1 && file.sizeFieldTag <= ISO8211_MAX_TAG_SIZE && file.sizeFieldLength >= 1 &&
         file.sizeFieldLength <= 9 && file.sizeFieldPosition >= 1 && file.sizeFieldPosition <= 9 &&
         file.fieldControlLength >= 0 && file.fieldControlLength <= 9;
}

// The whole DR (leader, directory, field area); empty when it cannot be laid out.
std::string buildDr(Iso8211Record& record) {
  std::int64_t longest = 0;
  std::int64_t farthest = 0;
  for (const Iso8211DirEntry& entry : record.entries) {
    // fixedWidth would silently cut a longer tag and write the field under another name.
    if (entry.tag.size() > static_cast<std::size_t>(kDrTagSize)) return {};
    longest = std::max<std::int64_t>(longest, entry.length);
    farthest = std::max<std::int64_t>(farthest, entry.position);
  }
  // The column widths are chosen per record from its largest values. A longest field of 120 bytes
  // and a farthest position of 95 give widths 3 and 2, so each entry takes 4 + 3 + 2 = 9
  // characters.
  record.sizeFieldLength = decimalDigits(longest);
  record.sizeFieldPosition = decimalDigits(farthest);
  record.sizeFieldTag = kDrTagSize;
  // A 32-bit value can have ten digits, but the leader holds each width as one digit.
  if (record.sizeFieldLength > 9 || record.sizeFieldPosition > 9) return {};

  std::string directory;
  for (const Iso8211DirEntry& entry : record.entries) {
    directory += fixedWidth(entry.tag, kDrTagSize);
    // The result can be ignored for size, as the widths were taken from the largest values.
    appendDigits(directory, entry.length, record.sizeFieldLength);
    appendDigits(directory, entry.position, record.sizeFieldPosition);
  }
  directory += ISO8211_FIELD_TERMINATOR;
  const std::int64_t baseAddress = ISO8211_LEADER_SIZE + static_cast<std::int64_t>(directory.size());
  // Only the record length may be written as zero; the base address must fit its five digits.
  if (baseAddress > ISO8211_MAX_RECORD_LENGTH) return {};
  const std::int64_t recordLength = baseAddress + record.fieldAreaLength;

  std::string leader(ISO8211_LEADER_SIZE, ' ');
  putDigits(leader, 0, recordLength > ISO8211_MAX_RECORD_LENGTH ? 0 : recordLength);
  leader[6] = 'D';
  putDigits(leader, 12, baseAddress);
  leader[20] = static_cast<char>('0' + record.sizeFieldLength);
  leader[21] = static_cast<char>('0' + record.sizeFieldPosition);
  leader[22] = '0';
  leader[23] = static_cast<char>('0' + kDrTagSize);
  record.leaderId = 'D';
  std::string out = leader + directory;
  // Exactly fieldAreaLength bytes are copied, so the zero byte that ends the buffer stays out of
  // the file.
  out.append(reinterpret_cast<const char*>(record.fieldArea()), static_cast<std::size_t>(record.fieldAreaLength));
  return out;
}

void clearForBuilding(Iso8211Record* record) {
  Iso8211_FreeRecord(record);
  // The single zero byte is the end mark of the empty field area; Iso8211_AddField inserts in
  // front of it.
  record->buffer.assign(1, 0);
}

}  // namespace

int Iso8211_Create(Iso8211File* file, const char* path, int kind, Iso8211Block* block) {
  if (!file) return kWriteDdrFailed;
  const std::string pathText = path ? path : "";
  std::string ddr;
  // The DDR is built before the stream is opened, so a layout that cannot be written does not
  // create or truncate a file.
  if (validWriteLayout(*file)) ddr = buildDdr(*file);
  if (ddr.empty() || Iso8211_StreamOpenWrite(block, &file->stream, kind, path) != 0) {
    S57Log_SetError(kWriteDdrFailed, pathText.c_str(), 0);
    return S57Log_GetError();
  }
  file->name = Tool_FileNamePart(pathText.c_str());
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  for (char& c : file->name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (Iso8211_StreamWrite(ddr.data(), &file->stream, static_cast<std::int64_t>(ddr.size())) != 0) {
    S57Log_SetError(kWriteDdrFailed, pathText.c_str(), 0);
  }
  return S57Log_GetError();
}

void Iso8211_StartRecord(Iso8211File* file, Iso8211Record* record) {
  clearForBuilding(record);
  const auto counter = static_cast<std::uint16_t>(file->recordCounter);
  // The low byte comes first: counter 258 is stored as 2, 1. After 65535 the stored number starts
  // again at 0.
  const char field[3] = {static_cast<char>(counter & 0xFF), static_cast<char>(counter >> 8),
                         ISO8211_FIELD_TERMINATOR};
  Iso8211_AddField(record, "0001", 3, field);
}

void Iso8211_StartRecordText(Iso8211File* file, Iso8211Record* record) {
  clearForBuilding(record);
  char field[16];
  // Counter 7 gives "00007" and the terminator, six bytes. A counter above 99999 takes more
  // digits, and the length follows from the count returned.
  const int length = std::snprintf(field, sizeof field, "%05i%c", static_cast<int>(file->recordCounter),
                                   ISO8211_FIELD_TERMINATOR);
  Iso8211_AddField(record, "0001", length, field);
}

int Iso8211_AddField(Iso8211Record* record, const char* tag, std::int64_t length, const void* bytes) {
  if (!record || !tag || length < 0 || (length > 0 && !bytes)) return 1;
  if (record->buffer.empty()) record->buffer.assign(1, 0);
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  // The whole tag must match here, unlike in Iso8211_FindField, which accepts an entry that merely
  // begins with the tag.
  auto found = std::find_if(record->entries.begin(), record->entries.end(),
                            [tag](const Iso8211DirEntry& entry) { return entry.tag == tag; });
  std::int64_t insertAt = record->fieldAreaLength;
  if (found == record->entries.end()) {
    record->entries.push_back({tag, static_cast<std::int32_t>(length), static_cast<std::int32_t>(insertAt)});
  } else {
    // The bytes go directly behind the field's present ones and all later fields move up. With
    // fields of 3 and 10 bytes at 0 and 3, adding 5 to the first inserts at 3, makes its length 8
    // and moves the second to 8. This relies on entries standing in the order of their positions.
    insertAt = static_cast<std::int64_t>(found->position) + found->length;
    found->length += static_cast<std::int32_t>(length);
    for (auto later = found + 1; later != record->entries.end(); ++later) {
      later->position += static_cast<std::int32_t>(length);
    }
  }
  const auto at = record->buffer.begin() + static_cast<std::ptrdiff_t>(record->fieldAreaOffset + insertAt);
  // The insertion may move the buffer, so pointers from fieldBytes are invalid afterwards, and
  // bytes must not point into this record's own buffer.
  record->buffer.insert(at, data, data + length);
  record->fieldAreaLength += length;
  return 0;
}

int Iso8211_WriteRecord(Iso8211File* file, Iso8211Record* record) {
  if (!file || !record) return kWriteDrFailed;
  const std::string bytes = buildDr(*record);
  // Starting a record only reads the counter, so two records started before a write carry the same
  // number. It advances here even on failure, which leaves a gap in the numbering.
  ++file->recordCounter;
  if (bytes.empty() || Iso8211_StreamWrite(bytes.data(), &file->stream, static_cast<std::int64_t>(bytes.size())) != 0) {
    S57Log_SetError(kWriteDrFailed, "", 0);
    return kWriteDrFailed;
  }
  return 0;
}
