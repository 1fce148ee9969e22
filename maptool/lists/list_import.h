#pragma once
// Town searches (kind 2, version 6) built straight from folders of text lists
// instead of from a map: "Towns" reads town lists in a single-byte code page
// and stores the names as UTF-16, "TownsA" keeps the names single-byte, and
// "ChinaPoi" reads UTF-16 POI lists. Every named point becomes a record and
// every indexed word of its name an entry of the word index, which is sorted
// and summarised by a first-letter table.
//
// Point record: i32 latitude, i32 longitude (32-bit angles), u32 main-town
// flag (1 for its list's main town), the name zero-terminated (UTF-16 or
// single-byte).
// Word index entry (9 bytes): u32 record offset, u16 region, u16 second
// character of the word ("Towns" only, else 0), u8 12 + the byte offset of
// the word in the name.
// Region record (12 bytes): u32 -1, u16 flag, u16 0, u32 offset of its name
// (in characters) in the single-byte or the wide name array.
// Letter table entry (8 bytes): i32 first word index entry of the key (-1:
// none), i32 number of entries with it; cut after the last key used.

#include <cstdint>
#include <string>
#include <vector>

// Regions are numbered below this.
inline constexpr std::uint32_t kListMaxRegions = 16383;
// The sort reads six bits of a word's offset byte: words farther into the
// name are not indexed.
inline constexpr std::uint32_t kListWordOffsetLimit = 64;
// Sort texts longer than this are cut to it.
inline constexpr std::size_t kListSortTextLimit = 512;

// One word of the index while it is built: the stored fields and what it
// sorts by (the text from the word, then its whole name, then the region).
struct ListWord {
  std::uint32_t record = 0;
  std::uint16_t region = 0;
  std::uint16_t second = 0;
  std::uint8_t offset = 0;
  std::uint16_t letterKey = 0;
  std::uint32_t name = 0;  // index of the whole name's sort text
  std::u16string text;
};

struct ListImportContext {
  std::vector<std::uint8_t> records;
  std::vector<ListWord> words;
  std::vector<std::u16string> nameTexts;
  std::vector<std::uint8_t> regions;
  std::string narrowRegionNames;
  std::u16string wideRegionNames;
  std::vector<std::uint8_t> wordIndex, letters;  // stored forms, after sorting
  std::string message;                           // messages for the caller
  std::int32_t south = 0x7FFFFFFF, west = 0x7FFFFFFF;
  std::int32_t north = INT32_MIN, east = INT32_MIN;
  std::uint32_t largestRecord = 0;
};

// "Towns", "TownsA" and "ChinaPoi": false when a file cannot be read, a first
// line lacks its fields (a message is added), the regions run out or the
// output cannot be written.
bool ImportTownList(const char* folder, const char* outputPath, ListImportContext* context);
bool ImportTownListAnsi(const char* folder, const char* outputPath, ListImportContext* context);
bool ImportPoiList(ListImportContext* context, const char* folder, const char* outputPath);
// "ToVer5": clears the house bits of every name index entry of the map's town
// search (version 6 or 7) and street search (version 5), marks both as
// converted and puts them back into the map's archive. Needs "Resources.rsr"
// in the program folder. False with a message (when there is one) on any
// failure; later layouts are refused untouched.
bool ConvertSearchToVer5(ListImportContext* context, const char* programFolder, const char* mapPath);

// The region of exactly that wide name (case-sensitive), appended when new;
// -1 when the regions are used up.
std::int32_t AddRegionWide(ListImportContext* context, const std::u16string& name, bool flag);
// The first region whose single-byte name begins the whole title
// (case-sensitive), else a new one named by its first nameLength bytes; -1
// when the regions are used up.
std::int32_t AddRegionAnsi(ListImportContext* context, const std::string& title, std::size_t nameLength, bool flag);

// Appends a point record (head and name bytes) and widens the rectangle;
// returns its offset.
std::uint32_t ListImport_AddPoint(ListImportContext* context, std::int32_t latitude, std::int32_t longitude,
                                  bool mainTown, const std::vector<std::uint8_t>& nameBytes);
// Sorts the word index by text, whole name and the low 14 bits of the
// region, then stores the entries and the letter table.
void SortWordIndex(ListImportContext* context);
// Writes the file (no temporary name); true when every write succeeded.
bool ListImport_Write(ListImportContext* context, const char* path);

// The last component of a path (a trailing "/" or "\" removed) and a file
// name without its extension.
std::string ListImport_FolderName(const std::string& folder);
std::string ListImport_Title(const std::string& fileName);
// The files of a folder, in name order, hidden ones left out: the name and
// the path of each.
struct ListFile {
  std::string name, path;
};
std::vector<ListFile> ListImport_Files(const char* folder);
