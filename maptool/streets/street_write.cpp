// Sorting the street search's name index, its first positions and the file
// in the new layout (version 7, byte planes, second index) or the old one
// (version 5, letter table, house blocks).

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_writer.h"
#include "maptool/streets/street_builder.h"

using kwlib::maptool::PackedHoursNow;
using kwlib::maptool::WideTo1251;

namespace {

// Sorts the index entries that the record makers left in the builder and writes the search file in
// the builder's layout. StreetSearch_Write needs the same street list that
// StreetSearch_MakeRecords got, since entries refer to streets by position. It fills the header,
// then the writer of the layout sorts a copy of the index, derives from it the first row of each
// record and the packed entries, and passes the sections to the SearchFileWriter. The builder's
// own index stays unsorted; only its status can change.
constexpr std::size_t kCompareLimit = 1280;
// Coordinates divide the full circle into 2^32 units, so 2^30 stands for 90 degrees.
constexpr double kStreetDegreesPerUnit = 360.0 / 4294967296.0;
// The value that the record makers leave in recordOffsets for a street without a record.
constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;


std::u16string mapped(const std::u16string& text) {
  std::u16string copy = text.substr(0, kCompareLimit);
  // The letter mapping gets a bare pointer and no length, so the copy is given a closing zero,
  // which is taken off again afterwards.
  copy.push_back(0);
  wstr_MapLetters(copy.data(), true);
  copy.resize(copy.size() - 1);
  return copy;
}

// Width plus height, not area. The edges are widened to 64 bits first, because the difference of
// two 32-bit edges can overflow.
std::int64_t boxSize(const StreetExtents& e) {
  return (std::int64_t(e.eastLon) - e.westLon) + (std::int64_t(e.northLat) - e.southLat);
}

// The upper-cased key of every street's name (letter-substituted when asked)
// and of each index entry's text from its word on; an entry's key is a view
// into its street's key, or into a key of its own where the two could differ
// (a name beyond the comparison limit or holding a zero unit).
struct IndexKeys {
  std::vector<std::u16string> names;
  // A deque, because appending to it leaves earlier elements in place; in a vector, growth could
  // move the strings and leave the views dangling.
  std::deque<std::u16string> ownTexts;
};

std::u16string indexKey(const std::u16string& text, bool substituted) {
  return SearchText_Upper(substituted ? mapped(text) : text);
}

std::u16string_view entryKey(IndexKeys* keys, const std::u16string& name, std::uint32_t street, std::uint32_t word,
                             bool substituted) {
  // Letter mapping cuts a text to the limit counted from its start and hands it over as
  // zero-ended. For a long name, or one with a zero inside, mapping the whole and then taking the
  // tail could differ from mapping the tail.
  const bool viewable = !substituted || (name.size() <= kCompareLimit && name.find(u'\0') == std::u16string::npos);
  // A word at or past the end gives an empty key, as for the single entry at 0 of an empty name.
  if (viewable) return word < name.size() ? std::u16string_view(keys->names[street]).substr(word) : std::u16string_view();
  keys->ownTexts.push_back(indexKey(word < name.size() ? name.substr(word) : std::u16string(), true));
  return keys->ownTexts.back();
}

// (1) the name from the word on, (2) the region, (3) a street of a box five
// times larger first, (4) the whole names.
void sortIndex(const StreetSearchBuilder* builder, const std::vector<StreetInput>& streets,
               std::vector<StreetSearchBuilder::Entry>* index, bool substituted) {
  // Carries the entry with its ready keys, so that comparisons build no strings. The views point
  // into keys, which must live until the sort is done.
  struct Keyed {
    StreetSearchBuilder::Entry entry;
    std::uint64_t textPrefix;
    std::u16string_view text, name;
    std::int64_t size;
  };
  IndexKeys keys;
  keys.names.reserve(builder->recordNames.size());
  // All names have to be in place before the first view is taken, since growth of this vector
  // could move them.
  for (const std::u16string& name : builder->recordNames) keys.names.push_back(indexKey(name, substituted));
  std::vector<Keyed> keyed;
  keyed.reserve(index->size());
  for (const StreetSearchBuilder::Entry& e : *index) {
    const std::u16string& name = builder->recordNames[e.street];
    // Upper-cased keys compare as the comparison ignoring case does.
    const std::u16string_view text = entryKey(&keys, name, e.street, e.word, substituted);
    keyed.push_back({e, SearchText_Prefix(text), text, keys.names[e.street], boxSize(streets[e.street].extents)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // One integer comparison settles most of the order; the full text is read only when the
    // prefixes are equal.
    if (a.textPrefix != b.textPrefix) return a.textPrefix < b.textPrefix;
    if (a.text != b.text) return a.text < b.text;
    // Only these 14 bits of the region are written to the file, so only they take part in the
    // order.
    if ((a.entry.region & 0x3FFF) != (b.entry.region & 0x3FFF)) return (a.entry.region & 0x3FFF) < (b.entry.region & 0x3FFF);
    const std::int64_t small = std::min(a.size, b.size), large = std::max(a.size, b.size);
    // Sizes 100 and 600 give 0.17, so the larger street comes first; 100 and 400 give 0.25, and
    // the names decide. The test for a positive size avoids dividing zero by zero.
    if (large > 0 && double(small) / double(large) < 0.2) return a.size > b.size;
    // Entries equal in this too keep the builder's order, as the sort is stable.
    return a.name < b.name;
  });
  for (std::size_t k = 0; k < keyed.size(); ++k) (*index)[k] = keyed[k].entry;
}

// The record ordinal of every street with a record.
std::vector<std::uint32_t> recordOrdinals(const StreetSearchBuilder* builder) {
  std::vector<std::uint32_t> ordinals(builder->recordOffsets.size(), kNoPosition);
  // Ordinals follow the input order, which is also the order of the records in their buffer.
  // Streets without a record use up no number.
  std::uint32_t next = 0;
  for (std::size_t k = 0; k < ordinals.size(); ++k)
    if (builder->recordOffsets[k] != kNoPosition) ordinals[k] = next++;
  return ordinals;
}

// For each record, the first row of the sorted index that leads to it, stored low byte first in
// itemSize bytes. The index must be sorted before the call, as the rows are those of the file.
std::vector<std::uint8_t> firstPositions(const StreetSearchBuilder* builder,
                                         const std::vector<StreetSearchBuilder::Entry>& index, std::uint32_t itemSize) {
  const std::vector<std::uint32_t> ordinals = recordOrdinals(builder);
  std::uint32_t records = 0;
  for (std::uint32_t ordinal : ordinals) records += ordinal != kNoPosition;
  // A record without an index entry keeps all bits set.
  std::vector<std::uint8_t> positions(std::size_t(records) * itemSize, 0xFF);
  std::vector<bool> seen(records, false);
  for (std::size_t k = 0; k < index.size(); ++k) {
    const std::uint32_t ordinal = ordinals[index[k].street];
    // A street has one entry for each of its words; only the earliest row is kept.
    if (ordinal == kNoPosition || seen[ordinal]) continue;
    seen[ordinal] = true;
    for (std::uint32_t b = 0; b < itemSize; ++b)
      positions[std::size_t(ordinal) * itemSize + b] = static_cast<std::uint8_t>(k >> (8 * b));
  }
  return positions;
}

std::vector<std::uint8_t> newEntries(const StreetSearchBuilder* builder,
                                     const std::vector<StreetSearchBuilder::Entry>& index) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(6 * index.size());
  for (const StreetSearchBuilder::Entry& e : index) {
    const std::uint32_t offset = builder->recordOffsets[e.street];
    // Packs a 26-bit record offset around a 6-bit word position: the offset's low 24 bits, then
    // the word, then offset bits 24 and 25 on top. Offset 0x01000010 with word 5 gives 0x45000010.
    SearchBytes_Add32(&bytes, (offset & 0xFFFFFF) | (e.word & 0x3F) << 24 | ((offset >> 24) & 3) << 30);
    std::uint16_t word = e.region & 0x3FFF;
    const std::uint32_t houses = builder->houseCounts[e.street];
    // The two bits above the region give a rough house count: region 3 becomes 0x8003 with 150
    // houses and 0x4003 with 2, and stays 3 from 5 to 100 houses.
    if (houses > 100) word |= 0x8000;
    else if (houses < 5) word |= 0x4000;
    SearchBytes_Add16(&bytes, word);
  }
  return bytes;
}

std::vector<std::uint8_t> wideBytes(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) SearchBytes_Add16(&bytes, c);
  return bytes;
}

