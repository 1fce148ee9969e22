// "Towns" and "TownsA": town lists in a single-byte code page. A list starts
// with the line "1|<anything>|<code page>|<main town>|<region flag>"; every
// further line holds name|latitude|longitude (decimal degrees, "." or ","
// fraction). The file's title up to its first "_" names the region.

#include <algorithm>
#include <iterator>

#include "kwlib/maptool/kwlib.h"
#include "maptool/lists/list_import.h"
#include "maptool/lists/list_words.h"
#include "maptool/search/search_alphabet.h"

using kwlib::maptool::str_ToAngle;
using kwlib::maptool::WideTo1251;

namespace {

constexpr std::size_t kTownListSortCut = kListSortTextLimit;

// The order matters, since only the first match is tried. "на" must stand before "н": in "на " the
// shorter one would match first, find "а" after it instead of an ending character, and nothing
// would be skipped.
constexpr const char16_t* kTownListPrefixes[] = {u"й",   u"го",  u"ая",  u"ый",  u"ий", u"я", u"ой", u"р-н",
                                                 u"отд", u"свх", u"дом", u"обл", u"на", u"н", u"в"};

char16_t upperWide(char16_t c) { return SearchText_UpperUnit(c); }
// The cast loses nothing, as "TownsA" units hold one byte each.
char16_t upperNarrow(char16_t c) { return char_FoldCase(static_cast<unsigned char>(c)); }

// The prefixes as code page 1251 bytes, one unit per byte, for "TownsA".
const char16_t* const* narrowTownPrefixes() {
  // Owns the strings that the pointer table below points into. Both tables are static, so the
  // returned pointer stays valid for the whole run.
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> out;
    for (const char16_t* prefix : kTownListPrefixes) {
      // The prefixes have at most three characters, so the zeroed buffer always leaves a zero to
      // end the loop below.
      char bytes[16] = {};
      WideTo1251(sizeof bytes, bytes, prefix);
      std::u16string units;
      for (const char* b = bytes; *b; ++b) units.push_back(static_cast<unsigned char>(*b));
      out.push_back(units);
    }
    return out;
  }();
  // Built only after the texts are complete: a vector that still grew could move its strings and
  // leave these pointers dangling.
  static const std::vector<const char16_t*> pointers = [] {
    std::vector<const char16_t*> out;
    for (const std::u16string& text : texts) out.push_back(text.c_str());
    return out;
  }();
  return pointers.data();
}

// Unlike the narrow rules, these also split at "/": "Alfa/Beta" has words at 0 and 5 here but a
// single word in "TownsA". With two bytes per character, a word at position 5 gets offset 22,
// against 17 for narrow names.
const ListWordRules kWideTownRules{u" (^|.,-/", kTownListPrefixes, std::size(kTownListPrefixes), upperWide, 2};

ListWordRules narrowTownRules() {
  return {u" (^|.,-", narrowTownPrefixes(), std::size(kTownListPrefixes), upperNarrow, 1};
}

// The text a "Towns" word or name sorts by: up to the first of "^", "(",
// "{", "[", "«", CR or LF, upper-cased and cut to the sort limit.
std::u16string wideSortText(const std::u16string& name, std::size_t from) {
  // The search starts at the word itself, so a stop character earlier in the name does not matter.
  // "Orel (old)" from 0 ends at 5 and keeps the blank before the bracket.
  std::size_t end = name.find_first_of(u"^({[\u00AB\r\n", from);
  if (end == std::u16string::npos) end = name.size();
  return SearchText_Upper(name.substr(from, std::min(end - from, kTownListSortCut)));
}

std::u16string narrowSortText(const std::u16string& name, std::size_t from) {
  // Narrow text runs to the end of the name, with no stop characters and no length cut, unlike
  // wideSortText.
  std::u16string text = name.substr(from);
  for (char16_t& c : text) c = upperNarrow(c);
  return text;
}

bool equalFolded(const std::u16string& a, const std::u16string& b, char16_t (*upper)(char16_t)) {
  // The sizes are compared first because std::equal gets no end for the second string and would
  // read past a shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return upper(x) == upper(y); });
}

std::u16string unitsOf(const std::string& bytes) {
  std::u16string units;
  // Without the unsigned cast a byte such as 0xC0 could become the unit 0xFFC0 instead of 0x00C0.
  for (char b : bytes) units.push_back(static_cast<unsigned char>(b));
  return units;
}

