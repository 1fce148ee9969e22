// ApplicationProc: its rows, registration and dispatcher.

#include "bridge/application_proc.h"

#include <cstdarg>
#include <filesystem>
#include <system_error>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/dataset_handles.h"
#include "appcore/progress_switch.h"
#include "bridge/java_host.h"
#include "bridge/rule_script_hook.h"
#include "platform/win/files.h"
#include "script/lookup/lookup_2d.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/printf_text.h"

// ORDER: the row at position k has the id 0x103400 + k + 1. Grouped as the
// workbench's built-ins are specified: views and queries, paper charts and
// graphic libraries, conversions and files, chart geometry, presentations,
// Java, option dialogs, XML.
constexpr BuiltinRow<ApplicationProc> ApplicationProc::kBuiltinRows[] = {
    // views, highlights, the chart tree, queried features and the indicator
    {"chOverviewNode*2", &ApplicationProc::RunOverview},
    {"chOverviewEdge*2", &ApplicationProc::RunOverview},
    {"chOverviewObject*2", &ApplicationProc::RunOverview},
    {"chHighlightNode*2", &ApplicationProc::RunHighlight},
    {"chHighlightEdge*2", &ApplicationProc::RunHighlight},
    {"chHighlightObject*2", &ApplicationProc::RunHighlight},
    {"ShowNodeInTree*1", &ApplicationProc::RunShowInTree},
    {"ShowEdgeInTree*1", &ApplicationProc::RunShowInTree},
    {"ShowObjectInTree*1", &ApplicationProc::RunShowInTree},
    {"chHighlightOff*1", &ApplicationProc::RunHighlightOff},
    {"chIsNodeHighlighted*2", &ApplicationProc::RunHighlight},
    {"chIsEdgeHighlighted*2", &ApplicationProc::RunHighlight},
    {"chIsObjectHighlighted*2", &ApplicationProc::RunHighlight},
    {"StartIndicator*2", &ApplicationProc::RunIndicator},
    {"FinishIndicator*0", &ApplicationProc::RunIndicator},
    {"StepIndicator*0", &ApplicationProc::RunIndicator},
    {"SetIndicator*1", &ApplicationProc::RunIndicator},
    {"chOverviewFeature*2", &ApplicationProc::RunOverview},
    {"chHighlightFeature*2", &ApplicationProc::RunHighlight},
    {"ShowFeatureInTree*1", &ApplicationProc::RunShowInTree},
    {"chIsFeatureHighlighted*2", &ApplicationProc::RunHighlight},
    {"IsFeatureQueried*1", &ApplicationProc::RunIsFeatureQueried},
    {"QueryFeature*1", &ApplicationProc::RunQueryFeature},
    {"ClearQuery*0", &ApplicationProc::RunClearQuery},
    {"SetQueriedPresentation*1", &ApplicationProc::RunSetQueriedPresentation},
    {"chOverviewLine*2", &ApplicationProc::RunOverview},
    {"chOverviewArea*2", &ApplicationProc::RunOverview},
    {"chHighlightLine*2", &ApplicationProc::RunHighlight},
    {"chHighlightArea*2", &ApplicationProc::RunHighlight},
    {"chIsLineHighlighted*2", &ApplicationProc::RunHighlight},
    {"chIsAreaHighlighted*2", &ApplicationProc::RunHighlight},
    {"ShowLineInTree*1", &ApplicationProc::RunShowInTree},
    {"ShowAreaInTree*1", &ApplicationProc::RunShowInTree},
    {"IsFeatureQueried*2", &ApplicationProc::RunIsFeatureQueried},
    {"QueryFeature*2", &ApplicationProc::RunQueryFeature},
    {"ClearQuery*1", &ApplicationProc::RunClearQuery},
    {"QueryFeatures*2", &ApplicationProc::RunQueryFeatures},
    {"chHighlightVertex*3", &ApplicationProc::RunHighlight},
    {"chIsVertexHighlighted*3", &ApplicationProc::RunHighlight},
    // paper charts, graphic libraries and text
    {"chCrtPaperChart*6", &ApplicationProc::RunCrtPaperChart6},
    {"chCrtPaperChart*2", &ApplicationProc::RunCrtPaperChart2},
    {"chSetGraphLibrary*2", &ApplicationProc::RunSetGraphLibrary},
    {"chGetGraphLibrary*1", &ApplicationProc::RunGetGraphLibrary},
    {"GetTextExtent*7", &ApplicationProc::RunGetTextExtent},
    {"CrtBorderEdges*2", &ApplicationProc::RunCrtBorderEdges},
    {"chSetFeatureStyle*3", &ApplicationProc::RunSetFeatureStyle},
    {"chMaskLine*2", &ApplicationProc::RunMaskLine},
    {"GetGraphLibValues*2", &ApplicationProc::RunGetGraphLibValues},
    {"GetTextExtent2*7", &ApplicationProc::RunGetTextExtent2},
    {"GetStringBorder*10", &ApplicationProc::RunGetStringBorder},
    {"chEmbedGraphLib*1", &ApplicationProc::RunEmbedGraphLib1},
    {"chEmbedGraphLib*2", &ApplicationProc::RunEmbedGraphLib2},
    // conversions, files and tools
    {"LookUp2D*2", &ApplicationProc::RunConversion},
    {"Load2Editor*1", &ApplicationProc::RunLoadToEditor},
    {"LoadToEditor*1", &ApplicationProc::RunLoadToEditor},
    {"GetStartPath*0", &ApplicationProc::RunConversion},
    {"GetEditDataset*0", &ApplicationProc::RunGetEditDataset},
    {"GetConverterName*0", &ApplicationProc::RunGetConverterName},
    {"CompileScript*1", &ApplicationProc::RunCompileScript},
    {"AddToZip*3", &ApplicationProc::RunAddToZip},
    {"dcf2qnm*3", &ApplicationProc::RunDcf2Qnm},
    {"AddRouterNdxToQNM*1", &ApplicationProc::RunAddRouterNdx},
    {"ZipList*1", &ApplicationProc::RunZipList},
    {"UnZip*3", &ApplicationProc::RunUnZip},
    {"UnZipText*2", &ApplicationProc::RunUnZipText},
    {"qnm2qnm*3", &ApplicationProc::RunQnm2Qnm},
    {"GetFreeHeapMemory*0", &ApplicationProc::RunGetFreeHeapMemory},
    {"chLoadPolish*4", &ApplicationProc::RunLoadPolish},
    {"chSavePolishAsQNM*8", &ApplicationProc::RunConversion},
    {"UseSimpleRouter*0", &ApplicationProc::RunNoEffect},
    {"SetFinishNode*1", &ApplicationProc::RunNoEffect},
    {"SetStartNode*1", &ApplicationProc::RunNoEffect},
    {"SplitFile*2", &ApplicationProc::RunSplitFile},
    {"LoadTrafficUpdate*4", &ApplicationProc::RunLoadTrafficUpdate},
    {"LoadTrafficUpdate*5", &ApplicationProc::RunLoadTrafficUpdate},
    {"AddressTool*1", &ApplicationProc::RunAddressTool},
    {"chSeparateQNMScaleLevels*2", &ApplicationProc::RunSeparateScaleLevels},
    {"qnm2kwmap*3", &ApplicationProc::RunNoEffect},
    {"GetAppVersionString*0", &ApplicationProc::RunGetAppVersionString},
    {"GetAppVersionInt*0", &ApplicationProc::RunGetAppVersionInt},
    {"TestCall*0", &ApplicationProc::RunNoEffect},
    {"FinalizeOSM*8", &ApplicationProc::RunFinalizeOsm8},
    {"FinalizeOSM*0", &ApplicationProc::RunFinalizeOsm0},
    {"LoadOSM*9", &ApplicationProc::RunConversion},
    {"toSimpleGlyphs*1", &ApplicationProc::RunToSimpleGlyphs},
    {"BMPViewerDlg*1", &ApplicationProc::RunNoEffect},
    {"WebMap*1", &ApplicationProc::RunWebMap},
    {"ReformatOSM*2", &ApplicationProc::RunReformatOsm},
    // chart geometry and document tools
    {"TestGeometry*1", &ApplicationProc::RunTestGeometry},
    {"PostScriptOut*3", &ApplicationProc::RunNoEffect},
    {"CutSourceZone*2", &ApplicationProc::RunCutSourceZone},
    {"SavePC*2", &ApplicationProc::RunSavePC},
    {"IsEdgeCrossArea*3", &ApplicationProc::RunIsEdgeCrossArea},
    {"Shift360*1", &ApplicationProc::RunShift360},
    {"SavePostScript*2", &ApplicationProc::RunNoEffect},
    {"MakeOutline*3", &ApplicationProc::RunConversion},
    {"Visualization*1", &ApplicationProc::RunVisualization},
    {"chSaveDCJ*2", &ApplicationProc::RunNoEffect},
    {"chCompact*2", &ApplicationProc::RunCompact},
    {"chFullSplit*1", &ApplicationProc::RunFullSplit},
    {"PreparePlanarGraph*1", &ApplicationProc::RunPreparePlanarGraph},
    {"RecalcGeometry*3", &ApplicationProc::RunRecalcGeometry},
    {"chGeneralize*5", &ApplicationProc::RunGeneralize},
    {"chCrtAreasOfEdges*2", &ApplicationProc::RunCrtAreasOfEdges},
    {"chApplyVisTable*2", &ApplicationProc::RunApplyVisTable},
    {"chGeneralizePerpDist*6", &ApplicationProc::RunGeneralize},
    {"chPrealloc*6", &ApplicationProc::RunPrealloc},
    {"chPrealloc*1", &ApplicationProc::RunPrealloc},
    {"chSplitAttrs*1", &ApplicationProc::RunSplitAttrs},
    {"chSetMapEntryExit*4", &ApplicationProc::RunSetMapEntryExit},
    {"chShrinkChart*1", &ApplicationProc::RunShrinkChart},
    {"chReassembleLine*2", &ApplicationProc::RunReassembleLine},
    {"chReassembleArea*2", &ApplicationProc::RunReassembleArea},
    {"GetMapPixRes*2", &ApplicationProc::RunGetMapPixRes},
    // presentations, Java, option dialogs
    {"chUpdatePresentation*1", &ApplicationProc::RunUpdatePresentation1},
    {"jinit*2", &ApplicationProc::RunJavaInit},
    {"jstop*0", &ApplicationProc::RunJavaStop},
    {"java*1", &ApplicationProc::RunJava},
    {"javam*1", &ApplicationProc::RunJavaOnRunner},
    {"SmoothOptDlg*0", &ApplicationProc::RunSmoothingOptionsDialog},
    {"GeneralizeOptDlg*0", &ApplicationProc::RunGeneralizeOptionsDialog},
    // XML documents
    {"xmlOpen*1", &ApplicationProc::RunXmlRow},
    {"xmlClose*1", &ApplicationProc::RunXmlRow},
    {"xmlNavigate*2", &ApplicationProc::RunXmlRow},
    {"xmlGetAttrib*2", &ApplicationProc::RunXmlRow},
    {"xmlGetChildAttrib*2", &ApplicationProc::RunXmlRow},
    {"xmlFindElem*2", &ApplicationProc::RunXmlRow},
    {"xmlFindChildElem*2", &ApplicationProc::RunXmlRow},
    {"xmlGetData*1", &ApplicationProc::RunXmlRow},
    {"xmlIntoElem*1", &ApplicationProc::RunXmlRow},
    {"xmlOutOfElem*1", &ApplicationProc::RunXmlRow},
};

