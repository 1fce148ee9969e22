// Any bytes as a search member: the loaders must refuse damage without
// reading outside the bytes, and whatever loads must answer its queries.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"

using kwlib::maptool::KwStreamMemory;

namespace {

// Runs each kind of query on data that may be damaged. The walks are capped, at 256 matches with
// 64 houses each for example, so that an index claiming a huge number of entries cannot stall a
// run.
void ask(SearchData* data) {
  data->query.text.clear();
  SearchMatch match;
  if (SearchData_StartNameSearch(data))
    for (int n = 0; n < 256 && SearchData_NextMatch(data, &match); ++n) {
      double latitude = 0, longitude = 0;
      std::u16string number;
      if (SearchData_StartHouses(data, match.recordOffset))
        for (int h = 0; h < 64 && SearchData_NextHouse(data, &latitude, &longitude, &number); ++h) {
        }
    }
  data->query.text.clear();  // push_back: GCC 12 warns falsely about assigning a literal here
  data->query.text.push_back(u'A');
  // The visited bitmap still holds the records reported above, so this pass mainly exercises the
  // lookup of a non-empty key.
  if (SearchData_StartNameSearch(data))
    for (int n = 0; n < 64 && SearchData_NextMatch(data, &match); ++n) {
    }
  SearchData_ResetMarks(data);
  for (int n = 0; n < 256 && SearchData_NextRecord(data, &match); ++n) {
    std::uint32_t head[3] = {}, cursor = 0, bytes = 0;
    std::u16string name;
    SearchData_GetRecord(data, head, &cursor, match.recordOffset | kSearchRecordRef, &name);
    SearchData_ReadRecord(data, match.recordOffset, &bytes);
    double south = 0, west = 0, north = 0, east = 0;
    std::uint32_t houses = 0;
    SearchData_StreetBox(data, match.recordOffset, &south, &west, &north, &east, &houses);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  // The same bytes go through the loader as each member kind, with a fresh image and fresh data
  // every time, so nothing is carried from one load to the next.
  for (const std::int32_t kind : {56, 64, 66}) {
    cArray image;
    cArray_Init(&image, 1, 4096);
    cArray_Assign(&image, static_cast<std::uint32_t>(size), input);
    SearchData data;
    SearchData_Init(&data);
    if (SearchData_Load(0, &data, new KwStreamMemory(&image), kind, 0, kind != 66)) ask(&data);
    // The stream is built on the image, so the data is destroyed before the image is freed. That
    // also runs after a refused load.
    SearchData_Destroy(&data);
    cArray_Free(&image);
  }
  cArray image;
  cArray_Init(&image, 1, 4096);
  cArray_Assign(&image, static_cast<std::uint32_t>(size), input);
  SearchData towns;
  SearchData_Init(&towns);
  if (SearchData_LoadTownsOld(&towns, new KwStreamMemory(&image))) ask(&towns);
  SearchData_Destroy(&towns);
  cArray_Free(&image);
  // Descrambling changes the bytes in place, and the fuzzer's input is const, so it works on a
  // copy.
  std::vector<std::uint8_t> copy(input, input + size);
  SearchData_DescrambleRecords(copy.data(), static_cast<std::uint32_t>(copy.size()));
  return 0;
}
