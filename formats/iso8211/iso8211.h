#pragma once
// The ISO/IEC 8211 layer under the S-57 and DX90 readers and writers: a byte
// stream over a file, a memory block or a measuring sink; the data
// descriptive record (DDR) of a file; data records (DR) read one by one and
// built field by field for writing; the three S-57 DDR templates.
//
// Failures are reported through the S-57 message log (s57_log.h) by code:
// opening and creating leave the code pending for the caller; reading a
// record reports and clears it itself.
//
// Leaders are character form as written, or binary ("b" in leader byte 4:
// 32-bit lengths, "B": the same with the bytes reversed).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline constexpr char ISO8211_UNIT_TERMINATOR = 31;
inline constexpr char ISO8211_FIELD_TERMINATOR = 30;
inline constexpr int ISO8211_LEADER_SIZE = 24;
inline constexpr int ISO8211_MAX_TAG_SIZE = 8;
// The longest field control text of field 0000 that is accepted.
inline constexpr int ISO8211_MAX_FIELD_CONTROLS = 23;
// A DR longer than this is written with the record length "00000"; the
// reader then finds its end from the directory.
inline constexpr std::int64_t ISO8211_MAX_RECORD_LENGTH = 99999;

enum Iso8211StreamKind : int {
  ISO8211_STREAM_FILE = 1,
  ISO8211_STREAM_MEASURE = 2,  // write only: counts the bytes
  ISO8211_STREAM_MEMORY = 3,
};

// The caller's side of a memory or measuring stream: a memory stream reads or
// writes data[0 .. size); a measuring sink stores the bytes it counted into
// size when it is closed.
struct Iso8211Block {
  void* data = nullptr;
  std::int32_t size = 0;
};

struct Iso8211Stream {
  std::uint8_t* memory = nullptr;  // the memory block's bytes (kind 2)
  std::int64_t size = 0;
  std::int64_t position = 0;
  int fd = -1;
  int kind = 0;
  Iso8211Block* caller = nullptr;  // measuring sink: where close stores the count
  // A file opened for reading keeps its size (taken at the open) and its
  // position here instead of asking the system at every record.
  bool readOnly = false;
  // Read ahead of the position: ahead[0, aheadLength) holds the file's bytes
  // from aheadStart.
  std::vector<std::uint8_t> ahead;
  std::int64_t aheadStart = 0;
  std::int64_t aheadLength = 0;
};

struct Iso8211DirEntry {
  std::string tag;  // at most ISO8211_MAX_TAG_SIZE characters
  std::int32_t length = 0;
  std::int32_t position = 0;  // from the start of the field area
};

// One data descriptive field of a DDR.
struct Iso8211FieldDesc {
  int structureCode = 0;  // 0..9
  int typeCode = 0;       // 0..9
  std::string auxControls;        // 2 characters
  std::string printableGraphics;  // 2 characters
  std::string escapeSequence;     // 3 characters (level 3)
  std::string name;
  std::string arrayDescriptor;
  std::string formatControls;
};

enum Iso8211FileFlags : std::uint32_t {
  ISO8211_BINARY_LEADERS = 1u << 0,
  ISO8211_REVERSED_LEADERS = 1u << 1,
};

struct Iso8211File {
  std::string name;  // file-name part of the path, upper-cased
  Iso8211Stream stream;
  std::int64_t ddrLength = 0;  // also the offset of the first DR
  std::uint32_t flags = 0;
  int interchangeLevel = 0;
  char inlineCodeExtension = ' ';
  int version = 0;
  char applicationIndicator = ' ';
  int fieldControlLength = 0;
  std::string extendedCharSet;  // 3 characters
  int sizeFieldLength = 0;
  int sizeFieldPosition = 0;
  int sizeFieldTag = 0;
  std::vector<Iso8211DirEntry> ddrEntries;
  std::string title;
  // Set when a record could not be read: the file ended early or is damaged,
  // which the quiet end of the file must not be mistaken for.
  bool readFailed = false;
  std::vector<std::pair<std::string, std::string>> tagPairs;
  std::vector<Iso8211FieldDesc> fields;  // one per DDR entry after 0000
  // Writer only.
  std::string fileControls;  // the field controls of field 0000
  std::int32_t recordCounter = 1;
};

// One DR, read or being built. A read record's buffer holds the record less
// its leader with a zero byte appended; a built record's buffer holds the
// field area only (also followed by a zero byte).
struct Iso8211Record {
  char leaderId = 0;  // 'D' or 'R'
  int sizeFieldLength = 0;
  int sizeFieldPosition = 0;
  int sizeFieldTag = 0;
  std::vector<Iso8211DirEntry> entries;
  std::int64_t fieldAreaLength = 0;
  std::size_t fieldAreaOffset = 0;
  std::vector<std::uint8_t> buffer;
  std::int64_t fileOffset = 0;  // of the record's leader
  // Read whole but inconsistent inside (a field without its terminator, a
  // base address off its directory): reported at its offset; the next record
  // is still found, but this one's fields cannot be trusted.
  bool damaged = false;

  std::uint8_t* fieldArea() { return buffer.data() + fieldAreaOffset; }
  const std::uint8_t* fieldArea() const { return buffer.data() + fieldAreaOffset; }
  // The first byte of an entry's field.
  std::uint8_t* fieldBytes(const Iso8211DirEntry& entry) { return fieldArea() + entry.position; }
  const std::uint8_t* fieldBytes(const Iso8211DirEntry& entry) const { return fieldArea() + entry.position; }
};

