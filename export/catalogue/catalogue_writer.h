#pragma once
// The "Catalog" member of a packaged map as the export writes it: the header
// lines (keys in a fixed order, values from the chart description and the
// steps of the export), the "#$" lines of a region map's map list, the
// extent line, then the cell and layer lines of the writers. The file is
// written with CR LF line ends, which the map readers rely on. Side files
// (".sl", ".dc3") found beside the output go into the package with it.

#include <cstdint>
#include <string>

#include "convert/conversion_job.h"

struct _chart_;

// The two display scales derived from the chart scale: the default of
// "#scamax:" and the last number of the extent line.
struct CatalogueScales {
  std::int32_t scaMax = 0;
  std::int32_t extent = 0;
};
CatalogueScales CatalogueScalePair(double chartScale);

// The local date of the run ("#issueDate:"): the job's date, else today's.
CatalogueDate CatalogueToday(const ConversionJob& job);

// The program's product version with ", " turned into "." ("1.2.0.487").
std::string CatalogueProductVersion();
// "#createdBy:WK <version>" when the version begins with a digit, else
// "#createdBy:<version>" (no line end).
std::string CatalogueCreatedByLine(const std::string& productVersion);

// Name parts of an output path: the file name without folder cut at its last
// "." (a name whose only "." is its first character keeps it), and the path
// with the extension of its file name replaced.
std::string CatalogueBaseName(const std::string& outputPath);
std::string ReplacePathExtension(const std::string& outputPath, const char* extension);

// The chart description values the catalogue uses (texts already trimmed,
// in the export code page).
struct CatalogueDescription {
  std::string title, locTitle, searchName, copyright, overviewMap, country, fontName, defaultTown, mainTown;
  std::int32_t version = 1;
  std::int32_t subversion = 0;
  std::uint32_t uniqueId = 0;
  std::int32_t scaMax = 0;
  int leftTraffic = 0, liteVersion = 0, sourceKind = 0, mapKind = 0;
  std::int32_t scaleCoeffTowns = 0, scaleCoeffRoads = 0;
  double centreLatitude = -3200, centreLongitude = -3200;
};

// Everything the catalogue step gathers from the export.
struct CatalogueInputs {
  CatalogueDescription description;
  std::int32_t codePage = 0;
  double chartScale = 0;
  // North, west, south, east in degrees.
  double north = 0, west = 0, south = 0, east = 0;
  // The chart's path: its file name is the title when the description has none.
  std::string chartPath;
  bool roadClassified = false;
  bool districtsWritten = false;
  bool secondaryRouter = false;
  // The POI step's lines ("#mapPoi:", "#traffSigns:", "#speedCams:", "#*"), each ending "\n".
  std::string poiLines;
  // The writers' cell and layer lines, in the order they were appended.
  std::string writerLines;
  // The program's product version ("1.2.0.487").
  std::string productVersion = CatalogueProductVersion();
  // The output path the map list (".MapList.txt") and the side files (".sl",
  // ".dc3") lie beside, when the package is built elsewhere.
  std::string sideFilesPath;
};

// The values the chart's projection record holds: scale and geographic bounds.
void CatalogueChartValues(const _chart_* chart, CatalogueInputs& inputs);

// Title length limit of the catalogue and the check for bytes above 127
// (both report their warnings to the job).
std::string CatalogueCheckedText(ConversionJob& job, const std::string& text, const char* what);
void CatalogueCheckLatinTitle(ConversionJob& job, const std::string& title);

// The header text (every line ending "\n"), map-list lines and the extent
// line included, without the writers' lines.
std::string BuildCatalogueHeader(ConversionJob& job, const CatalogueInputs& inputs, const std::string& outputPath);

// The extent line "\n1 N W S E lat lon V\n" with the centre taken when it
// lies within the bounds, else the midpoint.
std::string CatalogueExtentLine(double north, double west, double south, double east, double centreLatitude,
                                double centreLongitude, std::int32_t extentScale);

// Writes the text with CR LF line ends into "<work folder>/Catalog", adds it
// to the package and deletes it (errors 55 and 56 with their messages).
// True when the member was added.
bool WriteCatalogueMember(ConversionJob& job, const std::string& text, const std::string& workFolder,
                          const std::string& outputPath);

// Adds the side files ".sl" and ".dc3" that lie beside sidePath (named
// like it) to the package at outputPath (error 66 for each that cannot be
// added; the step goes on).
void AddCatalogueSideFiles(ConversionJob& job, const std::string& outputPath, const std::string& sidePath);

// The catalogue step of the export: side files, the header, the writers'
// lines and the member "Catalog".
void SaveCatalogue(ConversionJob& job, const CatalogueInputs& inputs, const std::string& outputPath,
                   const std::string& workFolder);
