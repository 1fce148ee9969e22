// CtxProc's frame: registration, the dispatcher, the built-ins it performs
// itself, the active dataset and the document operations.

#include "bridge/ctx_proc.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include "appcore/coordinate_text.h"
#include "appcore/dataset_handles.h"
#include "appcore/uni_string.h"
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

constexpr double kCtxDegToRad = 0.017453292519943295;
constexpr double kCtxRadToDeg = 180.0 / 3.141592653589793;

// The degree functions the dispatcher computes itself.
struct DegreeFunction {
  const char* name;
  double (*compute)(double a, double b);
};
constexpr DegreeFunction kDegreeFunctions[] = {
    {"acosd*1", [](double x, double) { return std::acos(x) * kCtxRadToDeg; }},
    {"asind*1", [](double x, double) { return std::asin(x) * kCtxRadToDeg; }},
    {"atand*1", [](double x, double) { return std::atan(x) * kCtxRadToDeg; }},
    {"atan2d*2", [](double y, double x) { return std::atan2(y, x) * kCtxRadToDeg; }},
    {"cosd*1", [](double d, double) { return std::cos(d * kCtxDegToRad); }},
    {"coshd*1", [](double d, double) { return std::cosh(d * kCtxDegToRad); }},
    {"sind*1", [](double d, double) { return std::sin(d * kCtxDegToRad); }},
    {"sinhd*1", [](double d, double) { return std::sinh(d * kCtxDegToRad); }},
    {"tand*1", [](double d, double) { return std::tan(d * kCtxDegToRad); }},
    {"tanhd*1", [](double d, double) { return std::tanh(d * kCtxDegToRad); }},
};

const DegreeFunction* degreeFunctionNamed(std::string_view name) {
  for (const DegreeFunction& function : kDegreeFunctions)
    if (name == function.name) return &function;
  return nullptr;
}

// Dictionary versions of the second and third S-57 editions.
bool isSecondEditionVersion(int version) { return version == 2 || version == 12 || version == 22; }
bool isThirdEditionVersion(int version) {
  return version == 3 || version == 13 || version == 33 || version == 133;
}

constexpr std::int32_t kFirstDatasetPriority = 1073741823;

}  // namespace

CtxProc::CtxProc() { m_valueBuffer.reserve(kValueBufferBytes); }

CtxProc::~CtxProc() = default;

int CtxProc::ResolveUnknownName(std::string_view) { return -1; }

void CtxProc::RegisterBuiltins() {
  kwxComDB::RegisterBuiltins();
  const auto names = BuiltinNames();
  for (int k = static_cast<int>(names.size()); k-- > 0;)
    if (*names[k]) m_builtinMap.insert_or_assign(std::string(names[k]), kCtxBase + k + 1);
}

int CtxProc::CallBuiltin(int id) {
  const auto names = BuiltinNames();
  if (!InTable(id, kCtxBase, names) || !*names[id - kCtxBase - 1]) return kwxComDB::CallBuiltin(id);
  const char* name = names[id - kCtxBase - 1];
  return RunBuiltin(id, name, true, [&] {
    if (const DegreeFunction* function = degreeFunctionNamed(name)) {
      const double second = std::string_view(name).ends_with("*2") ? PopDouble() : 0.0;
      const double first = PopDouble();
      PushDouble(function->compute(first, second));
      return 0;
    }
    Runner runner = RunnerAt(id - kCtxBase - 1);
    return (this->*runner)();
  });
}

int CtxProc::NotAvailable() {
  throw kwxException("not available");
}

// --- Run state ------------------------------------------------------------------------

void CtxProc::PrepareRun() {
  // The drawing built-ins of the base layers draw into the pass in progress.
  SetDrawTarget(m_drawContext && m_drawContext->device ? m_drawContext->device->dc : nullptr);
  m_unitsMode = 0;
}

