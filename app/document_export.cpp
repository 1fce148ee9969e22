// The main document's side of the packaged-map export: the host it gives
// the export (its messages and progress, the lending of its chart), the
// export of the save dialog and the source chart reloaded after it.

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/conversion_backends.h"
#include "app/map_descriptor.h"
#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
#include "appcore/chart_attachments.h"
#include "appcore/command_line.h"
#include "appcore/dataset_handles.h"
#include "appcore/export_options.h"
#include "appcore/shell/settings_store.h"
#include "bridge/rule_script_hook.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "codes/city_plan_codes.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "platform/ui/message_box.h"
#include "workspace/resource.h"

namespace app {

namespace {

namespace ui = platform::ui;

constexpr std::int32_t kDefaultCodePage = 65001;
constexpr std::int32_t kMultiLevel = -1;
constexpr std::int32_t kDefaultCellSize = 0x40000;
constexpr std::uint32_t kDefaultSwapLimit = 0x20000000;
constexpr std::int32_t kDefaultGridInfRouter = 32;
// Switches the save dialog's export always adds.
constexpr std::uint32_t kDialogExportSwitches = 0x43;

std::uint32_t littleEndian(const std::uint8_t* data, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data[i];
  return value;
}

// What the chart tells the export dialog: the descriptor's code page and
// unique id, and whether its features lie on more than one scale level.
struct DatasetFacts {
  std::int32_t codePage = kDefaultCodePage;
  bool hasUniqueId = false;
  std::uint32_t uniqueId = 0;
  std::int32_t levelState = 0;  // 0 none seen, the one level, or kMultiLevel
  ChFeature* descriptor = nullptr;
  const DictHandle* descriptorDictionary = nullptr;
};

DatasetFacts datasetFacts(_chart_* chart) {
  DatasetFacts facts;
  ChFeatureTable* table = chart->featureTable;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    std::uint8_t type = 0;
    if (ch_GetFeatureCode(record) == kDescriptorClass) {
      facts.descriptor = record;
      facts.descriptorDictionary = dictionary;
      if (const std::int32_t codePage = DescriptorCodePage(record, dictionary); codePage != 0) facts.codePage = codePage;
      if (const std::uint8_t* id = ch_GetFeatureAttr(record, kUniqueIdAttr, dictionary, &type, nullptr)) {
        facts.hasUniqueId = true;
        facts.uniqueId = littleEndian(id, 4);
      }
      continue;
    }
    if (facts.levelState == kMultiLevel) continue;
    const std::uint8_t* level = ch_GetFeatureAttr(record, city_plan::kAttrLevelBits, dictionary, &type, nullptr);
    if (!level) continue;
    const auto value = static_cast<std::int32_t>(static_cast<std::int16_t>(littleEndian(level, 2)));
    if (facts.levelState == 0) facts.levelState = value;
    else if (value != facts.levelState) facts.levelState = kMultiLevel;
  }
  return facts;
}

bool confirmed(const std::string& question) {
  return ui::messageBox(question, {}, ui::kOkCancel | ui::kIconWarning) == ui::kIdOk;
}

}  // namespace

void TorvaneDoc::PrepareExportHost(PackageExportHost& host) {
  host.job = ConverterJob();
  auto loan = std::make_shared<CtxChartLoan>();
  host.lendChart = [this, loan](_chart_* chart) {
    *loan = LendChart(chart);
    // The views must not draw the chart the export may close.
    if (loan->chart && loan->context) UpdateAllViews(nullptr, kHintChartRemoved, nullptr);
    return loan->chart;
  };
  host.takeBackChart = [this, loan](_chart_*, _chart_* ended, bool replaced) {
    TakeBackExportedChart(*loan, ended, replaced);
  };
  host.writePackage = [](ConversionJob& job, PackageWrite& write) { return Backends().saveQnm(job, write); };
}

int TorvaneDoc::ExportQNM(const PackageExportRequest& request) {
  PackageExportHost host;
  PrepareExportHost(host);
  host.job.scriptHook = ConvRuleScriptHook;
  return ExportPackage(request, host);
}

void TorvaneDoc::TakeBackExportedChart(CtxChartLoan& loan, _chart_* chart, bool replaced) {
  const bool held = loan.context != nullptr;
  if (!replaced) {
    if (ReturnChart(loan)) {
      if (held) UpdateAllViews(nullptr, kHintChartListChanged, chart);
      return;
    }
    // The views refused it back: it was closed with the export's reference.
    if (held) ForgetChart(chart);
    return;
  }
  // The export closed the lent chart: the document lets go of what it kept
  // of it (a chart it did not hold lives on with its holder) and takes the
  // export's copy as it takes a chart a reader opened.
  _chart_* lent = std::exchange(loan.chart, nullptr);
  // A script holds the chart by its handle: the copy takes the handle over,
  // so that the script goes on with the chart the window now holds.
  const std::uint32_t handle = held ? DatasetHandleOf(lent) : 0;
  if (held) ForgetChart(lent);
  if (!chart) return;
  if (handle != 0) RestoreDatasetHandle(chart, handle);
  std::int32_t lowest = LowestChartPriority();
  TakeNewChart(chart, nullptr, lowest);
}