// One importer's way with names.
struct TownListFlavour {
  // Selects the bytes per character, the word rules, the sort text and the way the region is
  // added.
  bool wide;
  const char* firstLineMessage;
};

const TownListFlavour kWideFlavour{true, "Error! In file '%s' the first record is not completted.\r\n"};
const TownListFlavour kNarrowFlavour{false, "Error!. In file '%s' the firs record is not completted.\r\n"};

struct TownListHead {
  std::uint32_t codePage = 0;
  // Still the bytes of the list's own code page; ListImport_AddTownText converts them the way it
  // converts the town names.
  std::string mainTown;
  bool hasMainTown = false;
  bool regionFlag = false;
};

bool readTownListHead(const std::string& line, TownListHead* head) {
  const std::vector<std::string> fields = SearchText_Fields(line);
  // The main town and the flag may be missing, but the code page may not. "1|x|1251|Orel|1" gives
  // code page 1251, main town "Orel" and a set flag, while "1|x|1251" is accepted with neither.
  if (fields.size() < 3 || fields[2].empty()) return false;
  head->codePage = static_cast<std::uint32_t>(str_ToInt(fields[2].c_str()));
  head->hasMainTown = fields.size() > 3 && !fields[3].empty();
  if (head->hasMainTown) head->mainTown = fields[3];
  // Only the number 1 sets the flag; other values leave it clear.
  head->regionFlag = fields.size() > 4 && str_ToInt(fields[4].c_str()) == 1;
  return true;
}

// Adds the point and its words. The name is held as units: UTF-16 for
// "Towns", one unit per byte for "TownsA".
void addTownPoint(ListImportContext* context, const TownListFlavour& flavour, std::int32_t region,
                  std::int32_t latitude, std::int32_t longitude, const std::u16string& name, bool mainTown) {
  // The name is stored as bytes, low byte first for wide names. The point must be added before the
  // words, since each word refers to the record it returns.
  std::vector<std::uint8_t> nameBytes;
  for (char16_t c : name) {
    nameBytes.push_back(static_cast<std::uint8_t>(c));
    if (flavour.wide) nameBytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  // The terminator is as wide as one character: two zero bytes or one.
  nameBytes.insert(nameBytes.end(), flavour.wide ? 2 : 1, 0);
  const std::uint32_t record = ListImport_AddPoint(context, latitude, longitude, mainTown, nameBytes);
  const auto length = static_cast<std::uint32_t>(name.size());
  // A name of 5 characters counts 2 * 5 + 14 = 24 when wide and 5 + 14 = 19 when narrow.
  context->largestRecord = std::max(context->largestRecord, flavour.wide ? 2 * length + 14 : length + 14);
  const auto nameText = static_cast<std::uint32_t>(context->nameTexts.size());
  context->nameTexts.push_back(flavour.wide ? wideSortText(name, 0) : narrowSortText(name, 0));
  const ListWordRules rules = flavour.wide ? kWideTownRules : narrowTownRules();
  for (std::uint32_t at : ListTownName_Words(name, rules)) {
    ListWord word;
    word.record = record;
    word.region = static_cast<std::uint16_t>(region);
    // The same formula as the limit test in ListTownName_Words, which ends the walk before the
    // offset grows too large for its field. The two must change together.
    word.offset = static_cast<std::uint8_t>(12 + rules.unitBytes * at);
    word.name = nameText;
    // Zero when the word starts at the last character of the name.
    const char16_t next = at + 1 < name.size() ? name[at + 1] : 0;
    if (flavour.wide) {
      word.second = next;
      word.letterKey = upperWide(name[at]);
      word.text = wideSortText(name, at);
    } else {
      // Packs two folded bytes into one key, the first in the high half: 0x41 and 0x42 give
      // 0x4142. The wide key holds one character and leaves the next to its own field.
      word.letterKey = static_cast<std::uint16_t>(upperNarrow(name[at]) << 8 | upperNarrow(next));
      word.text = narrowSortText(name, at);
    }
    context->words.push_back(std::move(word));
  }
}

std::u16string withoutQuotes(std::u16string name) {
  // Runs before the name is stored or split, so the word positions count the cleaned name.
  std::erase_if(name, [](char16_t c) { return c == u'"' || c == u'\'' || c == u'#'; });
  return name;
}

// The region of a list: its title up to the first "_" (the whole title when
// there is none or it stands first). File names are UTF-8; single-byte
// region names are code page 1251.
std::int32_t addTownListRegion(ListImportContext* context, const TownListFlavour& flavour, const std::string& title,
                               bool flag) {
  // Serves both string types, whose npos is the same std::size_t value.
  auto nameLength = [](std::size_t underscore, std::size_t whole) {
    return underscore == std::string::npos || underscore == 0 ? whole : underscore;
  };
  const std::u16string wideTitle = SearchText_Wide(65001, title);
  if (flavour.wide)
    return AddRegionWide(context, wideTitle.substr(0, nameLength(wideTitle.find(u'_'), wideTitle.size())), flag);
  // One byte per character and one more for the terminator; the resize then cuts the string to the
  // returned length.
  std::string narrowTitle(wideTitle.size() + 1, '\0');
  narrowTitle.resize(WideTo1251(static_cast<std::uint32_t>(narrowTitle.size()), narrowTitle.data(), wideTitle.c_str()));
  // The "_" is looked up again in the converted bytes, because the length passed on counts those.
  return AddRegionAnsi(context, narrowTitle, nameLength(narrowTitle.find('_'), narrowTitle.size()), flag);
}

}  // namespace

