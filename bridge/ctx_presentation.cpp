// Script presentations: a compiled script installed on a dataset as a chart
// drawing handler with an interpreter of its own, whose functions are bound
// per object class and called while the chart is drawn; and "run", which
// runs a function of another script file in a fresh interpreter.

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "bridge/ctx_proc.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/feature_geometry.h"
#include "presentation/draw/views.h"
#include "script/core/ansi_text.h"
#include "script/core/light_text.h"
#include "script/core/source_file.h"
#include "script/core/translator.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/handler_chain.h"

namespace {

// Keys of the class lists naming a presentation procedure per geometry.
constexpr std::uint32_t kDrawPointKey = 0xB8B1C01E;  // "drawpoint"
constexpr std::uint32_t kDrawLineKey = 0xEBFE8673;   // "drawline"
constexpr std::uint32_t kDrawAreaKey = 0x7DEF89A6;   // "drawarea"

bool endsWithNoCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  return strncasecmp(text.data() + text.size() - ending.size(), ending.data(), ending.size()) == 0;
}

// Folder names written with either separator.
std::size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string_view withoutFolder(std::string_view path) {
  const std::size_t at = lastSeparator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The first text of the class's keyed list, "" when it has none.
std::string firstListText(const DictHandle* dictionary, std::int16_t item, std::uint32_t key) {
  const DictNode* node = Dict_GetItemNode(item, dictionary);
  const int at = node ? Dict_FindKey(key, node) : -1;
  const auto* list = at < 0 ? nullptr : static_cast<const DictNode*>(Dict_NodeItem(at, node));
  if (!list || list->type != DICT_STRING) return {};
  const auto* text = static_cast<const char*>(Dict_NodeItem(0, list));
  return text ? text : "";
}

// The chart drawing handler of a script presentation; the interpreter is
// the handler's object and goes with it.
int ScriptPresentationHandler(void* context, void* interpreter, int message, int previous, int*) {
  auto* proc = static_cast<CtxProc*>(interpreter);
  switch (message) {
    case DRAW_MESSAGE_DRAW: proc->DefaultDrawer(static_cast<DrawContext*>(context)); return 0;
    case DRAW_MESSAGE_REBUILD: proc->BindPresentation(); return 0;
    case TOOL_CHAIN_LEAVE: proc->ReleasePresentation(); return 0;
    case DRAW_MESSAGE_ADDED:
    case DRAW_MESSAGE_REMOVED:
    case TOOL_CHAIN_JOIN: return 0;
    default: return previous;
  }
}

}  // namespace

std::unique_ptr<CtxProc> CtxProc::NewInterpreter(ScriptDocument* document) {
  auto interpreter = std::make_unique<CtxProc>();
  interpreter->SetDocument(document);
  interpreter->RegisterBuiltins();
  return interpreter;
}

// --- Installing and removing presentations
// ---------------------------------------------

int CtxProc::AddPresentation(std::uint32_t handle, const char* file, std::int32_t priority) {
  _chart_* dataset = DatasetOf(handle);
  if (!dataset) return 0;
  const std::string given = file;
  std::string path = given;
  std::string name(withoutFolder(given));
  if (lastSeparator(given) == std::string::npos) {
    // A bare name lies beside the dataset's own file, else in the script
    // folder.
    const std::string own = dataset->name ? dataset->name : "";
    const std::size_t at = lastSeparator(own);
    path = (at == std::string::npos ? GetScriptFolder() : own.substr(0, at + 1)) + given;
  }
  if (endsWithNoCase(name, ".d")) {
    name.resize(name.size() - 2);
  } else if (endsWithNoCase(name, ".dh") || endsWithNoCase(name, ".da")) {
    name.resize(name.size() - 3);
  } else {
    ReportError("illegal filename extension: %s", given.c_str());
    return 0;
  }
  const auto read = script::detail::readSourceFile(path);
  if (!read) {
    ReportError("cannot read %s", given.c_str());
    return 0;
  }
  if (endsWithNoCase(given, ".da")) return AttachScriptPresentation(handle, name, read->bytes, priority);
  const std::size_t at = lastSeparator(path);
  const std::string folder = at == std::string::npos ? std::string() : path.substr(0, at + 1);
  return CompilePresentation(handle, name, script::sourceTextToAnsi(read->bytes), priority, folder);
}