std::span<const BuiltinRow<ApplicationProc>> ApplicationProc::Builtins() { return kBuiltinRows; }

int ApplicationProc::PositionOf(std::string_view key) {
  const auto rows = Builtins();
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k].key.View() == key) return static_cast<int>(k) + 1;
  return 0;
}

int ApplicationProc::ResolveUnknownName(std::string_view) { return -1; }

void ApplicationProc::RegisterBuiltins() {
  kwxComAuto::RegisterBuiltins();
  RegisterRows(kApplicationBase, Builtins());
}

int ApplicationProc::CallBuiltin(int id) {
  const BuiltinRow<ApplicationProc>* row = RowOf(id, kApplicationBase, Builtins());
  if (!row) return kwxComAuto::CallBuiltin(id);
  return RunRow(id, kApplicationBase, *row, true);
}

void ApplicationProc::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = tool::vprintfText(format, args);
  va_end(args);
  ReportBuiltinErrorText(kApplicationBase, Builtins(), std::move(message));
}

int ApplicationProc::RunXmlRow(int position) {
  // The xml rows stand together, in the order RunXml numbers them.
  static constexpr int kFirstXml = BuiltinPosition(kBuiltinRows, "xmlOpen*1");
  static constexpr int kLastXml = BuiltinPosition(kBuiltinRows, "xmlOutOfElem*1");
  static_assert(kLastXml == kFirstXml + 9);
  return position >= kFirstXml && position <= kLastXml ? RunXml(position - kFirstXml) : -1;
}

