// ApplicationProc: its name table, registration and dispatcher.

#include "bridge/application_proc.h"

#include <cstdarg>
#include <filesystem>
#include <system_error>
#include <iterator>

#include "script/core/printf_text.h"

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

constexpr int kFirstXml = 122;  // the position (from 1) of "xmlOpen*1"
constexpr int kLastXml = 131;

}  // namespace

std::span<const char* const> ApplicationProc::BuiltinNames() { return kApplicationNames; }

bool ApplicationProc::Implemented(int position) { return position >= kFirstXml && position <= kLastXml; }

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
  std::string message = script::vprintfText(format, args);
  va_end(args);
  ReportBuiltinErrorText(kApplicationBase, kApplicationNames, std::move(message));
}

int ApplicationProc::RunOwn(int position) {
  if (position >= kFirstXml && position <= kLastXml) return RunXml(position - kFirstXml);
  // A name of the table whose built-in this build does not offer.
  m_message = std::string(kApplicationNames[position - 1]) + ": not available";
  return -1;
}

// --- The document and the run ----------------------------------------------------

ApplicationProc::ApplicationProc() { SetWriteOption(false); }

void ApplicationProc::WriteMessage(std::string_view text) {
  if (m_document) m_document->WriteMessageLine(text);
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
}