int CtxProc::CompilePresentation(std::uint32_t handle, const std::string& name, std::string_view source,
                                 std::int32_t priority, std::string_view sourceFolder) {
  kwxTranslator translator;
  translator.SetScriptFolder(GetScriptFolder());
  LightText code;
  if (translator.CompileSource(code, source, name, sourceFolder, true) != 0) {
    ReportCtxError(translator.Message());
    return 0;
  }
  return AttachScriptPresentation(handle, name, code.View(), priority);
}

ToolChainNode* CtxProc::FindPresentation(_chart_* dataset, std::string_view name) {
  if (!dataset->ownChain) return nullptr;
  for (ToolChainNode* node = dataset->ownChain->first; node; node = node->next)
    if (std::strlen(node->name) == name.size() && strncasecmp(node->name, name.data(), name.size()) == 0) return node;
  return nullptr;
}

int CtxProc::AttachScriptPresentation(std::uint32_t handle, const std::string& name, std::string_view code,
                                      std::int32_t priority) {
  _chart_* dataset = DatasetOf(handle);
  if (!dataset) return 0;
  if (code.empty() || code.front() == '\0') {
    ReportError("code is empty");
    return 0;
  }
  if (ToolChainNode* older = FindPresentation(dataset, name)) {
    const std::string olderName = older->name;
    Draw_RemoveChartHandler(dataset, olderName.c_str());
  }
  if (priority == 0) {
    bool any = false;
    for (ToolChainNode* node = dataset->ownChain ? dataset->ownChain->first : nullptr; node; node = node->next) {
      priority = any ? std::min(priority, node->priority) : node->priority;
      any = true;
    }
    priority = any ? priority - 1 : 0;
  } else {
    priority = -priority;
  }
  std::unique_ptr<CtxProc> interpreter = NewInterpreter(m_document);
  if (!interpreter) {
    ReportError("memory exception");
    return 0;
  }
  if (interpreter->LoadCode(code, name) != 0) {
    ReportCtxError(interpreter->Message());
    return 0;
  }
  interpreter->m_activeDataset = handle;
  CtxProc* installed = interpreter.release();
  if (const int result = Draw_AddChartHandler(dataset, priority, installed, ScriptPresentationHandler, name.c_str());
      result != 0) {
    delete installed;
    ReportLibraryFailure(7026, result);
    return 0;
  }
  return 1;
}

int CtxProc::RemovePresentation(std::uint32_t handle, const char* name) {
  _chart_* dataset = DatasetOf(handle);
  if (!dataset) return 0;
  ToolChainNode* node = FindPresentation(dataset, name);
  if (!node) return 0;
  // The handler hears it leaves and takes its interpreter with it.
  const std::string stored = node->name;
  return Draw_RemoveChartHandler(dataset, stored.c_str()) == 0 ? 1 : 0;
}

// --- Binding and drawing
// -----------------------------------------------------------------

