#include "app/torvane_doc.h"
#include "app/visual_tables.h"
#include "editor/editor_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "app/conversion_backends.h"
#include "appcore/app_paths.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "appcore/shell/settings_store.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "chart/model/load_verdict.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"
#include "convert/conv_callbacks.h"
#include "formats/opener/update_loading.h"
#include "formats/registry/load_library.h"
#include "import/polish/polish_scheme.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/draw_codes.h"
#include "output/engine/application_output.h"
#include "output/engine/pc_output.h"
#include "presentation/draw/views.h"
#include "presentation/graphdict/graph_dict.h"
#include "presentation/pres/chart_presentation.h"
#include "support/dictionary/dict_compiler.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/options.h"

namespace app {
namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kScripts = "Scripts";
constexpr const char* kHairCrossSection = "AdvancedControls\\HairCross";
constexpr int kOptionS57IdAttrs = 29;
constexpr int kOptionCoordinateFormat = 24;
constexpr int kOptionCoordinatePrecision = 25;
constexpr int kOptionCreationDate = 30;
// Above every chart, so adding the edit chart moves no other chart's priority.
constexpr std::int32_t kEditChartPriority = 0x3FFFFFFF;
constexpr std::int32_t kCoordinateFormatFlag = 0x400;
// The readers' flag of a load the workbench asked for through its dialogs.
constexpr std::uint32_t kReaderOfWorkbench = 0x40;

// Support-library options the document fixes when it is made. The CRC check
// (18) stays on: a cell that an exchange set's catalogue lists with another
// CRC is damaged, and saying so is the only way a user learns it.
constexpr std::pair<int, int> kDocumentOptions[] = {{11, 3}, {21, 1}, {18, 1}, {1, 2}};

bool hasFeatureTable(const _chart_* chart) { return chart && chart->featureTable; }

std::string chartName(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

bool sameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && appcore::EndsWithNoCase(a, b);
}

// A log line of the update application: the description after two blanks,
// a leading line break dropped, further lines indented by four.
std::string indentedDescription(std::string_view text) {
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  std::string line = "  ";
  // A run of text at a time up to each line break, which gains the indent.
  line.reserve(line.size() + text.size() + 4 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    line.append(text, at, end - at);
    if (end == text.size()) break;
    line += "\n    ";
    at = end + 1;
  }
  return line;
}

std::string updateNumberText(const _chart_* chart);

// What the document attached to a chart goes: its graphic library, its
// script and its dataset handle.
void releaseChartAttachments(_chart_* chart) {
  GraphDict_t* dictionary = nullptr;
  kwxProc* script = nullptr;
  ForgetChartAttachments(chart, &dictionary, &script);
  GraphDict_Close(dictionary);
  delete script;
  ForgetDatasetHandle(chart);
}

}  // namespace

TorvaneDoc::TorvaneDoc()
    : m_scriptHost(std::make_unique<ApplicationProc>()), m_drawingHost(std::make_unique<ApplicationProc>()) {
  SetJavaBusyCheck({});
  const std::string folder = appcore::GetProgramFolder();
  for (ApplicationProc* host : {m_scriptHost.get(), m_drawingHost.get()}) {
    host->SetDocument(this);
    host->SetScriptFolder(folder);
    host->RegisterBuiltins();
  }
  for (const auto& [option, value] : kDocumentOptions) Tool_SetOption(option, value);
  // What the main document starts with until the settings are read.
  editor::Settings().mapBorder = false;
  editor::Settings().mapGrid = false;
  editor::Settings().objectLabelFlags = 0x80000610;
  const appcore::SettingsStore& store = appcore::AppSettings();
  m_graphLibName = store.readString(kScripts, "GraphLibName", appcore::MakeAppFilePath("GraphLibCity.shm"));
  m_userDraw = store.readString(kScripts, "UserDraw", "");
  m_hairCross.enable = store.readInt(kHairCrossSection, "Enable", 0);
  m_hairCross.width = store.readInt(kHairCrossSection, "Width", 1);
  m_hairCross.colour = store.readInt(kHairCrossSection, "Color", 0);
}

