// CtxProc's dataset built-ins: empty datasets made in every projection,
// datasets loaded, chosen, saved and closed, and the areas re-checked.

#include <strings.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "appcore/dataset_handles.h"
#include "bridge/ctx_proc.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "formats/load_errors.h"
#include "formats/opener/chart_saver.h"
#include "formats/registry/load_library.h"
#include "formats/registry/user_loader.h"
#include "formats/s57export/cell_writer.h"
#include "platform/win/parallel_jobs.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/handler_chain.h"

namespace {

// The creators take angles in degrees and multiply by this before a Geod_Init function or the
// projection record gets them.
constexpr double kDatasetDegToRad = 0.017453292519943295;
// The mark of a parameter that is not given.
constexpr double kNoParameter = -1e20;
// Bounds of limitedScale, which the creators other than the DSCU one apply to the requested scale.
constexpr double kSmallestScale = 100;
constexpr double kLargestScale = 1e9;
// A DSCU scale below 1 is replaced by this value instead of being raised to a lower bound.
constexpr double kDscuSmallScale = 1000;
// Centre latitudes of DSCU datasets are clamped to plus or minus this many degrees, before the
// conversion to radians.
constexpr double kDscuLatitudeLimit = 85;
// Continued fractions stop once the remainder is below 2^-31.
constexpr double kFractionRemainder = 4.656612875245797e-10;

// Out-of-range scales are clamped silently and never refused: 50 becomes 100, and 5e9 becomes 1e9.
double limitedScale(double scale) { return std::min(std::max(scale, kSmallestScale), kLargestScale); }

// Only scales below 1 take the default, so 0.5 becomes 1000 while 50 stays 50. The upper bound is
// the same as in limitedScale, so 2e9 becomes 1e9.
double limitedDscuScale(double scale) { return std::min(scale < 1 ? kDscuSmallScale : scale, kLargestScale); }

// A cell size as p / q by continued-fraction expansion; sizes below 1 are 1.
struct CellFraction {
  // The numerator p of the fraction.
  std::int32_t width = 1;
  // The denominator q. The Geod_InitNoProjection call takes such a pair for each axis, latitude
  // first.
  std::int32_t factor = 1;
};

// A cell size as the closest convergent whose terms fit 32 bits.
CellFraction cellFractionOf(double size) {
  // Zero and negative sizes also end here, and give 1 / 1.
  if (size < 1) size = 1;
  double whole = std::floor(size);
  double remainder = size - whole;
  // The first convergent is whole / 1, and the one before it is formally 1 / 0, which starts the
  // recurrence. For 2.5, p is 2 and q is 1.
  long double p = whole, q = 1, pBefore = 1, qBefore = 0;
  // Each round turns the remainder into the next term. For 2.5 the remainder 0.5 gives the term 2,
  // so p = 2 * 2 + 1 = 5 and q = 2 * 1 + 0 = 2, and the loop ends with 5 / 2. A whole number never
  // enters the loop and keeps q = 1.
  while (remainder >= kFractionRemainder) {
    const double reciprocal = 1.0 / remainder;
    const double term = std::floor(reciprocal);
    remainder = reciprocal - term;
    // Both new values need the old p and q, so they are worked out before any of the four
    // variables is shifted.
    const long double pNext = term * p + pBefore, qNext = term * q + qBefore;
    // The test comes before the assignment, so that p and q keep the last convergent that still
    // fits an int.
    if (pNext > INT_MAX || qNext > INT_MAX) break;
    pBefore = p;
    qBefore = q;
    p = pNext;
    q = qNext;
  }
  // The loop guards only later convergents. A size whose whole part is already too large, such as
  // 3e9, gets here unchecked and is cut to INT_MAX / 1, which keeps the cast below in range.
  if (p > INT_MAX) p = INT_MAX;
  return {static_cast<std::int32_t>(p), static_cast<std::int32_t>(q)};
}

}  // namespace

// --- Creation --------------------------------------------------------------------------

