#pragma once
// The address search of a finished package (".ist", version 5; layout:
// kwlib/search/search_file.h and the address search reader): the named road
// objects of the information router cell grouped into streets (a name of
// more objects than a street takes into several), their towns, the words of
// their names, the streets they cross and the house numbers of the member
// "address".
//
// Record (record bytes): i32 latitude, i32 longitude of the street's middle
// point, u32 offset of its house blob, the name in UTF-16 with its 0.
// House blob: i32 west, south, east, north; u16 crossings (bit 15 while
// building: the street has crossings not yet resolved); u16 houses; the
// crossings {u32 first word entry of the crossing street, i32 latitude,
// i32 longitude}; the houses {i32 longitude, i32 latitude, text with its 0}.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kwlib/search/address_member.h"
#include "kwlib/workbench/cell/cell_cursor.h"
#include "kwlib/workbench/map/map_set.h"

// Statuses of AddressIndexBuilder_Build.
inline constexpr int kAddressIndexWritten = 0;
inline constexpr int kAddressIndexFailed = 1;      // no container, memory, a name too long
inline constexpr int kAddressIndexBadPart = 2;     // a road object's part cannot be read
inline constexpr int kAddressIndexNoRouter = 4;    // the information router cell cannot be opened
inline constexpr int kAddressIndexMemberBugs = 5;  // written; the address member is inconsistent
inline constexpr int kAddressIndexEmptyNames = 6;  // written; a street gave no word
inline constexpr int kAddressIndexWriteFailed = 7;

inline constexpr std::uint32_t kAddressStreetMaxObjects = 2560;
inline constexpr std::size_t kAddressMaxNameChars = 512;

struct AddressIndexBuilder {
  struct RoadObject {
    std::int32_t representative = -1;
    std::int32_t addressEntry = -1;
    std::uint32_t record = 0xFFFFFFFF;
    std::int32_t firstWord = -1;
    std::int32_t shape = -1;
  };
  struct Shape {
    std::int32_t west = 0, south = 0, east = 0, north = 0, middleLongitude = 0, middleLatitude = 0;
  };
  struct Town {
    std::uint32_t mainMark = 0xFFFFFFFF;
    std::uint16_t flags = 0;
    std::uint16_t area = 0;
    std::uint32_t namePosition = 0;
  };
  struct Crossing {
    std::int32_t representative = -1;
    std::int32_t latitude = 0, longitude = 0;
  };
  struct Word {
    std::uint32_t record = 0;  // the representative until the records are known
    std::int32_t representative = -1;
    std::uint16_t townFlags = 0;
    std::uint16_t second = 0;
    std::uint8_t offset = 0;  // byte offset of the word in its record
    std::uint32_t position = 0;  // character position of the word in the name
  };

  std::vector<std::uint8_t> streetRecords, blobs;  // the streets' records, back to back
  std::vector<Word> words;
  std::u16string townNames;
  std::vector<std::uint32_t> townOrder;
  std::vector<Town> towns;
  std::vector<RoadObject> objects;
  std::vector<std::uint8_t> address;  // the member's bytes
  std::vector<AddressMemberEntry> entries;
  std::vector<std::uint32_t> objectMap;
  std::vector<Shape> shapes;
  std::vector<std::vector<Crossing>> crossingsOfStreet;  // by representative, once added
  std::vector<std::uint32_t> blobOfStreet;                // by representative
  std::vector<std::uint32_t> houseCountOfStreet;          // by representative
  // A name of more objects than a street takes, split into several streets.
  struct SplitStreet {
    std::u16string name;
    std::uint32_t objects = 0, streets = 0;
  };
  std::vector<SplitStreet> splitStreets;
  std::string outputPath;
  std::int32_t currentTown = 0;
  std::uint32_t longestRecord = 0, longestBlob = 0;
  int status = kAddressIndexFailed;
  std::uint32_t systemType = 3;
  bool keepHouseOrder = false;
  bool memberRead = false;
};

void AddressIndexBuilder_Init(AddressIndexBuilder* builder);
void AddressIndexBuilder_Destroy(AddressIndexBuilder* builder);
void AddressIndexBuilder_Reset(AddressIndexBuilder* builder);
// Builds and writes the address search of the map; the status.
int AddressIndexBuilder_Build(AddressIndexBuilder* builder, kwlib::workbench::MapSet* set, std::int32_t mapIndex,
                              const std::string& outputPath);

// A map set holding one package (index -1 when it cannot be loaded),
// destroyed with it.
class PackageMapSet {
 public:
  explicit PackageMapSet(const char* packagePath);
  ~PackageMapSet();
  PackageMapSet(const PackageMapSet&) = delete;
  PackageMapSet& operator=(const PackageMapSet&) = delete;
  kwlib::workbench::MapSet set;
  std::int32_t index = -1;
};

// A member's bytes the caller already holds, the same as the package's.
struct KnownPackageMember {
  std::string name;
  std::span<const std::uint8_t> bytes;
};

// Writes the package's address search beside it (extension ".ist"): 1 when
// written (a warning may be in the message), 0 with the failure in it. A
// known member (the router cell) is read from its bytes instead of being
// inflated again. Warnings gets a line for each name split into several
// streets.
int BuildAddressSearch(const char* packagePath, std::string* message, const KnownPackageMember* known = nullptr,
                       std::vector<std::string>* warnings = nullptr);

// "Town^District", "Town/District", "Town\District" as "Town (District)":
// separators removed, the rest after the first one put in brackets. The
// position of the first separator, -1 when there is none.
std::int32_t NormalizeTownName(std::u16string* text);

// The point halfway along the object's runs (by length; a geometry of length
// 0 gives its first point).
bool StreetMiddlePoint(kwlib::workbench::KwDataCell* cell, std::uint32_t object, kwlib::workbench::CellPoint* point);

// The positions (in characters) of the words of a street name that get word
// entries: tokens up to the first "^", separated by blanks and hyphens, with
// leading street-type words skipped.
std::vector<std::uint32_t> AddressStreetWords(const std::u16string& name);