TorvaneDoc::~TorvaneDoc() {
  CloseAddressTool();
  // Here, not in the editor's destructor: only this document can take the
  // edit chart's engine and graphic library away again.
  CloseEditChart();
  SetPaperChangeCallbacks(false);
  appcore::SettingsStore& store = appcore::AppSettings();
  store.writeInt(kHairCrossSection, "Enable", m_hairCross.enable);
  store.writeInt(kHairCrossSection, "Width", m_hairCross.width);
  store.writeInt(kHairCrossSection, "Color", m_hairCross.colour);
  // Tables not closed with the document would stay registered under their names.
  for (auto it = m_visualTables.rbegin(); it != m_visualTables.rend(); ++it) Load_CloseChart(*it);
  m_visualTables.clear();
  // The contexts release their charts; what the document attached goes with them.
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart)) releaseChartAttachments(chart);
  ShutdownContexts();
}

std::uint32_t TorvaneDoc::GetDocColour(DocColour which) const {
  switch (which) {
    case DocColour::Spatial: return static_cast<std::uint32_t>(m_settings.spatialColor);
    case DocColour::Edit: return static_cast<std::uint32_t>(m_settings.ediColor);
    case DocColour::Grid: return static_cast<std::uint32_t>(m_settings.gridColor);
    case DocColour::Back: return static_cast<std::uint32_t>(m_settings.backColor);
  }
  return 0;
}

void TorvaneDoc::SetDocColour(DocColour which, std::uint32_t colour) {
  const auto value = static_cast<std::int32_t>(colour);
  switch (which) {
    case DocColour::Spatial: m_settings.spatialColor = value; break;
    case DocColour::Edit: m_settings.ediColor = value; break;
    case DocColour::Grid: m_settings.gridColor = value; break;
    case DocColour::Back: m_settings.backColor = value; break;
  }
}

int TorvaneDoc::OnNewDocument() {
  if (!DraskEditorDoc::OnNewDocument()) return 0;
  if (!GetForegroundContext()) {
    if (!CreateDefaultView()) return 0;
    m_defaultProjection = GetForegroundContext()->projection;
    m_haveDefaultProjection = true;
  }
  SetDisplayGroup("Coverage quality", 0);
  SetTitle("<no active chart>");
  // Values that are not stored keep the library's current options.
  m_settings.cooFormat = Tool_GetOption(kOptionCoordinateFormat) | kCoordinateFormatFlag;
  m_settings.cooPrecis = Tool_GetOption(kOptionCoordinatePrecision);
  m_settings.useCrtDat = Tool_GetOption(kOptionCreationDate);
  ReadDocumentSettings(appcore::AppSettings(), m_settings);
  Tool_SetOption(kOptionS57IdAttrs, m_settings.s57IdAttrs);
  Tool_SetOption(kOptionCoordinateFormat, m_settings.cooFormat);
  Tool_SetOption(kOptionCoordinatePrecision, m_settings.cooPrecis);
  Tool_SetOption(kOptionCreationDate, m_settings.useCrtDat);
  ReadUserEditScripts();
  DisabledAcronyms::add(m_settings.disabledAcros);
  // The editor's switches start from the stored settings.
  editor::EditorSettings& edit = editor::Settings();
  edit.fullTopology = m_settings.fullTopology;
  edit.foundHierarchy = m_settings.foundHierarchy;
  edit.addEdgeByRButton = m_settings.addEdgeByRButton;
  edit.promptCursor = m_settings.promptCursor;
  return 1;
}

void TorvaneDoc::ReadUserEditScripts() {
  // The names are kept as the scripts' file names: ".d" is added unless
  // they end so already.
  const auto keepWhenPresent = [](std::string& name, const char* folder) {
    if (name.empty()) return;
    if (!appcore::EndsWithNoCase(name, ".d")) name += ".d";
    if (!platform::win::findExisting(appcore::MakeAppFilePath(std::string(folder) + "/" + name))) name.clear();
  };
  keepWhenPresent(m_settings.userEdiObj1, "Scripts.Obj");
  keepWhenPresent(m_settings.userEdiObj2, "Scripts.Obj");
  keepWhenPresent(m_settings.userEdiObj3, "Scripts.Obj");
  keepWhenPresent(m_settings.userEdiBatch, "Scripts.Objs");
}

