// Opening an ISO 8211 file: the DDR's leader, directory, file control field
// and data descriptive fields.

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <string>

#include "formats/iso8211/detail/record_layout.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57log/s57_log.h"
#include "support/tool/path_utils.h"

namespace {

namespace layout = iso8211::detail;

// Codes of the DDR reader (texts in the message table).
constexpr int kShortLeader = 1;
constexpr int kReadFailed = 2;
constexpr int kBadControlField = 10;
constexpr int kBadDdrLeader = 20;
constexpr int kBadDdrDirectory = 21;
constexpr int kFieldControlNot0000 = 22;
constexpr int kBadTagPairs = 23;
constexpr int kBadDescriptions = 24;
constexpr int kNoMemory = 40;

// A failure that ends the open, with its code and extra text.
struct DdrFailure {
  // Thrown by the parsing steps and caught only in Iso8211_Open, which passes both members to
  // S57Log_SetError.
  int code;
  std::string text;
};

std::string upperFileName(const char* path) {
  std::string name = path ? Tool_FileNamePart(path) : "";
  // The cast to unsigned char matters because toupper is undefined for negative values, which
  // bytes above 127 give where char is signed.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Copies the half-open range from..to byte for byte, terminators and zeros included; the caller
// must have checked the bounds.
std::string textOf(const std::uint8_t* data, std::size_t from, std::size_t to) {
  return std::string(reinterpret_cast<const char*>(data) + from, to - from);
}

// Problems that do not end the open are reported at once at the DDR's place.
void reportAtDdr(const Iso8211File& file, int code, const std::string& text) {
  // Uses file.name, so readDdr sets the name before it parses anything.
  S57Log_ReportNow(code, text.c_str(), 0, file.name.c_str(), 0);
}

void decodeDdrLeader(Iso8211File& file, const std::uint8_t* leader, const char* path) {
  // 'B' sets both flags and 'b' only the binary one. This has to come before decodeLeaderNumbers,
  // which is given the flags to read the numbers by.
  if (leader[4] == 'B') file.flags |= ISO8211_BINARY_LEADERS | ISO8211_REVERSED_LEADERS;
  else if (leader[4] == 'b') file.flags |= ISO8211_BINARY_LEADERS;
  if (leader[6] != 'L') throw DdrFailure{kBadDdrLeader, path ? path : ""};
  layout::LeaderNumbers numbers;
  const std::int64_t controlLength = layout::decimalField(leader + 10, 2);
  // The record must be longer than its leader, so readDdr has at least one byte of body to read.
  if (!layout::decodeLeaderNumbers(leader, file.flags, numbers) || controlLength < 0 ||
      numbers.recordLength <= ISO8211_LEADER_SIZE) {
    throw DdrFailure{kBadDdrLeader, path ? path : ""};
  }
  file.ddrLength = numbers.recordLength;
  // A negative result from digitValue counts as level 0, which makes readFieldDescription take the
  // short form with a name only.
  file.interchangeLevel = std::max(layout::digitValue(leader[5]), 0);
  file.inlineCodeExtension = static_cast<char>(leader[7]);
  file.version = leader[8] == ' ' ? 0 : std::max(layout::digitValue(leader[8]), 0);
  file.applicationIndicator = static_cast<char>(leader[9]);
  file.fieldControlLength = static_cast<int>(controlLength);
  file.extendedCharSet = textOf(leader, 17, 20);
  layout::EntryMap map;
  // The field controls and tags have fixed slots; longer ones are refused.
  if (!layout::decodeEntryMap(leader, map) || file.fieldControlLength > ISO8211_MAX_FIELD_CONTROLS) {
    // Here the extra text is the leader itself, not the path, so the log shows the entry map that
    // was refused.
    throw DdrFailure{kBadDdrDirectory, textOf(leader, 0, ISO8211_LEADER_SIZE)};
  }
  file.sizeFieldLength = map.sizeLength;
  file.sizeFieldPosition = map.sizePosition;
  file.sizeFieldTag = map.sizeTag;
}

// Field 0000: field controls, file title, tag pairs.
void readFileControlField(Iso8211File& file, const std::uint8_t* field, std::size_t length) {
  const auto controlLength = static_cast<std::size_t>(file.fieldControlLength);
  if (length < controlLength) throw DdrFailure{kBadControlField, textOf(field, 0, length)};
  const std::string controls = textOf(field, 0, controlLength);
  // A wrong field control is only reported and reading goes on. Controls shorter than four
  // characters also end up here, as they cannot equal "0000".
  if (controls.compare(0, 4, "0000") != 0) reportAtDdr(file, kFieldControlNot0000, controls);
  // findByte gives the end position when the byte is not there, so a title without its unit
  // terminator ends the open.
  const std::size_t titleEnd = layout::findByte(field, controlLength, length, ISO8211_UNIT_TERMINATOR);
  if (titleEnd == length) throw DdrFailure{kBadControlField, textOf(field, 0, length)};
  file.title = textOf(field, controlLength, titleEnd);
  const std::size_t pairsEnd = layout::findByte(field, titleEnd + 1, length, ISO8211_FIELD_TERMINATOR);
  const std::size_t pairSize = 2 * static_cast<std::size_t>(file.sizeFieldTag);
  const std::size_t pairsLength = pairsEnd - (titleEnd + 1);
  // With 4-byte tags a pair takes 8 bytes: 16 bytes hold two pairs, while 12 bytes, or none, are
  // reported and no pair is kept. The file still opens without them.
  if (pairsLength == 0 || pairsLength % pairSize != 0) {
    reportAtDdr(file, kBadTagPairs, textOf(field, titleEnd + 1, length));
    return;
  }
  const auto tagSize = static_cast<std::size_t>(file.sizeFieldTag);
  // The length is a whole number of pairs, so the last step ends exactly at pairsEnd.
  for (std::size_t at = titleEnd + 1; at < pairsEnd; at += pairSize) {
    file.tagPairs.emplace_back(textOf(field, at, at + tagSize), textOf(field, at + tagSize, at + pairSize));
  }
}

// The text from at up to the first of the two terminators (or the end);
// at moves past the terminator. ended tells which one ended it (0 for none).
std::string takeText(const std::uint8_t* field, std::size_t length, std::size_t& at, std::uint8_t& ended) {
  std::size_t end = at;
  while (end < length && field[end] != ISO8211_UNIT_TERMINATOR && field[end] != ISO8211_FIELD_TERMINATOR) ++end;
  std::string text = textOf(field, at, end);
  ended = end < length ? field[end] : 0;
  // Without a terminator, at stays at the end of the field, so a further call would give an empty
  // text and ended 0.
  at = end < length ? end + 1 : end;
  return text;
}

// One data descriptive field; false when it is cut short.
bool readFieldDescription(const Iso8211File& file, const std::uint8_t* field, std::size_t length,
                          Iso8211FieldDesc& desc) {
  const auto controlLength = static_cast<std::size_t>(file.fieldControlLength);
  if (length < controlLength) return false;
  const std::string controls = textOf(field, 0, controlLength);
  std::size_t at = controlLength;
  std::uint8_t ended = 0;
  // Below level 2 the controls are not interpreted: only the name is read, and the other members
  // of desc keep their initial values.
  if (file.interchangeLevel < 2) {
    desc.name = takeText(field, length, at, ended);
    return ended != 0;
  }
  desc.structureCode = controls.empty() ? 0 : std::max(layout::digitValue(controls[0]), 0);
  desc.typeCode = controls.size() < 2 ? 0 : std::max(layout::digitValue(controls[1]), 0);
  // The min keeps the start within the string, since substr throws when it starts past the end.
  // Controls of 3 characters give one character here and an empty printableGraphics.
  desc.auxControls = controls.substr(std::min<std::size_t>(2, controls.size()), 2);
  desc.printableGraphics = controls.substr(std::min<std::size_t>(4, controls.size()), 2);
  if (file.interchangeLevel >= 3) desc.escapeSequence = controls.substr(std::min<std::size_t>(6, controls.size()), 3);
  desc.name = takeText(field, length, at, ended);
  if (ended == 0) return false;
  if (ended == ISO8211_UNIT_TERMINATOR) desc.arrayDescriptor = takeText(field, length, at, ended);
  // Tests ended as the line before left it. In a field of name, unit terminator, descriptor, field
  // terminator, the descriptor's end is a field terminator, so formatControls stays empty.
  if (ended == ISO8211_UNIT_TERMINATOR) desc.formatControls = takeText(field, length, at, ended);
  return true;
}

void readDescriptions(Iso8211File& file, const std::uint8_t* fieldArea) {
  // Entry 0 is the file control field, read separately, so fields[i - 1] describes ddrEntries[i].
  // The list must not be empty, or size() - 1 would wrap around.
  file.fields.reserve(file.ddrEntries.size() - 1);
  for (std::size_t i = 1; i < file.ddrEntries.size(); ++i) {
    const Iso8211DirEntry& entry = file.ddrEntries[i];
    Iso8211FieldDesc desc;
    if (!readFieldDescription(file, fieldArea + entry.position, static_cast<std::size_t>(entry.length), desc)) {
      reportAtDdr(file, kBadDescriptions, "description ignored");
      // One description cut short discards those already read too, so fields is either complete or
      // empty and its indexes never slip against the directory. The open itself goes on.
      file.fields.clear();
      return;
    }
    file.fields.push_back(std::move(desc));
  }
}

// Reads the leader first, because its numbers size the body and its entry map tells how to split
// the directory. The directory then locates the fields, of which the control field is read before
// the descriptions.
void readDdr(Iso8211File& file, const char* path) {
  std::uint8_t leader[ISO8211_LEADER_SIZE];
  if (Iso8211_StreamRead(leader, &file.stream, ISO8211_LEADER_SIZE) != 0) {
    throw DdrFailure{kShortLeader, path ? path : ""};
  }
  file.name = upperFileName(path);
  decodeDdrLeader(file, leader, path);

  const std::int64_t bodyLength = file.ddrLength - ISO8211_LEADER_SIZE;
  const std::int64_t streamSize = Iso8211_StreamSize(&file.stream);
  // Checked before the buffer is allocated, so a leader claiming more than the stream holds costs
  // no memory. A negative stream size skips the check, and the read below then has to notice a
  // short body.
  if (streamSize >= 0 && bodyLength > streamSize - ISO8211_LEADER_SIZE) throw DdrFailure{kReadFailed, path ? path : ""};
  std::vector<std::uint8_t> body(static_cast<std::size_t>(bodyLength));
  if (Iso8211_StreamRead(body.data(), &file.stream, bodyLength) != 0) throw DdrFailure{kReadFailed, path ? path : ""};

  const std::size_t directoryEnd = layout::findByte(body.data(), 0, body.size(), ISO8211_FIELD_TERMINATOR);
  const std::string directory = textOf(body.data(), 0, directoryEnd);
  layout::EntryMap map{file.sizeFieldLength, file.sizeFieldPosition, file.sizeFieldTag};
  if (directoryEnd == body.size() || !layout::parseDirectory(body.data(), directoryEnd, map, file.ddrEntries)) {
    throw DdrFailure{kBadDdrDirectory, directory};
  }
  // Entry positions count from the byte after the directory's terminator.
  const std::uint8_t* fieldArea = body.data() + directoryEnd + 1;
  // Must precede the pointer arithmetic below: readFileControlField and readDescriptions check
  // lengths within a field, but not whether the field lies inside the body.
  if (!layout::entriesInside(file.ddrEntries, static_cast<std::int64_t>(body.size() - directoryEnd - 1))) {
    throw DdrFailure{kBadDdrDirectory, directory};
  }
  const Iso8211DirEntry& control = file.ddrEntries.front();
  readFileControlField(file, fieldArea + control.position, static_cast<std::size_t>(control.length));
  readDescriptions(file, fieldArea);
}

}  // namespace

Iso8211File* Iso8211_Open(const char* path, int kind, Iso8211Block* block) {
  std::unique_ptr<Iso8211File> file;
  try {
    file = std::make_unique<Iso8211File>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Nothing has been parsed yet, so this path returns without setting an error here or closing the
  // stream.
  if (Iso8211_StreamOpenRead(block, &file->stream, kind, path) != 0) return nullptr;
  try {
    readDdr(*file, path);
    // Ownership passes to the caller, who gives it back through Iso8211_Close; the stream stays
    // open for the data records.
    return file.release();
  } catch (const DdrFailure& failure) {
    S57Log_SetError(failure.code, failure.text.c_str(), 0);
  } catch (const std::bad_alloc&) {
    // Covers any allocation made while reading the DDR, not just the body buffer.
    S57Log_SetError(kNoMemory, "DDR is too long", 0);
  }
  // Reached only after a failure. The stream is a member of the file, so it is closed before the
  // unique_ptr deletes the file on return.
  Iso8211_StreamClose(&file->stream);
  return nullptr;
}

Iso8211File* Iso8211_OpenFile(const char* path) { return Iso8211_Open(path, ISO8211_STREAM_FILE, nullptr); }

void Iso8211_Rewind(Iso8211File* file) {
  // Goes to the first byte after the DDR, so the next read starts at the first data record and the
  // parsed descriptions stay valid.
  if (file) Iso8211_StreamSeek(&file->stream, file->ddrLength, 0);
}

// Returns 1 for null and 0 otherwise; the pointer must not be used afterwards.
int Iso8211_Close(Iso8211File* file) {
  if (!file) return 1;
  Iso8211_StreamClose(&file->stream);
  delete file;
  return 0;
}
