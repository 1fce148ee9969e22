#pragma once
// Reading a written package back as the workbench reads maps: a "Catalog"
// made from the export's catalogue text, the map opened with QnmMap and
// every listed cell member opened as a CDataCell.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace kwlib::workbench {
class QnmMap;
}

namespace export_kit {

// The cell lines of a catalogue text (lines not beginning with "#"): the
// member's file name → the rest of its line.
std::map<std::string, std::string> CatalogueCellLines(const std::string& catalogue);

// Adds a "Catalog" (a title, an extent and the catalogue text's lines; made
// in the scratch folder) to the package, opens it with the map and reads
// each cell line's member: the objects of every member that opens, by file
// name.
std::map<std::string, std::uint32_t> PackageCellObjects(const std::string& package, const std::string& catalogue,
                                                        const std::filesystem::path& scratch,
                                                        kwlib::workbench::QnmMap& map);

}  // namespace export_kit
