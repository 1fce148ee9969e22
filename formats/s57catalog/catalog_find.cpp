// Finding files in a catalogue, the catalogue of a file without one, freeing.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "formats/s57catalog/detail/catalog_paths.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57log/s57_log.h"
#include "support/tool/options.h"

namespace {

namespace paths = s57catalog::detail;

// The same number as kOptionNoCatalogs in catalog_read.cpp, so the two constants must change
// together.
constexpr int kOptionIgnoreCatalogs = 21;
constexpr int kNoDataFile = 428;
// Doubles as a marker: S57Cat_MakeWithoutCatalog stores it in COMT and madeWithoutCatalog compares
// against it, as S57Catalog has no flag of its own for this.
constexpr const char* kWithoutCatalogComment = "Created without catalog";

bool beginsWithIgnoringCase(const std::string& text, const std::string& start) {
  // With start position 0, rfind can match at the beginning only, which makes this a prefix test.
  // An empty start matches any text.
  return paths::upperCase(text).rfind(paths::upperCase(start), 0) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the unsigned subtraction would wrap for an end longer than
  // the text.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file name split at its last ".": the stem upper-cased and the extension.
struct NameParts {
  std::string stem;
  std::string extension;
};

// "us/us5ab.001" gives stem "US5AB" and extension "001". The folder is dropped, so files of one
// name in different folders count as the same data set.
NameParts splitName(const std::string& path) {
  const std::string name = paths::fileNameOf(paths::comparablePath(path));
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The extension as an update number, -1 when it is not all digits.
int extensionNumber(const std::string& extension) {
  // atoi alone would turn "TXT" into 0 and "12A" into 12, hence the digit test before it. "002"
  // gives 2 and "000" gives 0.
  if (extension.empty() || extension.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(extension.c_str());
}

bool madeWithoutCatalog(const S57Catalog& catalog) {
  return catalog.files.size() == 1 && catalog.files.front().comt == kWithoutCatalogComment;
}

}  // namespace

int S57Cat_MakeWithoutCatalog(const char* path, S57Catalog* catalog) {
  if (!catalog) return -1;
  S57CatalogEntry entry;
  entry.file = path ? paths::fileNameOf(path) : "";
  entry.volm = "V01X01";
  entry.impl = "BIN";
  entry.comt = kWithoutCatalogComment;
  // Replaces whatever was listed before. Kind and folder stay untouched, so the caller sets them,
  // as S57Cat_Read does; S57Cat_FindFile finds nothing until the kind is set.
  catalog->files.assign(1, std::move(entry));
  return 0;
}

// The result points into the catalogue's own string and is valid only while that entry stays
// unchanged.
const char* S57Cat_FindByCode(const S57Catalog* catalog, const char* text) {
  if (!catalog || !text) return nullptr;
  if (catalog->kind == S57CAT_KIND_DX90) {
    for (const S57Dx90Entry& entry : catalog->dx90) {
      if (beginsWithIgnoringCase(entry.codes[0], text)) return entry.file.c_str();
    }
  } else if (catalog->kind == S57CAT_KIND_EDITION3) {
    for (const S57CatalogEntry& entry : catalog->files) {
      if (beginsWithIgnoringCase(entry.file, text)) return entry.file.c_str();
    }
  }
  return nullptr;
}

const S57CatalogEntry* S57Cat_FindFile(const S57Catalog* catalog, const char* path) {
  if (!catalog || catalog->kind != S57CAT_KIND_EDITION3) return nullptr;
  if (!path) return catalog->files.empty() ? nullptr : &catalog->files.front();
  const std::string wanted = paths::comparablePath(path);
  const std::string wantedName = paths::fileNameOf(wanted);
  for (const S57CatalogEntry& entry : catalog->files) {
    const std::string file = paths::comparablePath(entry.file);
    // Both tests are needed: "5AB.000" also ends "US\US5AB.000", but its name does not begin with
    // "US5AB.000". A FILE with folders matches only when the path carries those folders too.
    if (paths::fileNameOf(file).rfind(wantedName, 0) == 0 && endsWith(wanted, file)) return &entry;
  }
  return nullptr;
}

// For update 2 of "US5AB.000" this finds the entry "US5AB.002". Only stem and number are compared,
// so "US5AB.2" would match as well.
const char* S57Cat_FindDataFile(int updateNumber, const char* path, const S57Catalog* catalog) {
  if (updateNumber == 0 || !path || !catalog) return nullptr;
  const NameParts wanted = splitName(path);
  for (const S57CatalogEntry& entry : catalog->files) {
    const NameParts listed = splitName(entry.file);
    if (listed.stem == wanted.stem && extensionNumber(listed.extension) == updateNumber) return entry.file.c_str();
  }
  if (Tool_GetOption(kOptionIgnoreCatalogs) == 0 && !madeWithoutCatalog(*catalog)) {
    S57Log_SetError(kNoDataFile, nullptr, 0);
  }
  return nullptr;
}

std::vector<int> S57Cat_ListedUpdatesAfter(const S57Catalog* catalog, const char* path, int number) {
  std::vector<int> later;
  if (!catalog || !path || madeWithoutCatalog(*catalog)) return later;
  const NameParts wanted = splitName(path);
  for (const S57CatalogEntry& entry : catalog->files) {
    const NameParts listed = splitName(entry.file);
    const int listedNumber = extensionNumber(listed.extension);
    // Names without a numeric extension have number -1 and drop out for any number from -1 up.
    // With number 1, entries .003, .000, .002 and .TXT give 3, 2, which the sort below turns into
    // 2, 3.
    if (listed.stem == wanted.stem && listedNumber > number) later.push_back(listedNumber);
  }
  std::sort(later.begin(), later.end());
  return later;
}

bool S57Cat_IsMadeWithoutCatalog(const S57Catalog* catalog) { return catalog && madeWithoutCatalog(*catalog); }

// Ends the life of every pointer the find functions returned from this catalogue. A null catalogue
// is accepted, since delete ignores it.
void S57Cat_Free(S57Catalog* catalog) { delete catalog; }