void CtxProc::ResetRunState() {
  kwxComDB::ResetRunState();
  SetDrawTarget(nullptr);
  m_unitsMode = 0;
}

// --- Messages ---------------------------------------------------------------------------

void CtxProc::ReportCtxError(std::string message) {
  ReportBuiltinErrorText(kCtxBase, BuiltinNames(), std::move(message));
}

void CtxProc::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = tool::vprintfText(format, args);
  va_end(args);
  ReportCtxError(std::move(message));
}

void CtxProc::ReportLibraryFailure(int site, int code, const char* source) {
  ReportError("%s at %d returns %d", source, site, code);
}

// --- Datasets of the document ---------------------------------------------------------

bool CtxProc::IsDatasetHandle(std::uint32_t handle) const {
  _chart_* chart = ChartOfDatasetHandle(handle);
  if (!chart || !m_document) return false;
  for (_chart_* held = m_document->NextChart(nullptr); held; held = m_document->NextChart(held))
    if (held == chart) return true;
  return false;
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

bool CtxProc::IsFeatureRow(std::int32_t row, _chart_* dataset) {
  if (!dataset) dataset = ActiveDataset();
  if (!dataset || row <= 0) return false;
  return chart::model::FeatureRows(dataset->featureTable).isLive(row - 1);
}

bool CtxProc::IsLiveEdge(std::int32_t index) {
  _chart_* dataset = ActiveDataset();
  if (!dataset) return false;
  const auto edges = chart::model::Elements(&dataset->topology).edges();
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

bool CtxProc::AttachDataset(_chart_* dataset, std::int32_t priority) {
  if (!m_document || !dataset) return false;
  if (priority == 0) {
    priority = kFirstDatasetPriority;
    for (_chart_* held = NextDocDataset(nullptr); held; held = NextDocDataset(held))
      priority = std::min(priority, m_document->DatasetPriority(held));
    --priority;
  }
  if (!m_document->AddDataset(dataset)) return false;
  m_document->SetDatasetPriority(dataset, priority);
  bool second = false, third = false;
  if (const ChFeatureTable* table = dataset->featureTable) {
    for (int k = table->dictionaryCount; k-- > 0;) {
      const int version = Dict_GetVersion(ch_ChartDictionary(table, k));
      second = second || isSecondEditionVersion(version);
      third = third || isThirdEditionVersion(version);
    }
  }
  if (!m_document->SetDatasetDictionaryFlags(dataset, second, third)) return true;
  RefreshViews();
  return true;
}

_chart_* CtxProc::OpenDatasetFile(const char* path) { return Load_OpenChartFile(path); }

bool CtxProc::RemoveDataset(_chart_* dataset) {
  if (!m_document) return false;
  const bool removed = m_document->RemoveDataset(dataset);
  if (removed) ForgetDatasetHandle(dataset);
  return removed;
}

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

int CtxProc::RunTxt2Coo() {
  const std::string text = PopText();
  double angle = 0;
  PushDouble(ParseCoordinateText(text, &angle) ? angle * kCtxRadToDeg : 360.0);
  return 0;
}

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

int CtxProc::RunSaveDCJ() {
  PopText();
  PopValue();
  PushInt(0);
  return 0;
}

// --- The runners of the table -------------------------------------------------------------

CtxProc::Runner CtxProc::RunnerAt(int position) {
  static const std::unordered_map<std::string_view, Runner> runners = {
      {"txt2coo*1", &CtxProc::RunTxt2Coo},
      {"run*2", &CtxProc::RunRun2},
      {"run*1", &CtxProc::RunRun1},
      {"chAddPresentation*3", &CtxProc::RunAddPresentation3},
      {"AddPresentation*2", &CtxProc::RunAddPresentation2},
      {"chRemovePresentation*2", &CtxProc::RunRemovePresentation2},
      {"RemovePresentation*1", &CtxProc::RunRemovePresentation1},
      {"lat2txt*1", &CtxProc::RunLat2Txt},
      {"lon2txt*1", &CtxProc::RunLon2Txt},
      {"GetDDFOptions*1", &CtxProc::RunGetDDFOptions},
      {"dcAddJavaDrawer*0", &CtxProc::RunPushZero},
      {"SaveDCJ*2", &CtxProc::RunSaveDCJ},
      {"DrawPoint*3", &CtxProc::RunDrawPoint},
      {"DrawLine*3", &CtxProc::RunDrawLine},
      {"DrawArea*4", &CtxProc::RunDrawArea},
      {"DrawDepth*1", &CtxProc::RunDrawDepth},
      {"DrawString*6", &CtxProc::RunDrawString},
      {"GetFont*4", &CtxProc::RunGetFont},
      {"PointOut*6", &CtxProc::RunPointOut},
      {"LineOut*3", &CtxProc::RunLineOut3},
      {"LineOut*4", &CtxProc::RunLineOut4},
      {"AreaOut*4", &CtxProc::RunAreaOut},
      {"StringOut*6", &CtxProc::RunStringOut},
      {"CurveOut*7", &CtxProc::RunCurveOut},
      {"MarkerLineOut*3", &CtxProc::RunMarkerLineOut},
      {"CreateDataset*3", &CtxProc::RunCreateDataset},
      {"UseFeature*1", &CtxProc::RunUseFeature},
      {"CreateFeature*1", &CtxProc::RunCreateFeature},
      {"CreateFeatureByCode*1", &CtxProc::RunCreateFeatureByCode},
      {"GetCurFeature*0", &CtxProc::RunGetCurFeature},
      {"NextFeature*1", &CtxProc::RunNextFeatureRow},
      {"UpdateObject*0", &CtxProc::RunUpdateObject},
      {"dcObjAcroByCode*2", &CtxProc::RunDcObjAcroByCode},
      {"dcObjCodeByAcro*1", &CtxProc::RunDcObjCodeByAcro},
      {"dcAttrAcroByCode*2", &CtxProc::RunDcAttrAcroByCode},
      {"dcAttrCodeByAcro*1", &CtxProc::RunDcAttrCodeByAcro},
      {"dcObjAttr*2", &CtxProc::RunDcObjAttr},
      {"dcAttrTypeByCode*1", &CtxProc::RunDcAttrTypeByCode},
      {"dcAttrTypeByAcro*1", &CtxProc::RunDcAttrTypeByAcro},
      {"dcAttrIsNull*2", &CtxProc::RunDcAttrIsNull},
      {"dcGetEnumCount*1", &CtxProc::RunDcGetEnumCount},
      {"dcGetEnumValue*2", &CtxProc::RunDcGetEnumValue},
      {"dsGetObjects*2", &CtxProc::RunDsGetObjects},
      {"GetFeatureCode*0", &CtxProc::RunGetCurFeatureCode},
      {"GetFeatureAcronym*1", &CtxProc::RunGetFeatureAcronym},
      {"GetNumberOfAttrs*0", &CtxProc::RunGetNumberOfAttrs},
      {"GetAttrs*1", &CtxProc::RunGetAttrs},
      {"GetAttribute*3", &CtxProc::RunGetAttribute},
      {"GetAttrText*2", &CtxProc::RunGetCurAttrText},
      {"SetAttrText*2", &CtxProc::RunSetCurAttrText},
      {"GetAttrVar*2", &CtxProc::RunGetAttrVar},
      {"SetAttrVar*2", &CtxProc::RunSetAttrVar},
      {"GetAttrNumeral*2", &CtxProc::RunGetAttrNumeral},
      {"GetAttrListVal*3", &CtxProc::RunGetAttrListVal},
      {"DeleteAttr*2", &CtxProc::RunDeleteAttr},
      {"GetS57ID*3", &CtxProc::RunGetCurS57ID},
      {"SetS57ID*3", &CtxProc::RunSetCurS57ID},
      {"GetFeatureByS57ID*3", &CtxProc::RunGetCurFeatureByS57ID},
      {"GetMasters*1", &CtxProc::RunGetCurMasters},
      {"GetSlaves*1", &CtxProc::RunGetCurSlaves},
      {"GetPeers*1", &CtxProc::RunGetCurPeers},
      {"LinkAsMaster*1", &CtxProc::RunLinkAsMaster},
      {"LinkAsSlave*1", &CtxProc::RunLinkAsSlave},
      {"LinkAsPeer*1", &CtxProc::RunLinkAsPeer},
      {"UnLink*1", &CtxProc::RunUnLink},
      {"FindFeatures*4", &CtxProc::RunFindFeaturesGeo},
      {"ChartListDlg*0", &CtxProc::RunChartListDlg},
      {"FoundListDlg*2", &CtxProc::RunFoundListDlg},
      {"GetMetricType*0", &CtxProc::RunGetCurMetricType},
      {"DropMetric*0", &CtxProc::RunDropCurMetric},
      {"SetPoint*2", &CtxProc::RunSetPoint},
      {"GetPoint*2", &CtxProc::RunGetPoint},
      {"GetWinPoint*2", &CtxProc::RunGetWinPoint},
      {"InsertEdgeToLine*3", &CtxProc::RunInsertEdgeToLine},
      {"ShrinkLine*2", &CtxProc::RunShrinkLine},
      {"GetLineSize*0", &CtxProc::RunGetLineSize},
      {"GetLine*3", &CtxProc::RunGetCurLine},
      {"InsertEdgeToArea*4", &CtxProc::RunInsertEdgeToArea},
      {"ShrinkArea*3", &CtxProc::RunShrinkArea},
      {"GetAreaSize*1", &CtxProc::RunGetAreaSize},
      {"GetArea*4", &CtxProc::RunGetCurArea},
      {"ClipMetric*0", &CtxProc::RunClipMetric0},
      {"UseEdge*1", &CtxProc::RunUseEdge},
      {"CreateEdge*4", &CtxProc::RunCreateEdge},
      {"NextEdge*1", &CtxProc::RunNextCurEdge},
      {"GetEdgeSize*0", &CtxProc::RunGetEdgeSize},
      {"GetVertex*3", &CtxProc::RunGetVertex},
      {"GetWinVertex*3", &CtxProc::RunGetWinVertex},
      {"MoveVertex*3", &CtxProc::RunMoveVertex},
      {"InsertVertex*3", &CtxProc::RunInsertVertex},
      {"DeleteVertex*2", &CtxProc::RunDeleteVertex},
      {"MoveBeg*2", &CtxProc::RunMoveBeg},
      {"MoveEnd*2", &CtxProc::RunMoveEnd},
      {"GetSoundingSize*0", &CtxProc::RunGetSoundingSize},
      {"GetSounding*4", &CtxProc::RunGetSounding},
      {"GetWinSounding*4", &CtxProc::RunGetWinSounding},
      {"InsertSounding*4", &CtxProc::RunInsertSounding},
      {"DeleteSounding*2", &CtxProc::RunDeleteSounding},
      {"chCrtMercatorDataset*8", &CtxProc::RunCreateMercator},
      {"chCrtGaussDataset*10", &CtxProc::RunCreateGauss},
      {"chCrtUTMDataset*10", &CtxProc::RunCreateUTM},
      {"chCrtLambertDataset*10", &CtxProc::RunCreateLambert},
      {"chCrtPolyconDataset*8", &CtxProc::RunCreatePolycon},
      {"chCrtDSCUDataset*7", &CtxProc::RunCreateDSCU7},
      {"chCrtDSCUDataset*9", &CtxProc::RunCreateDSCU9},
      {"LoadDataset*1", &CtxProc::RunLoadDataset},
      {"UseDataset*1", &CtxProc::RunUseDataset},
      {"GetCurDataset*0", &CtxProc::RunGetCurDataset},
      {"GetDataset*1", &CtxProc::RunGetDataset},
      {"NextDataset*1", &CtxProc::RunNextDataset},
      {"CloseDataset*1", &CtxProc::RunCloseDataset},
      {"SaveDataset*4", &CtxProc::RunSaveDataset},
      {"GetOriginalScale*0", &CtxProc::RunGetOriginalScale},
      {"GetDatasetName*1", &CtxProc::RunGetDatasetName},
      {"chUpdatePresentation*1", &CtxProc::RunUpdatePresentation1},
      {"UpdatePresentation*0", &CtxProc::RunUpdatePresentation0},
      {"FindDatasets*4", &CtxProc::RunFindDatasets},
      {"FitBorder*0", &CtxProc::RunFitBorder0},
      {"chFitBorder*1", &CtxProc::RunFitBorder1},
      {"chOpenBorder*1", &CtxProc::RunOpenBorder},
      {"SetBorder*4", &CtxProc::RunSetBorder4},
      {"chSetBorder*5", &CtxProc::RunSetBorder5},
      {"chSetAsRaster*2", &CtxProc::RunSetAsRaster},
      {"OverviewDataset*1", &CtxProc::RunOverviewDataset},
      {"chDuplicate*2", &CtxProc::RunDuplicate},
      {"chCopy*3", &CtxProc::RunCopy},
      {"chGetProperty*3", &CtxProc::RunGetProperty},
      {"chSetGeoUnits*1", &CtxProc::RunSetGeoUnits},
      {"chMap2Geo*5", &CtxProc::RunMap2Geo},
      {"chGeo2Map*5", &CtxProc::RunGeo2Map},
      {"chGeo2Ctx*5", &CtxProc::RunGeo2Ctx},
      {"chCtx2Geo*5", &CtxProc::RunCtx2Geo},
      {"Map2Win*4", &CtxProc::RunMap2Win},
      {"Win2Map*4", &CtxProc::RunWin2Map},
      {"chMap2Win*5", &CtxProc::RunChMap2Win},
      {"chWin2Map*5", &CtxProc::RunChWin2Map},
      {"Gauss2Geo*6", &CtxProc::RunGauss2Geo6},
      {"Gauss2Geo*7", &CtxProc::RunGauss2Geo7},
      {"Geo2Gauss*6", &CtxProc::RunGeo2Gauss6},
      {"Geo2Gauss*7", &CtxProc::RunGeo2Gauss7},
      {"UTM2Geo*6", &CtxProc::RunUTM2Geo},
      {"Geo2UTM*6", &CtxProc::RunGeo2UTM},
      {"Geo2Geo*6", &CtxProc::RunGeo2Geo},
      {"GetGeoProperty*2", &CtxProc::RunGetGeoProperty},
      {"GetBorder*4", &CtxProc::RunGetBorder},
      {"SetScale*1", &CtxProc::RunSetScale},
      {"SetCenter*2", &CtxProc::RunSetCenter},
      {"Overview*4", &CtxProc::RunOverview},
      {"ZoomIn*0", &CtxProc::RunZoomIn},
      {"ZoomOut*0", &CtxProc::RunZoomOut},
      {"Redraw*0", &CtxProc::RunRedraw},
      {"GetCurScale*0", &CtxProc::RunGetCurScale},
      {"GetVisibleBorder*4", &CtxProc::RunGetVisibleBorder},
      {"SetScaleAndCenter*3", &CtxProc::RunSetScaleAndCenter},
      {"SetScaleAndPosition*5", &CtxProc::RunSetScaleAndPosition},
      {"Win2Geo*4", &CtxProc::RunWin2Geo},
      {"Geo2Win*4", &CtxProc::RunGeo2Win},
      {"MoveLeft*0", &CtxProc::RunMoveLeft},
      {"MoveUp*0", &CtxProc::RunMoveUp},
      {"MoveRight*0", &CtxProc::RunMoveRight},
      {"MoveDown*0", &CtxProc::RunMoveDown},
      {"ScaleAll*0", &CtxProc::RunScaleAll},
      {"ScaleBack*0", &CtxProc::RunScaleBack},
      {"StepBack*0", &CtxProc::RunStepBack},
      {"chSetProperty*3", &CtxProc::RunSetProperty},
      {"GetViewWidth*0", &CtxProc::RunGetViewWidth},
      {"GetViewHeight*0", &CtxProc::RunGetViewHeight},
      {"SetGeoProperty*2", &CtxProc::RunSetGeoProperty},
      {"ClipMetric*1", &CtxProc::RunClipMetric1},
      {"chOptimizeJavaLines*1", &CtxProc::RunOptimizeJavaLines},
      {"chAreaUnion*2", &CtxProc::RunAreaUnion},
      {"chAreaIntersection*3", &CtxProc::RunAreaIntersection},
      {"chAreaSubtraction*3", &CtxProc::RunAreaSubtraction},
      {"chFindFeatures*6", &CtxProc::RunFindFeatures},
      {"chCut*4", &CtxProc::RunCut},
      {"chCut2*4", &CtxProc::RunCut2},
      {"chPointInContour*4", &CtxProc::RunPointInContour},
      {"chPointInArea*4", &CtxProc::RunPointInArea},
      {"chGetAreaInterposition*4", &CtxProc::RunGetAreaInterposition},
      {"chTestMetric*2", &CtxProc::RunTestMetric},
      {"chFindCrossInEdges*9", &CtxProc::RunFindCrossInEdges},
      {"chFindMetric*6", &CtxProc::RunFindMetric},
      {"chCalcCOG*4", &CtxProc::RunCalcCOG},
      {"chIncFeatureArea*6", &CtxProc::RunIncFeatureArea},
      {"chGetFeatureArea*6", &CtxProc::RunGetFeatureArea6},
      {"chEdiFeatureArea*5", &CtxProc::RunEdiFeatureArea},
      {"chLineNum*1", &CtxProc::RunLineNum},
      {"chAreaNum*1", &CtxProc::RunAreaNum},
      {"chNextLine*2", &CtxProc::RunNextLine},
      {"chNextArea*2", &CtxProc::RunNextArea},
      {"chCrtLine*1", &CtxProc::RunCrtLine},
      {"chCrtArea*1", &CtxProc::RunCrtArea},
      {"chIncLine*5", &CtxProc::RunIncLine},
      {"chIncArea*5", &CtxProc::RunIncArea},
      {"chEdiLine*5", &CtxProc::RunEdiLine},
      {"chEdiArea*5", &CtxProc::RunEdiArea},
      {"chGetLine*5", &CtxProc::RunGetLine},
      {"chGetArea*5", &CtxProc::RunGetArea},
      {"chDelLine*2", &CtxProc::RunDelLine},
      {"chDelArea*2", &CtxProc::RunDelArea},
      {"chLineBorder*6", &CtxProc::RunLineBorder},
      {"chAreaBorder*6", &CtxProc::RunAreaBorder},
      {"chUpdateLine*2", &CtxProc::RunUpdateLine},
      {"chUpdateArea*2", &CtxProc::RunUpdateArea},
      {"chAssembleSegment*2", &CtxProc::RunAssembleSegment},
      {"chSetFeatureNode*3", &CtxProc::RunSetFeatureNode},
      {"chSetFeatureEdge*3", &CtxProc::RunSetFeatureEdge},
      {"chSetFeatureLine*3", &CtxProc::RunSetFeatureLine},
      {"chSetFeatureArea*3", &CtxProc::RunSetFeatureArea},
      {"chGetFeatureNode*3", &CtxProc::RunGetFeatureNode},
      {"chGetFeatureEdge*3", &CtxProc::RunGetFeatureEdge},
      {"chGetFeatureLine*3", &CtxProc::RunGetFeatureLine3},
      {"chGetFeatureArea*3", &CtxProc::RunGetFeatureArea3},
      {"chGetFeatureLine*5", &CtxProc::RunGetFeatureLine5},
      {"chIncFeatureLine*5", &CtxProc::RunIncFeatureLine},
      {"chEdiFeatureLine*5", &CtxProc::RunEdiFeatureLine},
      {"chReassemble*2", &CtxProc::RunReassemble},
      {"chReverseLine*2", &CtxProc::RunReverseLine},
      {"chDropMetric*2", &CtxProc::RunDropMetric},
      {"chFeatureBorder*6", &CtxProc::RunFeatureBorder},
      {"dcObjExtraInfo*3", &CtxProc::RunDcObjExtraInfo},
      {"dcAttrExtraInfo*3", &CtxProc::RunDcAttrExtraInfo},
      {"chPrintS57ID*3", &CtxProc::RunPrintS57ID3},
      {"chPrintS57ID*4", &CtxProc::RunPrintS57ID4},
      {"chGetS57ID*5", &CtxProc::RunGetS57ID},
      {"chSetS57ID*5", &CtxProc::RunSetS57ID},
      {"chGetFeatureByS57ID*4", &CtxProc::RunGetFeatureByS57ID},
      {"chStamp*3", &CtxProc::RunStamp},
      {"chToUTF8*2", &CtxProc::RunToUTF8},
      {"chToUnicode*2", &CtxProc::RunToUnicode},
      {"chFeatureNum*1", &CtxProc::RunFeatureNum},
      {"chNextFeature*2", &CtxProc::RunNextFeature},
      {"chCrtFeature*2", &CtxProc::RunCrtFeature2},
      {"chCrtFeature*3", &CtxProc::RunCrtFeature3},
      {"chDelFeature*2", &CtxProc::RunDelFeature},
      {"DeleteFeature*1", &CtxProc::RunDeleteFeature},
      {"chUpdateFeature*2", &CtxProc::RunUpdateFeature},
      {"chGetFeatureCode*2", &CtxProc::RunGetFeatureCode},
      {"chGetFeatureDictionary*2", &CtxProc::RunGetFeatureDictionary},
      {"chGetMetricType*2", &CtxProc::RunGetMetricType},
      {"chGetFeatureProperty*4", &CtxProc::RunGetFeatureProperty},
      {"chSetFeatureProperty*4", &CtxProc::RunSetFeatureProperty},
      {"chGetFeaturesOfNode*2", &CtxProc::RunGetFeaturesOfNode},
      {"chGetFeaturesOfEdge*2", &CtxProc::RunGetFeaturesOfEdge},
      {"chLinkM2S*3", &CtxProc::RunLinkM2S},
      {"chLinkP2P*3", &CtxProc::RunLinkP2P},
      {"chGetMasters*3", &CtxProc::RunGetMasters},
      {"chGetSlaves*3", &CtxProc::RunGetSlaves},
      {"chGetPeers*3", &CtxProc::RunGetPeers},
      {"chGetAttrsNum*2", &CtxProc::RunGetAttrsNum},
      {"chGetAttrCode*3", &CtxProc::RunGetAttrCode},
      {"chGetAttrValue*4", &CtxProc::RunGetAttrValue},
      {"chGetAttrText*4", &CtxProc::RunGetAttrText},
      {"chGetAttrIValText*4", &CtxProc::RunGetAttrIValText},
      {"chPrintAttr*4", &CtxProc::RunPrintAttr},
      {"chAttrIsNull*3", &CtxProc::RunAttrIsNull},
      {"chSetAttrValue*4", &CtxProc::RunSetAttrValue},
      {"chSetAttrText*4", &CtxProc::RunSetAttrText},
      {"dsLoad*1", &CtxProc::RunDsLoad},
      {"dsObjCodeByAcro*2", &CtxProc::RunDsObjCodeByAcro},
      {"dsAttrCodeByAcro*2", &CtxProc::RunDsAttrCodeByAcro},
      {"dsObjAcroByCode*3", &CtxProc::RunDsObjAcroByCode},
      {"dsAttrAcroByCode*3", &CtxProc::RunDsAttrAcroByCode},
      {"dsObjTitle*3", &CtxProc::RunDsObjTitle},
      {"dsAttrTitle*3", &CtxProc::RunDsAttrTitle},
      {"dsObjAttr*3", &CtxProc::RunDsObjAttr},
      {"dsAttrType*2", &CtxProc::RunDsAttrType},
      {"dcDictVersion*0", &CtxProc::RunDcDictVersion},
      {"chNodeNum*1", &CtxProc::RunNodeNum},
      {"chNextNode*2", &CtxProc::RunNextNode},
      {"chCrtNode*3", &CtxProc::RunCrtNode},
      {"chGetNodeXY*4", &CtxProc::RunGetNodeXY},
      {"chEdiNode*4", &CtxProc::RunEdiNode},
      {"chDelNode*2", &CtxProc::RunDelNode},
      {"chUpdateNode*2", &CtxProc::RunUpdateNode},
      {"chUpdateEdge*2", &CtxProc::RunUpdateEdge},
      {"chGetEdgesOfNode*2", &CtxProc::RunGetEdgesOfNode},
      {"chMergeEdges*2", &CtxProc::RunMergeEdges},
      {"chEdgeNum*1", &CtxProc::RunEdgeNum},
      {"chEdge3DNum*1", &CtxProc::RunEdge3DNum},
      {"chNextEdge*2", &CtxProc::RunNextEdge},
      {"chNextEdge3D*2", &CtxProc::RunNextEdge3D},
      {"chCrtEdge*3", &CtxProc::RunCrtEdge},
      {"chCrtEdge3D*4", &CtxProc::RunCrtEdge3D},
      {"chIncEdge*5", &CtxProc::RunIncEdge5},
      {"chIncEdge*6", &CtxProc::RunIncEdge6},
      {"chIncEdge3D*6", &CtxProc::RunIncEdge3D},
      {"chEdiEdge*5", &CtxProc::RunEdiEdge5},
      {"chEdiEdge*6", &CtxProc::RunEdiEdge6},
      {"chDecEdge*3", &CtxProc::RunDecEdge},
      {"chDelEdge*2", &CtxProc::RunDelEdge},
      {"chGetEdgeXY*5", &CtxProc::RunGetEdgeXY5},
      {"chGetEdgeXYZ*6", &CtxProc::RunGetEdgeXYZ},
      {"chGetEdgeBegEnd*4", &CtxProc::RunGetEdgeBegEnd},
      {"chSetEdgeBeg*3", &CtxProc::RunSetEdgeBeg},
      {"chSetEdgeEnd*3", &CtxProc::RunSetEdgeEnd},
      {"chSplitEdge*5", &CtxProc::RunSplitEdge},
      {"chSplitEdges*3", &CtxProc::RunSplitEdges},
      {"chEdgeBorder*6", &CtxProc::RunEdgeBorder},
      {"chIsEdge3D*2", &CtxProc::RunIsEdge3D},
      {"chToggle2D3D*2", &CtxProc::RunToggle2D3D},
      {"chGetNodeAttr*4", &CtxProc::RunGetNodeAttr},
      {"chGetEdgeAttr*4", &CtxProc::RunGetEdgeAttr},
      {"chSetNodeAttr*4", &CtxProc::RunSetNodeAttr},
      {"chSetEdgeAttr*4", &CtxProc::RunSetEdgeAttr},
  };
  const auto found = runners.find(BuiltinNames()[static_cast<std::size_t>(position)]);
  return found == runners.end() ? &CtxProc::NotAvailable : found->second;
}
