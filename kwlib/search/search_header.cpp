/*
 * Converts search file headers between their little-endian bytes and SearchHeader, and checks the
 * tables they place against the file size. One visitor pairs each field with its offset; the read
 * and write lambdas handed to it do the copying and skip a field that ends past the given size.
 * When loading, the stored form gives the size to pass to the reader, and the fit check then works
 * on the filled header.
 */
#include "kwlib/search/search_header.h"

#include <cstring>
#include <span>
#include <type_traits>

#include "platform/bytes/byte_io.h"

namespace {

constexpr std::uint8_t kSearchMagic[4] = {'E', 'S', 'W', 'K'};

// Every field with its offset, so reader and writer walk one list.
template <class Visit>
void visitSearchHeader(SearchHeader& h, Visit visit) {
  // The C++ type of a field sets how many bytes are stored, so changing a type in SearchHeader
  // changes the file layout.
  visit(4, h.version);
  visit(6, h.hourStamp);
  visit(8, h.mapVersion);
  visit(10, h.mapSubVersion);
  visit(12, h.language);
  visit(16, h.checksum);
  visit(20, h.headerSize);
  visit(24, h.kind);
  visit(28, h.largestRecord);
  visit(32, h.south);
  visit(40, h.west);
  visit(48, h.north);
  visit(56, h.east);
  visit(64, h.columns);
  visit(66, h.rows);
  visit(68, h.flags);
  // The order here is the file order: entry k lies at 72 + 8k, so houseBlocks (k = 9) has its
  // offset at 144 and its count at 148.
  ArrayRef* refs[] = {&h.regions, &h.classCodes, &h.narrowNames, &h.wideNames, &h.letters,
                      &h.nameIndex, &h.cells, &h.words16, &h.recordArea, &h.houseBlocks};
  for (std::uint32_t k = 0; k < 10; ++k) {
    visit(72 + 8 * k, refs[k]->offset);
    visit(76 + 8 * k, refs[k]->count);
  }
  visit(152, h.houseBlockBuffer);
  visit(156, h.streetPositions.offset);
  visit(160, h.streetPositions.count);
  auto sized = [&](std::uint32_t at, ArrayRefSized& ref) {
    visit(at, ref.offset);
    visit(at + 4, ref.count);
    visit(at + 8, ref.itemSize);
  };
  sized(164, h.objectCells);
  sized(176, h.categoryRuns);
  visit(188, h.minuteStamp);
  sized(192, h.extraItems);
  visit(224, h.packedBase);
  visit(228, h.packedLength);
  visit(232, h.packedWord);
  sized(236, h.packedCells);
  sized(248, h.packedCells2);
  sized(260, h.alphabet);
  // The last table starts at 272 + 12 * 7 = 356 and ends at 368, the full header size.
  for (std::uint32_t k = 0; k < kSearchObjectTables; ++k) sized(272 + 12 * k, h.objectTables[k]);
}

}  // namespace

bool SearchHeader_Read(const std::uint8_t* bytes, std::uint32_t size, SearchHeader* header) {
  if (size < kSearchHeaderWorkbenchBytes || std::memcmp(bytes, kSearchMagic, 4) != 0) return false;
  *header = SearchHeader{};
  visitSearchHeader(*header, [&](std::uint32_t at, auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    // With 216 bytes, packedBase would end at 228, so it is skipped and keeps its default.
    if (at + sizeof(Field) > size) return;
    if constexpr (std::is_same_v<Field, double>) field = platform::bytes::loadF64le(bytes + at);
    else field = static_cast<Field>(platform::bytes::loadLe(bytes + at, sizeof(Field)));
  });
  return true;
}

std::uint32_t SearchHeader_StoredForm(const std::uint8_t* bytes, std::uint32_t size) {
  if (size < kSearchHeaderWorkbenchBytes) return 0;
  return platform::bytes::loadU32le(bytes + 20) < kSearchHeaderBytes ? kSearchHeaderWorkbenchBytes : kSearchHeaderBytes;
}

bool SearchHeader_FitsFile(const SearchHeader& h, std::uint32_t storedForm, std::uint64_t fileSize) {
  const auto within = [&](std::uint64_t offset, std::uint64_t bytes) {
    // An empty table passes whatever its offset. The sum is 64-bit, so an offset near 4 GiB cannot
    // wrap round.
    return bytes == 0 || offset + bytes <= fileSize;
  };
  if (h.packedLength != 0) return within(h.packedBase, h.packedLength);
  for (const ArrayRef* ref : {&h.regions, &h.classCodes, &h.narrowNames, &h.wideNames, &h.letters, &h.nameIndex,
                              &h.cells, &h.words16, &h.recordArea, &h.houseBlocks, &h.streetPositions})
    if (!within(ref->offset, ref->count)) return false;
  if (storedForm != kSearchHeaderWorkbenchBytes) return true;
  for (const ArrayRefSized* ref : {&h.objectCells, &h.categoryRuns, &h.extraItems})
    if (!within(ref->offset, std::uint64_t(ref->count) * (ref->itemSize & 0xFFFFu))) return false;
  return true;
}

void SearchHeader_Write(const SearchHeader& header, std::uint8_t* out, std::uint32_t size) {
  // Clearing first gives zeros to bytes no field covers, such as 14 to 15 and 204 to 223.
  std::memset(out, 0, size);
  std::memcpy(out, kSearchMagic, 4);
  SearchHeader copy = header;
  visitSearchHeader(copy, [&](std::uint32_t at, auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    if (at + sizeof(Field) > size) return;
    if constexpr (std::is_same_v<Field, double>) platform::bytes::storeF64le(out + at, field);
    else platform::bytes::storeLe(out + at, field, sizeof(Field));
  });
}