bool CtxProc::NameIsFree(const char* name) {
  // The search goes through GetDataset, so names differing only in case count as equal. A null
  // name is looked up as empty text.
  if (const std::uint32_t existing = GetDataset(name ? name : "")) {
    ReportError("dataset '%s' already exists", ChartOfDatasetHandle(existing)->name);
    return false;
  }
  return true;
}

// This is a trial opening that reports a bad path before a chart is made. The handle is closed
// again at once, and the creators hand the path itself on in the record.
bool CtxProc::DictionaryFileOpens(const char* path) {
  int error = 0;
  DictHandle* dictionary = Dict_OpenFile(path, &error);
  if (!dictionary) {
    ReportError("cannot load dictionary '%s'", path);
    return false;
  }
  Dict_Close(dictionary);
  return true;
}

// The counterpart of DictionaryFileOpens for creators that name their dictionary by number: the
// lookup result serves only as a test.
bool CtxProc::KnownDictionary(std::int32_t identifier) {
  if (ch_DictionaryById(identifier)) return true;
  ReportError("wrong dictionary %d", identifier);
  return false;
}

// The common end of the creators, called once the record holds the dictionary and the projection.
// It opens the chart, attaches it to the document and makes it the active dataset. The return
// value is the new handle, or 0 after a reported failure. fromFile must match the way the record
// names its dictionary, since it picks the loader mode.
std::uint32_t CtxProc::FinishCreation(const char* name, UserLoaderRecord& record, bool fromFile) {
  record.name = name;
  _chart_* chart = UserLoaderOpenChart(name, record, fromFile ? UserLoaderFromFile : UserLoaderFromRecord);
  if (!chart) {
    ReportError("cannot create '%s'", name);
    return 0;
  }
  // A chart may come without a feature table or with parameters already set; only a table lacking
  // them gets new ones, so existing parameters are not replaced.
  if (chart->featureTable && !chart->featureTable->datasetParams)
    chart->featureTable->datasetParams = chart::model::newDatasetParams();
  // Until it is attached the chart belongs to this method, so a failure here has to close it or it
  // would leak.
  if (!AttachDataset(chart, 0)) {
    Load_CloseChart(chart);
    ReportError("cannot attach dataset '%s'", name);
    return 0;
  }
  const std::uint32_t handle = DatasetHandleOf(chart);
  // Creating a dataset also switches to it, which resets the current feature and edge. LoadDataset
  // does not do this.
  UseDataset(handle);
  return handle;
}

// Takes no centre or datum from the caller: the projection is centred on 0, 0 in W84, with the
// cell fraction 1000000 / 1 on both axes.
std::uint32_t CtxProc::CreateDataset(const char* name, const char* dictionaryFile, double scale) {
  if (!NameIsFree(name)) return 0;
  scale = limitedScale(scale);
  if (!DictionaryFileOpens(dictionaryFile)) return 0;
  UserLoaderRecord record;
  record.dictionaryFile = dictionaryFile;
  record.kind = USER_LOADER_COPY;
  Geod_InitNoProjection(0, 0, 1000000, 1, 1000000, 1, scale, 1, "W84", &record.projection);
  return FinishCreation(name, record, true);
}

