// The inspection document's file commands: update files chosen by the user,
// a further chart beside the document's, and S-57 exchange sets.

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "appcore/app_paths.h"
#include "chart/model/chart_digests.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "chart/updates/change_tracking.h"
#include "chart/updates/update_files.h"
#include "raster_view/raster_charts.h"
#include "chart/model/element_view.h"
#include "formats/load_errors.h"
#include "formats/opener/chart_saver.h"
#include "formats/registry/load_library.h"
#include "formats/s57/update_loader.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57export/cell_writer.h"
#include "formats/s57log/s57_log.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_support.h"
#include "platform/win/files.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/options.h"
#include "workspace/ctx_insp_doc.h"
#include "workspace/ctx_text_view.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/ctx_upd_view.h"

namespace {

// Compared with ChartFormatType, which gives 0 for a chart without a feature table, so such charts
// are passed over by the update and exchange-set commands.
constexpr std::uint32_t kTypeS57 = 3;
// Option 11 tells the opener which format a ".000" file is in.
constexpr int kOptionCellFormat = 11;
// These indices count the text and pattern pairs of kChartFilter from 1, so its second pair is
// S57, its fourth DX90 and its fifth raster. Reordering the filter string means changing them too.
constexpr int kFilterS57 = 2;
constexpr int kFilterDx90 = 4;
constexpr int kFilterRaster = 5;
// Exchange sets copy the cells' updates (19) and enter a README.TXT (20);
// the cell writer writes a catalogue of its own with option 4.
constexpr int kOptionWriteCatalogue = 4;
constexpr int kOptionCopyUpdates = 19;
constexpr int kOptionReadme = 20;
// Projection differences that do not hinder showing rasters together.
constexpr int kIgnoredProjectionBits = 0x30;
// Used as the dialog's proposal, as the text a catalogue path must contain and in the README. The
// dialog filter and the refusal message spell the name out again and have to change with it.
constexpr const char* kCatalogName = "CATALOG.030";

// The patterns check only the first digit of the extension, so a name ending in ".0ab" can be
// chosen too. NumberExtension gives -1 for it and LoadChosenUpdates leaves it unloaded.
const char* const kUpdateFilter =
    "S57 Update   (*.###)|*.0??; *.1??; *.2??; *.3??; *.4??; *.5??; *.6??; *.7??; *.8??; *.9??|All files    (*.*)|*.*||";
// Two entries share the pattern *.000, so the extension alone cannot tell an S-57 from a DX90
// cell. LoadBackgroundChart therefore goes by the filter index.
const char* const kChartFilter =
    "Digital Charts     (*.dcf)|*.dcf|S57 Charts         (*.000)|*.000|S57 v.2 Data Set   (ct*.ddf)|ct*.ddf|"
    "DX90 Cell          (*.000)|*.000|Raster             (*._bp)|*._BP|All files          (*.*)|*.*||";

// The filter index of the background-chart dialog, kept for the program's life.
int s_backgroundFilter = 1;

// Compares the spelling only, ignoring letter case. A relative and an absolute path to one file
// count as different.
bool SamePathNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the dot: "a/chart.tif" gives ".tif". Without a dot the result is empty.
std::string ExtensionPart(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The last three characters read as a decimal number, -1 when they are not digits.
int NumberExtension(const std::string& path) {
  // For a shorter path the subtraction below would wrap around and substr would throw.
  if (path.size() < 3) return -1;
  const std::string tail = path.substr(path.size() - 3);
  // Checked digit by digit because atoi would read "12x" as 12. With three digits the result runs
  // from 0 to 999, and leading zeros stay decimal: "010" is 10.
  if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::atoi(tail.c_str());
}

// Replaces the last three characters: "set/A.000" with 12 gives "set/A.012". The path needs at
// least three characters, and a number above 999 would make the name longer, since %03u is only a
// minimum width.
std::string WithNumber(const std::string& path, std::uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03u", number);
  return path.substr(0, path.size() - 3) + digits;
}

// Copies, replacing the target; the system's text of a failure, empty on success.
std::string CopyFile(const std::string& from, const std::string& to) {
  // With an error_code the library reports file system failures through it instead of throwing, so
  // callers test the returned text.
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  return error ? error.message() : std::string();
}

// The cell written under its own name in a new folder beside path and
// moved over the files there: the name gives the writer the cell's usage
// band and agency, and in the new folder no file keeps it from writing.
int WriteCellThroughFolderBeside(_chart_* chart, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target = platform::win::pathFromText(path);
  // For "A.000" the folder is ".~new~A.000". It lies in the target's own folder so that the later
  // renames stay on one file system, where a rename needs no copying.
  const fs::path staging = target.parent_path() / (".~new~" + target.filename().string());
  std::error_code error;
  // Clears what an interrupted run may have left, since create_directory returns false for a
  // folder that already exists.
  fs::remove_all(staging, error);
  if (!fs::create_directory(staging, error)) return LOAD_ERR_DCF_OPEN;
  int result = Load_SaveChart(chart, (staging / target.filename()).string().c_str());
  // The names are collected before anything is moved, because renaming files out of a folder while
  // iterating over it may disturb the iteration. After a failed save the list stays empty and the
  // files beside the folder are untouched.
  std::vector<fs::path> written;
  if (result == 0)
    for (const fs::directory_entry& entry : fs::directory_iterator(staging, error)) written.push_back(entry.path());
  for (const fs::path& file : written) {
    // The rename replaces a file of the same name, so the old cell stays until its successor is
    // fully written. A failure sets the result but the loop goes on with the remaining files.
    fs::rename(file, target.parent_path() / file.filename(), error);
    if (error) result = LOAD_ERR_DCF_OPEN;
  }
  // Runs after success and failure alike, and takes with it whatever was not moved.
  fs::remove_all(staging, error);
  return result;
}

// A README.TXT that says what the set holds, unless the folder has one with
// text of its own already.
void WriteReadmeOnce(const std::string& path, const std::vector<ExchangeSetEntry>& entries) {
  std::error_code error;
  // An empty README counts as none and is written anew.
  if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) != 0) return;
  // Binary mode keeps the \r\n line ends below as they are on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "S-57 exchange set\r\n\r\n" << kCatalogName << "  the catalogue of the set\r\n";
  for (const ExchangeSetEntry& entry : entries) out << entry.file << "  " << entry.origin << "\r\n";
}

