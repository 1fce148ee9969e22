// CtxProc's frame: registration, the dispatcher, the built-ins of the frame
// (degree functions, coordinate texts, constants), the active dataset and the
// document operations.

#include "bridge/ctx_proc.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "appcore/coordinate_text.h"
#include "appcore/dataset_handles.h"
#include "appcore/uni_string.h"
#include "bridge/ctx_builtin_rows.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "chart/model/feature_view.h"
#include "formats/opener/chart_opener.h"
#include "presentation/draw/draw_context.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/options.h"
#include "support/tool/printf_text.h"

namespace {

// Pi / 180. The degree built-ins multiply by it before a trigonometric call, and the inverse
// functions multiply their result by kCtxRadToDeg.
constexpr double kCtxDegToRad = 0.017453292519943295;
constexpr double kCtxRadToDeg = 180.0 / 3.141592653589793;

// Dictionary versions of the second and third S-57 editions.
bool isSecondEditionVersion(int version) { return version == 2 || version == 12 || version == 22; }
bool isThirdEditionVersion(int version) {
  return version == 3 || version == 13 || version == 33 || version == 133;
}

// Starting ceiling for AttachDataset's search for the lowest priority (2^30 - 1). With no dataset
// held, the first one gets one less, 1073741822.
constexpr std::int32_t kFirstDatasetPriority = 1073741823;

}  // namespace

CtxProc::CtxProc() { m_valueBuffer.reserve(kValueBufferBytes); }

CtxProc::~CtxProc() = default;

std::span<const BuiltinRow<CtxProc>> CtxProc::Builtins() { return kBuiltinRows; }

// This layer resolves no name by itself: the answer is -1 whatever the name.
int CtxProc::ResolveUnknownName(std::string_view) { return -1; }

// The base layer registers first, then this layer's rows are added with ids counted from kCtxBase.
void CtxProc::RegisterBuiltins() {
  kwxComDB::RegisterBuiltins();
  RegisterRows(kCtxBase, Builtins());
}

// An id with no row in this table goes down to the database layer, so each layer handles its own
// ids and passes on the rest.
int CtxProc::CallBuiltin(int id) {
  const BuiltinRow<CtxProc>* row = RowOf(id, kCtxBase, Builtins());
  if (!row) return kwxComDB::CallBuiltin(id);
  return RunRow(id, kCtxBase, *row, true);
}

// --- Run state ------------------------------------------------------------------------

void CtxProc::PrepareRun() {
  // The drawing built-ins of the base layers draw into the pass in progress.
  SetDrawTarget(m_drawContext && m_drawContext->device ? m_drawContext->device->dc : nullptr);
  // A script may change the mode through SetUnitsMode; without this reset the next run would read
  // its coordinates in the units the last one left.
  m_unitsMode = 0;
}

// Clears the draw target as well, so that no device context set by PrepareRun is kept after the
// run.
void CtxProc::ResetRunState() {
  kwxComDB::ResetRunState();
  SetDrawTarget(nullptr);
  m_unitsMode = 0;
}

// --- Messages ---------------------------------------------------------------------------

void CtxProc::ReportCtxError(std::string message) {
  ReportBuiltinErrorText(kCtxBase, Builtins(), std::move(message));
}

void CtxProc::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = tool::vprintfText(format, args);
  va_end(args);
  ReportCtxError(std::move(message));
}

// The format puts the source first, so the arguments are passed in another order than the
// parameters.
void CtxProc::ReportLibraryFailure(int site, int code, const char* source) {
  ReportError("%s at %d returns %d", source, site, code);
}

// --- Datasets of the document ---------------------------------------------------------

bool CtxProc::IsDatasetHandle(std::uint32_t handle) const {
  // The handle must first map to a chart; that chart must then be held by the document or, failing
  // that, be open in the registry.
  _chart_* chart = ChartOfDatasetHandle(handle);
  if (!chart) return false;
  if (m_document)
    for (_chart_* held = m_document->NextChart(nullptr); held; held = m_document->NextChart(held))
      if (held == chart) return true;
  // A chart no document holds is a dataset while it is open: the export's
  // working chart, which its rules script reaches by its handle, or a chart
  // of a run without a document.
  return ch_IsOpenChart(chart);
}

