// Building an exchange-set catalogue and writing its CATALOG file.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/detail/catalog_paths.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/files.h"
#include "support/tool/file_utils.h"
#include "support/tool/options.h"

namespace {

namespace paths = s57catalog::detail;

// When set, catdField writes the CRC in the byte order it was computed in instead of reversing it.
constexpr int kOptionCrcAsComputed = 23;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr const char* kCatalogComment = "Exchange Set Catalog file...";

S57Catalog* createExchangeSet(const char* path, const char* catalogName) {
  if (!path) return nullptr;
  try {
    auto catalog = std::make_unique<S57Catalog>();
    catalog->kind = S57CAT_KIND_EDITION3;
    // The catalogue lands beside the files it lists.
    catalog->folder = paths::folderOf(path);
    // The catalogue kind is described without touching the disk, so its entry can be added before
    // the file exists. On failure the unique_ptr frees the half-built catalogue.
    if (S57Cat_AddFile(catalog.get(), catalogName, S57CAT_FILE_CATALOG, kCatalogComment, nullptr) != 0) {
      return nullptr;
    }
    return catalog.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Creates an empty file when none exists; false when that fails.
bool ensureFileExists(const std::string& path) {
  // An existing file must return here, because opening it with the ofstream below would empty it.
  if (paths::isReadableFile(path)) return true;
  std::ofstream created(platform::win::pathFromText(path), std::ios::binary);
  return created.is_open();
}

std::string extensionOf(const std::string& path) {
  const std::string name = paths::fileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// Fills the kind's IMPL and CRC; returns the AddFile result.
int describeFile(S57CatalogEntry& entry, const std::string& path, int kind) {
  // The catalogue and text kinds return before the CRC step, so their crcs stays 0 and catdField
  // leaves CRCS empty. A failed result makes S57Cat_AddFile drop the entry.
  switch (kind) {
    case S57CAT_FILE_CATALOG: entry.impl = "ASC"; return 0;
    case S57CAT_FILE_TEXT:
      entry.impl = "TXT";
      return ensureFileExists(path) ? 0 : 1;
    case S57CAT_FILE_CELL:
    case S57CAT_FILE_DATA: entry.impl = "BIN"; break;
    default: {
      const std::string extension = extensionOf(path);
      // A longer extension is cut to three characters, so "plan.tiff" gives "TIF", while "plan.c"
      // is refused with 1.
      if (extension.size() < S57CAT_IMPL_LENGTH) return 1;
      entry.impl = paths::upperCase(extension.substr(0, S57CAT_IMPL_LENGTH));
    }
  }
  std::uint32_t crc = 0;
  const int result = Tool_FileCrc32(path.c_str(), &crc);
  if (result == -1) return 1;
  if (result != 0) return 2;
  entry.crcs = crc;
  return 0;
}

std::string degreesText(double radians) {
  char text[64];
  // to_chars ignores the locale, so the decimal sign is a point everywhere. 0.5 radians gives
  // "28.647889756541".
  const auto written = std::to_chars(text, text + sizeof text, radians * kDegreesPerRadian, std::chars_format::fixed, 12);
  return std::string(text, written.ptr);
}

std::uint32_t reversedBytes(std::uint32_t value) {
  // 0x11223344 becomes 0x44332211: the four terms are 0x11, 0x2200, 0x330000 and 0x44000000.
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// The subfields must keep the order in which decodeCatd in catalog_read.cpp takes them, since
// nothing in the field names them. An empty value still needs its unit terminator, or the later
// ones would move up.
std::string catdField(const S57CatalogEntry& entry, int rcid) {
  constexpr char ut = ISO8211_UNIT_TERMINATOR;
  char head[16];
  // Record 1 starts "CD0000000001": two letters and ten zero-padded digits, the width decodeCatd
  // cuts off.
  std::snprintf(head, sizeof head, "CD%010i", rcid);
  std::string field = head;
  field += entry.file + ut + entry.lfil + ut + entry.volm + ut;
  std::string impl = entry.impl.substr(0, S57CAT_IMPL_LENGTH);
  // IMPL has no terminator and is read by its width, so a shorter value is padded with blanks.
  impl.resize(S57CAT_IMPL_LENGTH, ' ');
  field += impl;
  // Four zeros stand for no bounds and give four empty subfields. When at least one bound is not
  // zero all four are written, a zero among them as "0.000000000000".
  if (entry.slat != 0 || entry.wlon != 0 || entry.nlat != 0 || entry.elon != 0) {
    for (double bound : {entry.slat, entry.wlon, entry.nlat, entry.elon}) field += degreesText(bound) + ut;
  } else {
    field += std::string(4, ut);
  }
  if (entry.crcs != 0) {
    const std::uint32_t crc = Tool_GetOption(kOptionCrcAsComputed) ? entry.crcs : reversedBytes(entry.crcs);
    char text[16];
    // Padded to eight digits. A CRC of 0x000000AB is written as "AB000000" after the reversal, or
    // as "000000AB" with the option set.
    std::snprintf(text, sizeof text, "%08X", crc);
    field += text;
  }
  field += ut;
  field += entry.comt + ut;
  field += ISO8211_FIELD_TERMINATOR;
  return field;
}

// The whole list is searched for CATALOG.030 before CATALOG.031, so the former wins wherever it
// stands. The pointer leads into catalog.files and is valid only until that vector changes.
const S57CatalogEntry* ownEntry(const S57Catalog& catalog) {
  for (const char* name : {"CATALOG.030", "CATALOG.031"}) {
    for (const S57CatalogEntry& entry : catalog.files) {
      if (paths::upperCase(entry.file) == name) return &entry;
    }
  }
  return nullptr;
}

// True when the record was written.
bool writeCatdRecord(Iso8211File& file, Iso8211Record& record, const S57CatalogEntry& entry, int rcid) {
  Iso8211_StartRecordText(&file, &record);
  const std::string field = catdField(entry, rcid);
  Iso8211_AddField(&record, "CATD", static_cast<std::int64_t>(field.size()), field.data());
  return Iso8211_WriteRecord(&file, &record) == 0;
}

}  // namespace

S57Catalog* S57Cat_CreateExchangeSet31(const char* path) { return createExchangeSet(path, "CATALOG.031"); }

S57Catalog* S57Cat_CreateExchangeSet30(const char* path) { return createExchangeSet(path, "CATALOG.030"); }

int S57Cat_AddFile(S57Catalog* catalog, const char* path, int kind, const char* comment, const double* bounds) {
  if (!catalog || !path || !*path || (kind == S57CAT_FILE_CELL && !bounds)) return -1;
  try {
    S57CatalogEntry entry;
    // FILE keeps the bare name in upper case, while describeFile gets the full path because it has
    // to open the file.
    entry.file = paths::upperCase(paths::fileNameOf(path));
    entry.volm = "V01X01";
    entry.comt = comment ? comment : "";
    // Runs before the entry is appended, so a file that fails leaves the catalogue as it was.
    if (const int result = describeFile(entry, path, kind); result != 0) return result;
    // Bounds passed with any other kind are ignored.
    if (bounds && (kind == S57CAT_FILE_CELL || kind == S57CAT_FILE_DATA)) {
      entry.slat = bounds[0];
      entry.wlon = bounds[1];
      entry.nlat = bounds[2];
      entry.elon = bounds[3];
    }
    catalog->files.push_back(std::move(entry));
    return 0;
  } catch (const std::bad_alloc&) {
    return -2;
  }
}

int S57Cat_Write(S57Catalog* catalog) {
  if (!catalog) return 1;
  const S57CatalogEntry* own = ownEntry(*catalog);
  if (!own) return 2;
  S57Log_ClearError();
  try {
    Iso8211File file;
    Iso8211_SetDdrTemplate(nullptr, ISO8211_TEMPLATE_CATALOG, &file);
    const std::string path = catalog->folder + own->file;
    if (Iso8211_Create(&file, path.c_str(), ISO8211_STREAM_FILE, nullptr) != 0) {
      Iso8211_StreamClose(&file.stream);
      return -1;
    }
    Iso8211Record record;
    // The catalogue's own record goes first as number 1, wherever its entry stands in the list,
    // and without bounds. Working on a copy leaves the caller's entry unchanged.
    S57CatalogEntry ownWithoutBounds = *own;
    ownWithoutBounds.slat = ownWithoutBounds.wlon = ownWithoutBounds.nlat = ownWithoutBounds.elon = 0;
    bool written = writeCatdRecord(file, record, ownWithoutBounds, 1);
    int rcid = 2;
    for (const S57CatalogEntry& entry : catalog->files) {
      // The own entry is recognised by its address, so the loop must use references, not copies.
      // The call stands left of && so that the remaining records are still written after one
      // fails, while the failure is kept for the result. Numbers run from 2 in list order.
      if (&entry != own) written = writeCatdRecord(file, record, entry, rcid++) && written;
    }
    Iso8211_StreamClose(&file.stream);
    // A catalogue that lost a record is not a catalogue of the set.
    return written ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