// What the command tells the user it wrote.
std::string ReportText(const std::string& catalogPath, const std::vector<ExchangeSetEntry>& entries) {
  std::string text = "Exchange set written: " + catalogPath;
  for (const ExchangeSetEntry& entry : entries) text += "\n" + entry.file + ": " + entry.origin;
  return text;
}

}  // namespace

// ---- Update files the user chooses --------------------------------------------------------

void CtxInspDoc::OnLoadUpdates() {
  _chart_* chart = GetActiveChart();
  // Checked before the dialog so that the user is not asked for files the chart cannot take.
  // LoadChosenUpdates checks again because it can be called on its own.
  if (ChartFormatType(chart) != kTypeS57) return;
  platform::ui::CFileDialogEx dialog(true, "", "", kUpdateFilter);
  dialog.Request().multiSelect = true;
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  platform::ui::WaitCursor wait;
  LoadChosenUpdates(dialog.GetPaths());
}

void CtxInspDoc::LoadChosenUpdates(std::vector<std::string> paths) {
  _chart_* chart = GetActiveChart();
  if (ChartFormatType(chart) != kTypeS57) return;
  while (!paths.empty()) {
    // Asked anew in each pass, as a loaded update moves the number on. If the chart expects 3 and
    // the user chose .005, .003 and .004, they load as 3, 4, 5; with only .003 and .005 chosen,
    // the loop stops at 4 and .005 is left.
    const auto next = static_cast<int>(ch_NextUpdateNumber(chart->featureTable));
    // Searching from the back takes the later of two chosen files with the same number. The cast
    // to int lets the number be compared with the -1 of names without one.
    auto found = std::find_if(paths.rbegin(), paths.rend(), [&](const std::string& p) { return NumberExtension(p) == next; });
    if (found == paths.rend()) break;  // the rest does not follow the chart's updates
    // A failing load reports into the update-loader list.
    S57_LoadUpdatesFrom(found->c_str(), chart, &m_updateLoaderList, 1);
    chart::model::setTablesEdition(&chart->topology, -1);

    // The base of a reverse iterator lies one element behind the one it refers to, so it is
    // advanced once to erase the found path itself. Erasing after a failed load too means each
    // pass shortens the list and the loop ends.
    paths.erase(std::next(found).base());
  }
  // Runs even when no chosen file followed, and empties the view first so that it shows this list
  // alone.
  ShowMessages(m_updateLoaderList, true);
  if (ch_GetChartEdition(chart) == 0) return;
  ch_StartChangeTracking(chart);
  // Goes by the updates the chart holds in all, not by the number loaded just now.
  m_updatesPending = ch_UpdateCount(chart) > 0 ? 1 : 0;
  if (CtxUpdView* view = GetUpdateView()) view->RefreshUpdates();
}

