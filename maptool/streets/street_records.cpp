// Street records: the town of each street as a region, the record in the
// new or the old layout, its index entries and, in the old layout, its house
// block with junctions.

#include <algorithm>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_writer.h"
#include "maptool/streets/street_builder.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::wstr_Compare;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;
using platform::bytes::storeU16le;
using platform::bytes::storeU32le;

// Turns street inputs into byte records, town regions and index entries, all appended to the
// StreetSearchBuilder that the functions share. StreetSearchBuilder_Init comes first because it
// picks the layout, then StreetSearch_SetMainTown, so that the main town becomes region 0, then
// StreetSearch_MakeRecords. That last call walks the streets in input order and hands each to the
// maker of the new or the old layout. A maker that returns false has already set the builder's
// status, and the walk ends there. In the old layout the junctions hold placeholders until the
// last record is made.
constexpr std::size_t kStreetNameLimit = 511;
constexpr std::size_t kOldNameLimit = 512;
constexpr std::uint16_t kRegionOwnMap = 0x0002;
constexpr std::uint16_t kRegionLinked = 0x0004;
constexpr std::uint16_t kRegionDefaultTown = 0x0008;
// Must stay equal to the value street_write.cpp tests for when it numbers the records.
constexpr std::uint32_t kNoStreetRecord = 0xFFFFFFFFu;


// Strips spaces only, not tabs; a text of nothing but spaces becomes empty.
std::u16string trimmed(const std::u16string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && text[first] == u' ') ++first;
  while (last > first && text[last - 1] == u' ') --last;
  return text.substr(first, last - first);
}

// The region of a town name: found among the regions by name (ignoring case)
// or appended; -1 past the region limit.
std::int32_t townRegion(StreetSearchBuilder* builder, const std::u16string& name, std::uint16_t flags) {
  const std::u16string key = SearchText_Upper(name);
  const auto found = builder->regionByKey.find(key);
  // A known town keeps the flags it was created with; the flags argument counts only for a new
  // region.
  if (found != builder->regionByKey.end()) return static_cast<std::int32_t>(found->second);
  // A region takes 12 bytes: a 32-bit word of ones, flags at byte 4, the linked region at byte 6
  // and the name offset at byte 8. With 36 bytes present the next region is number 3.
  const auto region = static_cast<std::uint32_t>(builder->regions.size() / 12);
  if (region >= kStreetMaxRegions) return -1;
  if (!builder->defaultTown.empty() && wstr_Compare(name.c_str(), builder->defaultTown.c_str(), false) == 0)
    flags |= kRegionDefaultTown;
  SearchBytes_Add32(&builder->regions, 0xFFFFFFFFu);
  SearchBytes_Add16(&builder->regions, flags);
  SearchBytes_Add16(&builder->regions, 0);
  // The offset counts UTF-16 units, not bytes, and is taken before the name is appended. After a
  // first name of three letters and its zero, the second starts at 4.
  SearchBytes_Add32(&builder->regions, static_cast<std::uint32_t>(builder->regionNames.size()));
  builder->regionNames += name;
  builder->regionNames.push_back(0);
  builder->regionByKey.emplace(key, region);
  return static_cast<std::int32_t>(region);
}

// Keeps a negative status, so a notice cannot hide a failure; any other status is replaced by the
// newest one.
void setStatus(StreetSearchBuilder* builder, std::int32_t status) {
  if (builder->status >= 0) builder->status = status;
}