// --- The document and the run ----------------------------------------------------

ApplicationProc::ApplicationProc() { SetWriteOption(false); }

ApplicationProc::~ApplicationProc() { JavaHost::Instance().Forget(this); }

void ApplicationProc::WriteMessage(std::string_view text) {
  if (ScriptDocument* document = GetDocument()) document->WriteMessageLine(text);
}

void ApplicationProc::PrepareRun() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  m_savedFolder = error ? std::string() : folder.string();
  kwxComAuto::PrepareRun();
}

void ApplicationProc::ResetRunState() {
  kwxComAuto::ResetRunState();
  if (!m_savedFolder.empty()) {
    std::error_code error;
    std::filesystem::current_path(m_savedFolder, error);
  }
  FinishIndicator();
}

std::unique_ptr<CtxProc> ApplicationProc::NewInterpreter(ScriptDocument* document) {
  auto interpreter = std::make_unique<ApplicationProc>();
  if (document) interpreter->SetDocument(document);
  interpreter->RegisterBuiltins();
  return interpreter;
}

std::uint32_t ApplicationProc::LoadDataset(const char* path) {
  ScriptDocument* document = GetDocument();
  const std::optional<_chart_*> opened = document && path ? document->OpenAndAddChart(path) : std::nullopt;
  if (!opened) return CtxProc::LoadDataset(path);
  return *opened ? DatasetHandleOf(*opened) : 0;
}

