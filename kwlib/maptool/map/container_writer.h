#pragma once
// Writing a packaged map opened from a ".qnm" archive as the map tool's own
// cell container (".kwmap", ".kwnet", ".kwweb"): the 132-byte header
// "PMWK", the map's tables, the member table and the members, each stored
// or packed (and unpacked again and compared before it is written), and the
// checksum over the whole file.
//
// Map cells (".qnm" members) become Bcm cells through the converter the
// caller gives; without one, or when it fails, a cell is dropped with a
// warning, except "Coverage.qnm", "InfRouter.qnm" and "SubRouter.qnm",
// whose failure stops the writing.

#include <cstdint>
#include <functional>
#include <string>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/maptool/map/qnm_map.h"

namespace kwlib::maptool {

inline constexpr std::uint16_t kContainerBuild = 70;
inline constexpr std::uint32_t kContainerMemberBlock = 500000;

// Converts a map cell's data into a Bcm cell; the cell parameter word (byte
// 112 of its 120-byte parameter block) goes to *parameter.
using CellConverter =
    std::function<bool(const char* name, const cArray& cellData, cArray* bcmCell, std::uint32_t* parameter)>;

struct ContainerWriteOptions {
  bool net = false;     // ".kwnet" / ".kwweb": version 5 and the net packing rules
  bool web = false;
  bool online = false;  // the name pool packed; routers stored as they are
  bool osmName = false;
  bool searchConverted = false;  // ".ist" comes from the loose file
  // The folder of the loose member copies (with its separator); empty: the
  // source map's folder.
  std::string looseFolder;
  const cArray* residentRouter = nullptr;
  const cArray* turnData = nullptr;
  const cArray* infRouterCell = nullptr;
  const std::uint8_t* cellParams = nullptr;  // the inf-router cell's 120-byte block
  std::uint32_t headerFlags = 0;
  // Option texts of the command line, or null.
  const char* scaleMax = nullptr;         // "#scamax=" → value 6
  const char* scaleCoeffRoads = nullptr;  // → value 113
  const char* scaleCoeffTowns = nullptr;  // → value 112
  const char* scaleTableType = nullptr;   // → value 126
  const char* compress = nullptr;         // "Compress="
  const char* ogl = nullptr;              // "Ogl="
  bool haveReliefCoefficient = false;
  float reliefCoefficient = 1.0f;
  CellConverter convertCell;
};

// Before anything is converted: every member the container takes from the
// archive that the catalogue names must be there, and each search must begin
// with a search header of its kind whose tables lie within the member. The members are the cells the container
// writes (for ".kwnet"/".kwweb" without those it leaves out), the coverage
// and router cells, the route caches and the searches; members that only
// carry extras (pictures, speed limits, jam statistics, 3D models) may be
// missing, as packages name them without holding them. Appends one
// "\tError! ..." line per member that fails; true when none does.
bool CheckContainerMembers(QnmMap& map, bool net, std::string* messages);

// The container's path for the map: its file name in the output folder (or
// beside the source map) with ".kwmap", ".kwnet" or ".kwweb"; the file is
// created or truncated for reading and writing.
bool CreateContainerFile(const char* outputFolder, cStdFile* file, const QnmMap& map, bool net, bool web);
// Writes the container at the file's position; messages go to the text.
// False at the first failure (the caller deletes the file).
bool WriteContainer(QnmMap& map, const ContainerWriteOptions& options, cStdFile* file, bool* allCells,
                    std::string* messages);
// Writes one member's data at the file's position and fills its record.
bool WriteMemberData(const char* compress, bool net, bool online, bool routerMember, std::int32_t ogl,
                     catalog::QnmCell* record, const char* extension, const cArray& data, cStdFile* file);
// The checksum of a completely written container, stored at offset 16.
bool WriteContainerChecksum(cStdFile* file);

}  // namespace kwlib::maptool
