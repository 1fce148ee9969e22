// Saving charts from the editor document: the choice of form by the save
// dialog's filter, the overwrite question, the Polish writer, and the DCF
// write with its numbered backups and read-back test.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "appcore/app_paths.h"
#include "appcore/app_version.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_marks.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "convert/conversion_job.h"
#include "editor/drask_editor_doc.h"
#include "export/cells/cell_zones.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/opener/chart_saver.h"
#include "formats/registry/load_library.h"
#include "import/polish/polish_writer.h"
#include "output/engine/pc_output.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_handle.h"

namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;

// More backups than this are never kept, whatever the setting says.
constexpr int kMostBackups = 32;

constexpr const char* kSaveFilterHead =
    "Digital Chart Format  (*.dcf)|*.dcf|Pellmark Map  (*.qnm)|*.qnm|Polish Format  (*.mp)|*.mp|";
constexpr const char* kSaveFilterRaster = "Raster Chart (*._bp)|*._bp|GeoTIFF files (*.tif; *.tiff)|*.tif;*.tiff|";

// Filter entries of the save dialog, from 1.
enum SaveChoice { kSaveDcf = 1, kSaveQnm, kSavePolish, kSaveBp, kSaveGeoTiff };

// The name of an S-57 base cell.
constexpr const char* kS57CellEnding = ".000";
// S-57 export without data-set parameters or a dictionary.
constexpr int kNoS57Description = -1;

// The warning of a written chart file that does not open again.
constexpr const char* kReadBackWarning =
    "Внимание! Возможно, при записи карты произошла ошибка. Перезагрузите сохраненную карту для проверки ее "
    "целостности.";

bool endsWithNoCase(const std::string& text, const std::string& ending) {
  return appcore::EndsWithNoCase(text, ending);
}

bool sameNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && endsWithNoCase(a, b); }

std::string withEnding(const std::string& path, const std::string& ending) {
  return endsWithNoCase(path, ending) ? path : path + ending;
}

// Paths come with either separator.
std::size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::uint32_t chartKind(const _chart_* chart) {
  return chart && chart->featureTable ? chart->featureTable->flags & kChFormatTypeMask : 0;
}

void setChartKind(_chart_* chart, std::uint32_t kind) {
  if (chart && chart->featureTable)
    chart->featureTable->flags = (chart->featureTable->flags & ~kChFormatTypeMask) | kind;
}

bool hasPaperChartDictionary(const _chart_* chart) {
  if (!chart || !chart->featureTable) return false;
  for (int i = 0; i < chart->featureTable->dictionaryCount; ++i)
    if (Dict_GetVersion(ch_ChartDictionary(chart->featureTable, i)) == paper_chart::kDictionaryId) return true;
  return false;
}

fs::path onDisk(const std::string& path) { return platform::win::pathFromText(path); }

std::string saveFailureText(bool asS57Cell, int result) {
  if (asS57Cell && result == kNoS57Description)
    return "Cannot save the chart as an S-57 cell: it has no S-57 data-set description or dictionary.";
  char text[64];
  std::snprintf(text, sizeof text, "Cannot save chart, errorcode %d", result);
  return text;
}

// The backup names of a chart file: for a ".dcf" name "<base>.~NN~.dcf"
// (number 1 the newest, 0 the file itself), else the name with that many "~".
std::string backupName(const std::string& name, int number) {
  if (number == 0) return name;
  if (endsWithNoCase(name, ".dcf")) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~%02d~.dcf", number);
    return name.substr(0, name.size() - 4) + suffix;
  }
  return name + std::string(static_cast<std::size_t>(number), '~');
}

// Moves the older versions one number up: a ".dcf" file and its numbered
// backups are renamed (the file itself becomes backup 1), other names are
// copied so the file stays in place.
void rotateBackups(const std::string& name, int count) {
  std::error_code ignored;
  const bool renames = endsWithNoCase(name, ".dcf");
  for (int k = count; k >= 1; --k) {
    const fs::path target = onDisk(backupName(name, k));
    const fs::path source = onDisk(backupName(name, k - 1));
    if (renames) {
      fs::remove(target, ignored);
      fs::rename(source, target, ignored);
    } else if (fs::exists(source, ignored)) {
      fs::copy_file(source, target, fs::copy_options::overwrite_existing, ignored);
    }
  }
}

}  // namespace

