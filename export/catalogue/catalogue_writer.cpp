/*
 * Turns the values gathered by an export into the text of the catalogue and stores it in the
 * package. SaveCatalogue drives the step: BuildCatalogueHeader assembles one string,
 * AddCatalogueSideFiles packs the files lying beside the output, and WriteCatalogueMember writes
 * header and writer lines to the work folder and packs them. CatalogueInputs carries the data
 * between the steps and has to be filled beforehand, with CatalogueChartValues supplying scale,
 * bounds and path from the chart. Failures of the step are recorded in the job as an error number
 * and a report, since SaveCatalogue returns nothing.
 */
#include "export/catalogue/catalogue_writer.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <utility>

#include "appcore/app_paths.h"
#include "appcore/app_version.h"
#include "chart/model/chart_handle.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/job/work_folder.h"
#include "export/package_runtime/zip_members.h"
#include "kwlib/map/catalog_keys.h"
#include "support/geodesy/projection.h"
#include "support/tool/path_utils.h"

namespace {

// Shared by the header line, the test for the file and the packing, so the line and the member
// cannot drift apart.
constexpr char kJamStatisticsExtension[] = ".jvs";

// Whether a side file with this extension lies beside the output.
bool hasSideFile(const std::string& sidePath, const char* extension) {
  // The overload with an error code does not throw: a path that cannot be examined counts as no
  // side file.
  std::error_code error;
  return std::filesystem::is_regular_file(ReplacePathExtension(sidePath, extension), error);
}

namespace key = kwlib::catalog::key;

// One header line: the key, its value and the line end.
std::string keyLine(const char* name, const std::string& value) { return name + value + "\n"; }

// These limits count bytes, not characters. The warning in CatalogueCheckedText spells out the 96,
// so the two must change together.
constexpr std::size_t kCatalogueTextMost = 96;
constexpr std::size_t kChartTitleMost = 128;
constexpr std::size_t kMapListLineMost = 127;


// x + 0.5 truncated towards zero, kept within 32 bits.
std::int32_t roundedScale(double value) {
  const double rounded = value + 0.5;
  // The range is tested while the value is still a double, because converting a double outside the
  // 32-bit range is undefined.
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

// Where the file name of a path begins.
std::size_t fileNameStart(const std::string& path) {
  // Both pointers come from the same unchanged string, so their difference is an offset into the
  // path.
  return static_cast<std::size_t>(Tool_FileNamePart(path.c_str()) - path.c_str());
}

// The chart's file name without folder and without a final ".dcf".
std::string chartTitleFromPath(const std::string& chartPath) {
  std::string name = chartPath.substr(fileNameStart(chartPath));
  // Only this extension is cut, in either case: "city.v2.DCF" gives "city.v2", while "city.map"
  // stays whole.
  if (appcore::EndsWithNoCase(name, ".dcf")) name.resize(name.size() - 4);
  if (name.size() > kChartTitleMost) name.resize(kChartTitleMost);
  return name;
}

// Leading blanks and tabs, trailing blanks, CR and LF removed.
std::string trimmedMapListLine(std::string line) {
  // The cut comes before the trimming, so leading blanks use up part of the 127 bytes.
  if (line.size() > kMapListLineMost) line.resize(kMapListLineMost);
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // An empty line of a CR LF file arrives as a lone CR: first is 0, last is npos and last + 1
  // wraps to 0, so the result is empty.
  const std::size_t last = line.find_last_not_of(" \r\n");
  return line.substr(first, last + 1 - first);
}

// "#$" lines of the map list beside the output (with the global town search
// of a map that is not itself a region map); nothing without the file.
std::string mapListLines(const std::string& outputPath, const std::string& baseName, int mapKind) {
  std::ifstream list(ReplacePathExtension(outputPath, ".MapList.txt"), std::ios::binary);
  if (!list) return {};
  std::string lines;
  // For map kind 1 BuildCatalogueHeader has already written this key, so adding it here would give
  // the line twice.
  if (mapKind != 1) lines += keyLine(key::kSearchGlobalTowns, baseName + ".sdt");
  std::string line;
  while (std::getline(list, line)) {
    std::string entry = trimmedMapListLine(line);
    if (entry.empty()) continue;
    // The extension is taken off and put back so that "Town", "Town.qnm" and "Town.QNM" all end as
    // "Town.qnm".
    if (appcore::EndsWithNoCase(entry, ".qnm")) entry.resize(entry.size() - 4);
    lines += keyLine(key::kMapList, entry + ".qnm");
  }
  return lines;
}

}  // namespace

// Each band has its own factors and excludes its upper limit. A scale of 10000 gives 500000 and
// 250000; exactly 20000 already falls in the second band and gives 750000 and 250000; 200000 gives
// 3000000 and 800000.
CatalogueScales CatalogueScalePair(double chartScale) {
  CatalogueScales scales;
  if (chartScale < 20000) {
    scales.scaMax = roundedScale(50 * chartScale);
    scales.extent = scales.scaMax / 2;
  } else if (chartScale < 50000) {
    scales.scaMax = roundedScale(37.5 * chartScale);
    scales.extent = scales.scaMax / 3;
  } else if (chartScale < 200000) {
    // Both numbers derive from one rounded base: a scale of 100000 gives base 1000000, then
    // 1500000 and 500000. The base is at most 2000000 for positive scales in this band, so the sum
    // fits in 32 bits.
    const std::int32_t base = roundedScale(10 * chartScale);
    scales.scaMax = base + base / 2;
    scales.extent = base / 2;
  } else if (chartScale < 500000) {
    scales.scaMax = roundedScale(15 * chartScale);
    scales.extent = roundedScale(scales.scaMax / 3.75);
  } else {
    scales.scaMax = roundedScale(20 * chartScale);
    scales.extent = scales.scaMax / 2;
  }
  return scales;
}

CatalogueDate CatalogueToday(const ConversionJob& job) {
  // A date source set in the job replaces the clock, which makes the issue date repeatable.
  if (job.today) return job.today();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts months from 0 and years from 1900, hence the two corrections.
  return CatalogueDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::string CatalogueProductVersion() {
  std::string version = GetAppVersionString("ProductVersion");
  StdStrReplaceAll(version, ", ", ".");
  return version;
}

std::string CatalogueCreatedByLine(const std::string& productVersion) {
  // The cast is needed because isdigit is undefined for negative values, which a signed char above
  // 127 would give.
  if (!productVersion.empty() && std::isdigit(static_cast<unsigned char>(productVersion[0])))
    return key::kCreatedBy + ("WK " + productVersion);
  return key::kCreatedBy + productVersion;
}

std::string CatalogueBaseName(const std::string& outputPath) {
  std::string name = outputPath.substr(fileNameStart(outputPath));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ReplacePathExtension(const std::string& outputPath, const char* extension) {
  const std::size_t dot = outputPath.rfind('.');
  const std::size_t start = fileNameStart(outputPath);
  // A dot before the file name belongs to a folder: in "/maps.v2/city" the dot is at 5 and the
  // name starts at 9, so the extension is appended. Unlike CatalogueBaseName, a leading dot of the
  // name does count here.
  const std::string stem = dot != std::string::npos && dot >= start ? outputPath.substr(0, dot) : outputPath;
  return stem + extension;
}

void CatalogueChartValues(const _chart_* chart, CatalogueInputs& inputs) {
  // Without a chart or projection the inputs keep whatever they held.
  if (!chart || !chart->projection) return;
  const GeodProjection& record = *chart->projection;
  constexpr double kDegrees = 180 / std::numbers::pi;
  inputs.chartScale = record.scale;
  // The bounds are held in radians in the order north, west, south, east, and become degrees here.
  inputs.north = record.geoBounds[0] * kDegrees;
  inputs.west = record.geoBounds[1] * kDegrees;
  inputs.south = record.geoBounds[2] * kDegrees;
  inputs.east = record.geoBounds[3] * kDegrees;
  if (chart->name) inputs.chartPath = chart->name;
}

std::string CatalogueCheckedText(ConversionJob& job, const std::string& text, const char* what) {
  if (text.size() <= kCatalogueTextMost) return text;
  ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral, ConvFormat("chart %s truncated to 96 symbols", what));
  return text.substr(0, kCatalogueTextMost);
}

void CatalogueCheckLatinTitle(ConversionJob& job, const std::string& title) {
  for (const char c : title) {
    // Plain char may be signed, so without the cast bytes above 127 could compare as negative and
    // slip through.
    if (static_cast<unsigned char>(c) > 127) {
      ConvReport(job, ConvSeverity::kError, ConvCode::kGeneral,
                 ConvFormat("chart title <%s> contains non-latin symbols", title.c_str()));
      // One report per title is enough. The export is not stopped and the title is still written
      // as it stands.
      return;
    }
  }
}

std::string CatalogueExtentLine(double north, double west, double south, double east, double centreLatitude,
                                double centreLongitude, std::int32_t extentScale) {
  // Latitude and longitude are judged separately. The default of -3200 lies outside the bounds of
  // a real map, so an unset centre between 60 north and 50 south becomes 55.
  const double latitude = centreLatitude >= south && centreLatitude <= north ? centreLatitude : (north + south) / 2;
  const double longitude = centreLongitude >= west && centreLongitude <= east ? centreLongitude : (west + east) / 2;
  // The leading line end leaves an empty line between the keys and the extent line.
  return ConvFormat("\n1 %.5f %.5f %.5f %.5f %.5f %.5f %d\n", north, west, south, east, latitude, longitude,
                    extentScale);
}

std::string BuildCatalogueHeader(ConversionJob& job, const CatalogueInputs& inputs, const std::string& outputPath) {
  const CatalogueDescription& d = inputs.description;
  // The fallback to the chart's file name is chosen before the length check, so a long file name
  // is cut and reported like a given title.
  const std::string title =
      CatalogueCheckedText(job, d.title.empty() ? chartTitleFromPath(inputs.chartPath) : d.title, "title");
  const std::string locTitle = CatalogueCheckedText(job, d.locTitle, "loctitle");
  const std::string searchName = CatalogueCheckedText(job, d.searchName, "search name");
  // Checked after the cut, so bytes that are not written raise no error. The local title is not
  // checked.
  CatalogueCheckLatinTitle(job, title);

  const std::string base = CatalogueBaseName(outputPath);
  const CatalogueScales scales = CatalogueScalePair(inputs.chartScale);
  const CatalogueDate date = CatalogueToday(job);
  std::string copyright = d.copyright;
  if (copyright.empty()) copyright = d.sourceKind == 1 ? "OpenStreetMap" : "converted from Polish Format";

  std::string h;
  h += keyLine(key::kCodePage, ConvFormat("%d", inputs.codePage));
  h += keyLine(key::kTitle, title);
  h += keyLine(key::kLocTitle, locTitle.empty() ? title : locTitle);
  // The first text that is not empty wins: search name, then local title, then title.
  h += keyLine(key::kSearchName, !searchName.empty() ? searchName : !locTitle.empty() ? locTitle : title);
  h += keyLine(key::kCopyright, copyright);
  h += keyLine(key::kVersion, ConvFormat("%d", d.version));
  h += keyLine(key::kSubversion, ConvFormat("%d", d.subversion));
  h += keyLine(key::kScale, ConvFormat("%d", roundedScale(inputs.chartScale)));
  h += keyLine(key::kIssueDate, ConvFormat("%02d.%02d.%04d", date.day, date.month, date.year));
  h += CatalogueCreatedByLine(inputs.productVersion) + "\n";
  // A value from the description overrides only this line; the extent line keeps the number
  // derived from the chart scale.
  h += keyLine(key::kScaMax, ConvFormat("%d", d.scaMax != 0 ? d.scaMax : scales.scaMax));
  h += keyLine(key::kCoverage, "Coverage.qnm");
  if (!d.overviewMap.empty()) h += keyLine(key::kOverviewMap, d.overviewMap);
  // Printed as a signed number, so an identifier of 4294967295 appears as -1.
  h += keyLine(key::kUniqueId, ConvFormat("%d", static_cast<std::int32_t>(d.uniqueId)));
  if (d.leftTraffic == 1) h += keyLine(key::kLeftTraffic, "1");
  if (d.liteVersion == 1) h += keyLine(key::kLiteVersion, "1");
  h += keyLine(key::kRoadClassified, inputs.roadClassified ? "1" : "0");
  if (inputs.secondaryRouter)
    h += keyLine(key::kSubRouter, "SubRouter.qnm") + keyLine(key::kLoadableSubRouter, base + ".nxy");
  if (d.sourceKind != 0) h += keyLine(key::kConvertedBy, ConvFormat("%d", d.sourceKind));
  if (!d.defaultTown.empty()) h += keyLine(key::kDefTown, d.defaultTown);
  h += keyLine(key::kRoads, base + ".ist");
  h += keyLine(key::kResidentRouter, base + ".nch");
  h += keyLine(key::kLoadableRouter, base + ".nxi");
  h += keyLine(key::kMapTowns, base + ".tnm");
  h += keyLine(key::kBuildPictures, base + ".bpic");
  h += keyLine(key::kRoadPictures, base + ".rpic");
  h += keyLine(key::kPresKWMap, base + ".xml");
  h += keyLine(key::kCountry, d.country);
  if (!d.fontName.empty()) h += keyLine(key::kFontName, d.fontName);
  h += keyLine(key::kMainTown, d.mainTown);
  if (d.scaleCoeffTowns != 0) h += keyLine(key::kScaleCoeffTowns, ConvFormat("%d", d.scaleCoeffTowns));
  if (d.scaleCoeffRoads != 0) h += keyLine(key::kScaleCoeffRoads, ConvFormat("%d", d.scaleCoeffRoads));
  h += keyLine(key::kSpeedLimits, base + ".sl");
  // Jam statistics come from recorded traffic beside the output, never from
  // the chart: a line naming a member the package lacks fails its checker.
  if (hasSideFile(inputs.sideFilesPath.empty() ? outputPath : inputs.sideFilesPath, kJamStatisticsExtension))
    h += keyLine(key::kJamStatData, base + kJamStatisticsExtension);
  h += keyLine(key::k3DModels, base + ".dc3");
  if (inputs.districtsWritten) h += keyLine(key::kDistricts, "Districts.qnm");
  // Appended as they are: each line must bring its own line end or the next key would run into it.
  h += inputs.poiLines;
  if (d.mapKind == 2) h += keyLine(key::kGeneralMap, "1");
  if (d.mapKind == 1) h += keyLine(key::kRegionMap, "1") + keyLine(key::kSearchGlobalTowns, base + ".sdt");
  h += mapListLines(inputs.sideFilesPath.empty() ? outputPath : inputs.sideFilesPath, base, d.mapKind);
  // The extent line must stay last, because SaveCatalogue appends the writers' cell and layer
  // lines directly after this text.
  h += CatalogueExtentLine(inputs.north, inputs.west, inputs.south, inputs.east, d.centreLatitude,
                           d.centreLongitude, scales.extent);
  return h;
}

bool WriteCatalogueMember(ConversionJob& job, const std::string& text, const std::string& workFolder,
                          const std::string& outputPath) {
  const std::string path = workFolder + "/Catalog";
  if (!WriteCrLfTextFile(path, text)) {
    SetExportErrorNumber(job, 55);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate, "cannot create Catalog");
    return false;
  }
  // The request to fail is cleared as it is read, so it affects a single call.
  const bool failed = std::exchange(job.failNextCatalogueAdd, false);
  if (failed) {
    std::error_code ignored;
    // On a forced failure the packing call below is skipped by the short circuit, so the work file
    // is removed here.
    std::filesystem::remove(path, ignored);
  }
  if (failed || !AddWorkFileToPackage(job, outputPath, path)) {
    SetExportErrorNumber(job, 56);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot add Catalog");
    return false;
  }
  return true;
}

void AddCatalogueSideFiles(ConversionJob& job, const std::string& outputPath, const std::string& sidePath) {
  for (const char* extension : {".sl", kJamStatisticsExtension, ".dc3"}) {
    // Side files are optional, so a missing one is passed over without a report.
    if (!hasSideFile(sidePath, extension)) continue;
    const std::string path = ReplacePathExtension(sidePath, extension);
    // The array only borrows the characters of path, which therefore has to outlive the call.
    const char* files[] = {path.c_str()};
    if (ZipReplaceFiles(job, outputPath.c_str(), 1, files) == 0) {
      SetExportErrorNumber(job, 66);
      ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot add " + path);
    }
  }
}

void SaveCatalogue(ConversionJob& job, const CatalogueInputs& inputs, const std::string& outputPath,
                   const std::string& workFolder) {
  const std::string header = BuildCatalogueHeader(job, inputs, outputPath);
  // An empty sideFilesPath means the side files lie beside the package itself.
  AddCatalogueSideFiles(job, outputPath, inputs.sideFilesPath.empty() ? outputPath : inputs.sideFilesPath);
  // The result is dropped on purpose of the signature: a failure is already recorded in the job by
  // then.
  WriteCatalogueMember(job, header + inputs.writerLines, workFolder, outputPath);
}