void CtxProc::BindPresentation() {
  const std::lock_guard lock(m_passLock);
  for (PresentationBindings* bindings : {&m_pointBindings, &m_lineBindings, &m_areaBindings}) {
    bindings->rows.clear();
    bindings->procedures.clear();
  }
  m_initDrawEntry = FindFunction("InitDraw*0");
  m_finitDrawEntry = FindFunction("FinitDraw*0");
  _chart_* dataset = ActiveDataset();
  if (!dataset || !dataset->featureTable) return;
  ChFeatureTable* table = dataset->featureTable;
  const auto edges = chart::model::Elements(&dataset->topology).edges();
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const ChElementRef* geometry = ch_GetFeatureGeomRef(record);
    if (!geometry) continue;
    PresentationBindings* bindings = nullptr;
    std::uint32_t key = 0;
    const char* suffix = "";
    switch (*geometry & 0xF) {
      case kChKindNode: bindings = &m_pointBindings, key = kDrawPointKey, suffix = "_point*0"; break;
      case kChKindEdge: {
        const std::int32_t edge = chRefIndex(*geometry);
        if (!edges.contains(edge) || edges[edge].is3D()) continue;
        bindings = &m_lineBindings, key = kDrawLineKey, suffix = "_line*0";
        break;
      }
      case kChKindLine: bindings = &m_lineBindings, key = kDrawLineKey, suffix = "_line*0"; break;
      case kChKindArea: bindings = &m_areaBindings, key = kDrawAreaKey, suffix = "_area*0"; break;
      default: continue;
    }
    const DictHandle* dictionary = FeatureDictionary(dataset, record);
    const std::int16_t item = dictionary ? Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary) : -1;
    std::string listed = "*0", acronym = suffix;
    if (item >= 0) {
      listed = firstListText(dictionary, item, key) + "*0";
      acronym = Dict_GetItemAcronym(item, dictionary) + acronym;
    }
    int entry = FindFunction(listed);
    if (entry < 0) entry = FindFunction(acronym);
    if (entry < 0) continue;
    bindings->rows.push_back(ch_FeatureRow(table, record));
    bindings->procedures.push_back(entry);
  }
}

bool CtxProc::CallPresentationFunction(int entry) {
  kwxVariant result;
  if (CallFunction(result, entry) == -2) return true;
  WriteMessage(Message());
  return false;
}

void CtxProc::DrawBoundGroup(const PresentationBindings& bindings, int kind) {
  _chart_* dataset = ActiveDataset();
  if (!dataset || !dataset->featureTable) return;
  const auto edges = chart::model::Elements(&dataset->topology).edges();
  m_clippedKind = kind;
  for (std::size_t i = 0; i < bindings.rows.size(); ++i) {
    const std::int32_t row = bindings.rows[i];
    if (!IsFeatureRow(row + 1, dataset)) continue;
    const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(dataset->featureTable, row));
    if (!geometry) continue;
    const std::uint32_t bits = *geometry & 0xFF;
    bool drawn = (bits & static_cast<std::uint32_t>(kind)) != 0;
    if (kind == kChKindLine && !drawn && (bits & kChKindEdge)) {
      const std::int32_t edge = chRefIndex(*geometry);
      drawn = edges.contains(edge) && edges[edge].isConnected();

    }
    if (!drawn) continue;
    m_clippedGeometry = Draw_DrawFeature(m_drawContext, geometry, 1, 0);
    if (m_clippedGeometry) {
      m_currentFeature = row + 1;
      CallPresentationFunction(bindings.procedures[i]);
    }
    m_clippedGeometry = nullptr;
  }
}

void CtxProc::ReleasePresentation() {
  // A procedure may remove its own presentation: the interpreter then goes
  // when its pass is over, not under the running code.
  std::unique_lock lock(m_passLock);
  if (m_drawingPass) {
    m_releaseAfterPass = true;
    return;
  }
  lock.unlock();
  delete this;
}

void CtxProc::DefaultDrawer(DrawContext* context) {
  // Views may paint on threads of their own: one pass of this interpreter at
  // a time, while other interpreters draw in parallel.
  std::unique_lock lock(m_passLock);
  if (m_drawingPass) return;  // a procedure cannot start another pass of its own
  m_drawingPass = true;
  m_drawContext = context;
  _chart_* dataset = ActiveDataset();
  PushDatasetView(dataset);
  PrepareRun();
  try {
    kwxVariant result;
    bool draw = true;
    if (m_initDrawEntry >= 0) {
      if (CallFunction(result, m_initDrawEntry) != -2) {
        WriteMessage(Message());
        draw = false;
      } else if (result.ToInt() != 0) {
        draw = false;  // the script asked to draw nothing this time
      }
    }
    if (draw) {
      DrawBoundGroup(m_areaBindings, kChKindArea);
      DrawBoundGroup(m_lineBindings, kChKindLine);
      DrawBoundGroup(m_pointBindings, kChKindNode);
      if (m_finitDrawEntry >= 0) CallPresentationFunction(m_finitDrawEntry);
    }
  } catch (const kwxException& exception) {
    SetMessage(std::string("DefaultDrawer: ") + exception.Text());
    WriteMessage(Message());
  } catch (const std::bad_alloc&) {
    SetMessage("DefaultDrawer: memory exception");
    WriteMessage(Message());
  } catch (const std::exception&) {
    SetMessage("DefaultDrawer: exception");
    WriteMessage(Message());
  }
  m_clippedGeometry = nullptr;
  m_clippedKind = 0;
  ResetRunState();
  PopDatasetView();
  // The context lives as long as the paint: kept, it would dangle.
  m_drawContext = nullptr;
  m_drawingPass = false;
  const bool release = m_releaseAfterPass;
  lock.unlock();
  if (release) delete this;
}

