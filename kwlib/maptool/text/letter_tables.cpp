/*
 * Merges the letters of a text into a map's letter file. The old file is read into a sorted list
 * first, the new letters are inserted in order, and the whole list is then written back, so
 * letters from earlier calls are kept. Reading must come before the file is opened for writing.
 */
#include "kwlib/maptool/text/letter_tables.h"

#include <algorithm>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/maptool/std_file.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"

namespace {

// The sorted units of an existing ".lett" file after its byte-order mark.
std::vector<char16_t> readLettFile(cStdFile* file) {
  std::vector<char16_t> units;
  cArray bytes;
  if (kwlib::maptool::cStdFile_ReadAll(file, &bytes, false)) {
    const auto* data = static_cast<const std::uint8_t*>(bytes.items);
    // Starts behind the two bytes of the mark and takes whole pairs only: a file of 5 bytes yields
    // one unit and its last byte is dropped.
    for (std::uint32_t i = 2; i + 1 < bytes.count; i += 2)
      units.push_back(platform::bytes::loadU16le(data + i));
  }
  cArray_Free(&bytes);
  // The binary search in LettFile_Write needs this order, whatever order the file had.
  std::sort(units.begin(), units.end());
  return units;
}

}  // namespace

void LettFile_Write(const char* mapName, const char* folder, const char16_t* text, std::uint32_t length) {
  if (!text || length == 0 || !folder) return;
  cStdFile file;
  cStdFile_InitPath(&file, folder, true);
  cStdFile_SetName(&file, mapName);
  kwlib::maptool::cStdFile_SetExt(&file, ".lett");
  std::vector<char16_t> letters = readLettFile(&file);

  std::vector<char16_t> kept(length);
  kept.resize(wstr_FilterLetters(length, text, kept.data()));
  for (char16_t c : kept) {
    c = wchar_ToUpper(c);
    if (LetterTables_IsGroupLetter(c)) continue;
    // Inserting at the lower bound keeps the list sorted and free of duplicates for the next
    // search.
    const auto at = std::lower_bound(letters.begin(), letters.end(), c);
    if (at == letters.end() || *at != c) letters.insert(at, c);
  }
  // With no letters at all the file is not opened, so none is created.
  if (!letters.empty() && cStdFile_OpenWrite(&file, nullptr, false)) {
    platform::bytes::ByteWriter bytes;
    bytes.u16le(0xFEFF);  // byte-order mark
    for (char16_t c : letters) bytes.u16le(c);
    cStdFile_WriteAll(&file, bytes.data().data(), static_cast<std::uint32_t>(bytes.data().size()));
  }
  cStdFile_Free(&file);
}