int TorvaneDoc::SaveAsQNM(_chart_* chart, const std::string& path) {
  if (!chart || !chart->featureTable) return 0;
  if (IsModified() && !confirmed("Dataset is not saved and changes will be lost. Continue?")) return 0;
  const DatasetFacts facts = datasetFacts(chart);
  Save2QNMChoice choice;
  choice.codePage = facts.codePage;
  choice.uniqueId = facts.hasUniqueId ? facts.uniqueId : 0;
  choice.destination = path;
  if (!m_dialogs->Save2QNM(choice)) return 1;

  std::uint32_t flags = choice.flags;
  const bool multiLevel = facts.levelState == kMultiLevel;
  if ((flags & export_options::kMultiLevel) && multiLevel &&
      !confirmed("'Multilevels' option overrides dataset actual scale levels. Continue?"))
    return 0;
  if (!(flags & export_options::kMultiLevel) && !multiLevel &&
      !confirmed("'Multilevels' option is not set with single-level dataset! Are you sure?"))
    return 0;

  WaitCursorScope wait(*this);
  std::string destination = choice.destination;
  if (!ConfirmOverwrite(destination, RecentSaveFolder())) return 0;
  if (appcore::EndsWithNoCase(destination, ".kwmap")) {
    flags |= export_options::kKwMapTarget;
    destination = destination.substr(0, destination.size() - 5) + "qnm";
  }
  const appcore::SettingsStore& settings = appcore::AppSettings();
  if (choice.uniqueId != 0 && (!facts.hasUniqueId || facts.uniqueId != choice.uniqueId)) {
    ConvSetObjNumber(facts.descriptorDictionary, facts.descriptor, kUniqueIdAttr, choice.uniqueId, chart->featureTable,
                     0);
  } else if (choice.uniqueId == 0 && (flags & export_options::kKwMapTarget) &&
             !confirmed("Unique ID is not specified and will be generated automatically. Continue?")) {
    return 0;
  }
  const std::string source = chart->name ? chart->name : "";
  if ((flags & export_options::kMultiLevel) &&
      Backends().estimateChartSize(chart) >
          static_cast<std::uint32_t>(settings.readInt("Settings", "Save2QNMSwapLimit", static_cast<std::int32_t>(kDefaultSwapLimit))))
    flags |= export_options::kSwap;
  if (settings.readInt("Settings", "Save2QNMDensity", 0) != 0) flags |= export_options::kMultiLevel;

  PackageExportRequest request;
  request.chart = chart;
  request.destination = destination;
  request.rulesPath = choice.rulesPath;
  request.language = choice.language;
  request.codePage = choice.codePage;
  request.excludedClasses = ExcludedClassesOf(choice.excludedClasses);
  request.cellSize = settings.readInt("Settings", "Save2QNMCellSize", kDefaultCellSize);
  request.gridInfRouter = (flags & export_options::kOverviewOnly)
                              ? 1
                              : settings.readInt("Settings", "GridInfRouter", kDefaultGridInfRouter);
  request.flags = flags | kDialogExportSwitches;
  const std::string library = AttachedGraphicLibrary(chart);
  const int result = ExportQNM(request);
  ReloadSourceChart(source, library);
  return result;
}

// The export took the chart's graphic library away: the chart is opened
// again from its file for a fresh presentation. A chart whose file does not
// open (one read from a Polish file, say) is kept and gets its library back;
// only a chart that is lost or stays without its library is reported.
void TorvaneDoc::ReloadSourceChart(const std::string& source, const std::string& library) {
  _chart_* chart = nullptr;
  for (_chart_* each = GetNextChart(nullptr); each && !chart; each = GetNextChart(each))
    if (each->name && source.size() == std::strlen(each->name) && appcore::EndsWithNoCase(each->name, source))
      chart = each;
  if (!chart) return;
  _chart_* probe = Load_OpenChartFile(("*" + source).c_str());
  const bool opens = probe && probe->lastError == 0;
  if (probe) Load_CloseChart(probe);
  if (opens) {
    RemoveChart(chart);
    if (OpenChartFile(source)) {
      UpdateViews(1);
      return;
    }
  } else if (library.empty() || AttachGraphicLibrary(chart, library)) {
    // The engine of the library draws from what it builds on the rebuild.
    DrawContexts(nullptr, DRAW_MESSAGE_REBUILD);
    UpdateViews(1);
    return;
  }
  // The chart is gone from the document, or kept without the library it had.
  ui::messageBox("Source chart reloading failure", {}, ui::kIconWarning);
}

}  // namespace app