void TorvaneDoc::OnCloseDocument() {
  CloseAddressTool();
  SetPaperChangeCallbacks(false);
  CloseEditChart();
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
    GraphDict_Close(SetChartOutputObject(chart, nullptr));
  for (auto it = m_visualTables.rbegin(); it != m_visualTables.rend(); ++it) Load_CloseChart(*it);
  m_visualTables.clear();
  if (m_writeSettingsOnClose) {
    m_settings.disabledAcros = DisabledAcronyms::text();
    m_settings.fullTopology = editor::Settings().fullTopology;
    m_settings.foundHierarchy = editor::Settings().foundHierarchy;
    WriteDocumentSettings(appcore::AppSettings(), m_settings);
  }
  DraskEditorDoc::OnCloseDocument();
}

void TorvaneDoc::SetTitle(const std::string& title) {
  DraskEditorDoc::SetTitle(title);
  if (m_titleSink) m_titleSink(title);
}

std::int32_t TorvaneDoc::SettingsInt(std::string_view name, std::int32_t fallback) {
  return appcore::AppSettings().readInt(kSettings, name, fallback);
}

// --- Taking charts in ---------------------------------------------------------------

bool TorvaneDoc::AddDataset(_chart_* chart) {
  if (!chart || !chart->name) return false;
  // AddChart closes the reference it was given when it refuses the chart;
  // the caller's own reference must survive a refusal.
  _chart_* held = Load_OpenChart(chart->name, nullptr, 0, nullptr);
  if (held != chart) {
    if (held) Load_CloseChart(held);
    return false;
  }
  if (!AddChart(chart, nullptr)) return false;
  Load_CloseChart(chart);  // the document now holds the chart by the reference it took
  return true;
}

int TorvaneDoc::AddChart(_chart_* chart, const char* graphicLibrary) {
  if (!GetForegroundContext() || !chart) return 0;
  if (ChFeatureTable* table = chart->featureTable) {
    for (int i = table->dictionaryCount; i-- > 0;) {
      if (ch_ChartDictionary(table, i)) continue;
      const std::string text = "Cannot find dictionary for " + chartName(chart);
      Load_CloseChart(chart);
      platform::ui::messageBox(text, {}, platform::ui::kIconError);
      return 0;
    }
  }
  const bool paperChart = IsPCChart(chart);
  const bool s57Chart = IsS57Chart(chart);
  PresentationLibrary* presentation = nullptr;
  if (s57Chart) {
    presentation = Draw_OpenChartPresentation(chart);
    KeepPresentation(presentation);
    if (Draw_AddChartHandler(chart, PRES_ENC_HANDLER_PRIORITY, chart, EncOutputEngineHandler,
                             PRES_ENC_HANDLER_NAME) != 0) {
      Load_CloseChart(chart);
      return 0;
    }
  } else if (!chart->featureTable && !m_projectionChart) {
    const int answer = platform::ui::messageBox(
        "Do you want to recalculate the screen projection according to the projection of the raster chart?\n"
        "Otherwise you may get distorted raster image.",
        {}, platform::ui::kYesNo | platform::ui::kIconQuestion);
    if (answer == platform::ui::kIdYes) m_projectionChart = chart;
  }
  if (AddChartToContext(GetForegroundContext(), chart, LowestChartPriority() - 1, presentation) != 0) {
    Load_CloseChart(chart);
    return 0;
  }
  Load_CloseChart(chart);  // the context holds the chart now
  if (chart == m_projectionChart) SetScreenProjectionFromChart(chart);

  if (paperChart || (hasFeatureTable(chart) && m_settings.editAll)) {
    // A library that does not attach is no error of the intake.
    const int errorMode = m_scriptHost->SetErrorMode(0);
    const std::string own = graphicLibrary && *graphicLibrary ? graphicLibrary : StoredGraphicLibrary(chart);
    const bool attached = (!own.empty() && AttachGraphicLibrary(chart, own)) ||
                          AttachGraphicLibrary(chart, appcore::WithoutEnding(m_graphLibName, ".shm"));
    // Areas are checked once on intake, without counting as a change.
    m_scriptHost->UpdatePresentation(DatasetHandleOf(chart));
    m_scriptHost->SetErrorMode(errorMode);
    // The output engine attached with a library (and the paper-chart
    // engine) draws from a list it builds on the rebuild message only:
    // without it the chart would show nothing.
    if (paperChart || attached) DrawContexts(nullptr, DRAW_MESSAGE_REBUILD);
  }
  UpdateAllViews(nullptr, kHintChartListChanged, chart);
  return 1;
}

