#pragma once
// Search members for the checker's tests, written by hand from the stored
// layouts of the workbench's export (216-byte "ESWK" header, arrays after
// it): town searches of version 6 (map records, 9-byte index entries, town
// records with street counts), POI searches of version 10 or 11 (towns,
// class codes, 12-byte index entries, scrambled or plain records with
// attributes, 20- and 36-byte tiles, groups), and the member "address".
// Street searches of version 5 come from the workbench tests' address file
// fixture (tests/kwlib/workbench/address_file_fixture.h).

#include <cstdint>
#include <string>
#include <vector>

namespace qctest {

// Degrees to integer angles, truncated.
std::int32_t kitAngle(double degrees);

struct KitTown {
  std::u16string name;
  double latitude = 0, longitude = 0;
  std::uint16_t streets = 0;
  std::uint16_t region = 0;  // the map record
  bool main = false;
};

// A town search: one region (map record) per name, one index entry per town.
std::string townSearch(const std::vector<std::u16string>& regions, const std::vector<KitTown>& towns,
                       std::uint16_t version = 6);

struct KitPoiAttribute {
  std::uint16_t code = 0;
  std::uint16_t type = 1;  // 1 integer, 4 UTF-16 text, 6 list, 9: an unknown type
  std::int32_t integer = 0;
  std::u16string text;
  std::vector<std::uint16_t> list;
};

struct KitPoi {
  std::u16string name;
  double latitude = 0, longitude = 0;
  std::uint16_t code = 0;
  std::uint16_t region = 0;
  std::vector<KitPoiAttribute> attributes;
};

struct PoiSearch {
  std::uint16_t version = 10;
  bool scrambled = true;
  std::uint16_t columns = 2, rows = 2;
  std::u16string topic = u"topic:GeneralPOI";
  std::vector<std::u16string> regions{u"", u"Vaduz"};
  std::vector<KitPoi> pois;
  // Damage: tiles left out of the tile table; a tile's POI count raised; a
  // tile's first group moved past the group table.
  std::uint32_t droppedTiles = 0;
  std::int32_t raisedTile = -1;
  std::int32_t groupPastTable = -1;
  // A POI whose record lies a degree north of the place its tile was chosen by.
  std::int32_t misplacedPoi = -1;

  // Every word of a name is indexed (so a POI of two words is met twice).
  std::string bytes() const;
};

struct KitAddressStreet {
  std::uint32_t key = 1;
  std::vector<std::string> buildings;  // number texts
  std::int32_t sharedWith = -1;        // uses the block of an earlier street
};

// The member "address": u16 880, the count, the records, the blocks.
std::string addressMember(const std::vector<KitAddressStreet>& streets);

// A town text list: "1|Towns|<code page>" and the lines "name|lat|lon".
std::string townTextList(const std::vector<std::string>& lines, unsigned codePage = 1251);

}  // namespace qctest
