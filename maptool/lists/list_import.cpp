// The shared part of the list importers: regions, point records, the sorted
// word index with its letter table, and the file.

#include "maptool/lists/list_import.h"

#include <algorithm>
#include <numeric>

#include "kwlib/files/c_file.h"
#include "kwlib/maptool/kwlib.h"
#include "maptool/search/search_writer.h"

using kwlib::maptool::PackedHoursNow;

namespace {

// One slot for every value of the 16-bit letterKey, so a key can index the letter arrays in
// SortWordIndex without a range check.
constexpr std::uint32_t kListLetterKeys = 65536;
// The low 14 bits of a region field hold its number. kListMaxRegions is 16383, so every index
// appendRegion hands out fits under this mask.
constexpr std::uint16_t kListRegionBits = 0x3FFF;

// Only adds the fixed-size record; the caller appends the name afterwards, and only when the
// result is not -1.
std::int32_t appendRegion(ListImportContext* context, std::uint32_t nameOffset, bool flag) {
  const auto index = static_cast<std::uint32_t>(context->regions.size() / 12);
  // The last index given out is 16381: there 16382 is still below the limit, while index 16382 is
  // refused before anything is written.
  if (index + 1 >= kListMaxRegions) return -1;
  SearchBytes_Add32(&context->regions, 0xFFFFFFFFu);
  SearchBytes_Add16(&context->regions, flag ? 1 : 0);
  SearchBytes_Add16(&context->regions, 0);
  SearchBytes_Add32(&context->regions, nameOffset);
  return static_cast<std::int32_t>(index);
}

// Reads back the last field of the record, least significant byte first. The offset counts
// characters, so it can be added directly to either name array's pointer.
std::uint32_t regionNameOffset(const ListImportContext* context, std::uint32_t region) {
  const std::uint8_t* record = context->regions.data() + std::size_t(region) * 12 + 8;
  return record[0] | record[1] << 8 | record[2] << 16 | std::uint32_t(record[3]) << 24;
}

}  // namespace

// A region that already exists keeps the flag it was created with; the flag passed here counts
// only for a new one.
std::int32_t AddRegionWide(ListImportContext* context, const std::u16string& name, bool flag) {
  const auto count = static_cast<std::uint32_t>(context->regions.size() / 12);
  for (std::uint32_t r = 0; r < count; ++r)
    if (name == context->wideRegionNames.c_str() + regionNameOffset(context, r)) return static_cast<std::int32_t>(r);
  // The size before the append is where the new name will start. After "Ab" and its zero the array
  // holds three units, so the next name starts at 3.
  const std::int32_t index = appendRegion(context, static_cast<std::uint32_t>(context->wideRegionNames.size()), flag);
  if (index < 0) return -1;
  context->wideRegionNames += name;
  context->wideRegionNames.push_back(0);
  return index;
}

// Regions are tried in the order they were added, so with "Nor" stored before "North" the title
// "North 1" gives "Nor". nameLength matters only when no stored name fits.
std::int32_t AddRegionAnsi(ListImportContext* context, const std::string& title, std::size_t nameLength, bool flag) {
  const auto count = static_cast<std::uint32_t>(context->regions.size() / 12);
  for (std::uint32_t r = 0; r < count; ++r)
    if (title.starts_with(context->narrowRegionNames.c_str() + regionNameOffset(context, r)))
      return static_cast<std::int32_t>(r);
  const std::int32_t index = appendRegion(context, static_cast<std::uint32_t>(context->narrowRegionNames.size()), flag);
  if (index < 0) return -1;
  context->narrowRegionNames.append(title, 0, nameLength);
  context->narrowRegionNames.push_back(0);
  return index;
}

// The context starts with south and west at the largest value and north and east at the smallest,
// so the first point sets all four edges.
std::uint32_t ListImport_AddPoint(ListImportContext* context, std::int32_t latitude, std::int32_t longitude,
                                  bool mainTown, const std::vector<std::uint8_t>& nameBytes) {
  context->south = std::min(context->south, latitude);
  context->north = std::max(context->north, latitude);
  context->west = std::min(context->west, longitude);
  context->east = std::max(context->east, longitude);
  std::vector<std::uint8_t>& out = context->records;
  const auto offset = static_cast<std::uint32_t>(out.size());
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(latitude));
  SearchBytes_Add32(&out, static_cast<std::uint32_t>(longitude));
  SearchBytes_Add32(&out, mainTown ? 1 : 0);
  out.insert(out.end(), nameBytes.begin(), nameBytes.end());
  return offset;
}