// Streams; each returns 0 on success unless said otherwise.
// Read: kind 1 opens the path (-1 when it cannot), 2 is refused (1), 3 needs a
// block (2) whose data is not null unless its size is 0 (3); others 4.
int Iso8211_StreamOpenRead(Iso8211Block* block, Iso8211Stream* stream, int kind, const char* path);
// Write: kind 1 creates or truncates the path (-1 when it cannot), 2 needs a
// block to count into (2), 3 needs a block (30) whose data is not null unless
// its size is 0 (31); others 4.
int Iso8211_StreamOpenWrite(Iso8211Block* block, Iso8211Stream* stream, int kind, const char* path);
// Exactly n bytes, or 1 (a memory block copies nothing then; a sink always fails).
int Iso8211_StreamRead(void* buffer, Iso8211Stream* stream, std::int64_t n);
// All n bytes, or 1 (a memory block writes nothing of a write past its size).
int Iso8211_StreamWrite(const void* buffer, Iso8211Stream* stream, std::int64_t n);
int Iso8211_StreamAtEnd(Iso8211Stream* stream);
std::int64_t Iso8211_StreamTell(Iso8211Stream* stream);
std::int64_t Iso8211_StreamSize(Iso8211Stream* stream);
// origin 0 start, 1 current, 2 end; the new position, or -1 (position kept).
std::int64_t Iso8211_StreamSeek(Iso8211Stream* stream, std::int64_t offset, int origin);
void Iso8211_StreamClose(Iso8211Stream* stream);

// Opens the stream and reads the DDR; null on failure (the code pending, none
// when the stream could not be opened). Close with Iso8211_Close.
Iso8211File* Iso8211_Open(const char* path, int kind, Iso8211Block* block);
Iso8211File* Iso8211_OpenFile(const char* path);
void Iso8211_Rewind(Iso8211File* file);
// The next DR, or null at the end or on failure (reported and cleared). A
// given record is emptied and reused; with null a new one is allocated, which
// the caller deletes. A record whose place in the file is sound but whose
// inside is not comes back marked damaged (also reported).
Iso8211Record* Iso8211_ReadRecord(Iso8211File* file, Iso8211Record* record);
void Iso8211_FreeRecord(Iso8211Record* record);
// The first entry whose tag begins with tag, or null.
const Iso8211DirEntry* Iso8211_FindField(const char* tag, const Iso8211DirEntry* entries, std::size_t count);
const Iso8211DirEntry* Iso8211_FindField(const char* tag, const Iso8211Record* record);
// True when a field's tag is exactly the four characters given. The readers
// test the tag of every field they read: the four characters compare as one
// 32-bit word, not through a string comparison.
inline bool Iso8211_IsTag(const std::string& tag, const char (&wanted)[5]) {
  if (tag.size() != 4) return false;
  std::uint32_t have = 0;
  std::uint32_t want = 0;
  std::memcpy(&have, tag.data(), 4);
  std::memcpy(&want, wanted, 4);
  return have == want;
}
// Cuts the text at the cursor at its first unit or field terminator, whichever
// comes first before a zero, moves the cursor past it and returns the cut
// text; null when neither terminator comes before the zero.
char* Iso8211_NextSubfield(char** cursor);
char16_t* Iso8211_NextSubfieldWide(char16_t** cursor);
std::int32_t Iso8211_TextToInt(const char* text);
float Iso8211_TextToFloat(const char* text);
// Decimal degrees to radians; 0 when the text holds no number.
double Iso8211_TextDegToRad(const char* text);
// 1 for a null file, else 0.
int Iso8211_Close(Iso8211File* file);

// The S-57 DDR templates for writing.
enum Iso8211TemplateKind : int {
  ISO8211_TEMPLATE_CATALOG = 1,
  ISO8211_TEMPLATE_CELL = 2,
  ISO8211_TEMPLATE_UPDATE = 3,
};
// The lexical levels of a data set's attribute fields (ATTF, NATF).
struct Iso8211LexicalLevels {
  int aall = 0;
  int nall = 0;
};
// Fills a fresh file object with a template's DDR; given the levels of the
// data set (cell and update), the escape sequences of ATTF and NATF follow
// them. Returns 0, or 1 for an unknown kind.
int Iso8211_SetDdrTemplate(const Iso8211LexicalLevels* levels, int kind, Iso8211File* file);
// Kinds of Iso8211_CheckDdr.
enum Iso8211CheckKind : int {
  ISO8211_CHECK_CELL = 0,
  ISO8211_CHECK_CATALOG = 1,
  ISO8211_CHECK_UPDATE = 2,
};
// Reports (and clears) where a read DDR departs from the template of the
// kind: unknown tags (25), other format controls (26), other escape
// sequences (27); the host's check slot can switch 26 and 27 off. 0, or 1 for
// an unknown kind.
int Iso8211_CheckDdr(Iso8211File* file, int kind, int aall, int nall);

// Writing: opens the stream and writes the DDR of a filled file object;
// returns the pending code (0 on success).
int Iso8211_Create(Iso8211File* file, const char* path, int kind, Iso8211Block* block);
// Empties the record and adds field 0001: the record counter's low 16 bits
// (binary), or as five digits (text).
void Iso8211_StartRecord(Iso8211File* file, Iso8211Record* record);
void Iso8211_StartRecordText(Iso8211File* file, Iso8211Record* record);
// Appends a field (the bytes with the field's own terminators); a tag already
// in the record gets the bytes appended to its field. Returns 0.
int Iso8211_AddField(Iso8211Record* record, const char* tag, std::int64_t length, const void* bytes);
// Writes the record; the record counter advances even when the write fails
// (code 2 pending). Returns the pending code.
int Iso8211_WriteRecord(Iso8211File* file, Iso8211Record* record);
