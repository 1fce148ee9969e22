// Reading DX90 catalogues and single DX90 cells.
//
// CATD field of a DX90 catalogue: one or more entries, each
//   "CD", 3 characters, 5 digits, four codes of 5 characters, a flag
//   character, VOLM and FILE (each to a unit terminator), RECD (5 digits),
//   COMT (to a unit terminator),
// the last closed by the field terminator. 39 bytes is the shortest field.

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/detail/catalog_paths.h"
#include "formats/s57catalog/detail/catalog_records.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57log/s57_log.h"

namespace {

namespace paths = s57catalog::detail;

// Builds an S57Catalog from a DX90 file, choosing by the start of the file name between a real
// catalogue and a single cell. S57Cat_ReadDx90 opens the file and lets either readDx90Records or
// S57Cat_MakeSingleDx90 fill the dx90 entries; listDistinctFiles then derives the file list from
// them, so it has to run last. A malformed CATD is thrown as Dx90Failure from deep in the parsing
// and becomes a pending log error and a false result in readDx90Records. A missing RECD is milder:
// it is reported at once and the entry kept.
constexpr int kNoRecd = 72;
constexpr int kBadDx90Catd = 73;
constexpr int kStartsWithDs = 74;
constexpr int kNoDataPointer = 75;
constexpr std::size_t kShortestCatd = 39;
constexpr std::size_t kFixedPart = 31;  // "CD", 3, 5 digits, 4 codes, flag
constexpr std::size_t kCodeLength = 5;

struct Dx90Failure {
  std::string text;
};

// Empty text is not a number, so a missing digit group fails as well.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text from at to the next unit terminator (or the end); at moves past it.
std::string takeUnit(std::string_view field, std::size_t& at) {
  // find gives npos when no terminator follows, which min turns into the end of the field.
  const std::size_t end = std::min(field.find(ISO8211_UNIT_TERMINATOR, at), field.size());
  std::string text(field.substr(at, end - at));
  // Capped at the field size, so that a later substr from this position stays in range and does
  // not throw.
  at = std::min(end + 1, field.size());
  return text;
}

void reportNoRecd(const Iso8211File& file, const Iso8211Record& record) {
  S57Log_ReportNow(kNoRecd, nullptr, 0, file.name.c_str(), record.fileOffset);
}

// Reads the entries of one CATD field (its content without the field terminator).
void readCatdEntries(const Iso8211File& file, const Iso8211Record& record, std::string_view field,
                     std::vector<S57Dx90Entry>& out) {
  std::size_t at = 0;
  while (at < field.size()) {
    if (field.substr(at, 2) != "CD") throw Dx90Failure{std::string(field.substr(at, 10))};
    // The fixed part is 2 + 3 + 5 + 20 + 1 = 31 bytes. The digits start at offset 5, the codes at
    // 10, 15, 20 and 25, and the flag is at 30.
    if (field.size() - at < kFixedPart || !allDigits(field.substr(at + 5, 5))) {
      throw Dx90Failure{std::string(field)};
    }
    S57Dx90Entry entry;
    for (int i = 0; i < 4; ++i) entry.codes[i] = field.substr(at + 10 + kCodeLength * i, kCodeLength);
    entry.flag = field[at + 30];
    at += kFixedPart;
    entry.volm = takeUnit(field, at);
    entry.file = takeUnit(field, at);
    // Exactly five bytes left also count as no RECD, as at least one more must follow for COMT.
    // The entry is kept without either and the field is finished.
    if (field.size() - at <= kCodeLength) {
      reportNoRecd(file, record);
      out.push_back(std::move(entry));
      return;
    }
    const std::string_view recd = field.substr(at, kCodeLength);
    if (!allDigits(recd)) {
      reportNoRecd(file, record);
      out.push_back(std::move(entry));
      // With an unreadable RECD the end of the entry is unknown, so reading resumes at the next
      // "CD_". If there is none the whole field is refused, and the catalogue with it.
      const std::size_t next = field.find("CD_", at);
      if (next == std::string_view::npos) throw Dx90Failure{std::string(field)};
      at = next;
      continue;
    }
    entry.recd = recd;
    at += kCodeLength;
    entry.comt = takeUnit(field, at);
    out.push_back(std::move(entry));
  }
}

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

void addAssumedEntry(const Iso8211File& file, S57Catalog& catalog) {
  S57Dx90Entry entry;
  entry.codes[0] = "DS_AA";
  entry.codes[1] = "00000";
  entry.codes[2] = "DS_AA";
  entry.codes[3] = "00001";
  entry.flag = 'A';
  entry.volm = "V01X01";
  // Swaps the first two characters of the name: CT_01.DDF leads to DS_01.DDF.
  entry.file = "DS" + file.name.substr(std::min<std::size_t>(2, file.name.size()));
  entry.comt = "Created by loader, did not exist in the data set";
  catalog.dx90.push_back(std::move(entry));
}

// One file entry per distinct FILE of the DX90 entries.
void listDistinctFiles(S57Catalog& catalog) {
  // Names are compared in upper case, and the first entry of a name supplies VOLM and COMT; later
  // ones add nothing.
  for (const S57Dx90Entry& entry : catalog.dx90) {
    const std::string key = paths::upperCase(entry.file);
    const bool known = std::any_of(catalog.files.begin(), catalog.files.end(),
                                   [&](const S57CatalogEntry& f) { return paths::upperCase(f.file) == key; });
    if (known) continue;
    S57CatalogEntry file;
    file.file = entry.file;
    file.volm = entry.volm;
    file.comt = entry.comt;
    catalog.files.push_back(std::move(file));
  }
}

}  // namespace

