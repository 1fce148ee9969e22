/*
 * Exports one chart as a package holding a single cell and a catalogue. SaveQNMEnc runs the stages
 * in order: a cleaned copy of the chart is saved as DCF in the work folder, the DCF is turned into
 * a cell, the cell goes into the package, and the catalogue follows. A stage runs only when the
 * one before it succeeded, and the job's error number tells which failed: 15 for the copy, 24 for
 * the cell, 66 for packing it. The bounds found while copying are handed on to the catalogue, so
 * the copy must come first.
 */
#include "export/single_cell_export.h"

#include <cctype>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>

#include "appcore/app_paths.h"
#include "appcore/export_options.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/catalogue/catalogue_writer.h"
#include "export/catalogue/map_unique_id.h"
#include "export/cells/cell_member.h"
#include "export/job/export_state.h"
#include "export/job/work_folder.h"
#include "export/package_runtime/zip_members.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "kwlib/map/catalog_keys.h"
#include "support/tool/path_utils.h"

namespace {

// Cell-member writer mode of the single cell: every reference written.
constexpr std::uint32_t kSingleCellWriterMode = 4;

struct GeometryCounts {
  std::int64_t points = 0, lines = 0, areas = 0;
};

// The counts are handed to ConvCreateWorkChart when the working chart is created. Features without
// geometry, or with one that is neither node, line nor area, are not counted.
GeometryCounts countByGeometry(const ChFeatureTable* table) {
  GeometryCounts counts;
  const chart::model::FeatureRows rows(table);
  for (std::int32_t row : rows.liveRows()) {
    if (!rows[row].hasGeometry()) continue;
    const std::uint32_t kind = rows[row].geometryElementKind();
    if (kind == kChKindNode) ++counts.points;
    else if (kind == kChKindLine) ++counts.lines;
    else if (kind == kChKindArea) ++counts.areas;
  }
  return counts;
}

// The map's name: the output file name without folder and without a final
// ".000.qnm", else without a final ".qnm".
std::string singleCellName(const std::string& outputPath) {
  std::string name = Tool_FileNamePart(outputPath.c_str());
  // The longer ending is tested first: "harbour.000.qnm" becomes "harbour", whereas the shorter
  // test alone would leave "harbour.000".
  if (appcore::EndsWithNoCase(name, ".000.qnm")) name.resize(name.size() - 8);
  else if (appcore::EndsWithNoCase(name, ".qnm")) name.resize(name.size() - 4);
  return name;
}

std::int32_t chartDictionaryVersion(const _chart_* chart) {
  std::int32_t versions[16] = {};
  // The call without an array just asks for the number of ids, so that the second call cannot
  // overrun the 16 places. More than 16 ids, or none, give 0.
  if (!chart->featureTable || ch_UsedDictionaryIds(chart->featureTable, nullptr) > 16) return 0;
  return ch_UsedDictionaryIds(chart->featureTable, versions) > 0 ? versions[0] : 0;
}

// The working chart with a full copy of the chart, saved as DCF. The
// geographic bounds it was given go to border (north, west, south, east in
// radians). False after its message (error 15).
bool saveWorkingCopy(ConversionJob& job, _chart_* chart, const std::string& dcfPath, double* border) {
  Load_GetChartGeoBorder(chart, border);
  constexpr double kDegrees = 180 / std::numbers::pi;
  // East is not needed here: the working chart is placed by its south-west corner and the middle
  // latitude, for example 53 for a chart from 52 to 54 degrees.
  const double north = border[0] * kDegrees, west = border[1] * kDegrees, south = border[2] * kDegrees;
  const double scale = chart->projection ? chart->projection->scale : 0;
  const GeometryCounts counts = countByGeometry(chart->featureTable);
  std::string error;
  _chart_* copy = nullptr;
  // The switch is reset as it is read, so it makes one export fail and the next one runs normally.
  if (std::exchange(job.failNextSingleCellWorkChart, false)) {
    error = ConvFormat("***** cannot create '%s'", dcfPath.c_str());
  } else {
    copy = ConvCreateWorkChart(south, west, (north + south) / 2, scale, kConvWorkChartResolution,
                               chartDictionaryVersion(chart), counts.points, counts.lines, counts.areas, 0,
                               dcfPath.c_str(), error);
  }
  if (!copy) {
    SetExportErrorNumber(job, 15);
    ConvPrint(job, error.c_str());
    return false;
  }
  int code = ch_CopyChart(copy, chart, 0, nullptr);
  if (code == 0) {
    copy->featureTable->flags &= ~kConvLoadingTableMark;
    ch_NumberFeatures(copy->featureTable);
    copy->topology.flags &= ~kConvLoadingTopologyMark;
    ch_PurgeUnused(&copy->topology);
    // The bounds are read back only after this update, so border describes the copy after the
    // purge. Without a projection in the copy, border keeps the source chart's values set at the
    // top.
    ConvUpdateChartBounds(copy);
    if (copy->projection)
      for (int i = 0; i < 4; ++i) border[i] = copy->projection->geoBounds[static_cast<std::size_t>(i)];
    code = Load_SaveChartDcf(copy, dcfPath.c_str());
  }
  // Closed on success and on failure alike. The cell writer later reads the saved DCF by its path,
  // not this chart.
  Load_CloseChart(copy);
  if (code != 0) {
    SetExportErrorNumber(job, 15);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
               ConvFormat("errorcode=%d copying to %s%s", code, dcfPath.c_str(), Load_LastSaveCause().c_str()));
    return false;
  }
  return true;
}