// ---- A further chart ------------------------------------------------------------------------

void CtxInspDoc::OnLoadBackgroundChart() {
  platform::ui::CFileDialogEx dialog(true, "", "", kChartFilter);
  dialog.Request().filterIndex = s_backgroundFilter;
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  // Stored only after OK, so a cancelled dialog keeps the earlier filter for the next time.
  s_backgroundFilter = dialog.GetFilterIndex();
  platform::ui::WaitCursor wait;
  LoadBackgroundChart(dialog.GetPathName(), s_backgroundFilter);
}

_chart_* CtxInspDoc::LoadBackgroundChart(const std::string& path, int filterIndex) {
  // A chart the document already has is shown and returned instead of being opened twice; the
  // filter index then plays no part.
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart)) {
    if (chart->name && SamePathNoCase(chart->name, path)) {
      ShowChartAtItsScale(chart);
      return chart;
    }
  }
  // The option is global, so the user's setting is put back right after the open, before the
  // result is tested, and a failed open restores it as well. Filters other than DX90 and S57 open
  // with the setting as it is.
  const int savedFormat = Tool_GetOption(kOptionCellFormat);
  if (filterIndex == kFilterDx90) Tool_SetOption(kOptionCellFormat, 2);
  if (filterIndex == kFilterS57) Tool_SetOption(kOptionCellFormat, 3);
  _chart_* chart = filterIndex == kFilterRaster ? Pic_OpenChart(path.c_str()) : OpenChartFile(path.c_str(), nullptr, 1);
  Tool_SetOption(kOptionCellFormat, savedFormat);
  if (!chart) {
    platform::ui::messageBox("Cannot load file " + path, {}, platform::ui::kIconError);
    return nullptr;
  }
  // Rasters can also be picked under another filter such as "All files", so the extension counts
  // as well as the index.
  const bool raster = filterIndex == kFilterRaster || appcore::EndsWithNoCase(path, ".tif") ||
                      appcore::EndsWithNoCase(path, ".tiff") || appcore::EndsWithNoCase(path, "._bp");
  if (raster && chart->projection) {
    const GeodProjection projection = *chart->projection;
    const std::string extension = ExtensionPart(path);
    // The new chart is not in the document yet, so this loop meets only the others. Just those
    // with the same extension are compared, ignoring case.
    for (_chart_* other = GetNextChart(nullptr); other; other = GetNextChart(other)) {
      if (!other->name || !other->projection || !SamePathNoCase(ExtensionPart(other->name), extension)) continue;
      // Masking drops the tolerated differences: a result of 0x10 becomes 0 and passes, while 0x11
      // leaves 0x01 and is a conflict.
      if ((Geod_CompareProjections(*other->projection, projection) & ~kIgnoredProjectionBits) == 0) continue;
      platform::ui::messageBox(
          "The chart you want to load cannot be transformed\nto the current view due to geodetic conflict.\n"
          "Probably you have already loaded a raster chart\nof a different projection. Try to remove it first\n"
          "and then reload the chart.",
          {}, platform::ui::kIconError);
      Load_CloseChart(chart);
      return nullptr;
    }
    // A conflict with the other charts rejects the new one, but a conflict with the display alone
    // is settled by changing the display's projection. Without a foreground context there is
    // nothing to compare.
    ZizEdovive* foreground = GetForegroundContext();
    if (foreground &&
        (Geod_CompareProjections(foreground->projection, projection) & ~kIgnoredProjectionBits) != 0) {
      SetDisplayProjection(projection);
      platform::ui::messageBox(
          "Screen projection has been changed according to\nprojection of the raster chart.", {},
          platform::ui::kIconInformation);
    }
  }
  // Until AddChart accepts the chart this method owns it, so each failing path after the open
  // closes it.
  if (!AddChart(chart, nullptr)) {
    Load_CloseChart(chart);
    return nullptr;
  }
  // The counter moves on only for charts that were added, so each gets a higher priority number
  // than the one before it.
  SetChartPriority(chart, ++m_chartCounter);
  ShowChartAtItsScale(chart);
  return chart;
}