// The dictionary may be a text, taken as a file path, or a number, taken as an identifier. The
// choice also decides who sets up the projection: the loader for a file, this method for a number.
std::uint32_t CtxProc::CreateMercatorDataset(const char* name, const kwxVariant& dictionary, double scale,
                                             double centreLat, double centreLon, double mainLat, const char* datum,
                                             double value8) {
  if (!NameIsFree(name)) return 0;
  scale = limitedScale(scale);
  UserLoaderRecord record;
  record.kind = USER_LOADER_MERCATOR;
  const bool fromFile = dictionary.IsString();
  // Declared outside the branch so that the text behind record.dictionaryFile still exists when
  // FinishCreation uses the record.
  std::string file;
  if (fromFile) {
    file = dictionary.ToCString();
    if (!DictionaryFileOpens(file.c_str())) return 0;
    record.dictionaryFile = file.c_str();
  } else {
    record.dictionaryNumber = dictionary.ToInt();
    if (!KnownDictionary(record.dictionaryNumber)) return 0;
  }
  // The conversion is done in place ahead of the branch, so both ways of setting up the projection
  // receive radians.
  centreLat *= kDatasetDegToRad;
  centreLon *= kDatasetDegToRad;
  mainLat *= kDatasetDegToRad;
  GeodProjection& projection = record.projection;
  if (fromFile) {
    // The loader sets the projection up from these when the chart opens.
    projection.initCentreLat = centreLat;
    projection.initCentreLon = centreLon;
    projection.initParam = mainLat;
    projection.initScale = scale;
    projection.unitsPerMm = value8;
    geodSetDatum(&projection, datum);
  } else if (Geod_InitMercator(centreLat, centreLon, mainLat, scale, value8, datum, 0, 0, &projection) != 0) {
    ReportError("cannot initialize Mercator");
    return 0;
  }
  return FinishCreation(name, record, fromFile);
}

// Serves both transverse Mercator built-ins; utm only selects the set-up function, as both take
// the same arguments.
std::uint32_t CtxProc::CreateGaussDataset(const char* name, std::int32_t dictionary, double scale, double centreLat,
                                          double centreLon, double meridian, std::int32_t zoneWidth,
                                          double falseEasting, const char* datum, double value10, bool utm) {
  if (!NameIsFree(name) || !KnownDictionary(dictionary)) return 0;
  scale = limitedScale(scale);
  UserLoaderRecord record;
  record.dictionaryNumber = dictionary;
  const double meridianRad = meridian * kDatasetDegToRad;
  // A zone width of 0 means not given and is passed as a null pointer. The meridian and the false
  // easting are always passed, even when they are 0.
  const int* width = zoneWidth != 0 ? &zoneWidth : nullptr;
  const auto init = utm ? Geod_InitUTM : Geod_InitGaussKruger;
  if (init(centreLat * kDatasetDegToRad, centreLon * kDatasetDegToRad, &meridianRad, width, &falseEasting, scale,
           value10, datum, 0, 0, &record.projection) != 0) {
    ReportError("cannot initialize Gauss");
    return 0;
  }
  return FinishCreation(name, record, false);
}

// Equal parallels select the form with one standard parallel. The comparison is exact and made on
// the degrees as given, before any conversion.
std::uint32_t CtxProc::CreateLambertDataset(const char* name, std::int32_t dictionary, double scale,
                                            double centreLat, double centreLon, double firstParallel,
                                            double secondParallel, double angle8, const char* datum,
                                            double value10) {
  // One standard parallel: the second is not given, and stays unconverted.
  const bool oneParallel = secondParallel == firstParallel;
  if (!NameIsFree(name) || !KnownDictionary(dictionary)) return 0;
  scale = limitedScale(scale);
  UserLoaderRecord record;
  record.dictionaryNumber = dictionary;
  // Parallels 45 and 45 pass the mark -1e20 as the second; 45 and 60 pass 60 degrees in radians.
  const double second = oneParallel ? kNoParameter : secondParallel * kDatasetDegToRad;
  if (Geod_InitLambert(centreLat * kDatasetDegToRad, centreLon * kDatasetDegToRad, firstParallel * kDatasetDegToRad,
                       second, angle8 * kDatasetDegToRad, scale, value10, datum, 0, 0, &record.projection) != 0) {
    ReportError("cannot initialize Lambert");
    return 0;
  }
  return FinishCreation(name, record, false);
}

