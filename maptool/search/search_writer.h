#pragma once
// SearchFileWriter: writes a search file as the builders do: a placeholder
// header, then the arrays one after the other, each recorded in the header
// with its offset and count (and item size in the sized form), optionally
// turned into byte planes first; then the header again at the start. The
// header's checksum is the 32-bit sum of the Crc32 of every array as written
// plus once more that of the records, so the records count twice.

#include <cstdint>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/search/search_header.h"

// Little-endian words appended to a byte array being built.
inline void SearchBytes_Add16(std::vector<std::uint8_t>* out, std::uint32_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  out->insert(out->end(), bytes, bytes + 2);
}
inline void SearchBytes_Add32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  out->insert(out->end(), bytes, bytes + 4);
}

struct SearchFileWriter {
  cStdFile file;
  SearchHeader header;
  std::uint32_t checksum = 0;
  bool ok = false;
};

// Opens the file for writing (through a temporary name when safe) and writes
// the 368-byte placeholder.
bool SearchFileWriter_Open(SearchFileWriter* writer, const char* path, bool safe);
// Writes an array (a copy of it in byte planes when asked) and records it.
bool WriteArrayWithCrc(SearchFileWriter* writer, const cArray* array, ArrayRef* ref, bool planes);
bool SearchFileWriter_ArraySized(SearchFileWriter* writer, const cArray* array, ArrayRefSized* ref, bool planes);
// The same for items held elsewhere: count items of itemSize bytes.
bool SearchFileWriter_Items(SearchFileWriter* writer, const void* items, std::uint32_t count, std::uint16_t itemSize,
                            ArrayRef* ref, bool planes);
bool SearchFileWriter_ItemsSized(SearchFileWriter* writer, const void* items, std::uint32_t count,
                                 std::uint16_t itemSize, ArrayRefSized* ref, bool planes);
// Whole items held in a buffer of `bytes` bytes, stored as they are.
bool SearchFileWriter_Bytes(SearchFileWriter* writer, const void* data, std::size_t bytes, std::uint16_t itemSize,
                            ArrayRef* ref);
// The records (item size 1) at 136: their checksum counts twice.
bool SearchFileWriter_Records(SearchFileWriter* writer, const cArray* records);
bool SearchFileWriter_RecordBytes(SearchFileWriter* writer, const std::vector<std::uint8_t>& records);
// The header's rectangle in degrees from 32-bit angles.
void SearchHeader_SetAngles(SearchHeader* header, std::int32_t south, std::int32_t west, std::int32_t north,
                            std::int32_t east);
// Stores the checksum and the header at the start and closes the file; true
// when every write succeeded. When a write failed, or the caller says its
// content is not complete, the file is discarded instead: a safe save's
// temporary file goes and the older file stays; a file written in place
// goes.
bool SearchFileWriter_Close(SearchFileWriter* writer, bool complete);