// --- Progress indicator --------------------------------------------------------------

namespace {

// A script's own indicator is shown whatever the switch of the chart
// operations' progress messages says: the switch is on for the one report.
template <typename Report>
void ReportProgress(Report report) {
  const int was = SetProgressEnabled(1);
  report();
  SetProgressEnabled(was);
}

}  // namespace

void ApplicationProc::StartIndicator(std::string_view caption, int total) {
  if (total == 0) {
    FinishIndicator();
    return;
  }
  ReportProgress([&] { Tool_ProgressBegin(std::string(caption).c_str(), total); });
  m_indicatorRunning = true;
}

void ApplicationProc::SetIndicator(int position) {
  if (m_indicatorRunning) ReportProgress([&] { Tool_ProgressSet(position); });
}

void ApplicationProc::StepIndicator() {
  if (m_indicatorRunning) ReportProgress([] { Tool_ProgressStep(); });
}

void ApplicationProc::FinishIndicator() {
  if (!m_indicatorRunning) return;
  m_indicatorRunning = false;
  ReportProgress([] { Tool_ProgressEnd(); });
}

int ApplicationProc::RunIndicator(int position) {
  static constexpr int kStartIndicator = BuiltinPosition(kBuiltinRows, "StartIndicator*2");
  static constexpr int kStepIndicator = BuiltinPosition(kBuiltinRows, "StepIndicator*0");
  static constexpr int kSetIndicator = BuiltinPosition(kBuiltinRows, "SetIndicator*1");
  static constexpr int kFinishIndicator = BuiltinPosition(kBuiltinRows, "FinishIndicator*0");
  // With the switch off (the presentation scripts' hosts) the built-ins only
  // take their arguments.
  if (position == kStartIndicator) {
    const int total = PopInt();
    const std::string caption = PopText();
    if (m_indicatorSwitch) StartIndicator(caption, total);
  } else if (position == kSetIndicator) {
    const int value = PopInt();
    if (m_indicatorSwitch) SetIndicator(value);
  } else if (position == kStepIndicator || position == kFinishIndicator) {
    if (m_indicatorSwitch) position == kStepIndicator ? StepIndicator() : FinishIndicator();
  } else {
    return -1;
  }
  PushInt(0);
  return 0;
}

// --- Conversions ---------------------------------------------------------------------

namespace {
// The router grid of a script's export unless the "Settings" say otherwise.
constexpr std::int32_t kDefaultGridInfRouter = 32;
// Switches a script's export always adds.
constexpr std::uint32_t kScriptExportSwitches = 0x03;
}  // namespace