// The street's region from its town in parentheses and its linked town
// (attribute 17524, flag 4, the street's region remembering it + 1).
bool streetRegion(StreetSearchBuilder* builder, const StreetInput& street, const std::u16string* town,
                  std::uint32_t* region) {
  *region = 0;
  // Without a town of its own the street stays in region 0, the main town.
  if (town != nullptr) {
    const std::int32_t found = townRegion(builder, *town, 0);
    if (found < 0) return false;
    *region = static_cast<std::uint32_t>(found);
  }
  if (!street.linkedTown.empty()) {
    const std::int32_t linked = townRegion(builder, trimmed(street.linkedTown), 0);
    if (linked < 0) return false;
    // Taken only after townRegion, which may append a region and move the bytes to a new buffer.
    std::uint8_t* record = builder->regions.data() + std::size_t(linked) * 12;
    storeU16le(record + 4, static_cast<std::uint16_t>(loadU16le(record + 4) | kRegionLinked));
    // Stored plus one so that 0 can mean no link: linked region 4 is written as 5. The field
    // belongs to the region, so a later street of the same region with another linked town
    // overwrites it.
    storeU16le(builder->regions.data() + std::size_t(*region) * 12 + 6, static_cast<std::uint16_t>(linked + 1));
  }
  return true;
}

bool isMainRoad(const StreetInput& street) { return street.roadClass >= 1 && street.roadClass <= 3; }

// Houses of the street's address entry, sorted by number then text when no
// street's data opens with a range.
std::vector<const AddressHouse*> housesOf(StreetSearchBuilder* builder, const StreetInput& street) {
  std::vector<const AddressHouse*> houses;
  // A negative or too large address index means a street without houses.
  if (street.address < 0 || std::size_t(street.address) >= builder->addresses.size()) return houses;
  // The returned pointers lead into this vector, so the builder's houses must not be added or
  // removed while a caller walks them.
  const std::vector<AddressHouse>& all = builder->addresses[std::size_t(street.address)].houses;
  houses.reserve(all.size());
  // Unsorted houses keep the order of the address entry.
  if (!builder->sortHouses) {
    for (const AddressHouse& house : all) houses.push_back(&house);
    return houses;
  }
  // Each number read once, not at every comparison.
  struct Numbered {
    std::int32_t number;
    const AddressHouse* house;
  };
  std::vector<Numbered> numbered;
  numbered.reserve(all.size());
  for (const AddressHouse& house : all) numbered.push_back({str_ToInt(house.text.c_str()), &house});
  // Houses with equal number and equal text keep their order from the entry, since the sort is
  // stable.
  std::stable_sort(numbered.begin(), numbered.end(), [](const Numbered& a, const Numbered& b) {
    if (a.number != b.number) return a.number < b.number;
    return str_Compare(a.house->text.c_str(), b.house->text.c_str(), false, nullptr) < 0;
  });
  for (const Numbered& n : numbered) houses.push_back(n.house);
  return houses;
}

// Works in the full-precision units of the extents; the scaling to degrees waits until the header
// is filled.
void growBounds(StreetSearchBuilder* builder, const StreetExtents& e) {
  builder->west = std::min(builder->west, e.westLon);
  builder->south = std::min(builder->south, e.southLat);
  builder->east = std::max(builder->east, e.eastLon);
  builder->north = std::max(builder->north, e.northLat);
}

void logStreet(StreetSearchBuilder* builder, const char16_t* before, const std::u16string& name, const char16_t* after) {
  builder->log += before;
  builder->log += name;
  builder->log += after;
}

// Whether units are skipped letters, asked of the letter tables once per unit
// (they do not change while the records are made).
class SkippedUnits {
 public:
  bool operator()(char16_t c) {
    std::int8_t& known = known_[c];
    if (known < 0) known = LetterTables_IsSkipped(c) ? 1 : 0;
    return known == 1;
  }

 private:
  // One slot for each possible char16_t, so the unit itself is the index; -1 marks a unit not
  // asked about yet.
  std::vector<std::int8_t> known_ = std::vector<std::int8_t>(0x10000, -1);
};

