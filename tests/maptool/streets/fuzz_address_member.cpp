// Any bytes as an "address" member: the reader must keep every house read
// inside the member, and the records made from it must build.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "maptool/streets/street_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool newLayout : {true, false}) {
    StreetSearchBuilder builder;
    StreetSearchBuilder_Init(&builder, newLayout);
    std::vector<std::int32_t> items;
    const std::int32_t status = ReadAddressMember(&builder, data, size, 4, &items);
    if (status < 0) continue;
    builder.status = status;
    std::vector<StreetInput> streets(4);
    for (std::size_t k = 0; k < streets.size(); ++k) {
      streets[k].name = u"Street";
      streets[k].address = items[k];
    }
    StreetSearch_SetMainTown(&builder, u"Town", u"");
    StreetSearch_MakeRecords(&builder, streets);
  }
  return 0;
}
