// ApplicationProc: its name table, registration and dispatcher.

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
#include "platform/win/files.h"
#include "script/lookup/lookup_2d.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/printf_text.h"

namespace {

// ORDER: the entry at position k has the id 0x103400 + k + 1. Grouped as the
// workbench's built-ins are specified: views and queries, paper charts and
// graphic libraries, conversions and files, chart geometry, presentations,
// Java, option dialogs, XML.
constexpr const char* kApplicationNames[] = {
    "chOverviewNode*2", "chOverviewEdge*2", "chOverviewObject*2", "chHighlightNode*2", "chHighlightEdge*2",
    "chHighlightObject*2", "ShowNodeInTree*1", "ShowEdgeInTree*1", "ShowObjectInTree*1", "chHighlightOff*1",
    "chIsNodeHighlighted*2", "chIsEdgeHighlighted*2", "chIsObjectHighlighted*2", "StartIndicator*2",
    "FinishIndicator*0", "StepIndicator*0", "SetIndicator*1", "chOverviewFeature*2", "chHighlightFeature*2",
    "ShowFeatureInTree*1", "chIsFeatureHighlighted*2", "IsFeatureQueried*1", "QueryFeature*1", "ClearQuery*0",
    "SetQueriedPresentation*1", "chOverviewLine*2", "chOverviewArea*2", "chHighlightLine*2", "chHighlightArea*2",
    "chIsLineHighlighted*2", "chIsAreaHighlighted*2", "ShowLineInTree*1", "ShowAreaInTree*1", "IsFeatureQueried*2",
    "QueryFeature*2", "ClearQuery*1", "QueryFeatures*2", "chHighlightVertex*3", "chIsVertexHighlighted*3",
    // paper charts, graphic libraries and text
    "chCrtPaperChart*6", "chCrtPaperChart*2", "chSetGraphLibrary*2", "chGetGraphLibrary*1", "GetTextExtent*7",
    "CrtBorderEdges*2", "chSetFeatureStyle*3", "chMaskLine*2", "GetGraphLibValues*2", "GetTextExtent2*7",
    "GetStringBorder*10", "chEmbedGraphLib*1", "chEmbedGraphLib*2",
    // conversions, files and tools
    "LookUp2D*2", "Load2Editor*1", "LoadToEditor*1", "GetStartPath*0", "GetEditDataset*0", "GetConverterName*0",
    "CompileScript*1", "AddToZip*3", "dcf2qnm*3", "AddRouterNdxToQNM*1", "ZipList*1", "UnZip*3", "UnZipText*2",
    "qnm2qnm*3", "GetFreeHeapMemory*0", "chLoadPolish*4", "chSavePolishAsQNM*8", "UseSimpleRouter*0",
    "SetFinishNode*1", "SetStartNode*1", "SplitFile*2", "LoadTrafficUpdate*4", "LoadTrafficUpdate*5",
    "AddressTool*1", "chSeparateQNMScaleLevels*2", "qnm2kwmap*3", "GetAppVersionString*0", "GetAppVersionInt*0",
    "TestCall*0", "FinalizeOSM*8", "FinalizeOSM*0", "LoadOSM*9", "toSimpleGlyphs*1", "BMPViewerDlg*1", "WebMap*1",
    "ReformatOSM*2",
    // chart geometry and document tools
    "TestGeometry*1", "PostScriptOut*3", "CutSourceZone*2", "SavePC*2", "IsEdgeCrossArea*3", "Shift360*1",
    "SavePostScript*2", "MakeOutline*3", "Visualization*1", "chSaveDCJ*2", "chCompact*2", "chFullSplit*1",
    "PreparePlanarGraph*1", "RecalcGeometry*3", "chGeneralize*5", "chCrtAreasOfEdges*2", "chApplyVisTable*2",
    "chGeneralizePerpDist*6", "chPrealloc*6", "chPrealloc*1", "chSplitAttrs*1", "chSetMapEntryExit*4",
    "chShrinkChart*1", "chReassembleLine*2", "chReassembleArea*2", "GetMapPixRes*2",
    // presentations, Java, option dialogs
    "chUpdatePresentation*1", "jinit*2", "jstop*0", "java*1", "javam*1", "SmoothOptDlg*0", "GeneralizeOptDlg*0",
    // XML documents
    "xmlOpen*1", "xmlClose*1", "xmlNavigate*2", "xmlGetAttrib*2", "xmlGetChildAttrib*2", "xmlFindElem*2",
    "xmlFindChildElem*2", "xmlGetData*1", "xmlIntoElem*1", "xmlOutOfElem*1",
};
static_assert(std::size(kApplicationNames) == 131, "ApplicationProc's table holds 131 names");

// The position (from 1) of a name in the table; 0 when absent.
constexpr int positionOf(std::string_view name) {
  for (std::size_t k = 0; k < std::size(kApplicationNames); ++k)
    if (name == kApplicationNames[k]) return static_cast<int>(k) + 1;
  return 0;
}

constexpr int kFirstXml = positionOf("xmlOpen*1");
constexpr int kLastXml = positionOf("xmlOutOfElem*1");
constexpr int kStartIndicator = positionOf("StartIndicator*2");
constexpr int kFinishIndicator = positionOf("FinishIndicator*0");
constexpr int kStepIndicator = positionOf("StepIndicator*0");
constexpr int kSetIndicator = positionOf("SetIndicator*1");
constexpr int kLoadOsm = positionOf("LoadOSM*9");
constexpr int kSavePolishAsQnm = positionOf("chSavePolishAsQNM*8");
constexpr int kGetStartPath = positionOf("GetStartPath*0");
constexpr int kMakeOutline = positionOf("MakeOutline*3");
constexpr int kLookUp2D = positionOf("LookUp2D*2");
static_assert(kLastXml == kFirstXml + 9 && kSetIndicator == kStartIndicator + 3, "the table keeps its groups");

bool isIndicator(int position) { return position >= kStartIndicator && position <= kSetIndicator; }
bool isConversion(int position) {
  return position == kLoadOsm || position == kSavePolishAsQnm || position == kGetStartPath ||
         position == kMakeOutline || position == kLookUp2D;
}

}  // namespace