// Appends one record: latitude, longitude, length word at byte 8, house count at byte 10, name
// length at byte 12, name codes, the box in 12 bytes, then the houses. It returns false only
// before anything is added to the records, so a failure leaves no partial record, though a new
// region may remain.
bool MakeStreetRecordNew(StreetSearchBuilder* builder, const StreetInput& street, std::uint32_t position,
                   SkippedUnits* skipped) {
  std::u16string name = street.name;
  // Has to precede the search for a town, which knows only the form in parentheses: "Main^Kiev"
  // becomes "Main (Kiev)".
  wstr_CaretToParens(&name);
  name.erase(std::remove_if(name.begin(), name.end(), [skipped](char16_t c) { return (*skipped)(c); }), name.end());
  // The cut can take away the closing parenthesis, and the street then counts as one without a
  // town.
  if (name.size() > kStreetNameLimit) name.resize(kStreetNameLimit);
  // The town in parentheses at the end.
  std::u16string town;
  const std::u16string end = trimmed(name);
  const bool hasTown = !end.empty() && end.back() == u')' && end.find(u'(') != std::u16string::npos;
  // Takes the text between the last "(" and the final ")". In "Main St (Kiev)", 14 units with "("
  // at 8, this is 4 units from position 9.
  if (hasTown) town = trimmed(end.substr(end.rfind(u'(') + 1, end.size() - end.rfind(u'(') - 2));
  std::uint32_t region = 0;
  // Empty parentheses pass no town, so the street falls to region 0, yet it is not listed below as
  // unlinked.
  if (!streetRegion(builder, street, hasTown && !town.empty() ? &town : nullptr, &region)) {
    builder->status = kStreetTooManyRegions;
    return false;
  }
  if (!hasTown && isMainRoad(street)) builder->unlinkedMainRoads.push_back(name);
  std::vector<std::uint8_t> codes;
  if (!Alphabet_Encode(builder->alphabet, name, &codes)) {
    builder->status = kStreetAlphabetFull;
    return false;
  }
  // The length is stored in one byte. Only the codes are cut; the name kept for the index may be
  // longer.
  if (codes.size() > 255) codes.resize(255);
  std::vector<std::uint8_t>& out = builder->records;
  const auto offset = static_cast<std::uint32_t>(out.size());
  const StreetExtents& e = street.extents;
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(e.refLat));
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(e.refLon));
  // Room for the length and the house count, both filled in once the houses are written.
  SearchBytes_Add16(&out, 0);
  SearchBytes_Add16(&out, 0);
  out.push_back(static_cast<std::uint8_t>(codes.size()));
  out.insert(out.end(), codes.begin(), codes.end());
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(e.westLon >> 4));
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(e.southLat >> 4));
  // Each edge is shifted before the subtraction, so west plus width gives exactly the shifted east
  // edge. West 15 and east 32 become 0 and 2, width 2, where shifting the difference 17 would give
  // 1.
  SearchBytes_Add16(&out, static_cast<std::uint32_t>((e.eastLon >> 4) - (e.westLon >> 4)));
  SearchBytes_Add16(&out, static_cast<std::uint32_t>((e.northLat >> 4) - (e.southLat >> 4)));
  std::uint32_t houses = 0;
  bool empty = false, incorrect = false;
  std::vector<std::uint8_t> houseCodes;
  for (const AddressHouse* house : housesOf(builder, street)) {
    const std::u16string text = NormaliseHouseText(builder, house->wide);
    // A bad house is skipped and the street goes on; the flags make the log name the street once,
    // however many houses are affected.
    if (text.empty()) {
      empty = true;
      continue;
    }
    if (!Alphabet_Encode(builder->alphabet, text, &houseCodes) || houseCodes.size() > 255) {
      incorrect = true;
      continue;
    }
    // The record's length word holds 16 bits: further houses are left out.
    if (out.size() - offset + 9 + houseCodes.size() > 0xFFFF) break;
    // Houses store longitude first, unlike the street's reference point, which starts with
    // latitude.
    SearchBytes_Add32(&out, static_cast<std::uint32_t>(house->lon));
    SearchBytes_Add32(&out, static_cast<std::uint32_t>(house->lat));
    out.push_back(static_cast<std::uint8_t>(houseCodes.size()));
    out.insert(out.end(), houseCodes.begin(), houseCodes.end());
    ++houses;
  }
  if (empty) logStreet(builder, u"In the street '", name, u"' there are empty adresses.\r\n");
  if (incorrect) logStreet(builder, u"In the street '", name, u"' there are incorrect adresses.\r\n");
  if (empty || incorrect) setStatus(builder, kStreetAddressBugs);
  const auto length = static_cast<std::uint32_t>(out.size()) - offset;
  // The address is computed from the offset only now, because each append above may have moved the
  // buffer. The length counts the whole record, head included.
  storeU16le(out.data() + offset + 8, static_cast<std::uint16_t>(std::min<std::uint32_t>(length, 0xFFFF)));
  storeU16le(out.data() + offset + 10, static_cast<std::uint16_t>(std::min<std::uint32_t>(houses, 0x7FFF)));
  builder->largestRecord = std::max(builder->largestRecord, length);
  builder->recordOffsets[position] = offset;
  builder->houseCounts[position] = houses;
  // Word positions in the index refer to this cleaned and cut name, not to the input's name.
  builder->recordNames[position] = name;
  // Index entries.
  std::vector<std::uint32_t> words = StreetName_Words(name);
  if (words.empty()) {
    // A name without usable words still gets one entry, at position 0, so that the street is
    // present in the index. Only main roads are reported for it here.
    words.push_back(0);
    if (isMainRoad(street)) {
      logStreet(builder, u"The street '", name, u"' after the parsing has no name.\r\n");
      setStatus(builder, kStreetEmptyNames);
    }
  }
  // One entry for each word lets the street be found by any of them, and all of them carry the
  // same region.
  for (std::uint32_t word : words) builder->index.push_back({position, word, static_cast<std::uint16_t>(region)});
  growBounds(builder, e);
  return true;
}

