#pragma once
// The chart description of an export (the one object of class
// city_plan::kClassMapDescriptor): the package's titles, names, version,
// identity and display settings, and the map's unique identifier derived
// from its names when none is given.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "export/catalogue/catalogue_writer.h"

class DictHandle;
struct ChFeature;

// The code page the description's attribute 61069 names (a 1-based
// position among the attribute's values, whose codes are code-page
// numbers); 0 when absent or outside the list.
int DescriptionCodePage(const DictHandle* dictionary, const ChFeature* description);

// The description's values: plain texts as stored, national texts in the
// code page, each cut to its length and trimmed (the default town is not).
CatalogueDescription ReadCatalogueDescription(_chart_* chart, const ChFeature* description, std::uint32_t codePage);

// The unique identifier of a map without one: the output file name
// (without folder) lower-cased and cut at its last ".", followed by the
// title, the local title and the copyright; 0 for an empty text.
std::uint32_t UniqueIdOf(const std::string& outputPath, const CatalogueDescription& description,
                         std::uint32_t (*hash)(const char* text));