bool ListImport_AddTownText(ListImportContext* context, bool wide, const std::string& title, const std::string& bytes) {
  const TownListFlavour& flavour = wide ? kWideFlavour : kNarrowFlavour;
  const char* text = str_SkipUtf8Bom(bytes.c_str());
  // Such a text adds neither region nor message, so other files in the folder do not stop the
  // import.
  if (str_ToInt(text) != 1) return true;
  const std::vector<std::string> lines = SearchText_Lines(text);
  TownListHead head;
  if (lines.empty() || !readTownListHead(lines[0], &head)) {
    char message[1024];
    // A long title is cut to fit the buffer, and the message stays terminated.
    std::snprintf(message, sizeof message, flavour.firstLineMessage, title.c_str());
    context->message += message;
    return false;
  }
  // The region comes first because every word carries its number. A negative number means it was
  // not added, and the list fails before any point is stored.
  const std::int32_t region = addTownListRegion(context, flavour, title, head.regionFlag);
  if (region < 0) return false;
  const std::u16string mainTown = flavour.wide ? SearchText_Wide(head.codePage, head.mainTown) : unitsOf(head.mainTown);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> fields = SearchText_Fields(lines[k]);
    // Lines with fewer than three fields are passed over without a message, and the rest of the
    // list is still read.
    if (fields.size() < 3) continue;
    const std::u16string name =
        flavour.wide ? withoutQuotes(SearchText_Wide(head.codePage, fields[0])) : unitsOf(fields[0]);
    // The flag check keeps an empty name from matching when the list names no main town. Every
    // line with an equal name is marked, not just the first.
    const bool isMain = head.hasMainTown && equalFolded(name, mainTown, flavour.wide ? upperWide : upperNarrow);
    addTownPoint(context, flavour, region, str_ToAngle(fields[1].c_str()), str_ToAngle(fields[2].c_str()), name,
                 isMain);
  }
  return true;
}

namespace {

// All lists of the folder gather in one context. The first one that cannot be read or fails ends
// the import before anything is written, though what earlier lists added stays in the context.
bool importTownLists(const char* folder, const char* outputPath, ListImportContext* context, bool wide) {
  if (!folder || !outputPath) return false;
  for (const ListFile& file : ListImport_Files(folder)) {
    std::string bytes;
    if (!ListFile_Read(file.path, &bytes) || !ListImport_AddTownText(context, wide, ListImport_Title(file.name), bytes))
      return false;
  }
  // Sorted once, after the last list has added its words and before the index is written.
  SortWordIndex(context);
  return ListImport_Write(context, outputPath);
}

}  // namespace

bool ImportTownList(const char* folder, const char* outputPath, ListImportContext* context) {
  return importTownLists(folder, outputPath, context, true);
}

bool ImportTownListAnsi(const char* folder, const char* outputPath, ListImportContext* context) {
  return importTownLists(folder, outputPath, context, false);
}