// A junction's 32-bit offset field still to be filled. The place is an index into houseBlocks, not
// a pointer, so it outlives the growth of that vector.
struct JunctionFix {
  std::size_t at;
  std::uint32_t otherStreet;
};

// Appends latitude, longitude, the offset of the house block and, from byte 12, the zero-ended
// UTF-16 name; box, junctions and houses go to houseBlocks. It takes the whole street list because
// junctions refer to other streets by index.
bool MakeStreetRecordOld(StreetSearchBuilder* builder, const std::vector<StreetInput>& streets, std::uint32_t position,
                   std::vector<JunctionFix>* fixes) {
  const StreetInput& street = streets[position];
  std::u16string name = street.name;
  // A name this long ends the whole run, where the new layout would cut it.
  if (name.size() >= kOldNameLimit) {
    builder->status = kStreetFailed;
    return false;
  }
  std::u16string town;
  // The first "(" counts here, not the last, and the closing one may stand anywhere after it.
  const std::size_t open = name.find(u'(');
  const bool hasTown = open != std::u16string::npos && name.find(u')', open) != std::u16string::npos;
  if (hasTown) {
    const std::size_t close = name.find(u')', open);
    // Leading blanks, dashes, slashes and commas are dropped from the town. "Main (- Kiev) x"
    // gives the town "Kiev" and the street "Main"; what follows the ")" is lost.
    std::u16string inside = name.substr(open + 1, close - open - 1);
    std::size_t skip = 0;
    while (skip < inside.size() && (inside[skip] == u' ' || inside[skip] == u'-' || inside[skip] == u'/' || inside[skip] == u',')) ++skip;
    town = inside.substr(skip);
    wstr_CaretToParens(&town);
    name = trimmed(name.substr(0, open));
  }
  std::uint32_t region = 0;
  if (!streetRegion(builder, street, hasTown && !town.empty() ? &town : nullptr, &region)) {
    builder->status = kStreetTooManyRegions;
    return false;
  }
  std::vector<std::uint8_t>& out = builder->records;
  const auto offset = static_cast<std::uint32_t>(out.size());
  const StreetExtents& e = street.extents;
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(e.refLat));
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(e.refLon));
  // Must be read before the block is begun below, while the size is still the block's start.
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(builder->houseBlocks.size()));
  for (char16_t c : name) SearchBytes_Add16(&out, c);
  SearchBytes_Add16(&out, 0);
  builder->largestRecord = std::max(builder->largestRecord, static_cast<std::uint32_t>(out.size()) - offset);
  builder->recordOffsets[position] = offset;
  builder->recordNames[position] = name;
  std::vector<std::uint32_t> words = StreetName_WordsOld(name);
  if (words.empty()) {
    words.push_back(0);
    logStreet(builder, u"The street '", name, u"' after the parsing has no name.\r\n");
    setStatus(builder, kStreetEmptyNames);
  }
  for (std::uint32_t word : words) builder->index.push_back({position, word, static_cast<std::uint16_t>(region)});
  // The house block: the box, the junctions sorted by the other street's
  // name, and the houses of an address entry no earlier street used.
  std::vector<std::uint8_t>& block = builder->houseBlocks;
  // The block's start, from which the two counts at bytes 16 and 18 are addressed after the block
  // has grown.
  const std::size_t head = block.size();
  SearchBytes_Add32(&block, static_cast<std::uint32_t>(e.westLon));
  SearchBytes_Add32(&block, static_cast<std::uint32_t>(e.southLat));
  SearchBytes_Add32(&block, static_cast<std::uint32_t>(e.eastLon));
  SearchBytes_Add32(&block, static_cast<std::uint32_t>(e.northLat));
  // The top bit of the count word is a flag, which leaves 15 bits for the count.
  const auto junctions = static_cast<std::uint32_t>(std::min<std::size_t>(street.junctions.size(), 0x7FFF));
  SearchBytes_Add16(&block, junctions ? (junctions | 0x8000u) : 0u);
  SearchBytes_Add16(&block, 0);
  std::vector<const StreetJunction*> sorted;
  for (std::uint32_t k = 0; k < junctions; ++k)
    if (street.junctions[k].otherStreet < streets.size()) sorted.push_back(&street.junctions[k]);
  // Compares the input names, town included, not the shortened names of the records.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const StreetJunction* a, const StreetJunction* b) {
    return wstr_Compare(streets[a->otherStreet].name.c_str(), streets[b->otherStreet].name.c_str(), false) < 0;
  });
  // Replaces the first value, since junctions to streets outside the list were dropped. Three
  // junctions are stored as 0x8003, none as 0.
  storeU16le(block.data() + head + 16, static_cast<std::uint16_t>(sorted.empty() ? 0u : (sorted.size() | 0x8000u)));
  for (const StreetJunction* junction : sorted) {
    // The other street may come later in the list and have no offset yet, so its place is noted
    // and the field filled with ones.
    fixes->push_back({block.size(), junction->otherStreet});
    SearchBytes_Add32(&block, 0xFFFFFFFFu);
    SearchBytes_Add32(&block, static_cast<std::uint32_t>(junction->lon));
    SearchBytes_Add32(&block, static_cast<std::uint32_t>(junction->lat));
  }
  std::uint32_t houses = 0;
  if (street.address >= 0 && std::size_t(street.address) < builder->addresses.size() &&
      !builder->addresses[std::size_t(street.address)].used) {
    // Of several streets that share an address entry, the first in input order gets the houses;
    // the others are written with a count of 0.
    builder->addresses[std::size_t(street.address)].used = true;
    for (const AddressHouse* house : housesOf(builder, street)) {
      SearchBytes_Add32(&block, static_cast<std::uint32_t>(house->lon));
      SearchBytes_Add32(&block, static_cast<std::uint32_t>(house->lat));
      // The text goes in as it is, ended by a zero byte, without the normalising of the new
      // layout.
      block.insert(block.end(), house->text.begin(), house->text.end());
      block.push_back(0);
      ++houses;
    }
  }
  storeU16le(block.data() + head + 18, static_cast<std::uint16_t>(std::min<std::uint32_t>(houses, 0xFFFF)));
  builder->houseCounts[position] = houses;
  builder->largestHouseBlock = std::max(builder->largestHouseBlock, static_cast<std::uint32_t>(block.size() - head));
  growBounds(builder, e);
  return true;
}