std::string ApplicationProc::StartPath() {
  std::string folder = platform::win::programFolder().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::uint32_t ApplicationProc::LoadOSM(const ScriptDocument::OsmRequest& request) {
  ScriptDocument* document = GetDocument();
  if (!document) return 0;
  return DatasetHandleOf(document->LoadOSMFile(request));
}

std::vector<std::int32_t> ApplicationProc::ExcludedClassList(int array) {
  if (array == 0) return {};
  const int count = ArrayCount(array);
  if (count < 0) return {};
  std::vector<std::int32_t> list{count};
  for (int i = 1; i <= count; ++i) list.push_back(ArrayItem(array, i).ToInt());
  return list;
}

int ApplicationProc::SavePolishAsQNM(std::uint32_t dataset, PackageExportRequest request) {
  request.chart = DatasetOf(dataset);
  if (!request.chart) return 0;
  ScriptDocument* document = GetDocument();
  request.gridInfRouter = document ? document->SettingsInt("GridInfRouter", kDefaultGridInfRouter)
                                   : kDefaultGridInfRouter;
  request.flags |= kScriptExportSwitches;
  PackageExportHost host;
  if (document) document->PrepareExportHost(host);
  host.job.scriptHook = ConvRuleScriptHook;
  return ExportPackage(request, host);
}

int ApplicationProc::MakeOutline(std::uint32_t dataset, std::int32_t array, std::uint32_t flags) {
  ScriptDocument* document = GetDocument();
  _chart_* chart = DatasetOf(dataset);
  const int count = ArrayCount(array);
  if (!document || !chart || count <= 0) return 0;
  std::vector<std::int32_t> numbers;
  for (int k = 1; k <= count; ++k) numbers.push_back(ArrayItem(array, k).ToInt());
  return document->MakeOutline(chart, numbers, flags);
}

int ApplicationProc::GenerateRuleScript(std::string_view table, kwxVariant& script) {
  script::lookup::LookUp2D root;
  std::string text;
  try {
    root.Generate(table, text);
  } catch (const kwxException& failure) {
    // The message goes out as it stands: a "%" of the table is no format.
    ReportError("%s", failure.Text().c_str());
    return 0;
  }
  script.InitText(text);
  return 1;
}

int ApplicationProc::RunConversion(int position) {
  static constexpr int kLookUp2D = BuiltinPosition(kBuiltinRows, "LookUp2D*2");
  static constexpr int kMakeOutline = BuiltinPosition(kBuiltinRows, "MakeOutline*3");
  static constexpr int kGetStartPath = BuiltinPosition(kBuiltinRows, "GetStartPath*0");
  static constexpr int kLoadOsm = BuiltinPosition(kBuiltinRows, "LoadOSM*9");
  static constexpr int kSavePolishAsQnm = BuiltinPosition(kBuiltinRows, "chSavePolishAsQNM*8");
  if (position == kLookUp2D) {
    kwxVariant& script = PopVarRef();
    const std::string table = PopText();
    PushInt(GenerateRuleScript(table, script));
    return 0;
  }
  if (position == kMakeOutline) {
    const auto flags = static_cast<std::uint32_t>(PopInt());
    const std::int32_t array = PopInt();
    const auto dataset = static_cast<std::uint32_t>(PopInt());
    PushInt(MakeOutline(dataset, array, flags));
    return 0;
  }
  if (position == kGetStartPath) {
    PushStr(StartPath());
    return 0;
  }
  if (position == kLoadOsm) {
    ScriptDocument::OsmRequest request;
    request.extraFlags = PopInt();
    request.objectFlags = PopInt();
    request.east = PopDouble();
    request.south = PopDouble();
    request.west = PopDouble();
    request.north = PopDouble();
    request.languagePrefix = PopText();
    request.scale = PopInt();
    request.path = PopText();
    PushInt(static_cast<std::int32_t>(LoadOSM(request)));
    return 0;
  }
  if (position != kSavePolishAsQnm) return -1;
  PackageExportRequest request;
  request.flags = static_cast<std::uint32_t>(PopInt());
  request.excludedClasses = ExcludedClassList(PopInt());
  request.cellSize = PopInt();
  request.codePage = PopInt();
  request.language = PopText();
  request.rulesPath = PopText();
  request.destination = PopText();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(SavePolishAsQNM(dataset, std::move(request)));
  return 0;
}