void CtxInspDoc::ShowChartAtItsScale(_chart_* chart) {
  CtxGeoRect extent;
  if (!chart || !chart->projection || !GetChartGeoExtent(extent, 0.01, chart)) return;
  // The north-west corner of the chart's extent is handed to SetScale as the position, and the
  // views are redrawn only if it reports success.
  const GeodGeoPoint corner{extent.north, extent.west};
  if (SetScale(Geod_GetScale(*chart->projection), &corner, 0, 0)) UpdateViews(1);
}

// ---- Texts ---------------------------------------------------------------------------------

void CtxInspDoc::OnSaveLog() {
  CtxTextView* view = GetTextView();
  if (!view) return;
  platform::ui::CFileDialogEx dialog(false, "log", "", "Log Files (*.log) |*.log| All Files (*.*) |*.*||");
  if (dialog.DoModal() == platform::ui::kFileDialogOk) view->SaveToFile(dialog.GetPathName());
}

std::string CtxInspDoc::TreeTextFileName(const std::string& chartName) {
  const std::size_t dot = chartName.rfind('.');
  // "A.000" gives "A.txt" and "a.b.000" gives "a.b.txt"; a name without a dot gives just "txt".
  return (dot == std::string::npos ? std::string() : chartName.substr(0, dot + 1)) + "txt";
}

void CtxInspDoc::OnSaveTreeText() {
  _chart_* chart = GetActiveChart();
  CtxTreeView* tree = GetTreeView();
  if (!chart || !chart->featureTable || !tree) return;
  platform::ui::CFileDialogEx dialog(false, "txt", TreeTextFileName(chart->name ? chart->name : ""),
                                     "Text Files (*.txt) |*.txt|All Files (*.*) |*.*||");
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  platform::ui::WaitCursor wait;
  std::ofstream out(dialog.GetPathName(), std::ios::binary | std::ios::trunc);
  if (out) tree->WriteDatasetReport(out);
  // Buffered text may reach the disk only on closing, so the stream is tested after it. A file
  // that could not be opened skips both steps and ends at the same message.
  if (out) out.close();
  if (!out) platform::ui::messageBox("Cannot write the file " + dialog.GetPathName(), {}, platform::ui::kIconWarning);
}

// ---- Exchange sets -------------------------------------------------------------------------

void CtxInspDoc::OnWriteExchangeSet() {
  platform::ui::CFileDialogEx dialog(false, "", kCatalogName, "Exchange set     |CATALOG.030| All Files (*.*) |*.*||");
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  // The wait cursor from the choice on: over the dialog it would hide that
  // the dialog waits for the user.
  platform::ui::WaitCursor wait;
  std::error_code error;
  // EnterExchangeSetCell compares paths by their text, so an absolute folder helps it recognise a
  // cell that already lies there. If the path cannot be resolved, the dialog's own text is used.
  const std::filesystem::path absolute = std::filesystem::absolute(dialog.GetPathName(), error);
  WriteExchangeSet(error ? dialog.GetPathName() : absolute.string());
}