_chart_* CtxProc::DatasetOf(std::uint32_t handle) {
  if (IsDatasetHandle(handle)) return ChartOfDatasetHandle(handle);
  ReportError("illegal dataset handle: %x", handle);
  return nullptr;
}

void CtxProc::DropActiveDataset() {
  m_activeDataset = 0;
  m_currentFeature = 0;
  m_currentEdge = 0;
}

// This getter can change state: a stale handle clears the current feature and edge too. Call it
// before reading m_currentFeature or m_currentEdge.
_chart_* CtxProc::ActiveDataset() {
  if (m_activeDataset == 0) return nullptr;
  // A dataset the document let go by other means than this interpreter is
  // no longer active: nothing may reach a closed chart through it.
  if (!IsDatasetHandle(m_activeDataset)) {
    DropActiveDataset();
    return nullptr;
  }
  return ChartOfDatasetHandle(m_activeDataset);
}

_chart_* CtxProc::RequireActiveDataset() {
  _chart_* dataset = ActiveDataset();
  if (!dataset) ReportError("no active dataset");
  return dataset;
}

// Script rows count from 1 and the table from 0, so row 1 tests table row 0. Row 0 means no
// feature and is refused.
bool CtxProc::IsFeatureRow(std::int32_t row, _chart_* dataset) {
  if (!dataset) dataset = ActiveDataset();
  if (!dataset || row <= 0) return false;
  return chart::model::FeatureRows(dataset->featureTable).isLive(row - 1);
}

bool CtxProc::IsLiveEdge(std::int32_t index) {
  _chart_* dataset = ActiveDataset();
  if (!dataset) return false;
  const auto edges = chart::model::Elements(&dataset->topology).edges();
  // The live test comes first, so that the record is read only for an index that passed it. Unlike
  // a feature row, the index is used without subtracting 1.
  return edges.isLive(index) && !edges[index].is3D();

}

DictHandle* CtxProc::ChartDictionary(_chart_* dataset) {
  if (!dataset || !dataset->featureTable) return nullptr;
  const ChFeatureTable* table = dataset->featureTable;
  for (int version : {3, 2}) {
    const int index = ch_ChartDictionaryIndex(table, version);
    if (index >= 0) return ch_ChartDictionary(table, index);
  }
  return ch_ChartDictionary(table, 0);
}

// False means that nothing was attached: no document, no dataset, or a refusal by the document.
bool CtxProc::AttachDataset(_chart_* dataset, std::int32_t priority) {
  if (!m_document || !dataset) return false;
  if (priority == 0) {
    // The minimum is taken before the dataset is added, so its own priority cannot take part. With
    // held priorities 500 and 300 the new one gets 299, below both.
    priority = kFirstDatasetPriority;
    for (_chart_* held = NextDocDataset(nullptr); held; held = NextDocDataset(held))
      priority = std::min(priority, m_document->DatasetPriority(held));
    --priority;
  }
  if (!m_document->AddDataset(dataset)) return false;
  m_document->SetDatasetPriority(dataset, priority);
  // The flags gather over all dictionaries of the chart: one with versions 2 and 13 sets both.
  // Without a feature table both stay false.
  bool second = false, third = false;
  if (const ChFeatureTable* table = dataset->featureTable) {
    for (int k = table->dictionaryCount; k-- > 0;) {
      const int version = Dict_GetVersion(ch_ChartDictionary(table, k));
      second = second || isSecondEditionVersion(version);
      third = third || isThirdEditionVersion(version);
    }
  }
  // A false answer here only skips the refresh; the dataset is already attached, so the result is
  // still true.
  if (!m_document->SetDatasetDictionaryFlags(dataset, second, third)) return true;
  RefreshViews();
  return true;
}