bool TorvaneDoc::RegisterEditChart(_chart_* chart) {
  ZizEdovive* context = GetForegroundContext();
  if (!context || !chart || !chart->projection) return false;
  if (AddChartToContext(context, chart, kEditChartPriority, nullptr) != 0) return false;
  // Not through the script host: the edit chart is no dataset of the
  // document's, and scripts never see it. A library that does not open
  // leaves the copies to the overlay.
  std::string library = appcore::EndsWithNoCase(m_graphLibName, ".shm") ? m_graphLibName : m_graphLibName + ".shm";
  if (!appcore::HasFolderPart(library)) library = appcore::FindAppDataFile(library);
  output::AttachOutputEngine(chart, library.c_str(),
                             std::make_unique<output::ApplicationOutput>(&m_outputDocument, chart));
  return true;
}

void TorvaneDoc::UnregisterEditChart(_chart_* chart) {
  if (GetForegroundContext() && Draw_FindViewChartEntry(GetForegroundContext(), chart))
    Draw_RemoveChartFromView(GetForegroundContext(), chart);
  // The engine and the graphic library it was given belong to this edit
  // chart alone: every edit start opens them anew.
  Draw_RemoveChartHandler(chart, output::kPaperOutputEngineName);
  GraphDict_Close(SetChartOutputObject(chart, nullptr));
}

int TorvaneDoc::AttachGraphicLibrary(_chart_* chart, const std::string& name) {
  // A library that does not load is told in a box; the script host's error
  // mode, which may stop a script run with an exception, is not asked here.
  const int errorMode = m_scriptHost->SetErrorMode(0);
  const bool attached = m_scriptHost->SetGraphicLibrary(DatasetHandleOf(chart), name) != nullptr;
  m_scriptHost->SetErrorMode(errorMode);
  if (!attached) return 0;
  m_attachedLibraries[chart] = name;
  return 1;
}

std::string TorvaneDoc::StoredGraphicLibrary(const _chart_* chart) {
  const ChDatasetParams* params = chart && chart->featureTable ? chart->featureTable->datasetParams : nullptr;
  const char* name = params ? chart::model::graphicLibraryName(*params) : nullptr;
  return name ? name : "";
}

std::string TorvaneDoc::AttachedGraphicLibrary(_chart_* chart) const {
  const auto found = m_attachedLibraries.find(chart);
  return found == m_attachedLibraries.end() ? std::string() : found->second;
}

int TorvaneDoc::LoadOutputScript(_chart_* chart, const std::string& scriptPath, std::string* error) {
  return LoadChartScript(chart, &scriptPath, error);
}