// Differs from the Gauss and Lambert creators only in its set-up call; the dictionary is always
// given by number here.
std::uint32_t CtxProc::CreatePolyconDataset(const char* name, std::int32_t dictionary, double scale,
                                            double centreLat, double centreLon, double angle6, const char* datum,
                                            double value8) {
  // value8 is the chart-unit divisor: a value that happens to equal the angle
  // is still that divisor (only the Lambert creator has an optional value).
  if (!NameIsFree(name) || !KnownDictionary(dictionary)) return 0;
  scale = limitedScale(scale);
  UserLoaderRecord record;
  record.dictionaryNumber = dictionary;
  if (Geod_InitPolyconic(centreLat * kDatasetDegToRad, centreLon * kDatasetDegToRad, angle6 * kDatasetDegToRad,
                         scale, value8, datum, 0, 0, &record.projection) != 0) {
    ReportError("cannot initialize Polyconic");
    return 0;
  }
  return FinishCreation(name, record, false);
}

// Serves both DSCU built-ins. A non-null dictionaryFile wins and the number is then ignored; with
// a null one the number is used. Unlike the Mercator creator, it sets up the projection itself in
// both cases.
std::uint32_t CtxProc::CreateDSCUDataset(const char* name, const char* dictionaryFile, std::int32_t dictionary,
                                         double scale, double centreLat, double centreLon, double latCell,
                                         double lonCell, const char* datum, bool withDatum) {
  if (!NameIsFree(name)) return 0;
  scale = limitedDscuScale(scale);
  UserLoaderRecord record;
  record.kind = USER_LOADER_GEOGRAPHIC;
  const bool fromFile = dictionaryFile != nullptr;
  if (fromFile) {
    if (!DictionaryFileOpens(dictionaryFile)) return 0;
    record.dictionaryFile = dictionaryFile;
  } else {
    if (!KnownDictionary(dictionary)) return 0;
    record.dictionaryNumber = dictionary;
  }
  // Latitude is clamped but longitude is wrapped by full turns: a centre of 89, 190 becomes 85,
  // -170. Longitudes of exactly 180 and -180 stay as they are.
  centreLat = std::min(std::max(centreLat, -kDscuLatitudeLimit), kDscuLatitudeLimit);
  while (centreLon > 180) centreLon -= 360;
  while (centreLon < -180) centreLon += 360;
  // The set-up takes cell sizes as integer pairs, so a size of 2.5 is passed as 5 and 2.
  const CellFraction lat = cellFractionOf(latCell);
  const CellFraction lon = cellFractionOf(lonCell);
  // Three cases: without withDatum the datum is W84, with it a non-empty text is used as given,
  // and an empty or null text is passed on as null.
  const char* datumCode = withDatum ? (datum && *datum ? datum : nullptr) : "W84";
  if (Geod_InitNoProjection(centreLat * kDatasetDegToRad, centreLon * kDatasetDegToRad, lat.width, lat.factor,
                            lon.width, lon.factor, scale, 1, datumCode, &record.projection) != 0) {
    ReportError("cannot initialize DSCU");
    return 0;
  }
  return FinishCreation(name, record, fromFile);
}

// --- Choosing, loading, saving and closing ---------------------------------------------

std::uint32_t CtxProc::LoadDataset(const char* path) {
  _chart_* chart = OpenDatasetFile(path);
  if (!chart) return 0;
  // An opened chart can still carry a load error. Such a chart is closed and not attached, so a
  // partly failed load gives 0.
  if (chart->lastError != 0) {
    Load_CloseChart(chart);
    return 0;
  }
  // The chart is still owned here, so it is closed when the document does not take it.
  if (!AttachDataset(chart, 0)) {
    Load_CloseChart(chart);
    ReportError("cannot attach dataset '%s'", path);
    return 0;
  }
  // The active dataset stays as it was; the caller has to pass this handle to UseDataset to work
  // on it.
  return DatasetHandleOf(chart);
}