_chart_* CtxProc::OpenDatasetFile(const char* path) { return Load_OpenChartFile(path); }

bool CtxProc::RemoveDataset(_chart_* dataset) {
  if (!m_document) return false;
  const bool removed = m_document->RemoveDataset(dataset);
  // The handle is given up only after the document has let the chart go; a refused removal leaves
  // it valid. The active dataset is not reset here, since ActiveDataset checks its handle at the
  // next use.
  if (removed) ForgetDatasetHandle(dataset);
  return removed;
}

// Null starts the walk at the first chart, and a null result ends it.
_chart_* CtxProc::NextDocDataset(_chart_* dataset) {
  return m_document ? m_document->NextChart(dataset) : nullptr;
}

void CtxProc::RefreshViews() {
  if (m_document) m_document->RefreshViews();
}

void CtxProc::RedrawViews(int flag) {
  if (m_document) m_document->RedrawViews(flag);
}

// --- Built-ins of the frame --------------------------------------------------------------

int CtxProc::RunAcosd() {
  PushDouble(std::acos(PopDouble()) * kCtxRadToDeg);
  return 0;
}

int CtxProc::RunAsind() {
  PushDouble(std::asin(PopDouble()) * kCtxRadToDeg);
  return 0;
}

int CtxProc::RunAtand() {
  PushDouble(std::atan(PopDouble()) * kCtxRadToDeg);
  return 0;
}

// Arguments come off the stack last first, so x is popped before y. For y = 1 and x = 0 the result
// is 90.
int CtxProc::RunAtan2d() {
  const double x = PopDouble();
  const double y = PopDouble();
  PushDouble(std::atan2(y, x) * kCtxRadToDeg);
  return 0;
}

int CtxProc::RunCosd() {
  PushDouble(std::cos(PopDouble() * kCtxDegToRad));
  return 0;
}

// The hyperbolic functions also take their argument in degrees: 180 gives cosh(pi), about 11.59.
int CtxProc::RunCoshd() {
  PushDouble(std::cosh(PopDouble() * kCtxDegToRad));
  return 0;
}

int CtxProc::RunSind() {
  PushDouble(std::sin(PopDouble() * kCtxDegToRad));
  return 0;
}

int CtxProc::RunSinhd() {
  PushDouble(std::sinh(PopDouble() * kCtxDegToRad));
  return 0;
}

// At 90 the result is a huge finite number, not infinity, because pi / 2 has no exact double.
int CtxProc::RunTand() {
  PushDouble(std::tan(PopDouble() * kCtxDegToRad));
  return 0;
}

int CtxProc::RunTanhd() {
  PushDouble(std::tanh(PopDouble() * kCtxDegToRad));
  return 0;
}

// The parser delivers radians, converted here to degrees. A text it rejects gives 360 instead of
// an error, so scripts must test for that value.
int CtxProc::RunTxt2Coo() {
  const std::string text = PopText();
  double angle = 0;
  PushDouble(ParseCoordinateText(text, &angle) ? angle * kCtxRadToDeg : 360.0);
  return 0;
}

// Takes degrees from the script, while the formatter is given radians.
int CtxProc::RunLat2Txt() {
  CUniString text;
  text.FormatLatitude(PopDouble() * kCtxDegToRad, 16, 2);
  PushStr(text.ToCString());
  return 0;
}

int CtxProc::RunLon2Txt() {
  CUniString text;
  text.FormatLongitude(PopDouble() * kCtxDegToRad, 16, 2, false);
  PushStr(text.ToCString());
  return 0;
}

int CtxProc::RunGetDDFOptions() {
  PushInt(Tool_GetOption(PopInt()));
  return 0;
}

int CtxProc::RunPushZero() {
  PushInt(0);
  return 0;
}

// Both arguments are popped to keep the stack balanced, the last one first, and are not used; the
// result is 0 and nothing is written.
int CtxProc::RunSaveDCJ() {
  PopText();
  PopValue();
  PushInt(0);
  return 0;
}