std::span<const char* const> ApplicationProc::BuiltinNames() { return kApplicationNames; }

bool ApplicationProc::Implemented(int position) {
  return (position >= kFirstXml && position <= kLastXml) || isIndicator(position) || isConversion(position) ||
         ToolRunnerAt(position) != nullptr;
}

int ApplicationProc::PositionOf(std::string_view name) { return positionOf(name); }

int ApplicationProc::ResolveUnknownName(std::string_view) { return -1; }

void ApplicationProc::RegisterBuiltins() {
  kwxComAuto::RegisterBuiltins();
  for (int k = static_cast<int>(std::size(kApplicationNames)); k-- > 0;)
    if (Implemented(k + 1)) m_builtinMap.insert_or_assign(std::string(kApplicationNames[k]), kApplicationBase + k + 1);
}

int ApplicationProc::CallBuiltin(int id) {
  if (!InTable(id, kApplicationBase, kApplicationNames)) return kwxComAuto::CallBuiltin(id);
  return RunBuiltin(id, kApplicationNames[id - kApplicationBase - 1], true,
                    [&] { return RunOwn(id - kApplicationBase); });
}

void ApplicationProc::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = tool::vprintfText(format, args);
  va_end(args);
  ReportBuiltinErrorText(kApplicationBase, kApplicationNames, std::move(message));
}

int ApplicationProc::RunOwn(int position) {
  if (position >= kFirstXml && position <= kLastXml) return RunXml(position - kFirstXml);
  if (isIndicator(position)) return RunIndicator(position);
  if (isConversion(position)) return RunConversion(position);
  if (Runner runner = ToolRunnerAt(position)) return (this->*runner)();
  // A name of the table whose built-in this build does not offer.
  m_message = std::string(kApplicationNames[position - 1]) + ": not available";
  return -1;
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
  // With the switch off (the presentation scripts' hosts) the built-ins only
  // take their arguments.
  if (position == kStartIndicator) {
    const int total = PopInt();
    const std::string caption = PopText();
    if (m_indicatorSwitch) StartIndicator(caption, total);
  } else if (position == kSetIndicator) {
    const int value = PopInt();
    if (m_indicatorSwitch) SetIndicator(value);
  } else if (m_indicatorSwitch) {
    position == kStepIndicator ? StepIndicator() : FinishIndicator();
  }
  PushInt(0);
  return 0;
}

// --- Conversions ---------------------------------------------------------------------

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

int ApplicationProc::SavePolishAsQNM(std::uint32_t dataset, ScriptDocument::ExportRequest request) {
  ScriptDocument* document = GetDocument();
  request.chart = DatasetOf(dataset);
  if (!document || !request.chart) return 0;
  request.gridInfRouter = document->SettingsInt("GridInfRouter", 32);
  request.flags |= 0x03;
  return document->ExportQNM(request);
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
  ScriptDocument::ExportRequest request;
  request.flags = static_cast<std::uint32_t>(PopInt());
  request.excludedArray = PopInt();
  request.cellSize = PopInt();
  request.codePage = PopInt();
  request.language = PopText();
  request.rulesPath = PopText();
  request.destination = PopText();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(SavePolishAsQNM(dataset, std::move(request)));
  return 0;
}