void fillHeader(const StreetSearchBuilder* builder, SearchHeader* h, std::uint16_t version, std::uint16_t language,
                std::uint16_t mapVersion, std::uint16_t mapSubversion) {
  h->version = version;
  h->kind = kSearchKindStreet;
  h->language = language;
  h->mapVersion = mapVersion;
  h->mapSubVersion = mapSubversion;
  h->hourStamp = static_cast<std::uint16_t>(PackedHoursNow());
  h->minuteStamp = PackedMinutesNow();
  h->largestRecord = builder->largestRecord;
  h->houseBlockBuffer = builder->largestHouseBlock;
  // If the box was never grown into a valid range, the header keeps the bounds it was created
  // with.
  if (builder->west <= builder->east) {
    h->south = builder->south * kStreetDegreesPerUnit;
    h->west = builder->west * kStreetDegreesPerUnit;
    h->north = builder->north * kStreetDegreesPerUnit;
    h->east = builder->east * kStreetDegreesPerUnit;
  }
}

// Derives the item count from the byte count, so the bytes must be a whole number of items; a
// remainder would be left out.
bool items(SearchFileWriter* writer, const std::vector<std::uint8_t>& bytes, std::uint16_t itemSize, ArrayRef* ref,
           bool planes) {
  return SearchFileWriter_Items(writer, bytes.data(), static_cast<std::uint32_t>(bytes.size() / itemSize), itemSize,
                                ref, planes);
}