std::string singleCellCatalogue(ConversionJob& job, const std::string& name, double scale, const double* borderRad) {
  constexpr double kDegrees = 180 / std::numbers::pi;
  const double north = borderRad[0] * kDegrees, west = borderRad[1] * kDegrees;
  const double south = borderRad[2] * kDegrees, east = borderRad[3] * kDegrees;
  CatalogueCheckLatinTitle(job, name);
  const CatalogueScales scales = CatalogueScalePair(scale);
  const CatalogueDate date = CatalogueToday(job);
  namespace key = kwlib::catalog::key;
  // No separator is put between key and value, so a key text has to bring its own.
  const auto line = [](const char* keyText, const std::string& value) { return keyText + value + "\n"; };
  std::string text = line(key::kCodePage, "65001");
  text += line(key::kTitle, name) + line(key::kLocTitle, name) + line(key::kSearchName, name);
  text += line(key::kCopyright, "S57 ENC") + line(key::kVersion, "1") + line(key::kSubversion, "0");
  // Adding a half rounds to the nearest whole number: 24999.6 is written as 25000. A chart without
  // a projection comes in with scale 0.
  text += line(key::kScale, ConvFormat("%d", static_cast<std::int32_t>(scale + 0.5)));
  text += line(key::kIssueDate, ConvFormat("%02d.%02d.%04d", date.day, date.month, date.year));
  text += CatalogueCreatedByLine(CatalogueProductVersion()) + "\n";
  text += line(key::kScaMax, ConvFormat("%d", scales.scaMax));
  text += line(key::kUniqueId, ConvFormat("%d", static_cast<std::int32_t>(MapUniqueId(name.c_str()))));
  text += line(key::kRoadClassified, "0") + line(key::kCountry, "") + line(key::kMainTown, "");
  text += CatalogueExtentLine(north, west, south, east, -3200, -3200, scales.extent);
  // The entry for the cell itself, set off by an empty line. It repeats the name that SaveQNMEnc
  // gave the cell file, so both must come from singleCellName.
  text += ConvFormat("\n%s.qnm %.5f %.5f %.5f %.5f 0 0 0\n", name.c_str(), north, west, south, east);
  return text;
}

}  // namespace

int SaveQNMEnc(ConversionJob& job, const char* outputPath, _chart_* chart, std::uint32_t flags) {
  if (!outputPath || !chart) return 0;
  const std::string output = outputPath;
  std::error_code ignored;
  // The old package goes before anything else is tried, so after a failed export it is normally
  // not there to fall back on. The error is ignored because the file may simply not exist.
  std::filesystem::remove(output, ignored);
  const std::string work = ExportWorkFolder(output);
  bool created = false;
  WorkFolderLock lock;
  if (!OpenExportWorkFolder(job, work, created, lock)) return 0;

  const std::string name = singleCellName(output);
  const std::string dcfPath = work + "/" + name + ".dcf";
  const std::string cellPath = work + "/" + name + ".qnm";
  double border[4] = {};
  bool written = saveWorkingCopy(job, chart, dcfPath, border);
  // Here 0 means success, whereas ZipReplaceFiles below reports failure with 0.
  if (written && WriteCellMember(job, dcfPath.c_str(), cellPath.c_str(), kSingleCellWriterMode) != 0) {
    SetExportErrorNumber(job, 24);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate, ConvFormat("cannot save %s", cellPath.c_str()));
    written = false;
  }
  if (!written) {
    lock.release(false);
    // The folder is removed only if this call created it, so one that was there before stays. The
    // keep flag is not consulted on this path.
    if (created) RemoveEmptyExportWorkFolder(work);
    return 0;
  }
  const char* files[] = {cellPath.c_str()};
  if (ZipReplaceFiles(job, output.c_str(), 1, files) == 0) {
    SetExportErrorNumber(job, 66);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot add " + cellPath);
    written = false;
  } else {
    // Taken from the source chart, like the scale the working copy was created with.
    const double scale = chart->projection ? chart->projection->scale : 0;
    written = WriteCatalogueMember(job, singleCellCatalogue(job, name, scale, border), work, output);
  }
  lock.release(false);
  if (created && !(flags & export_options::kKeepDcf)) RemoveEmptyExportWorkFolder(work);
  return written ? 1 : 0;
}