bool CtxInspDoc::WriteExchangeSet(const std::string& catalogPath) {
  // Exchange sets name their catalogue in capitals; anything else is refused.
  if (catalogPath.find(kCatalogName) == std::string::npos) {
    platform::ui::messageBox("Catalog file name must be CATALOG.030", {}, platform::ui::kIconWarning);
    return false;
  }
  const std::size_t slash = catalogPath.find_last_of("/\\");
  // "/set/CATALOG.030" gives "/set"; a bare file name means the current folder.
  const std::string folder = slash == std::string::npos ? std::string(".") : catalogPath.substr(0, slash);
  S57Catalog* catalog = S57Cat_CreateExchangeSet30(catalogPath.c_str());
  if (!catalog) {
    platform::ui::messageBox("Cannot create exchange set", {}, platform::ui::kIconWarning);
    return false;
  }
  ExchangeSetReport report;
  // From here on failures only clear this flag instead of returning, so that S57Cat_Free is
  // reached on every path.
  bool complete = true;
  // The first cell that fails ends the loop. Its cause has been shown by then, and the closing
  // message adds that the set was not written. Files already placed in the folder stay there.
  for (_chart_* chart = GetNextChart(nullptr); chart && complete; chart = GetNextChart(chart))
    if (ChartFormatType(chart) == kTypeS57) complete = EnterExchangeSetCell(catalog, chart, folder, report);
  if (complete && Tool_GetOption(kOptionReadme) != 0) {
    const std::string readme = folder + "/README.TXT";
    // Written after the cells so that the report lists them all. The README's own entry is added
    // afterwards and appears only in the final message.
    WriteReadmeOnce(readme, report);
    complete = S57Cat_AddFile(catalog, readme.c_str(), S57CAT_FILE_TEXT, nullptr, nullptr) == 0;
    if (!complete) platform::ui::messageBox("Cannot add file to exchange set", {}, platform::ui::kIconWarning);
    else report.push_back({"README.TXT", "what the set holds"});
  }
  // The catalogue comes last, once every cell, update and README has been entered.
  if (complete) complete = S57Cat_Write(catalog) == 0;
  S57Cat_Free(catalog);
  if (complete) platform::ui::messageBox(ReportText(catalogPath, report), {}, platform::ui::kIconInformation);
  else platform::ui::messageBox("The exchange set " + catalogPath + " was not written.", {}, platform::ui::kIconWarning);
  return complete;
}

int CtxInspDoc::WriteS57Cell(_chart_* chart, const std::string& path, bool replaceAgreed) {
  // The list is a member kept between runs, so it is emptied to hold only this run's lines.
  m_conversionList.messages.clear();
  S57Log_Begin(&m_conversionList);
  // The detour through the folder is taken only when the user agreed and the guard still objects.
  // Without agreement the direct save is left to deal with the guard.
  const bool guarded = replaceAgreed && Load_RefuseReplacing(chart, path.c_str()) != 0;
  const int result = guarded ? WriteCellThroughFolderBeside(chart, path) : Load_SaveChart(chart, path.c_str());
  // The log is detached before the list is shown, so that later writers do not add to it.
  S57Log_Begin(nullptr);
  if (!m_conversionList.messages.empty()) ShowMessages(m_conversionList, true);
  return result;
}

bool CtxInspDoc::ConfirmReplacingFile(const _chart_* chart, const std::string& file) {
  const int refused = Load_RefuseReplacing(chart, file.c_str());
  if (refused == 0) return true;
  // snprintf cuts a very long path off at the buffer's end instead of writing past it.
  char text[1600];
  if (refused == LOAD_ERR_OBJECTS_LEFT_OUT) {
    // The count also picks the plural: 1 gives "1 cartographic object", 3 gives "3 cartographic
    // objects".
    const int leftOut = S57_CartographicLeftOut(chart);
    std::snprintf(text, sizeof text,
                  "An S-57 cell carries no cartographic objects unless option 12 (Write cartographic objects) is on: "
                  "the chart's %d cartographic object%s would not be written.\n"
                  "Replacing %s with it loses them. Replace it all the same?",
                  leftOut, leftOut == 1 ? "" : "s", file.c_str());
  } else {
    std::snprintf(text, sizeof text,
                  "The chart was loaded incomplete: part of its file could not be read (see the loader's messages).\n"
                  "Replacing %s with it loses that part. Replace it all the same?",
                  file.c_str());
  }
  // The second button, No, is the default, so pressing Enter at once keeps the file. Any answer
  // but Yes counts as a refusal.
  return platform::ui::messageBox(text, {},
                                  platform::ui::kYesNo | platform::ui::kIconWarning | platform::ui::kDefaultButton2) ==
         platform::ui::kIdYes;
}