bool itemsSized(SearchFileWriter* writer, const std::vector<std::uint8_t>& bytes, std::uint16_t itemSize,
                ArrayRefSized* ref) {
  return SearchFileWriter_ItemsSized(writer, bytes.data(), static_cast<std::uint32_t>(bytes.size() / itemSize),
                                     itemSize, ref, true);
}

bool recordsOf(SearchFileWriter* writer, const std::vector<std::uint8_t>& bytes) {
  cArray records;
  cArray_Init(&records, 1, 1);
  // An empty vector may have a null data pointer, so the array then stays as initialised.
  if (!bytes.empty()) cArray_AttachFixed(&records, const_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  return SearchFileWriter_Records(writer, &records);
}

bool writeNew(StreetSearchBuilder* builder, const std::vector<StreetInput>& streets, const char* path,
              SearchFileWriter* writer) {
  // Copies, because each index is put into its own order.
  std::vector<StreetSearchBuilder::Entry> index = builder->index, second;
  bool substitution = false;
  // One name with a substitutable letter is enough to call for the second index.
  for (const std::u16string& name : builder->recordNames)
    substitution = substitution || wstr_HasMappedLetter(static_cast<std::uint32_t>(name.size()), name.c_str());
  if (substitution) {
    // The second index holds the same entries, sorted by the substituted spelling. Without
    // substitution it stays empty and its section is left out at the end.
    second = index;
    sortIndex(builder, streets, &second, true);
  }
  sortIndex(builder, streets, &index, false);
  // Rows are those of the main index, not the second one, and three bytes hold row numbers up to
  // 0xFFFFFF.
  const std::vector<std::uint8_t> positions = firstPositions(builder, index, 3);
  const std::vector<std::uint8_t> entries = newEntries(builder, index), secondEntries = newEntries(builder, second);
  SearchHeader& h = writer->header;
  // The chain sets the order of the sections and stops at the first one that fails.
  return SearchFileWriter_Open(writer, path, true) && items(writer, builder->regions, 12, &h.regions, true) &&
         items(writer, wideBytes(builder->regionNames), 2, &h.wideNames, true) &&
         items(writer, entries, 6, &h.nameIndex, true) && recordsOf(writer, builder->records) &&
         items(writer, positions, 3, &h.streetPositions, true) &&
         itemsSized(writer, wideBytes(builder->alphabet.letters), 2, &h.alphabet) &&
         (secondEntries.empty() || itemsSized(writer, secondEntries, 6, &h.objectTables[kSearchSecondIndexTable]));
}

bool writeOld(StreetSearchBuilder* builder, const std::vector<StreetInput>& streets, const char* path,
              SearchFileWriter* writer) {
  std::vector<StreetSearchBuilder::Entry> index = builder->index;
  sortIndex(builder, streets, &index, false);
  const std::vector<std::uint8_t> positions = firstPositions(builder, index, 4);
  std::vector<std::uint8_t> entries;
  // For each upper-cased first letter, its first row in the index and its number of rows. The sort
  // ignores case, so the rows of one letter form a single run.
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> count;
  for (std::size_t k = 0; k < index.size(); ++k) {
    const StreetSearchBuilder::Entry& e = index[k];
    const std::u16string& name = builder->recordNames[e.street];
    SearchBytes_Add32(&entries, builder->recordOffsets[e.street]);
    SearchBytes_Add16(&entries, e.region & 0x3FFF);
    SearchBytes_Add16(&entries, 0);
    // The word's byte position inside the record, whose name starts at byte 12 with two bytes a
    // unit: word 4 is at byte 20. The limit in StreetName_WordsOld keeps this within one byte.
    entries.push_back(static_cast<std::uint8_t>(12 + 2 * e.word));
    // An empty name keeps its entry but has no first letter to count under.
    if (e.word >= name.size()) continue;
    const char16_t key = SearchText_UpperUnit(name[e.word]);
    if (first.size() <= key) {
      first.resize(std::size_t(key) + 1, -1);
      count.resize(std::size_t(key) + 1, 0);
    }
    if (first[key] < 0) first[key] = static_cast<std::int32_t>(k);
    ++count[key];
  }
  std::vector<std::uint8_t> letters;
  // The table is addressed by the letter's code, so unused codes are written too, with -1 as first
  // row and a count of 0.
  for (std::size_t key = 0; key < first.size(); ++key) {
    SearchBytes_Add32(&letters, static_cast<std::uint32_t>(first[key]));
    SearchBytes_Add32(&letters, static_cast<std::uint32_t>(count[key]));
  }
  // Single-byte region names at the offsets of the wide ones (one byte each).
  std::vector<std::uint8_t> narrowNames;
  for (std::size_t at = 0; at < builder->regionNames.size();) {
    const std::u16string name(builder->regionNames.c_str() + at);
    // One byte for each unit plus the closing zero keeps both name lists in step, so the single
    // offset in a region record serves either of them.
    std::string bytes(name.size() + 1, '\0');
    WideTo1251(static_cast<std::uint32_t>(bytes.size()), bytes.data(), name.c_str());
    narrowNames.insert(narrowNames.end(), bytes.begin(), bytes.end());
    at += name.size() + 1;
  }
  SearchHeader& h = writer->header;
  return SearchFileWriter_Open(writer, path, true) && items(writer, builder->regions, 12, &h.regions, false) &&
         items(writer, narrowNames, 1, &h.narrowNames, false) &&
         items(writer, wideBytes(builder->regionNames), 2, &h.wideNames, false) &&
         items(writer, letters, 8, &h.letters, false) && items(writer, entries, 9, &h.nameIndex, false) &&
         recordsOf(writer, builder->records) && items(writer, builder->houseBlocks, 1, &h.houseBlocks, false) &&
         items(writer, positions, 4, &h.streetPositions, false);
}

}  // namespace

std::int32_t StreetSearch_Write(StreetSearchBuilder* builder, const std::vector<StreetInput>& streets,
                                const char* path, std::uint16_t languageCode, std::uint16_t mapVersion,
                                std::uint16_t mapSubversion) {
  // A failure while making the records leaves no file written, whereas a non-negative notice does
  // not prevent writing.
  if (builder->status < 0) return builder->status;
  SearchFileWriter writer;
  // The old layout has no language of its own and gets 0.
  fillHeader(builder, &writer.header, builder->newLayout ? 7 : 5, builder->newLayout ? languageCode : 0, mapVersion,
             mapSubversion);
  const bool written = builder->newLayout ? writeNew(builder, streets, path, &writer)
                                          : writeOld(builder, streets, path, &writer);
  // Closing takes place even after a failed section and is told the outcome. A failure here
  // replaces any earlier notice in the status.
  if (!SearchFileWriter_Close(&writer, written)) builder->status = kStreetWriteFailed;
  return builder->status;
}