int TorvaneDoc::LoadChartScript(_chart_* chart, const std::string* scriptPath, std::string* error) {
  delete ExchangeChartScript(chart, nullptr);
  if (!scriptPath) return 1;
  namespace fs = std::filesystem;
  std::error_code noSource, noCompiled;
  const auto sourceTime = fs::last_write_time(*scriptPath, noSource);
  const auto compiledTime = fs::last_write_time(*scriptPath + "a", noCompiled);
  auto host = m_scriptHost->NewInterpreter(this);
  host->SetScriptFolder(appcore::GetProgramFolder());
  int code = 0;
  if (!noCompiled && (noSource || compiledTime >= sourceTime)) {
    std::ifstream in(*scriptPath + "a", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 0;
    code = host->LoadCode(text, *scriptPath + "a");
  } else if (noSource) {
    return 0;
  } else {
    code = host->CompileFile(*scriptPath);
  }
  if (code != 0) {
    if (error) *error = host->Message();
    return 0;
  }
  ExchangeChartScript(chart, host.release());
  return 1;
}

void TorvaneDoc::ForgetChart(_chart_* chart) {
  releaseChartAttachments(chart);
  m_attachedLibraries.erase(chart);
  if (chart == m_projectionChart) {
    // The view takes the active chart's own projection, else the default one.
    m_projectionChart = nullptr;
    _chart_* active = GetActiveChart();
    if (!(active && active != chart && SetScreenProjectionFromChart(active)) && m_haveDefaultProjection)
      SetDisplayProjection(m_defaultProjection);
  }
}

int TorvaneDoc::RemoveChart(_chart_* chart) {
  if (!chart) chart = GetActiveChart();
  if (!chart || !HasChart(chart)) return 0;
  ForgetChart(chart);
  if (chart == GetActiveChart()) SetActiveChart(nullptr);
  const int removed = DraskEditorDoc::RemoveChart(chart);
  if (!removed) return 0;
  // While charts go one after another (Close All) the views
  // are redrawn once at the end.
  if (m_redraw) {
    UpdateViews(1);
    UpdateAllViews(nullptr, kHintChartRemoved, nullptr);
  }
  return removed;
}

int TorvaneDoc::CloseChart(_chart_* chart) {
  if (!chart) chart = GetActiveChart();
  const bool wasActive = chart && chart == GetActiveChart();
  if (!RemoveChart(chart)) return 0;
  if (!wasActive || GetActiveChart()) return 1;
  _chart_* next = GetNextChart(nullptr);
  if (!next) return 1;
  SetActiveChart(next);
  ZoomToChart(next);
  RefreshViews();
  return 1;
}

int TorvaneDoc::ApplyUpdates(_chart_* chart, const char* folder) {
  if (Tool_GetOption(kOptionS57IdAttrs) == 0 || IsPCChart(chart)) return 1;
  // The update loader reports into the loader list the opening shows. A file
  // it cannot read ends the reading and is held no more: the updates read
  // before it still apply. Reading and applying are one run: the chart's
  // baseline is renewed once, when it ends.
  LoadUpdateRun run(chart);
  const int read = run.readUpdates(folder, GetDatasetLoaderList());
  const int applied = ApplyHeldUpdates(chart);
  return read == 0 ? applied : 0;
}

int TorvaneDoc::ApplyHeldUpdates(_chart_* chart) {
  if (!chart) return 0;
  // An update reports every record it applies: hundreds of lines at once.
  struct ConsoleBatch {
    const std::function<void(bool)>& batch;
    explicit ConsoleBatch(const std::function<void(bool)>& b) : batch(b) {
      if (batch) batch(true);
    }
    ~ConsoleBatch() {
      if (batch) batch(false);
    }
  } consoleBatch(m_consoleBatch);
  const std::uint32_t first = static_cast<std::uint32_t>(std::atoi(updateNumberText(chart).c_str())) + 1;
  const std::int32_t held = ch_UpdateCount(chart);
  int status = 0;
  for (std::int32_t i = 0; i < held; ++i) {
    const std::uint32_t number = first + static_cast<std::uint32_t>(i);
    ChUpdateFile* update = ch_FindUpdate(chart, number);
    if (!update) {
      WriteMessageLine("\n*** Cannot find update #" + std::to_string(number));
      ch_NoteLoadVerdict(chart, kChLoadIncomplete);
      return 0;
    }
    WriteMessageLine("Update #" + std::to_string(number) + " of <" + chartName(chart) + ">");
    // Records are described and applied one at a time until the update
    // reports it is complete. A record that does not fit the chart is passed
    // over and the records after it still apply.
    int skipped = 0;
    for (std::uint32_t record = 0;; ++record) {
      const CtxUpdateStep step = ApplyUpdateRecordStep(chart, update, record);
      if (!step.description.empty()) WriteMessageLine(indentedDescription(step.description));
      if (step.skipped) ++skipped;
      status = step.result;
      if (status != 0) break;
    }
    if (skipped > 0) WriteMessageLine("  " + std::to_string(skipped) + " record(s) of this update not applied");
    WriteMessageLine("End of Update #" + std::to_string(number));
    if (status != kChUpdateComplete) {
      // An update that cannot start leaves every later one unapplied too.
      WriteMessageLine("*** Update #" + std::to_string(number) + " cannot be applied (error " + std::to_string(status) +
                       "): it and the updates after it are not applied");
      ch_NoteLoadVerdict(chart, kChLoadIncomplete);
      return 0;
    }
  }
  return 1;
}

namespace {

std::string updateNumberText(const _chart_* chart) {
  const ChFeatureTable* table = chart->featureTable;
  return table && table->datasetParams && table->datasetParams->updn ? table->datasetParams->updn : "";
}

}  // namespace

// --- Opening charts -------------------------------------------------------------------

_chart_* TorvaneDoc::OpenChartFile(const char* path, void* messageList, int applyUpdates) {
  return DraskEditorDoc::OpenChartFile(path, messageList, applyUpdates);
}

int TorvaneDoc::TakeNewChart(_chart_* chart, const char* graphicLibrary, std::int32_t& priority) {
  if (!AddChart(chart, graphicLibrary)) return 0;
  SetChartPriority(chart, --priority);
  if (!GetActiveChart()) SetActiveChart(chart);
  return 1;
}

bool TorvaneDoc::HasChartFile(const std::string& path) {
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
    if (sameNameNoCase(chartName(chart), path)) return true;
  return false;
}

_chart_* TorvaneDoc::OpenChartFile(const std::string& path) {
  WaitCursorScope wait(*this);
  std::int32_t lowest = kTopChartPriority;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart)) {
    if (sameNameNoCase(chartName(chart), path)) return nullptr;
    lowest = std::min(lowest, GetChartPriority(chart));
  }
  if (appcore::EndsWithNoCase(path, ".osm") || appcore::EndsWithNoCase(path, ".xml")) return OpenOsmFile(path, lowest);
  if (appcore::EndsWithNoCase(path, ".mp")) return OpenPolishFile(path, lowest);
  const int savedOption11 = Tool_GetOption(11);
  const int savedOption29 = Tool_GetOption(kOptionS57IdAttrs);
  CtxMessageList& loaderMessages = *GetDatasetLoaderList();
  loaderMessages.messages.clear();
  _chart_* chart = OpenChartFile(path.c_str(), &loaderMessages, 1);
  if (!loaderMessages.messages.empty()) ShowMessages(loaderMessages, false);
  Tool_SetOption(kOptionS57IdAttrs, savedOption29);
  Tool_SetOption(11, savedOption11);
  if (!chart) {
    platform::ui::messageBox("Cannot load " + path, {}, platform::ui::kIconError);
    return nullptr;
  }
  if (appcore::EndsWithNoCase(path, ".vis.dcf") && ParseVisualTableDescriptor(chart, nullptr) != 0)
    return TakeVisualTable(chart);
  return TakeNewChart(chart, nullptr, lowest) ? chart : nullptr;
}