// Returns the handle that was active before, so a caller can switch back later. A result of 0 is
// ambiguous: either nothing was active or the new handle was not accepted. In the second case the
// active dataset is left unchanged.
std::uint32_t CtxProc::UseDataset(std::uint32_t handle) {
  // Must be read before anything changes. The stored handle counts only while ActiveDataset()
  // still finds its chart.
  const std::uint32_t previous = ActiveDataset() ? m_activeDataset : 0;
  if (handle == 0) {
    DropActiveDataset();
    return previous;
  }
  if (!DatasetOf(handle)) return 0;
  // The current feature and edge refer to the dataset being left, so they are cleared on a real
  // switch. Choosing the active dataset again keeps them.
  if (handle != m_activeDataset) {
    m_currentFeature = 0;
    m_currentEdge = 0;
  }
  m_activeDataset = handle;
  return previous;
}

std::uint32_t CtxProc::GetCurDataset() { return ActiveDataset() ? m_activeDataset : 0; }

// Names are compared without regard to case, and the first match in document order wins. Charts
// without a name are skipped.
std::uint32_t CtxProc::GetDataset(std::string_view name) {
  // A string_view need not end in a null character, which strcasecmp requires, hence the copy.
  const std::string wanted(name);
  for (_chart_* chart = NextDocDataset(nullptr); chart; chart = NextDocDataset(chart))
    if (chart->name && strcasecmp(chart->name, wanted.c_str()) == 0) return DatasetHandleOf(chart);
  return 0;
}

// Steps through the document's datasets: 0 asks for the first, and a handle asks for the one after
// it.
std::uint32_t CtxProc::NextDataset(std::uint32_t handle) {
  _chart_* chart = nullptr;
  if (handle != 0) {
    // The handle is checked before it is turned into a chart, so a stale or made-up value ends in
    // a report and 0.
    if (!IsDatasetHandle(handle)) {
      ReportError("illegal dataset handler: %x", handle);
      return 0;
    }
    chart = ChartOfDatasetHandle(handle);
  }
  return DatasetHandleOf(NextDocDataset(chart));
}

// Closing handle 0 counts as done and returns 1, while a handle without a chart returns 0. When
// the active dataset is closed, the first one remaining in the document takes its place.
int CtxProc::CloseDataset(std::uint32_t handle) {
  if (handle == 0) return 1;
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  // Noted before the removal, because the chart is gone afterwards.
  const bool wasActive = handle == m_activeDataset;
  RemoveDataset(chart);
  if (wasActive) {
    // Dropped before the switch, since UseDataset starts by looking up the active dataset and
    // would otherwise meet the handle of the removed chart.
    DropActiveDataset();
    UseDataset(NextDataset(0));
  }
  return 1;
}

int CtxProc::SaveDataset(std::uint32_t handle, const char* path) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  // An empty or null path saves under the dataset's own name.
  const char* target = path && *path ? path : chart->name;
  const int code = Load_SaveChart(chart, target);
  // Two refusals of the saver get their own message, because the existing file stays in place. Any
  // other non-zero code gives the result 0 with no message from here.
  if (code == LOAD_ERR_INCOMPLETE_CHART) {
    ReportError("dataset '%s' was loaded incomplete: it does not replace the existing file '%s'",
                chart->name ? chart->name : "", target ? target : "");
  } else if (code == LOAD_ERR_OBJECTS_LEFT_OUT) {
    ReportError("dataset '%s' holds %d cartographic objects that a cell leaves out unless option 12 is set: it does "
                "not replace the existing file '%s'",
                chart->name ? chart->name : "", S57_CartographicLeftOut(chart), target ? target : "");
  }
  return code == 0 ? 1 : 0;
}

// Returns 0 only when the handle has no chart. A chart without elements has nothing to check and
// still gives 1.
int CtxProc::CheckDatasetAreas(std::uint32_t handle) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  if (const chart::model::Elements elements(&chart->topology); elements.present()) {
    // Checking marks the areas; the chart does not count that as a change.
    const std::uint32_t modifications = elements.modifications();
    // The live areas are listed in full before the check starts, so the check, which marks areas,
    // does not run while they are being walked.
    std::vector<std::int32_t> areas;
    for (const std::int32_t area : elements.areas().liveIndicesDescending()) areas.push_back(area);
    ch_CheckAreas(&chart->topology, areas, ParallelJobs_Threads());
    // Has to follow the check: if the count was 7 before and the marking raised it to 9, it is 7
    // again here.
    chart::model::setModifications(&chart->topology, modifications);
  }

  return 1;
}