// About the bytes of the new layout's records: heads, names and every house
// of the address entries, so the records grow in one step, not by doubling.
std::size_t newRecordsEstimate(const StreetSearchBuilder* builder, const std::vector<StreetInput>& streets) {
  // Serves only to reserve memory, so a wrong figure costs time, not correctness. The 29 covers
  // the 25 fixed bytes of a record and the two units by which wstr_CaretToParens can lengthen a
  // name.
  std::size_t bytes = 0;
  for (const StreetInput& street : streets) bytes += 29 + std::min<std::size_t>(street.name.size(), 255);
  for (const AddressEntry& entry : builder->addresses)
    for (const AddressHouse& house : entry.houses) bytes += 9 + house.wide.size();
  return bytes;
}

}  // namespace

void StreetSearchBuilder_Init(StreetSearchBuilder* builder, bool newLayout) {
  *builder = StreetSearchBuilder{};
  // Set after the reset above, which would otherwise wipe it.
  builder->newLayout = newLayout;
}

// Starts the region table anew, so it belongs before the records: index entries made earlier would
// keep numbers of regions that are gone. It succeeds only when the main town gets region 0.
bool StreetSearch_SetMainTown(StreetSearchBuilder* builder, const std::u16string& mainTown,
                              const std::u16string& defaultTown) {
  std::u16string name = mainTown;
  wstr_CaretToParens(&name);
  builder->regions.clear();
  builder->regionNames.clear();
  builder->regionByKey.clear();
  // Has to be known before townRegion runs, so that a main town that is also the default gets both
  // flags, 0x000A.
  builder->defaultTown = defaultTown;
  if (builder->newLayout) Alphabet_AddText(&builder->alphabet, name);
  return townRegion(builder, name, kRegionOwnMap) == 0;
}

