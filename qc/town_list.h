#pragma once
// The map's town list as the checker builds it: one town per region of the
// street search, framed by its streets and buildings, merged with the town
// text lists stored in the map; then checked for towns larger than 20 km
// and names with forbidden letters.

#include <cstdint>
#include <string>
#include <vector>

#include "qc/test_context.h"

namespace qc {

struct TownEntry {
  // Frame and centre in integer angles (11930464.711111112 units a degree);
  // a fresh frame is empty (west and south largest, east and north smallest).
  std::int32_t west = 0x7FFFFFFF, south = 0x7FFFFFFF;
  std::int32_t east = static_cast<std::int32_t>(0x80000000u), north = static_cast<std::int32_t>(0x80000000u);
  std::int32_t centreLongitude = 0, centreLatitude = 0;
  std::u16string name;
  std::uint32_t streets = 0;
  bool withAddresses = false;
  std::uint32_t met = 1;
  bool own = false;
};

// The town text lists a map may hold, in the order they are merged.
extern const char* const kTownTextLists[24];

class TownList {
 public:
  // Towns from the street search ("#roads:") and the text lists; false when
  // the street search cannot be read. *regions: the street search's regions.
  bool BuildTownList(TestContext& context, std::uint32_t* regions);
  // Merges one text list member; false when it was not read.
  bool AddTownTextList(TestContext& context, const char* member);
  // The size and letter findings of every town.
  std::u16string CheckTownList() const;
  const std::vector<TownEntry>& towns() const { return m_towns; }

 private:
  void addTextLine(std::uint32_t codePage, const std::string& line);

  std::vector<TownEntry> m_towns;  // sorted by name, case ignored, once built
};

}  // namespace qc