bool TorvaneDoc::ChooseFinalizeLevels(int levels[7]) {
  // Unattended runs show nothing: the choice counts as cancelled.
  if (!platform::ui::isInteractive()) return false;
  FinalizeOsmChoice choice;
  if (!m_dialogs->FinalizeOSM(choice)) return false;
  std::copy(choice.levels.begin(), choice.levels.end(), levels);
  return true;
}

_chart_* TorvaneDoc::OpenOsmFile(const std::string& path, std::int32_t lowest) {
  LoadOsmChoice choice;
  if (!m_dialogs->LoadOSM(choice)) return nullptr;
  const double bounds[4] = {choice.north, choice.west, choice.south, choice.east};
  ConversionJob job = ConverterJob();
  _chart_* chart = nullptr;
  const int loaded = Backends().loadOsm(
      job, path.c_str(), &chart, choice.scale, choice.languagePrefix.empty() ? nullptr : choice.languagePrefix.c_str(),
      choice.inBorders ? bounds : nullptr, choice.objectFlags | kReaderOfWorkbench, choice.extraFlags);
  if (!loaded || !chart) return nullptr;
  return TakeNewChart(chart, nullptr, lowest) ? chart : nullptr;
}

_chart_* TorvaneDoc::OpenPolishFile(const std::string& path, std::int32_t lowest) {
  LoadPolishChoice choice;
  if (!m_dialogs->LoadPolish(choice)) return nullptr;
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileFile(choice.rulesPath.c_str(), message, sizeof message);
  if (!tree) {
    platform::ui::messageBox("Error loading " + choice.rulesPath + ":\n\n" + message, {}, platform::ui::kIconError);
    return nullptr;
  }
  _chart_* first = TakePolishCharts(path, tree, choice.scale, choice.options | kReaderOfWorkbench, lowest);
  Dict_FreeTree(tree);
  return first;
}