// The views are refreshed only after the areas were checked, so they draw with the new marks.
int CtxProc::UpdatePresentation(std::uint32_t handle) {
  if (!CheckDatasetAreas(handle)) return 0;
  RefreshViews();
  return 1;
}

int CtxProc::UpdateActivePresentation() { return UpdatePresentation(GetCurDataset()); }

// --- The wrappers ------------------------------------------------------------------------

int CtxProc::RunCreateDataset() {
  const double scale = PopDouble();
  const std::string dictionary = PopText();
  const std::string name = PopText();
  // Handles are unsigned but the stack holds signed integers. The cast keeps the 32 bits, and the
  // wrappers that take a handle cast it back.
  PushInt(static_cast<std::int32_t>(CreateDataset(name.c_str(), dictionary.c_str(), scale)));
  return 0;
}

int CtxProc::RunCreateMercator() {
  const double value8 = PopDouble();
  const std::string datum = PopText();
  // Declarators of one declaration are evaluated from left to right, so the order written here is
  // the order of popping and must not be rearranged.
  const double mainLat = PopDouble(), centreLon = PopDouble(), centreLat = PopDouble(), scale = PopDouble();
  const kwxVariant dictionary = PopValue();
  // The dictionary is popped as a raw value because both text and number are valid. Other types
  // are refused here, before ToInt could be applied to them.
  if (!dictionary.IsString() && !dictionary.IsNumber()) throw kwxException("wrong argument type - number expected");
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(CreateMercatorDataset(name.c_str(), dictionary, scale, centreLat, centreLon,
                                                          mainLat, datum.c_str(), value8)));
  return 0;
}

namespace {

// The ten arguments of the transverse Mercator creators, popped last first.
struct GaussArguments {
  std::string name, datum;
  std::int32_t dictionary = 0, zoneWidth = 0;
  double scale = 0, centreLat = 0, centreLon = 0, meridian = 0, falseEasting = 0, value10 = 0;
};

}  // namespace

int CtxProc::RunCreateGauss() { return RunTransverseMercator(false); }

int CtxProc::RunCreateUTM() { return RunTransverseMercator(true); }

int CtxProc::RunTransverseMercator(bool utm) {
  // Each pop is a statement of its own, because C++ does not fix the order in which the arguments
  // of one call are evaluated.
  GaussArguments a;
  a.value10 = PopDouble();
  a.datum = PopText();
  a.falseEasting = PopDouble();
  a.zoneWidth = PopInt();
  a.meridian = PopDouble();
  a.centreLon = PopDouble();
  a.centreLat = PopDouble();
  a.scale = PopDouble();
  a.dictionary = PopInt();
  a.name = PopText();
  // The struct was filled in reverse, so this call puts the values back into the creator's order.
  PushInt(static_cast<std::int32_t>(CreateGaussDataset(a.name.c_str(), a.dictionary, a.scale, a.centreLat,
                                                       a.centreLon, a.meridian, a.zoneWidth, a.falseEasting,
                                                       a.datum.c_str(), a.value10, utm)));
  return 0;
}

int CtxProc::RunCreateLambert() {
  const double value10 = PopDouble();
  const std::string datum = PopText();
  // The second parallel lies above the first on the stack and so is popped before it.
  const double angle8 = PopDouble(), second = PopDouble(), first = PopDouble();
  const double centreLon = PopDouble(), centreLat = PopDouble(), scale = PopDouble();
  const std::int32_t dictionary = PopInt();
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(CreateLambertDataset(name.c_str(), dictionary, scale, centreLat, centreLon, first,
                                                         second, angle8, datum.c_str(), value10)));
  return 0;
}

