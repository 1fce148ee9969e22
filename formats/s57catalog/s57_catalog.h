#pragma once
// Exchange-set catalogues: the catalogue file of an S-57 exchange set
// ("CATALOG.031" for edition 3.1, "CATALOG.030" for 3.0), an ISO 8211 file of
// CATD records listing every file of the set with its CRC and bounds, and the
// catalogues of DX90 data sets. Readers fall back to a one-entry catalogue
// for a cell that comes without one; writers build a catalogue as they write
// files and then write it beside them.
//
// Problems are reported through the S-57 message log (s57_log.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Iso8211File;

enum S57CatalogKind : int {
  S57CAT_KIND_DX90 = 2,
  S57CAT_KIND_EDITION3 = 3,
};

// IMPL is three characters ("BIN", "ASC", "TXT").
inline constexpr std::size_t S57CAT_IMPL_LENGTH = 3;

// One CATD record of an edition 3 catalogue.
struct S57CatalogEntry {
  std::string file;  // as read ("\" or "/" separators)
  std::string lfil;
  std::string volm;
  std::string impl;  // 3 characters
  double slat = 0, wlon = 0, nlat = 0, elon = 0;  // radians
  std::uint32_t crcs = 0;
  std::string comt;  // empty: none
};

// One entry of a DX90 catalogue record.
struct S57Dx90Entry {
  std::string codes[4];  // 5 characters each
  std::string file;
  std::string volm;
  char flag = ' ';  // 'Y' single cell without catalogue, 'A' assumed entry
  std::string recd;  // 5 characters
  std::string comt;
};

struct S57Catalog {
  int kind = 0;
  std::string folder;  // with its closing separator, or empty
  std::vector<S57CatalogEntry> files;
  std::vector<S57Dx90Entry> dx90;  // DX90 catalogues only
};

// Reading. Both return a catalogue the caller frees with S57Cat_Free, or null.
//
// The catalogue of an edition 3 file: CATALOG.030, else CATALOG.031, beside
// the file, else in the "ENC_ROOT" folder above it. Without one (code 88
// reported, unless option 21 switches catalogues off) the file gets a
// one-entry catalogue "Created without catalog"; null when the file itself
// is not readable or the catalogue is broken.
S57Catalog* S57Cat_Read(const char* path);
// The CRC that the catalogue found for path (as S57Cat_Read looks for it)
// lists for the file, whatever option 21 says: the CRC check of a cell read
// without its catalogue. 0 when no catalogue or no CRC lists it.
std::uint32_t S57Cat_ListedCrc(const char* path);
// A DX90 catalogue ("CT..." file), or a single DX90 cell as a one-entry
// catalogue "Created as single cell"; a "DS..." file is refused (74 pending).
S57Catalog* S57Cat_ReadDx90(const char* path);
// Fills the catalogue with the one entry of a file without catalogue; returns 0.
int S57Cat_MakeWithoutCatalog(const char* path, S57Catalog* catalog);
// The update numbers above number that the catalogue lists for the data set
// of path (the name without extension compared), in rising order; none for
// a catalogue made without a catalogue file.
std::vector<int> S57Cat_ListedUpdatesAfter(const S57Catalog* catalog, const char* path, int number);
// True for the one-entry catalogue of a file read without a catalogue file.
bool S57Cat_IsMadeWithoutCatalog(const S57Catalog* catalog);
// Fills the catalogue with the one DX90 entry of a single cell; returns 0.
int S57Cat_MakeSingleDx90(S57Catalog* catalog, const Iso8211File* file);
bool S57Cat_IsSingleDx90(const S57Catalog* catalog);

// Finding files.
// DX90: the FILE of the first entry whose first code begins with text; edition
// 3: the first FILE that begins with text (both ignore letter case); else null.
const char* S57Cat_FindByCode(const S57Catalog* catalog, const char* text);
// Edition 3: the entry listing path (its FILE ends the path, either
// separator, any letter case); with a null path the first entry.
const S57CatalogEntry* S57Cat_FindFile(const S57Catalog* catalog, const char* path);
// The FILE of update number n of the file path (same name, extension n); null
// for n 0. When none is listed, code 428 is left pending unless option 21 is
// set or the catalogue was made without a catalogue file.
const char* S57Cat_FindDataFile(int updateNumber, const char* path, const S57Catalog* catalog);
void S57Cat_Free(S57Catalog* catalog);

// Writing.
enum S57CatalogFileKind : int {
  S57CAT_FILE_CATALOG = 1,    // the catalogue itself: IMPL "ASC", no CRC
  S57CAT_FILE_CELL = 2,       // a data file with bounds: IMPL "BIN", CRC
  S57CAT_FILE_DATA = 3,       // a data file, bounds when given: IMPL "BIN", CRC
  S57CAT_FILE_TEXT = 4,       // a text file, created empty when missing: IMPL "TXT"
};
// A new catalogue whose first entry is its own file, "CATALOG.031" (or
// "CATALOG.030"); the catalogue lands in the folder of path, beside the files
// it will list. Null for no path or no memory.
S57Catalog* S57Cat_CreateExchangeSet31(const char* path);
S57Catalog* S57Cat_CreateExchangeSet30(const char* path);
// Appends an entry for a file; bounds are south, west, north, east in
// radians. 0; -1 no catalogue or path, or a cell without bounds; 1 the file
// is not readable (or another kind's path has no 3-letter extension); -2 no
// memory; 2 the CRC could not be computed.
int S57Cat_AddFile(S57Catalog* catalog, const char* path, int kind, const char* comment, const double* bounds);
// Writes the catalogue file: 0; 1 no catalogue; 2 no entry of the catalogue
// file itself; -1 the file could not be made.
int S57Cat_Write(S57Catalog* catalog);