void CtxProc::PushDatasetView(_chart_* dataset) {
  if (m_document) m_document->PushDatasetView(dataset);
}

void CtxProc::PopDatasetView() {
  if (m_document) m_document->PopDatasetView();
}

// --- Running a function of another script file
// ----------------------------------------------

kwxVariant CtxProc::RunScriptFile(const std::string& file, const std::string& function) {
  kwxVariant failed;
  failed.InitInt(0);
  const auto read = script::detail::readSourceFile(file);
  if (!read) {
    ReportError("cannot read %s", file.c_str());
    return failed;
  }
  const std::string_view name = withoutFolder(file);
  std::string code;
  if (endsWithNoCase(name, ".da")) {
    code = read->bytes;
  } else if (endsWithNoCase(name, ".d")) {
    const std::size_t at = lastSeparator(file);
    const std::string folder = at == std::string::npos ? std::string() : file.substr(0, at + 1);
    kwxTranslator translator;
    translator.SetScriptFolder(GetScriptFolder());
    LightText translated;
    const std::string source = script::sourceTextToAnsi(read->bytes);
    if (translator.CompileSource(translated, source, name.substr(0, name.size() - 2), folder, true) != 0) {
      ReportCtxError(translator.Message());
      return failed;
    }
    if (translated.IsEmpty()) {
      ReportError("source %s is empty", file.c_str());
      return failed;
    }
    code.assign(translated.View());
  } else {
    ReportError("illegal file extension: %s", file.c_str());
    return failed;
  }
  std::unique_ptr<CtxProc> interpreter = NewInterpreter(m_document);
  if (!interpreter) {
    ReportError("memory exception");
    return failed;
  }
  if (interpreter->LoadCode(code, file) != 0) {
    const std::string message = interpreter->Message();
    interpreter.reset();
    ReportCtxError(message);
    return failed;
  }
  for (const kwxResource& resource : m_resources) interpreter->m_resources.push_back(resource);
  interpreter->PrepareRun();
  kwxVariant result;
  interpreter->RunFunction(function + "*0", 1, &result);
  interpreter->ResetRunState();
  return result;
}

// --- The built-ins
// ---------------------------------------------------------------------------------

int CtxProc::RunAddPresentation3() {
  const std::int32_t priority = PopInt();
  const std::string file = PopText();
  PushInt(AddPresentation(PopHandle(), file.c_str(), priority));
  return 0;
}

int CtxProc::RunAddPresentation2() {
  const std::int32_t priority = PopInt();
  const std::string file = PopText();
  PushInt(RequireActiveDataset() ? AddPresentation(m_activeDataset, file.c_str(), priority) : 0);
  return 0;
}

int CtxProc::RunRemovePresentation2() {
  const std::string name = PopText();
  PushInt(RemovePresentation(PopHandle(), name.c_str()));
  return 0;
}

int CtxProc::RunRemovePresentation1() {
  const std::string name = PopText();
  PushInt(RequireActiveDataset() ? RemovePresentation(m_activeDataset, name.c_str()) : 0);
  return 0;
}

int CtxProc::RunRun2() {
  const std::string function = PopText();
  const std::string file = PopText();
  PushValue(RunScriptFile(file, function));
  return 0;
}

int CtxProc::RunRun1() {
  const std::string file = PopText();
  PushValue(RunScriptFile(file, "main"));
  return 0;
}