int CtxProc::RunCreatePolycon() {
  const double value8 = PopDouble();
  const std::string datum = PopText();
  const double angle6 = PopDouble(), centreLon = PopDouble(), centreLat = PopDouble(), scale = PopDouble();
  const std::int32_t dictionary = PopInt();
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(
      CreatePolyconDataset(name.c_str(), dictionary, scale, centreLat, centreLon, angle6, datum.c_str(), value8)));
  return 0;
}

// The form with a dictionary file. It has no datum argument, so withDatum is false and the creator
// uses W84; the 0 for the dictionary number is not looked at.
int CtxProc::RunCreateDSCU7() {
  const double lonCell = PopDouble(), latCell = PopDouble(), centreLon = PopDouble(), centreLat = PopDouble();
  const double scale = PopDouble();
  const std::string dictionary = PopText();
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(CreateDSCUDataset(name.c_str(), dictionary.c_str(), 0, scale, centreLat,
                                                      centreLon, latCell, lonCell, nullptr, false)));
  return 0;
}

// The form with a dictionary number, selected by the null file name. Its datum text may be empty,
// which the creator passes on as null.
int CtxProc::RunCreateDSCU9() {
  PopDouble();  // value9: the set-up overwrites what it would set
  const std::string datum = PopText();
  const double lonCell = PopDouble(), latCell = PopDouble(), centreLon = PopDouble(), centreLat = PopDouble();
  const double scale = PopDouble();
  const std::int32_t dictionary = PopInt();
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(CreateDSCUDataset(name.c_str(), nullptr, dictionary, scale, centreLat, centreLon,
                                                      latCell, lonCell, datum.c_str(), true)));
  return 0;
}

int CtxProc::RunLoadDataset() {
  const std::string path = PopText();
  PushInt(static_cast<std::int32_t>(LoadDataset(path.c_str())));
  return 0;
}

int CtxProc::RunUseDataset() {
  // The pop runs before the push because it is part of the push's argument; the script gets the
  // previously active handle.
  PushInt(static_cast<std::int32_t>(UseDataset(static_cast<std::uint32_t>(PopInt()))));
  return 0;
}

int CtxProc::RunGetCurDataset() {
  PushInt(static_cast<std::int32_t>(GetCurDataset()));
  return 0;
}

int CtxProc::RunGetDataset() {
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(GetDataset(name)));
  return 0;
}

int CtxProc::RunNextDataset() {
  PushInt(static_cast<std::int32_t>(NextDataset(static_cast<std::uint32_t>(PopInt()))));
  return 0;
}

int CtxProc::RunCloseDataset() {
  PushInt(CloseDataset(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int CtxProc::RunSaveDataset() {
  // Both values still have to be popped, or the path and the handle below them would not be
  // reached.
  PopValue();
  PopValue();  // two numbers without effect
  const std::string path = PopText();
  PushInt(SaveDataset(static_cast<std::uint32_t>(PopInt()), path.c_str()));
  return 0;
}

// Without an active dataset the script gets 0.0, so the stack still receives its one result.
int CtxProc::RunGetOriginalScale() {
  _chart_* chart = RequireActiveDataset();
  PushDouble(chart ? Geod_GetScale(*chart->projection) : 0.0);
  return 0;
}

int CtxProc::RunGetDatasetName() {
  // The reference is popped before the dataset is asked for, so the stack is balanced when there
  // is none. In that case the variable keeps its old value and the result is 0.
  kwxVariant& variable = PopVarRef();
  _chart_* chart = RequireActiveDataset();
  if (chart) variable.InitText(chart->name ? chart->name : "");
  PushInt(chart ? 1 : 0);
  return 0;
}

int CtxProc::RunUpdatePresentation1() {
  PushInt(UpdatePresentation(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

// Takes no arguments: with no active dataset, handle 0 is what goes on to UpdatePresentation.
int CtxProc::RunUpdatePresentation0() {
  PushInt(UpdateActivePresentation());
  return 0;
}