std::int32_t StreetSearch_MakeRecords(StreetSearchBuilder* builder, const std::vector<StreetInput>& streets) {
  // Without a main town an unnamed region 0 is made, because streets without a town refer to it.
  if (builder->regions.empty() && !StreetSearch_SetMainTown(builder, u"", u"")) return kStreetFailed;
  builder->recordOffsets.assign(streets.size(), kNoStreetRecord);
  builder->houseCounts.assign(streets.size(), 0);
  builder->recordNames.assign(streets.size(), std::u16string());
  if (builder->newLayout) {
    // Every name must find its characters in the alphabet; house numbers
    // that do not are reported with their street.
    bool namesFit = true;
    for (const StreetInput& street : streets) {
      std::u16string name = street.name;
      wstr_CaretToParens(&name);
      // The call stands before the && so that it runs for each name, even after one has failed.
      namesFit = Alphabet_AddText(&builder->alphabet, name) && namesFit;
    }
    if (!namesFit) return builder->status = kStreetAlphabetFull;
    builder->records.reserve(builder->records.size() + newRecordsEstimate(builder, streets));
  }
  std::vector<JunctionFix> fixes;
  SkippedUnits skipped;
  // The first failure ends the run, and the junction placeholders then stay unfilled.
  for (std::uint32_t k = 0; k < streets.size(); ++k) {
    const bool made = builder->newLayout ? MakeStreetRecordNew(builder, streets[k], k, &skipped)
                                         : MakeStreetRecordOld(builder, streets, k, &fixes);
    if (!made) return builder->status;
  }
  // Runs when each street has its offset. Junctions to streets outside the list never entered the
  // fixes, so the index is in range.
  for (const JunctionFix& fix : fixes)
    storeU32le(builder->houseBlocks.data() + fix.at, builder->recordOffsets[fix.otherStreet]);
  if (!builder->unlinkedMainRoads.empty()) {
    builder->log += u"\tStreets not linked to towns towns\r\n";
    for (const std::u16string& road : builder->unlinkedMainRoads) builder->log += u"\t\t" + road + u"\r\n";
  }
  return builder->status;
}