int DraskEditorDoc::ConfirmOverwrite(const std::string& path, std::string& folder) {
  const std::size_t separator = lastSeparator(path);
  const std::string fileName = separator == std::string::npos ? path : path.substr(separator + 1);
  const std::string pathFolder = separator == std::string::npos ? std::string() : path.substr(0, separator);
  std::error_code ignored;
  if (fs::exists(onDisk(path), ignored)) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s already exists. Overwrite?", fileName.c_str());
    if (ui::messageBox(text, {}, ui::kYesNo | ui::kIconWarning) != ui::kIdYes) return 0;
  }
  if (!pathFolder.empty()) folder = pathFolder;
  return 1;
}

bool DraskEditorDoc::ConfirmReplacingWithIncomplete(const _chart_* chart, const std::string& file) {
  return ConfirmReplacingFile(chart, file);
}

int DraskEditorDoc::SaveChart(_chart_* chart) {
  if (!chart) return 0;
  const std::string name = chart->name ? chart->name : "";
  const bool hasFolder = name.find_last_of("\\/:") != std::string::npos;
  return SaveChartAs(chart, hasFolder ? name.c_str() : nullptr);
}

std::string DraskEditorDoc::SaveTarget(const _chart_* chart) {
  const std::string name = chart && chart->name ? chart->name : "";
  const bool hasFolder = name.find_last_of("\\/:") != std::string::npos;
  if (hasFolder && chartKind(chart) == kChFormatOwn) return name;
  return withEnding(name, ".dcf");
}

int DraskEditorDoc::SaveChartAs(_chart_* chart, const char* name) {
  if (!chart) return 0;
  // Only a chart bound to its DCF file is saved under a name without asking;
  // for any other the name is what the dialog offers.
  std::string offered = chart->name ? chart->name : "";
  if (name && *name) {
    if (chartKind(chart) == kChFormatOwn) return WriteChartDcf(chart, name);
    offered = name;
  }
  offered = withEnding(offered, ".dcf");
  const bool raster = hasPaperChartDictionary(chart);
  ui::CFileDialogEx dialog(false, "dcf", offered,
                           std::string(kSaveFilterHead) + (raster ? kSaveFilterRaster : "") + "|");
  dialog.Request().folder = RecentSaveFolder();
  std::string path = offered;
  int choice = kSaveDcf;
  if (ui::canAskForFileNames()) {
    if (dialog.DoModal() != ui::kFileDialogOk) return 0;
    path = dialog.GetPathName();
    choice = dialog.GetFilterIndex();
  }
  // A name typed with ".000" is an S-57 base cell, whichever form the
  // filter shows: the chart commit writes it through the S-57 writer.
  if (endsWithNoCase(path, kS57CellEnding)) {
    if (!ConfirmOverwrite(path, RecentSaveFolder())) return 0;
    return WriteChartS57(chart, path);
  }
  switch (choice) {
    case kSaveDcf:
      path = withEnding(path, ".dcf");
      if (!ConfirmOverwrite(path, RecentSaveFolder())) return 0;
      return WriteChartDcf(chart, path);
    case kSaveQnm:
      return SaveAsQNM(chart, path);
    case kSavePolish:
      path = withEnding(path, ".mp");
      if (!ConfirmOverwrite(path, RecentSaveFolder()) || !ConfirmReplacingWithIncomplete(chart, path)) return 0;
      return SaveMP(chart, path);
    case kSaveBp:
    case kSaveGeoTiff:
      if (!raster) return WriteChartDcf(chart, path);
      if (choice == kSaveBp) path = withEnding(path, "._bp");
      if (!ConfirmOverwrite(path, RecentSaveFolder()) || !ConfirmReplacingWithIncomplete(chart, path)) return 0;
      return SaveRasterAs(chart, path, choice == kSaveGeoTiff);
    default:
      return WriteChartDcf(chart, path);
  }
}

int DraskEditorDoc::SaveMP(_chart_* chart, const std::string& path) {
  if (!chart) return 0;
  // The editor has no console: the writer's warnings go nowhere, its
  // failures come as the message box.
  ConversionJob silent;
  return WritePolishMap(
      silent, chart, path.c_str(), PolishChartProjection(chart),
      [](const std::string& text) { ui::messageBox(text, {}, ui::kIconError); }, GetAppVersionString("ProductVersion"));
}