namespace s57catalog::detail {

bool readDx90Records(Iso8211File& file, S57Catalog& catalog) {
  Iso8211Record record;
  try {
    while (Iso8211_ReadRecord(&file, &record)) {
      if (record.entries.size() < 2) continue;
      // CATD is looked for as the second field, by its "CD" start and not by its tag. Records with
      // fewer fields or other content are passed over.
      const Iso8211DirEntry& catd = record.entries[1];
      std::string_view field(reinterpret_cast<const char*>(record.fieldBytes(catd)), static_cast<std::size_t>(catd.length));
      if (field.substr(0, 2) != "CD") continue;
      // The length is tested before the field terminator is cut off, so the minimum includes it.
      if (field.size() < kShortestCatd) throw Dx90Failure{std::string(field)};
      // Left in place, the terminator could end up in the last COMT or look like the start of
      // another entry.
      if (field.back() == ISO8211_FIELD_TERMINATOR) field.remove_suffix(1);
      readCatdEntries(file, record, field, catalog.dx90);
    }
  } catch (const Dx90Failure& failure) {
    S57Log_SetError(kBadDx90Catd, failure.text.c_str(), 0);
    return false;
  }
  const bool hasDataSet = std::any_of(catalog.dx90.begin(), catalog.dx90.end(),
                                      [](const S57Dx90Entry& e) { return startsWith(e.codes[0], "DS_"); });
  // A catalogue that names no data set still gets one entry, so that the file list is not left
  // without one.
  if (!hasDataSet) {
    S57Log_ReportNow(kNoDataPointer, "Assuming file name as DS*.DDF...", 0, file.name.c_str(), -1);
    addAssumedEntry(file, catalog);
  }
  return true;
}

}  // namespace s57catalog::detail

// Replaces whatever DX90 entries were there. The single entry with flag 'Y' is the mark
// S57Cat_IsSingleDx90 looks for, so the two must change together. Without a file the entry's name
// is empty.
int S57Cat_MakeSingleDx90(S57Catalog* catalog, const Iso8211File* file) {
  if (!catalog) return -1;
  S57Dx90Entry entry;
  entry.flag = 'Y';
  entry.volm = "V01X01";
  entry.file = file ? file->name : "";
  entry.comt = "Created as single cell";
  catalog->dx90.assign(1, std::move(entry));
  return 0;
}

bool S57Cat_IsSingleDx90(const S57Catalog* catalog) {
  return catalog && catalog->dx90.size() == 1 && catalog->dx90.front().flag == 'Y';
}

// The caller owns the returned catalogue. A name starting with DS is refused before opening, with
// its error left pending; later failures are reported and cleared here.
S57Catalog* S57Cat_ReadDx90(const char* path) {
  if (!path) return nullptr;
  const std::string name = paths::upperCase(paths::fileNameOf(path));
  if (startsWith(name, "DS")) {
    S57Log_SetError(kStartsWithDs, nullptr, 0);
    return nullptr;
  }
  Iso8211File* file = Iso8211_OpenFile(path);
  bool ok = file != nullptr;
  std::unique_ptr<S57Catalog> catalog;
  try {
    catalog = std::make_unique<S57Catalog>();
    catalog->kind = S57CAT_KIND_DX90;
    if (ok && startsWith(name, "CT")) ok = s57catalog::detail::readDx90Records(*file, *catalog);
    else if (ok) S57Cat_MakeSingleDx90(catalog.get(), file);
    if (ok) {
      listDistinctFiles(*catalog);
      catalog->folder = paths::folderOf(path);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  Iso8211_Close(file);
  if (ok) return catalog.release();
  S57Log_Report(name.c_str(), -1, S57LOG_KIND_PLAIN, 0, -1, 0);
  S57Log_ClearError();
  return nullptr;
}
