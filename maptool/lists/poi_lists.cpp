// "ChinaPoi": POI lists in UTF-16 little-endian (the byte-order mark
// optional), named "<name>.<N>.<ext>" with N a non-zero number; a record is a
// pair of lines, the name, then latitude and longitude separated by a blank.
// Every POI goes to one region named after the input folder.

#include <algorithm>

#include "kwlib/maptool/kwlib.h"
#include "maptool/lists/list_import.h"
#include "maptool/lists/list_words.h"
#include "maptool/search/search_alphabet.h"

using kwlib::maptool::WideTo1251;
using kwlib::maptool::wstr_ToAngle;

namespace {

// A list title: a "." followed by a non-zero number.
bool isPoiListTitle(const std::string& title) {
  // The number is read right after the first dot, so "shops.12" gives 12. ImportPoiList passes
  // over a title without a dot or with a zero there and does not fail.
  const std::size_t dot = title.find('.');
  return dot != std::string::npos && str_ToInt(title.c_str() + dot + 1) != 0;
}

// The non-empty lines of a UTF-16 little-endian text.
std::vector<std::u16string> wideListLines(const std::string& bytes) {
  std::size_t at = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
  std::vector<std::u16string> lines(1);
  // An odd last byte is dropped, because a character needs both of its bytes.
  for (; at + 1 < bytes.size(); at += 2) {
    // The unsigned casts keep bytes from 0x80 up from sign-extending into the other half: bytes
    // 0x3D 0x04 give 0x043D.
    const auto c =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    if (c != u'\r' && c != u'\n') {
      lines.back().push_back(c);
    } else if (!lines.back().empty()) {
      // A line end opens a new line only after some text, so CR LF pairs and empty lines add no
      // entry. ListImport_AddPoiText pairs lines by index, and an empty entry would shift every
      // later name and position.
      lines.emplace_back();
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

void addPoi(ListImportContext* context, std::int32_t region, const std::u16string& name,
            const std::u16string& position) {
  const std::size_t blank = position.find(u' ');
  const std::int32_t latitude = wstr_ToAngle(position.c_str());
  // A position line without a blank gives longitude 0, and the POI is still added.
  const std::int32_t longitude = blank == std::u16string::npos ? 0 : wstr_ToAngle(position.c_str() + blank + 1);
  std::vector<std::uint8_t> nameBytes;
  for (char16_t c : name) {
    nameBytes.push_back(static_cast<std::uint8_t>(c));
    nameBytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  nameBytes.insert(nameBytes.end(), 2, 0);
  const std::uint32_t record = ListImport_AddPoint(context, latitude, longitude, false, nameBytes);
  // A running maximum over the points: a name of 4 characters needs 2 * 4 + 16 = 24.
  context->largestRecord = std::max(context->largestRecord, 2 * static_cast<std::uint32_t>(name.size()) + 16);
  // Taken before the push, so it is the index of this name's text, which all its words share.
  const auto nameText = static_cast<std::uint32_t>(context->nameTexts.size());
  context->nameTexts.push_back(SearchText_Upper(name));
  for (std::uint32_t at : ListPoiName_Words(name)) {
    ListWord word;
    word.record = record;
    word.region = static_cast<std::uint16_t>(region);
    // A word at character 3 gets offset 12 + 2 * 3 = 18. ListPoiName_Words ends the walk at the
    // offset limit.
    word.offset = static_cast<std::uint8_t>(12 + 2 * at);
    word.letterKey = name[at];
    word.name = nameText;
    // The text runs to the end of the name: "Big Cafe" gives "BIG CAFE" and "CAFE".
    word.text = SearchText_Upper(name.substr(at));
    context->words.push_back(std::move(word));
  }
}

}  // namespace

void ListImport_AddPoiText(ListImportContext* context, std::int32_t region, const std::string& bytes) {
  const std::vector<std::u16string> lines = wideListLines(bytes);
  // The lines are taken two by two, and a last name without a position line is ignored.
  for (std::size_t k = 0; k + 1 < lines.size(); k += 2) addPoi(context, region, lines[k], lines[k + 1]);
}

bool ImportPoiList(ListImportContext* context, const char* folder, const char* outputPath) {
  if (!folder || !outputPath) return false;
  std::string categories;
  std::string base = folder;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  // An unreadable category file ends the import before a region is added.
  if (!ListFile_Read(base + "POIcategories.txt", &categories)) return false;
  const std::u16string folderName = SearchText_Wide(65001, ListImport_FolderName(folder));
  std::string narrowName(folderName.size() + 1, '\0');
  narrowName.resize(WideTo1251(static_cast<std::uint32_t>(narrowName.size()), narrowName.data(), folderName.c_str()));
  const std::int32_t region = AddRegionAnsi(context, narrowName, narrowName.size(), false);
  if (region < 0) return false;
  for (const ListFile& file : ListImport_Files(folder)) {
    if (!isPoiListTitle(ListImport_Title(file.name))) continue;
    std::string bytes;
    // One unreadable list fails the whole import, and no output is written.
    if (!ListFile_Read(file.path, &bytes)) return false;
    ListImport_AddPoiText(context, region, bytes);
  }
  SortWordIndex(context);
  return ListImport_Write(context, outputPath);
}