int DraskEditorDoc::WriteChartDcf(_chart_* chart, const std::string& name) {
  return writeChartFile(chart, name, false);
}

int DraskEditorDoc::WriteChartS57(_chart_* chart, const std::string& name) {
  return writeChartFile(chart, name, true);
}

int DraskEditorDoc::writeChartFile(_chart_* chart, const std::string& name, bool asS57Cell) {
  if (!chart || name.empty() || !ConfirmReplacingWithIncomplete(chart, name)) return 0;
  BeginWaitCursor();
  // Run-time objects of paper-chart features are no part of the file. The
  // undo lists go too: their records hold states the saved file no longer has.
  output::ReleaseFeatureObjects(chart);
  if (chart == GetActiveChart()) ClearUndoLists();
  // A file is never written read-only: the mark is the chart's in this
  // session, and the chart keeps it after the write.
  const bool writable = CanSaveChart(chart);
  SetChartWritable(chart, true);
  // An S-57 cell is written under a temporary name and moved into place, so
  // the file it replaces stays whole when the write fails; the user has
  // agreed to replace a file the save guard keeps.
  const int result = asS57Cell ? WriteS57Cell(chart, name, true) : writeWithBackups(chart, name);
  SetChartWritable(chart, writable);
  if (result != 0) {
    EndWaitCursor();
    ui::messageBox(saveFailureText(asS57Cell, result), {}, ui::kIconError);
    return 0;
  }
  if (chart == GetActiveChart()) SetModifiedFlag(false);
  if (chart->featureTable) chart->featureTable->changeCounter = 0;
  chart::model::setModifications(&chart->topology, 0);

  if (chart == GetActiveChart()) NoteChartSaved();
  const std::string oldName = chart->name ? chart->name : "";
  if (!sameNoCase(name, oldName)) {
    RenameChart(chart, name.c_str());
    // Saved under a name of its own, the chart is the user's to change.
    SetChartWritable(chart, true);
    if (chart == GetActiveChart()) {
      const std::size_t separator = lastSeparator(name);
      SetTitle(separator == std::string::npos ? name : name.substr(separator + 1));
    }
    // An S-57 cell stays an S-57 chart: its exchange set and update
    // commands go on working on it.
    if (!asS57Cell) setChartKind(chart, kChFormatOwn);
  } else if (endsWithNoCase(name, ".dcf")) {
    setChartKind(chart, kChFormatOwn);
  }
  std::vector<_chart_*> saved{chart};
  UpdateAllViews(nullptr, kHintActiveChartChanged, &saved);
  readBackTest(name);
  EndWaitCursor();
  OnChartFileWritten(name);
  return 1;
}

int DraskEditorDoc::writeWithBackups(_chart_* chart, const std::string& name) {
  const std::string fresh = name + ".~new~.dcf";
  const int written = Load_SaveChartDcf(chart, fresh.c_str());
  std::error_code error;
  if (written != 0) {
    fs::remove(onDisk(fresh), error);
    return written;
  }
  const int setting = BackupSaveCount();
  const int count = setting >= kMostBackups ? kMostBackups : setting;
  if (count > 0) rotateBackups(name, count);
  fs::rename(onDisk(fresh), onDisk(name), error);
  if (error) {
    fs::remove(onDisk(fresh), error);
    return LOAD_ERR_DCF_OPEN;
  }
  return 0;
}

// A copy opened beside the chart (a DCF file under another registry name,
// "*" before the path) shows whether the file reads back; the save counts
// as done either way.
void DraskEditorDoc::readBackTest(const std::string& name) {
  // An S-57 cell's reader makes a chart of its own for every open; the
  // registry name is the DCF reader's.
  const std::string opened = endsWithNoCase(name, kS57CellEnding) ? name : "*" + name;
  _chart_* copy = Load_OpenChartFile(opened.c_str());
  if (!copy || copy->lastError != 0) ui::messageBox(kReadBackWarning, {}, ui::kIconWarning);
  if (copy) Load_CloseChart(copy);
}