bool CtxInspDoc::ChartDiffersFromItsFile(_chart_* chart) const {
  // The modified mark belongs to the whole document and is credited to the active chart alone. An
  // active chart without the mark still goes through the counters below.
  if (chart == GetActiveChart() && IsModified()) return true;
  const bool featuresChanged = chart->featureTable && chart->featureTable->changeCounter != 0;
  const chart::model::Elements elements(&chart->topology);
  return featuresChanged || (elements.present() && elements.modifications() != 0);
}

bool CtxInspDoc::EnterExchangeSetCell(S57Catalog* catalog, _chart_* chart, const std::string& folder,
                                      ExchangeSetReport& report) {
  const std::string source = chart->name ? chart->name : "";
  const std::string target = folder + "/" + FileNamePart(source);
  // A chart changed since it was read is written as it is now: its file
  // lacks the changes, and its update files are applied in it already.
  const bool edited = ChartDiffersFromItsFile(chart);
  // Set only where the cell is copied; the update loop at the end depends on it. A cell written
  // from the chart must not get its updates a second time.
  bool copied = false;
  if (edited) {
    if (!ConfirmReplacingFile(chart, target)) return false;
    // The set has its own catalogue, and the chart's updates are in the
    // cell: the writer makes neither a catalogue nor update files here.
    const int catalogue = Tool_GetOption(kOptionWriteCatalogue), updates = Tool_GetOption(kOptionCopyUpdates);
    Tool_SetOption(kOptionWriteCatalogue, 0);
    Tool_SetOption(kOptionCopyUpdates, 0);
    // Agreement is passed as given, since ConfirmReplacingFile has already asked where the guard
    // objected.
    const int failure = WriteS57Cell(chart, target, true);
    Tool_SetOption(kOptionWriteCatalogue, catalogue);
    Tool_SetOption(kOptionCopyUpdates, updates);
    if (failure != 0) {
      char text[96];
      std::snprintf(text, sizeof text, "Cannot write the changed chart as an S-57 cell, error %d: ", failure);
      platform::ui::messageBox(text + source, {}, platform::ui::kIconWarning);
      return false;
    }
    report.push_back({FileNamePart(target), "written from the chart with its changes"});
  } else if (!SamePathNoCase(source, target)) {
    if (const std::string failure = CopyFile(source, target); !failure.empty()) {
      platform::ui::messageBox(failure, "Copy file error", platform::ui::kIconInformation);
      return false;
    }
    copied = true;
    report.push_back({FileNamePart(target), "copied from " + source});
  } else {
    report.push_back({FileNamePart(target), "the cell's own file"});
  }
  double corners[4] = {};
  ch_GetGeoBounds(chart, corners);
  // The two corner points may come in either order, so each axis is sorted: {10, 50, 5, 55}
  // becomes {5, 50, 10, 55}, lower values first.
  const double bounds[4] = {std::min(corners[0], corners[2]), std::min(corners[1], corners[3]),
                            std::max(corners[0], corners[2]), std::max(corners[1], corners[3])};
  if (S57Cat_AddFile(catalog, target.c_str(), S57CAT_FILE_CELL, nullptr, bounds) != 0) {
    platform::ui::messageBox("Cannot add file to exchange set", {}, platform::ui::kIconWarning);
    return false;
  }
  if (!copied || Tool_GetOption(kOptionCopyUpdates) == 0) return true;
  // Updates are taken as numbered without gaps from 1: a count of 3 for "A.000" copies A.001,
  // A.002 and A.003 from beside the source. A number without a file stops the whole set.
  for (std::int32_t n = 1; n <= ch_UpdateCount(chart); ++n) {
    const auto number = static_cast<std::uint32_t>(n);
    if (!CopyFile(WithNumber(source, number), WithNumber(target, number)).empty()) {
      platform::ui::messageBox("Cannot copy updates for " + source, {}, platform::ui::kIconError);
      return false;
    }
    // An update is entered with the bounds of its cell.
    if (S57Cat_AddFile(catalog, WithNumber(target, number).c_str(), S57CAT_FILE_DATA, nullptr, bounds) != 0) {
      platform::ui::messageBox("Cannot add file to exchange set", {}, platform::ui::kIconWarning);
      return false;
    }
    report.push_back({FileNamePart(WithNumber(target, number)), "copied update"});
  }
  return true;
}