// Sorts positions instead of the words themselves, so context->words keeps its order. Being
// stable, the sort leaves entries that compare equal in the order they were added.
void SortWordIndex(ListImportContext* context) {
  const std::vector<ListWord>& words = context->words;
  std::vector<std::uint32_t> order(words.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const ListWord& x = words[a];
    const ListWord& y = words[b];
    if (x.text != y.text) return x.text < y.text;
    const std::u16string& nameX = context->nameTexts[x.name];
    const std::u16string& nameY = context->nameTexts[y.name];
    if (nameX != nameY) return nameX < nameY;
    // Only the region number decides here; the upper two bits are ignored in the order but still
    // stored with the entry below.
    return (x.region & kListRegionBits) < (y.region & kListRegionBits);
  });
  context->wordIndex.clear();
  // Sorted keys 65, 65, 67 give key 65 first 0 and count 2, key 67 first 2 and count 1, and key 66
  // stays at -1 and 0. The table then ends after key 67, with 68 entries.
  std::vector<std::int32_t> first(kListLetterKeys, -1), count(kListLetterKeys, 0);
  std::int32_t lastKey = -1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const ListWord& word = words[order[k]];
    SearchBytes_Add32(&context->wordIndex, word.record);
    SearchBytes_Add16(&context->wordIndex, word.region);
    SearchBytes_Add16(&context->wordIndex, word.second);
    context->wordIndex.push_back(word.offset);
    // Keeps the position in sorted order, not in context->words. The sort does not compare
    // letterKey, so first and count describe one run only if words with equal keys sort next to
    // each other.
    if (first[word.letterKey] < 0) first[word.letterKey] = static_cast<std::int32_t>(k);
    ++count[word.letterKey];
    lastKey = std::max<std::int32_t>(lastKey, word.letterKey);
  }
  context->letters.clear();
  // With no words lastKey is still -1 and the letter table stays empty.
  for (std::int32_t key = 0; key <= lastKey; ++key) {
    SearchBytes_Add32(&context->letters, static_cast<std::uint32_t>(first[std::size_t(key)]));
    SearchBytes_Add32(&context->letters, static_cast<std::uint32_t>(count[std::size_t(key)]));
  }
}

// SortWordIndex must run first: this writes the stored wordIndex and letters, not context->words.
bool ListImport_Write(ListImportContext* context, const char* path) {
  SearchFileWriter writer;
  SearchHeader& h = writer.header;
  h.version = 6;
  h.kind = kSearchKindTown;
  h.hourStamp = static_cast<std::uint16_t>(PackedHoursNow());
  h.minuteStamp = PackedMinutesNow();
  // ListImport_AddPoint does not update this value, so it must be set in the context before the
  // file is written.
  h.largestRecord = context->largestRecord;
  // The rectangle as it stands, also when no point widened it.
  SearchHeader_SetAngles(&h, context->south, context->west, context->north, context->east);
  auto items = [&](const void* data, std::size_t bytes, std::uint16_t itemSize, ArrayRef* ref) {
    return SearchFileWriter_Bytes(&writer, data, bytes, itemSize, ref);
  };
  // The extra bytes and words are never filled here; they are written empty.
  const bool ok = SearchFileWriter_Open(&writer, path, false) &&
                  items(context->regions.data(), context->regions.size(), 12, &h.regions) &&
                  items(context->narrowRegionNames.data(), context->narrowRegionNames.size(), 1, &h.narrowNames) &&
                  items(context->wideRegionNames.data(), context->wideRegionNames.size() * 2, 2, &h.wideNames) &&
                  items(context->letters.data(), context->letters.size(), 8, &h.letters) &&
                  items(context->wordIndex.data(), context->wordIndex.size(), 9, &h.nameIndex) &&
                  items(nullptr, 0, 1, &h.cells) && items(nullptr, 0, 2, &h.words16) &&
                  SearchFileWriter_RecordBytes(&writer, context->records);
  // Reached after a failure too, since the chain above stops at the first step that fails; the
  // writer is closed either way and told the outcome.
  return SearchFileWriter_Close(&writer, ok);
}

// "lists/Towns//" gives "Towns"; a path made only of separators gives an empty name.
std::string ListImport_FolderName(const std::string& folder) {
  std::string path = folder;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Only the last dot counts: "a.b.txt" gives "a.b", and ".txt" gives an empty title.
std::string ListImport_Title(const std::string& fileName) {
  const std::size_t dot = fileName.find_last_of('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::vector<ListFile> ListImport_Files(const char* folder) {
  std::vector<ListFile> files;
  cPath search(folder, true);
  cFile found;
  while (cFile::FindNextFile(search, found)) files.push_back({found.GetNameExt(), found.Text()});
  return files;
}
