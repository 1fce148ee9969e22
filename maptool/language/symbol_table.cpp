// Character tables of a device font: every character the symbol file and
// the letter tables use, in both letter cases, so the font is cut to cover
// them; and the fixed table of digits and punctuation "navi.cfs".
//
//   offset  size  field
//   0       4     u32 count n
//   4       2n    n u16 code units, ascending, distinct

#include <algorithm>
#include <filesystem>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/whole_file.h"
#include "kwlib/resources/res_catalog.h"
#include "kwlib/text/letter_tables.h"
#include "maptool/language/language_resources.h"

using kwlib::maptool::cStdFile_ReadAll;

namespace language {
namespace {

constexpr char16_t kNaviUnits[] = u"0123456789.,:;'\"!?%-+()[]";
constexpr std::uint32_t kSymbolFileSkippedUnits = 2;
// Control units (tab, line ends ...) never enter a font table.
constexpr char16_t kLastControlUnit = 30;

void addUnit(std::vector<char16_t>* set, char16_t unit) {
  const auto at = std::lower_bound(set->begin(), set->end(), unit);
  if (at == set->end() || *at != unit) set->insert(at, unit);
}

void addCharacter(std::vector<char16_t>* set, char16_t unit) {
  if (unit <= kLastControlUnit) return;
  addUnit(set, unit);
  addUnit(set, wchar_ToUpper(unit));
  addUnit(set, wchar_ToLower(unit));
}

bool writeUnitTable(const std::string& path, const char16_t* units, std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
  for (std::size_t i = 0; i < count; ++i)
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(units[i]), static_cast<std::uint8_t>(units[i] >> 8)});
  return kwlib::maptool::StdFile_WriteWhole(path, bytes.data(), bytes.size());
}

// The symbol file as 16-bit units; false when it cannot be read.
bool readSymbolUnits(const std::string& path, std::vector<char16_t>* units) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  const bool read = cStdFile_ReadAll(&file, &bytes, false);
  const auto* data = static_cast<const std::uint8_t*>(bytes.items);
  for (std::uint32_t at = 0; read && at + 1 < bytes.count; at += 2)
    units->push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
  cArray_Free(&bytes);
  cStdFile_Free(&file);
  return read;
}

// The letter tables as the resource catalogue of the program fills them.
bool loadLetterTables(const std::string& programFolder) {
  kwlib::resources::ResCatalog catalog;
  kwlib::resources::ResCatalog_Init(&catalog);
  const std::string archive = (std::filesystem::path(programFolder) / "Resources.rsr").string();
  const bool loaded = kwlib::resources::ResCatalog_Load(&catalog, archive.c_str(), programFolder.c_str());
  kwlib::resources::ResCatalog_Free(&catalog);
  return loaded;
}

}  // namespace

bool CreateSymbolTable(const std::string& symbolFile, const std::string& outputFolder,
                       const std::string& programFolder) {
  LetterTables_Init();
  std::vector<char16_t> symbols, set;
  const bool ready = loadLetterTables(programFolder) && readSymbolUnits(symbolFile, &symbols);
  if (ready) {
    for (std::size_t i = kSymbolFileSkippedUnits; i < symbols.size(); ++i) addCharacter(&set, symbols[i]);
    for (char16_t letter : LetterTables_EqLetters()) addCharacter(&set, letter);
    for (char16_t letter : LetterTables_BaseLetters()) addCharacter(&set, letter);
  }
  LetterTables_Free();
  if (!ready) return false;
  const std::filesystem::path source(symbolFile);
  const std::filesystem::path folder = outputFolder.empty() ? source.parent_path() : std::filesystem::path(outputFolder);
  const std::string table = (folder / (source.stem().string() + ".cfs.new")).string();
  return writeUnitTable(table, set.data(), set.size()) &&
         writeUnitTable((folder / "navi.cfs").string(), kNaviUnits, std::size(kNaviUnits) - 1);
}

}  // namespace language
