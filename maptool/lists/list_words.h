#pragma once
// Reading of list files and the word walks of the importers.

#include <cstdint>
#include <string>
#include <vector>

#include "maptool/lists/list_import.h"

// How one importer walks the words of a name held as 16-bit units (the
// single-byte names of "TownsA" one unit per byte).
struct ListWordRules {
  const char16_t* delimiters;       // a word starts after a run of these
  const char16_t* const* prefixes;  // skipped before a word, in this order
  std::size_t prefixCount;
  char16_t (*upper)(char16_t);  // the case folding of the comparisons
  std::uint32_t unitBytes;      // bytes per character in the stored name
};

// The character positions of the indexed words of a town name: the indexed
// part ends at the first "^", "(" or ","; before each word at most two
// settlement prefixes are skipped; the first word is always indexed, later
// ones from two characters; the walk ends at a word whose offset byte would
// no longer fit six bits.
std::vector<std::uint32_t> ListTownName_Words(const std::u16string& name, const ListWordRules& rules);
// The positions of the words of a POI name: every word after a run of blanks,
// up to the same offset limit.
std::vector<std::uint32_t> ListPoiName_Words(const std::u16string& name);

// The text of one town list file ("Towns" with wide, else "TownsA") titled as
// given: its region, points and words. A text that does not start with the
// number 1 is skipped (true); a first line without its fields adds the
// message and fails, as does a region beyond the limit.
bool ListImport_AddTownText(ListImportContext* context, bool wide, const std::string& title, const std::string& bytes);
// The POI records of one UTF-16 list text, all in the region.
void ListImport_AddPoiText(ListImportContext* context, std::int32_t region, const std::string& bytes);

// The whole file, or false when it cannot be read.
bool ListFile_Read(const std::string& path, std::string* bytes);