_chart_* TorvaneDoc::TakePolishCharts(const std::string& path, DictTree* scheme, double scale, std::uint32_t flags,
                                      std::int32_t lowest) {
  _chart_* charts[kPolishResultCharts] = {};
  const int count = RunPolishLoader(path, charts, &scheme->root, scale, flags);
  const DictNode* graphlib = SchemeFind("graphlib", &scheme->root);
  const char* libraryText =
      graphlib && graphlib->type == DICT_STRING ? static_cast<const char*>(Dict_NodeItem(0, graphlib)) : nullptr;
  const std::string library = libraryText ? libraryText : "";
  _chart_* first = nullptr;
  for (int i = 0; i < count && i < kPolishResultCharts; ++i)
    if (TakeNewChart(charts[i], library.empty() ? nullptr : library.c_str(), lowest) && !first) first = charts[i];
  return first;
}

int TorvaneDoc::RunPolishLoader(const std::string& path, _chart_** charts, const DictNode* scheme, double scale,
                                std::uint32_t flags) {
  ConversionJob job = ConverterJob();
  return Backends().loadPolish(job, path.c_str(), charts, scheme, scale, flags);
}

_chart_* TorvaneDoc::LoadPolishFile(const std::string& path, const std::string& scheme, double scale,
                                    std::uint32_t flags) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileFile(scheme.c_str(), message, sizeof message);
  if (!tree) {
    WriteMessageLine("*** error loading " + scheme + ": " + message);
    return nullptr;
  }
  std::int32_t lowest = kTopChartPriority;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart)) {
    if (sameNameNoCase(chartName(chart), path)) break;
    lowest = std::min(lowest, GetChartPriority(chart));
  }
  _chart_* first = TakePolishCharts(path, tree, scale, flags & ~(kReaderOfWorkbench | 0x1u), lowest);
  Dict_FreeTree(tree);
  return first;
}

_chart_* TorvaneDoc::LoadOSMFile(const OsmRequest& request) {
  std::int32_t lowest = kTopChartPriority;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart)) {
    if (sameNameNoCase(chartName(chart), request.path)) return nullptr;
    lowest = std::min(lowest, GetChartPriority(chart));
  }
  const double bounds[4] = {request.north, request.west, request.south, request.east};
  const bool withBounds = request.north != 0 || request.west != 0 || request.south != 0 || request.east != 0;
  ConversionJob job = ConverterJob();
  _chart_* chart = nullptr;
  const int loaded = Backends().loadOsm(
      job, request.path.c_str(), &chart, request.scale == 0 ? 100000.0 : request.scale,
      request.languagePrefix.empty() ? nullptr : request.languagePrefix.c_str(), withBounds ? bounds : nullptr,
      static_cast<std::uint32_t>(request.objectFlags), request.extraFlags);
  if (!loaded || !chart) return nullptr;
  return TakeNewChart(chart, nullptr, lowest) ? chart : nullptr;
}

// --- Messages -----------------------------------------------------------------------------

void TorvaneDoc::WriteMessageLine(std::string_view text) {
  const std::string line(text);
  if (m_console) m_console(line);
  if (const auto log = GetLogFilePath()) {
    std::ofstream file(*log, std::ios::app | std::ios::binary);
    file << line << '\n';
  }
}

void TorvaneDoc::PrintMessage(const std::string& text) { WriteMessageLine(text); }

CtxTextView* TorvaneDoc::GetTextView() {
  if (CtxTextView* view = DraskEditorDoc::GetTextView()) return view;
  return &m_printedMessages;
}

void TorvaneDoc::PrintedMessages::AddMessage(int, const std::string& text, int, int, int) {
  m_document.PrintMessage(!text.empty() && text.front() == '\x01' ? text.substr(1) : text);
}


// --- Highlighted elements and queried features ----------------------------------------

void TorvaneDoc::ToggleHighlight(const ElementMark& mark) {
  const int index = FindHighlight(mark);
  if (index >= 0) RemoveHighlight(index);
  else AddHighlight(mark);
}

bool TorvaneDoc::IsQueried(int set, std::int32_t row) {
  const std::vector<std::int32_t>& rows = QueriedRows(set);
  return std::binary_search(rows.begin(), rows.end(), row);
}

void TorvaneDoc::SetQueriedPresentation(bool on) {
  const bool changed = on != QueriedDrawnApart();
  SetQueriedDrawnApart(on);
  if (changed && !QueriedRows(0).empty()) RefreshViews();
}

}  // namespace app
