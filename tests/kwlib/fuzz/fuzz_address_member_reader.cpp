// Address members of any content through the shared reader: the entries,
// whether each list lies inside, every house of the lists that do, and the
// range test of every house text.

#include <cstddef>
#include <cstdint>

#include "kwlib/search/address_member.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> member(data, size);
  std::vector<AddressMemberEntry> entries;
  if (!AddressMember_ReadEntries(member, &entries)) return 0;
  const auto count = static_cast<std::uint32_t>(entries.size());
  for (const AddressMemberEntry& entry : entries) {
    if (!AddressMember_ListInside(member, count, entry)) continue;
    for (const AddressMemberHouse& house : AddressMember_Houses(member, count, entry)) {
      std::int32_t end = 0;
      AddressMember_IsRange(house.text, &end);
    }
  }
  return 0;
}
