// Reading the catalogue of an edition 3 exchange set.
//
// CATD field (character form, "(A(2),I(10),3A,A(3),4R,2A)"):
//   RCNM "CD", RCID 10 digits, FILE, LFIL, VOLM (each to a unit terminator),
//   IMPL 3 characters, SLAT, WLON, NLAT, ELON (decimal degrees), CRCS
//   (hexadecimal), COMT (each to a unit terminator), field terminator.

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/detail/catalog_paths.h"
#include "formats/s57catalog/detail/catalog_records.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57log/s57_log.h"
#include "support/tool/options.h"
#include "support/tool/text_utils.h"

namespace {

namespace paths = s57catalog::detail;

constexpr int kOptionNoCatalogs = 21;
constexpr int kBadCatd = 73;
constexpr int kNoCatalog = 88;
constexpr int kNoCatalogCheck = 528;
constexpr std::size_t kRcidDigits = 10;

// A CATD record that cannot be decoded; the text names the subfield.
struct CatdFailure {
  const char* text;
};

char* requiredSubfield(char** cursor, const char* failure) {
  char* text = Iso8211_NextSubfield(cursor);
  if (!text) throw CatdFailure{failure};
  return text;
}

// COMT, the last subfield; true when something other than the field
// terminator follows it.
bool takeComment(char** cursor, std::string& comment) {
  char* start = *cursor;
  char* end = start;
  while (*end != 0 && *end != ISO8211_UNIT_TERMINATOR && *end != ISO8211_FIELD_TERMINATOR) ++end;
  comment.assign(start, end);
  if (*end != ISO8211_UNIT_TERMINATOR) return false;
  return end[1] != 0 && end[1] != ISO8211_FIELD_TERMINATOR;
}

// Decodes one CATD field; true when unexpected data follows COMT.
bool decodeCatd(std::string field, S57CatalogEntry& entry) {
  if (field.size() < 2 + kRcidDigits) throw CatdFailure{"bad RCID"};
  const std::string rcid = field.substr(2, kRcidDigits);
  if (!Tool_IsDigitsOrBlanks(rcid.c_str()) || Iso8211_TextToInt(rcid.c_str()) == 0) throw CatdFailure{"bad RCID"};
  char* cursor = field.data() + 2 + kRcidDigits;
  entry.file = requiredSubfield(&cursor, "bad FILE");
  entry.lfil = requiredSubfield(&cursor, "bad LFIL");
  entry.volm = requiredSubfield(&cursor, "bad VOLM");
  const std::size_t implLength = strnlen(cursor, S57CAT_IMPL_LENGTH);
  entry.impl.assign(cursor, implLength);
  cursor += implLength;
  entry.slat = Iso8211_TextDegToRad(requiredSubfield(&cursor, "bad SLAT"));
  entry.wlon = Iso8211_TextDegToRad(requiredSubfield(&cursor, "bad WLON"));
  entry.nlat = Iso8211_TextDegToRad(requiredSubfield(&cursor, "bad NLAT"));
  entry.elon = Iso8211_TextDegToRad(requiredSubfield(&cursor, "bad ELON"));
  entry.crcs = static_cast<std::uint32_t>(Tool_ParseHex(requiredSubfield(&cursor, "bad CRCS")));
  return takeComment(&cursor, entry.comt);
}

// The catalogue tried first for path (step by step as the exchange-set
// layout allows: beside the file, then in ENC_ROOT above it).
std::string catalogNameFor(const std::string& path) {
  const std::string name = paths::fileNameOf(path);
  std::string candidate = paths::upperCase(name).rfind("CATALOG.03", 0) == 0
                              ? paths::folderOf(path) + paths::upperCase(name)
                              : paths::folderOf(path) + "CATALOG.030";
  if (paths::isReadableFile(candidate)) return candidate;
  candidate.back() = '1';
  if (paths::isReadableFile(candidate)) return candidate;
  const std::string comparable = paths::comparablePath(path);
  const std::size_t root = comparable.find("ENC_ROOT\\");
  if (root == std::string::npos) return candidate;
  return path.substr(0, root + std::strlen("ENC_ROOT\\")) + "CATALOG.030";
}

Iso8211File* openCatalogFile(std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Iso8211File* file = Iso8211_OpenFile(name.c_str())) return file;
    // A catalogue that exists but cannot be opened is named before the next try.
    S57Log_Report(name.c_str(), -1, S57LOG_KIND_PLAIN, 0, -1, 0);
    S57Log_ClearError();
    name.back() = '1';
  }
  return nullptr;
}

}  // namespace

namespace s57catalog::detail {

bool readEdition3Records(Iso8211File& file, S57Catalog& catalog) {
  Iso8211_CheckDdr(&file, ISO8211_CHECK_CATALOG, 0, 0);
  Iso8211Record record;
  while (Iso8211_ReadRecord(&file, &record)) {
    if (record.entries.size() < 2) return false;
    const Iso8211DirEntry& catd = record.entries[1];
    const auto* bytes = reinterpret_cast<const char*>(record.fieldBytes(catd));
    if (catd.length < 2 || std::strncmp(bytes, "CD", 2) != 0) return false;
    S57CatalogEntry entry;
    try {
      if (decodeCatd(std::string(bytes, static_cast<std::size_t>(catd.length)), entry)) {
        S57Log_ReportNow(kBadCatd, "record contains unexpected data", 0, file.name.c_str(), record.fileOffset);
      }
    } catch (const CatdFailure& failure) {
      S57Log_ReportNow(kBadCatd, failure.text, 0, file.name.c_str(), record.fileOffset);
      return false;
    }
    catalog.files.push_back(std::move(entry));
  }
  return true;
}

}  // namespace s57catalog::detail

std::uint32_t S57Cat_ListedCrc(const char* path) {
  if (!path || !*path) return 0;
  const std::string name = catalogNameFor(path);
  if (!paths::isReadableFile(name)) return 0;
  Iso8211File* file = Iso8211_OpenFile(name.c_str());
  if (!file) {
    S57Log_ClearError();  // an exchange set without a readable catalogue simply lists no CRC
    return 0;
  }
  S57Catalog catalog;
  const bool read = s57catalog::detail::readEdition3Records(*file, catalog);
  Iso8211_Close(file);
  catalog.kind = S57CAT_KIND_EDITION3;
  const S57CatalogEntry* entry = read ? S57Cat_FindFile(&catalog, path) : nullptr;
  return entry ? entry->crcs : 0;
}

S57Catalog* S57Cat_Read(const char* path) {
  if (!path || !*path) return nullptr;
  try {
    auto catalog = std::make_unique<S57Catalog>();
    std::string name = catalogNameFor(path);
    bool haveCatalog = false;
    if (Tool_GetOption(kOptionNoCatalogs) == 0) {
      if (Iso8211File* file = openCatalogFile(name)) {
        const bool ok = s57catalog::detail::readEdition3Records(*file, *catalog);
        Iso8211_Close(file);
        if (!ok) return nullptr;
        haveCatalog = true;
      }
    }
    if (!haveCatalog) {
      if (!paths::isReadableFile(path)) return nullptr;
      if (Tool_GetOption(kOptionNoCatalogs) == 0) {
        S57Log_ReportNow(kNoCatalog, name.c_str(), kNoCatalogCheck, path, -1);
      }
      S57Cat_MakeWithoutCatalog(path, catalog.get());
    }
    catalog->kind = S57CAT_KIND_EDITION3;
    catalog->folder = paths::folderOf(path);
    return catalog.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
