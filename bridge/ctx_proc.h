#pragma once
// CtxProc: the chart-context layer of the interpreter chain, between the
// database layer and the automation layer. Its built-ins work on the charts
// of one document: a dataset is a chart, handed to scripts as its dataset
// handle. The built-ins without a handle act on the active dataset; the
// handle built-ins take a dataset handle first and name elements and
// features by number, so one script works on several charts at once.
//
// Each built-in pops its arguments in a wrapper of its own and calls an
// operation with the arguments in source order; the operations are what the
// application layer overrides and what the Java natives call.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/script_document.h"
#include "chart/model/chart_types.h"
#include "script/db/kwx_com_db.h"

namespace chart::model {
class EdgeRow;
}

struct ChFeature;
struct DrawContext;
struct ToolChainNode;
struct DictHandle;
struct ChDatasetParams;
struct UserLoaderRecord;

class CtxProc : public kwxComDB {
 public:
  static constexpr std::int32_t kCtxBase = 0x101400;
  // The element kind that names a feature beside the topology's kinds.
  static constexpr std::uint32_t kFeatureElementKind = 64;

  // The rows of CtxProc's table, in id order; retired places are never
  // registered.
  static std::span<const BuiltinRow<CtxProc>> Builtins();
  // The rows themselves (bridge/ctx_builtin_rows.h), for hosts that find a
  // key's id when they are compiled.
  static const BuiltinRow<CtxProc> kBuiltinRows[];

  CtxProc();
  ~CtxProc() override;

  int ResolveUnknownName(std::string_view name) override;
  void RegisterBuiltins() override;
  int CallBuiltin(int id) override;

  // Called by the host before a run: per-run state starts afresh (the
  // units mode becomes 0).
  virtual void PrepareRun();
  void ResetRunState() override;

  // --- The document and its datasets --------------------------------------------
  // The document whose charts this interpreter's scripts see (null: none).
  void SetDocument(ScriptDocument* document) { m_document = document; }
  ScriptDocument* GetDocument() const { return m_document; }
  // True when the handle names a chart of the document (either chart
  // context) or another chart open in the chart registry.
  bool IsDatasetHandle(std::uint32_t handle) const;
  // The chart of a dataset handle, or null after "illegal dataset handle: %x"
  // reported by the error mode.
  _chart_* DatasetOf(std::uint32_t handle);
  // The active dataset, null when none was chosen or the chosen one has left
  // the document since (then the current feature and edge are cleared too).
  _chart_* ActiveDataset();
  // The active dataset, else null after "no active dataset".
  _chart_* RequireActiveDataset();
  // True when the row (from 1) is a live feature of the dataset (null: the
  // active dataset).
  bool IsFeatureRow(std::int32_t row, _chart_* dataset);
  // True for a live two-dimensional edge of the active dataset.
  bool IsLiveEdge(std::int32_t index);
  std::int32_t GetCurEdge() const { return m_currentEdge; }
  std::int32_t GetCurFeature() const { return m_currentFeature; }
  // Makes a live feature of the active dataset the current one (0: none);
  // the current feature, unchanged after "illegal feature handle: %d".
  std::int32_t UseFeature(std::int32_t row);
  // The same for a live two-dimensional edge ("illegal edge: %d").
  std::int32_t UseEdge(std::int32_t edge);
  // A chart point of the current view's chart as a window point.
  bool ChartToWindow(_xy_ point, std::int32_t* x, std::int32_t* y);
  // The dictionary of identifier 3, else 2, else the first of the chart.
  static DictHandle* ChartDictionary(_chart_* dataset);

  // Adds a new dataset to the document with a priority (0: below all
  // others), sets the document's dictionary flags and refreshes the views.
  bool AttachDataset(_chart_* dataset, std::int32_t priority);
  // A chart file opened by its extension, or null.
  _chart_* OpenDatasetFile(const char* path);
  bool RemoveDataset(_chart_* dataset);
  _chart_* NextDocDataset(_chart_* dataset);
  void RefreshViews();
  void RedrawViews(int flag);

  // --- Coordinates ---------------------------------------------------------------------
  // Degrees to chart coordinates of the dataset (null: the active one), with
  // view the point referred to the view's datum; false after "wrong
  // latitude: %f" or "error converting coordinates: %g : %g".
  virtual bool GeoToPlane(double lat, double lon, double* x, double* y, bool view, _chart_* dataset);
  virtual bool PlaneToGeo(double x, double y, double* lat, double* lon, bool view, _chart_* dataset);
  // The same to and from integer chart points (rounded half away from zero).
  bool GeoToChartPoint(double lat, double lon, _xy_* point, bool view, _chart_* dataset);
  bool ChartPointToGeo(_xy_ point, double* lat, double* lon, bool view, _chart_* dataset);
  // The units of the handle built-ins' coordinates: 0 chart units, 1 degrees
  // on the chart's datum, 2 degrees on the view's datum.
  int UnitsMode() const { return m_unitsMode; }
  // "chSetGeoUnits*1": the new mode; the previous one.
  int SetUnitsMode(int mode) {
    const int previous = m_unitsMode;
    m_unitsMode = mode;
    return previous;
  }
  // Gauss-Krueger plane (a northing, b easting) to degrees (a latitude, b
  // longitude) or back, on the ellipsoid of a datum of the built-in table
  // (its code's first six characters, any case; null: the default one); the
  // central meridian in degrees. False, nothing written, for an unknown datum.
  static bool GaussKrugerConversion(bool toGeo, double a, double b, const char* datum, double meridian,
                                    double falseEasting, double* outA, double* outB);
  // A script's pair in the units mode to a chart point and back; false
  // (silently for an unknown mode) when the conversion fails.
  bool UnitsToChartPoint(double a, double b, _xy_* point, _chart_* dataset);
  bool ChartPointToUnits(_xy_ point, double* a, double* b, _chart_* dataset);

  // --- Dataset built-ins -------------------------------------------------------------
  struct DatasetSetup;  // what a creator passes to the common creation steps
  std::uint32_t CreateDataset(const char* name, const char* dictionaryFile, double scale);
  std::uint32_t CreateMercatorDataset(const char* name, const kwxVariant& dictionary, double scale, double centreLat,
                                      double centreLon, double mainLat, const char* datum, double value8);
  std::uint32_t CreateGaussDataset(const char* name, std::int32_t dictionary, double scale, double centreLat,
                                   double centreLon, double meridian, std::int32_t zoneWidth, double falseEasting,
                                   const char* datum, double value10, bool utm);
  std::uint32_t CreateLambertDataset(const char* name, std::int32_t dictionary, double scale, double centreLat,
                                     double centreLon, double firstParallel, double secondParallel, double angle8,
                                     const char* datum, double value10);
  std::uint32_t CreatePolyconDataset(const char* name, std::int32_t dictionary, double scale, double centreLat,
                                     double centreLon, double angle6, const char* datum, double value8);
  std::uint32_t CreateDSCUDataset(const char* name, const char* dictionaryFile, std::int32_t dictionary,
                                  double scale, double centreLat, double centreLon, double latCell, double lonCell,
                                  const char* datum, bool withDatum);
  virtual std::uint32_t LoadDataset(const char* path);
  // Returns the previous active dataset; 0 leaves none.
  std::uint32_t UseDataset(std::uint32_t handle);
  std::uint32_t GetCurDataset();
  std::uint32_t GetDataset(std::string_view name);
  virtual std::uint32_t NextDataset(std::uint32_t handle);
  int CloseDataset(std::uint32_t handle);
  int SaveDataset(std::uint32_t handle, const char* path);
  // The live areas of the dataset checked again (marks only, no change); 0
  // without the dataset.
  int CheckDatasetAreas(std::uint32_t handle);
  // The areas checked, then the views drawn anew.
  int UpdatePresentation(std::uint32_t handle);
  // "UpdatePresentation*0": the update of the active dataset.
  virtual int UpdateActivePresentation();
  // "chUpdateNode*2" ... "chUpdateFeature*2" (kind 1, 2, 4, 8, or 64 for a
  // feature by its handle): 1 for a live element of a valid dataset.
  virtual int UpdateElement(std::uint32_t handle, std::uint32_t kind, std::int32_t number);

  // --- Borders and properties -----------------------------------------------------
  virtual int FitBorder(std::uint32_t handle);
  virtual int SetBorder(std::uint32_t handle, double a1, double a2, double a3, double a4);
  int OpenBorder(std::uint32_t handle);
  int FindDatasets(double north, double west, double south, double east);
  // The property into value; 0 leaves value as it was.
  int GetProperty(std::uint32_t handle, std::int32_t property, kwxVariant& value);
  int GetGeoProperty(std::int32_t property, kwxVariant& value);
  int SetGeoProperty(std::int32_t property, const kwxVariant& value);
  int SetAsRaster(std::uint32_t handle, const char* picture);
  std::uint32_t Duplicate(std::uint32_t handle, const char* name);
  int Copy(std::uint32_t first, std::uint32_t second, std::int32_t array);
  int OverviewDataset(std::uint32_t handle);
  // Cuts features (array 0: all) along the areas the edges close; the
  // cutting areas go again and unreferenced elements are purged. 1 or 0.
  virtual int Cut(std::uint32_t handle, std::int32_t edgeArray, std::int32_t featureArray, std::int32_t mode);
  // Keeps an edge that several line features of the Java class share only
  // in the one that ranks highest; 1 when no step failed.
  int OptimizeJavaLines(std::uint32_t handle);

  // --- Drawing passes ----------------------------------------------------------------------
  // The drawing context of the presentation pass in progress (null outside one).
  void SetDrawContext(DrawContext* context) { m_drawContext = context; }
  // The geometry of a feature of the active dataset clipped by the drawing
  // context: its kind (1, 4, 34, 8), 0 when nothing is visible; the geometry
  // is held for the drawing built-ins.
  int ClipMetric(std::int32_t handle);
  const std::uint8_t* ClippedGeometry() const { return m_clippedGeometry; }
  int ClippedKind() const { return m_clippedKind; }

  // --- Script presentations and script runs ------------------------------------------------
  // A new interpreter of this class serving the document.
  virtual std::unique_ptr<CtxProc> NewInterpreter(ScriptDocument* document);
  // Reads a presentation file (".d", ".dh" source, ".da" instruction text)
  // and installs it on the dataset under its name; 1, or 0 after a report.
  virtual int AddPresentation(std::uint32_t handle, const char* file, std::int32_t priority);
  // The source's own includes (in double quotes) are found in its folder.
  virtual int CompilePresentation(std::uint32_t handle, const std::string& name, std::string_view source,
                                  std::int32_t priority, std::string_view sourceFolder = {});
  // Installs instruction text as the dataset's drawing handler of that name
  // (an older one of the name goes); priority 0 draws below the others.
  int AttachScriptPresentation(std::uint32_t handle, const std::string& name, std::string_view code,
                               std::int32_t priority);
  // 1 when a drawing handler of that name (case ignored) was removed.
  int RemovePresentation(std::uint32_t handle, const char* name);
  // Binds the script's procedures to the active dataset's features.
  virtual void BindPresentation();
  // Draws the bound features in the drawing context: areas, lines, points.
  virtual void DefaultDrawer(DrawContext* context);
  // Deletes a presentation's interpreter as its handler leaves (after the
  // drawing pass when it is in one).
  void ReleasePresentation();
  // The result of a function without arguments of a script file run in a
  // new interpreter; the integer 0 after a reported failure.
  kwxVariant RunScriptFile(const std::string& file, const std::string& function);
  // The rows (from 0) bound for points (1), lines (4) or areas (8).
  const std::vector<std::int32_t>& BoundRows(int kind) const {
    return kind == 1 ? m_pointBindings.rows : kind == 4 ? m_lineBindings.rows : m_areaBindings.rows;
  }
  // The view of the document switched to the dataset around a drawing pass.
  void PushDatasetView(_chart_* dataset);
  void PopDatasetView();

  // --- Drawing with the clipped geometry ------------------------------------------------------
  // Each draws on the drawing context of the pass in progress ("context is
  // undefined" outside one): 1, or 0 after a reported failure; 1 when
  // nothing is visible.
  int DrawPointSymbol(std::int32_t symbol, std::uint32_t colour, std::int32_t angle);
  int DrawLine(std::uint32_t style, std::int32_t first, std::int32_t second);
  int DrawArea(std::uint32_t fill, std::int32_t value, std::int32_t sub, std::int32_t mode);
  int DrawDepth(std::int32_t value);
  int DrawString(const char* text, std::int32_t dx, std::int32_t dy, std::int32_t flags, std::uint32_t colour,
                 std::int32_t font);
  // The text-style word (index << 8 | 7) of a font, 0 when none can be kept.
  std::int32_t GetFont(const char* face, std::int32_t height, std::int32_t width, std::int32_t flags);
  int PointOut(std::int32_t character, std::uint32_t colour, std::int32_t angle, std::int32_t dx, std::int32_t dy,
               std::int32_t font);
  int LineOut(std::int32_t penStyle, std::uint32_t colour, std::int32_t width);
  int LineOutText(std::u16string_view style, std::uint32_t colour, std::int32_t width, std::int32_t font);
  int AreaOut(std::int32_t hatch, std::uint32_t colour, std::int32_t flags, std::int32_t font);
  int StringOut(std::u16string_view text, std::int32_t dx, std::int32_t dy, std::uint32_t colour, std::int32_t align,
                std::int32_t font);
  int CurveOut(std::u16string_view text, std::uint32_t colour, std::int32_t flags, std::int32_t spacing,
               std::int32_t startMargin, std::int32_t endMargin, std::int32_t font);
  int MarkerLineOut(const char* label, std::int32_t first, std::int32_t step);

  // --- The document's sheet view ------------------------------------------------------------
  // 1, or 0 (silently) when the document has no sheet view or refuses.
  int SetScale(double scale);
  int SetCenter(double lat, double lon);
  int SetScaleAndCenter(double scale, double lat, double lon);
  int SetScaleAndPosition(double scale, double lat, double lon, std::int32_t x, std::int32_t y);
  int Overview(double lat1, double lon1, double lat2, double lon2);
  int Redraw();
  double GetCurScale();
  // The client width or height of the sheet view, 0 without one.
  std::int32_t GetViewSize(bool width);
  // The steps of the view: zoom and pan always apply (1); the history steps
  // (overview, back, forward) are redrawn when they applied: 1, or 0.
  enum class ViewMove { ZoomIn, ZoomOut, Left, Up, Right, Down, ScaleAll, StepBack, ScaleBack };
  int MoveView(ViewMove move);
  // Corner positions of the view in radians: first lat, lon, second lat, lon.
  int GetVisibleBorder(double out[4]);
  // Window point to degrees and back (integers within the 32-bit range).
  int WindowToGeo(double x, double y, double* lat, double* lon);
  int GeoToWindow(double lat, double lon, std::int32_t* x, std::int32_t* y);
  // The active dataset's bounds in degrees: south, west, north, east.
  int GetBorder(double out[4]);
  static void BorderInDegrees(const GeodProjection& projection, double out[4]);
  // Writes a dataset property that "chGetProperty*3" reads: 1, or 0.
  int SetProperty(std::uint32_t handle, std::int32_t property, const kwxVariant& value);

  // --- Elements -------------------------------------------------------------------------
  // True for a live node, edge, line or area (kind 1, 2, 4, 8) of a chart
  // with a feature table.
  bool IsLiveElement(_chart_* chart, std::uint32_t kind, std::int32_t index) const;
  // The same, else false after "illegal node: %d" (edge, line, area).
  bool CheckElement(_chart_* chart, std::uint32_t kind, std::int32_t index);
  // Builds the chart's cross-references when they are missing.
  void EnsureIndexes(_chart_* chart);
  // The chart's first dictionary, else null after "no active dictionary".
  DictHandle* FirstDictionary(_chart_* chart);

  // --- Features -----------------------------------------------------------------------------
  // The kind scripts see of a geometry reference: 1 node, 4 edge or line,
  // 34 3D edge, 8 area, 0 none.
  static int MetricKindOf(ChElementRef ref);
  // The record of a live feature handle, else null after "illegal feature handle: %d".
  ChFeature* CheckFeature(_chart_* chart, std::int32_t handle);
  // The dictionary that types a feature, or null.
  static DictHandle* FeatureDictionary(_chart_* chart, const ChFeature* record);
  // The dictionary built-ins' operations on a dictionary named by its
  // identifier (none loaded: 0): "dsLoad*1" (a bare name is a file of the
  // program folder; the identifier, or 0), the code of a class or attribute
  // acronym, its acronym or title as text (1, or 0 with an empty text), the
  // n-th attribute of a class (n = 0: their number) and the attribute type
  // as scripts see it.
  std::int32_t LoadDictionaryFile(const std::string& name);
  std::int32_t DictionaryCode(std::int32_t identifier, const std::string& acronym, bool object);
  int DictionaryItemText(std::int32_t identifier, std::int32_t code, bool object, bool title, std::string& text);
  std::int32_t DictionaryObjectAttr(std::int32_t identifier, std::int32_t code, std::int32_t n);
  std::int32_t DictionaryAttrType(std::int32_t identifier, std::int32_t code);
  // The title of the loaded dictionary of an identifier; false (and an
  // empty title) when none is loaded.
  bool DictionaryTitle(std::int32_t identifier, std::string& title);
  // A property of a dictionary item by its name into out: numbers by the
  // node's type, texts, and item lists as the names joined by "|". 1, or 0
  // for a missing item or property or a nested node.
  int ReadItemProperty(DictHandle* dictionary, std::int16_t item, const char* name, kwxVariant& out);
  // A new script array of the values; 0 for none unless evenEmpty.
  std::int32_t NewHandleArray(const std::vector<std::int32_t>& values, bool evenEmpty);
  // A new feature of the class in the chart, typed by the first of its
  // dictionaries that knows the class; its handle, or 0 after the report.
  std::int32_t CreateFeatureByCode(_chart_* chart, std::int32_t code);
  // The attribute operations of the handle built-ins (a null chart gives 0).
  int GetAttrValueOf(_chart_* chart, std::int32_t handle, std::int32_t code, kwxVariant& out);
  int GetAttrTextOf(_chart_* chart, std::int32_t handle, std::int32_t code, kwxVariant& out);
  int SetAttrValueOf(_chart_* chart, std::int32_t handle, std::int32_t code, const kwxVariant& value);
  int SetAttrTextOf(_chart_* chart, std::int32_t handle, std::int32_t code, std::u16string_view text);
  // An attribute as a number of its stored type (byte and byte-list count,
  // real, signed integers); absent for a missing value, an unknown code or
  // another type, null for the null value of its type.
  double AttrNumberOf(_chart_* chart, std::int32_t handle, std::int32_t code, double absent, double null);
  // The elements of a byte list or 16-bit list attribute; false for another
  // type, an unknown code or a missing value.
  bool AttrListOf(_chart_* chart, std::int32_t handle, std::int32_t code, std::vector<int>& elements);
  // The number of links of a role (n = 0) or the handle of the n-th linked feature.
  int LinkedFeatureOf(_chart_* chart, std::int32_t handle, std::uint8_t role, std::int32_t n);
  // The handles of the features whose geometry lies in the rectangle, by
  // kinds (1 nodes, 0x22 3D edges, 4 edges and lines, 8 areas), repeats kept.
  std::vector<std::int32_t> FeaturesInRect(_chart_* chart, _xy_ corner1, _xy_ corner2, int kinds);

  // --- Feature geometry ----------------------------------------------------------------------
  // The references of a line, of an area (its rings), and of an area's
  // edges over all rings (false in ok when they cannot be listed).
  static std::vector<ChElementRef> LineRefs(const ChTopology& topology, std::int32_t line);
  static std::vector<ChElementRef> AreaRefs(const ChTopology& topology, std::int32_t area);
  static std::vector<ChElementRef> FlatEdgeRefs(const ChTopology& topology, std::int32_t area, bool* ok);
  // Inserts an edge entry into a line so that it becomes entry position (0:
  // appended and the whole list chained; out of range: appended). The new
  // entry count, or 0 after a reported failure.
  std::int32_t InsertEdgeIntoLine(_chart_* chart, std::int32_t line, std::int32_t position, std::int32_t edge,
                                  std::uint32_t flags);
  // Binds or unbinds a feature's geometry and recomputes its group (TG)
  // from the auxiliary dictionary; false after the failure is reported.
  bool BindGeometry(_chart_* chart, ChFeature* record, ChElementRef ref);
  bool UnbindGeometry(_chart_* chart, ChFeature* record);
  void RecomputeGroup(_chart_* chart, ChFeature* record);
  // Rebuilds an area from a flat list of edge references: closed rings
  // first, what is left as further line rings; the old line rings go. The
  // new ring count, or 0 after a reported failure.
  std::int32_t RebuildArea(_chart_* chart, std::int32_t area, std::vector<ChElementRef> refs);
  // Adds an edge entry to a feature's line geometry (none: a new line of
  // it; a single edge: a line of both). The new entry count, or 0.
  std::int32_t InsertEdgeIntoFeatureLine(_chart_* chart, ChFeature* record, std::int32_t edge, std::int32_t position,
                                         std::uint32_t flags);
  // The call sites of an area edit's chart-library failures.
  struct AreaEditSites {
    int flatList, newRingLine, newRingList, edgeRingLine, edgeRingList;
  };
  // Adds an edge to a feature's area geometry: ring 0 into the flat list
  // (rebuilt), a ring into its line, any other number as a new ring. The
  // ring count or entry count, or 0.
  std::int32_t InsertEdgeIntoFeatureArea(_chart_* chart, ChFeature* record, std::int32_t edge, std::int32_t ring,
                                         std::int32_t position, std::uint32_t flags, const AreaEditSites& sites);
  // Checks an area afresh (its rings' and its own check marks cleared): 0,
  // or 2 when a ring's flags are faulty.
  int TestArea(_chart_* chart, std::int32_t area);
  // Unbinds a feature's geometry and deletes what no one else holds; 1 or 0.
  int DropMetricOf(_chart_* chart, std::int32_t handle);

  // --- Identifiers and stamps -------------------------------------------------------------
  // The identifier of a node (kind 1), an edge (2) or a feature (any other
  // kind) as text into out; 0 after a reported failure or for an element
  // without a record identifier.
  int PrintIdentifier(std::uint32_t handle, std::int32_t kind, std::int32_t index, kwxVariant& out);
  // Stamps a chart file with a date and an edition (both 0: removes the
  // stamp). 1, or 0.
  int Stamp(const char* path, std::int32_t date, std::int32_t edition);

  // A text kept for built-ins that hand one back (the dispatcher pushes it).
  static constexpr std::size_t kValueBufferBytes = 131070;

 protected:
  // A failure of this layer, reported by the error mode with this table.
  void ReportCtxError(std::string message);
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "%s at %d returns %d" of a failed chart-library call at a call site;
  // the source names the layer that made the call.
  void ReportLibraryFailure(int site, int code, const char* source = kLibraryFailureSource);
  static constexpr const char* kLibraryFailureSource = "VADEzaz";
  // The work of "chCut*4"; a failure of the cut itself is reported with the
  // caller's source and call site.
  int CutAlongEdges(std::uint32_t handle, std::int32_t edgeArray, std::int32_t featureArray, std::int32_t mode,
                    const char* source, int site);
  // Clears the active dataset, the current feature and the current edge.
  void DropActiveDataset();
  // The common steps of every dataset creator after its own set-up: the
  // chart opened from the record, added below the document's others and
  // made the active dataset; its handle, or 0 after the report.
  std::uint32_t FinishCreation(const char* name, UserLoaderRecord& record, bool fromFile);
  // True when a dictionary of the identifier is loaded, else false after the report.
  bool KnownDictionary(std::int32_t identifier);
  // "chUpdatePresentation*1": the application's table has the name too and
  // runs it with this runner.
  int RunUpdatePresentation1();

 private:
  // The built-in wrappers (the runners of the rows): pop, call the
  // operation, push one result.
  int RunAcosd();
  int RunAsind();
  int RunAtand();
  int RunAtan2d();
  int RunCosd();
  int RunCoshd();
  int RunSind();
  int RunSinhd();
  int RunTand();
  int RunTanhd();
  int RunTxt2Coo();
  int RunLat2Txt();
  int RunLon2Txt();
  int RunGetDDFOptions();
  int RunPushZero();
  int RunCreateDataset();
  int RunCreateMercator();
  int RunCreateGauss();
  int RunCreateUTM();
  int RunTransverseMercator(bool utm);
  int RunCreateLambert();
  int RunCreatePolycon();
  int RunCreateDSCU7();
  int RunCreateDSCU9();
  int RunLoadDataset();
  int RunUseDataset();
  int RunGetCurDataset();
  int RunGetDataset();
  int RunNextDataset();
  int RunCloseDataset();
  int RunSaveDataset();
  int RunSaveDCJ();
  int RunGetOriginalScale();
  int RunGetDatasetName();
  int RunUpdatePresentation0();
  int RunFindDatasets();
  int RunFitBorder0();
  int RunFitBorder1();
  int RunOpenBorder();
  int RunSetBorder4();
  int RunSetBorder5();
  int RunSetAsRaster();
  int RunOverviewDataset();
  int RunDuplicate();
  int RunCopy();
  int RunGetProperty();
  int RunSetGeoUnits();
  int RunMap2Geo();
  int RunGeo2Map();
  int RunGeo2Ctx();
  int RunCtx2Geo();
  int RunMap2Win();
  int RunWin2Map();
  int RunChMap2Win();
  int RunChWin2Map();
  int RunGauss2Geo6();
  int RunGauss2Geo7();
  int RunGeo2Gauss6();
  int RunGeo2Gauss7();
  int RunUTM2Geo();
  int RunGeo2UTM();
  int RunGeo2Geo();
  int RunGetGeoProperty();
  int RunSetGeoProperty();

  // Nodes and edges.
  int RunNodeNum();
  int RunNextNode();
  int RunCrtNode();
  int RunGetNodeXY();
  int RunEdiNode();
  int RunDelNode();
  int RunUpdateNode();
  int RunUpdateEdge();
  int RunGetEdgesOfNode();
  int RunMergeEdges();
  int RunEdgeNum();
  int RunEdge3DNum();
  int RunNextEdge();
  int RunNextEdge3D();
  int RunCrtEdge();
  int RunCrtEdge3D();
  int RunIncEdge5();
  int RunIncEdge6();
  int RunIncEdge3D();
  int RunEdiEdge5();
  int RunEdiEdge6();
  int RunDecEdge();
  int RunDelEdge();
  int RunGetEdgeXY5();
  int RunGetEdgeXYZ();
  int RunGetEdgeBegEnd();
  int RunSetEdgeBeg();
  int RunSetEdgeEnd();
  int RunSplitEdge();
  int RunSplitEdges();
  int RunEdgeBorder();
  int RunIsEdge3D();
  int RunToggle2D3D();
  int RunGetNodeAttr();
  int RunGetEdgeAttr();
  int RunSetNodeAttr();
  int RunSetEdgeAttr();
  int RunUpdateElement(std::uint32_t kind);
  // Deletes a node, edge, line or area (kind).
  int RunDeleteElement(std::uint32_t kind);
  int RunEdgeCount(bool threeD);
  int RunNextEdgeOf(bool threeD);
  int RunIncEdge(bool withDepth);
  int RunEdiEdge(bool withDepth);
  int RunGetEdgeXY(bool withDepth);
  int RunSetEdgeNode(bool begin);
  int RunGetElementAttr(std::uint32_t kind);
  int RunSetElementAttr(std::uint32_t kind);

  // Features, attributes, links and dictionaries.
  int RunFeatureNum();
  int RunNextFeature();
  int RunCrtFeature2();
  int RunCrtFeature3();
  int RunDelFeature();
  int RunDeleteFeature();
  int RunUpdateFeature();
  int RunGetFeatureCode();
  int RunGetFeatureDictionary();
  int RunGetMetricType();
  int RunGetFeatureProperty();
  int RunSetFeatureProperty();
  int RunGetFeaturesOfNode();
  int RunGetFeaturesOfEdge();
  int RunLinkM2S();
  int RunLinkP2P();
  int RunGetMasters();
  int RunGetSlaves();
  int RunGetPeers();
  int RunGetAttrsNum();
  int RunGetAttrCode();
  int RunGetAttrValue();
  int RunGetAttrText();
  int RunGetAttrIValText();
  int RunPrintAttr();
  int RunAttrIsNull();
  int RunSetAttrValue();
  int RunSetAttrText();
  int RunDsLoad();
  int RunDsObjCodeByAcro();
  int RunDsAttrCodeByAcro();
  int RunDsObjAcroByCode();
  int RunDsAttrAcroByCode();
  int RunDsObjTitle();
  int RunDsAttrTitle();
  int RunDsObjAttr();
  int RunDsAttrType();
  int RunDcDictVersion();
  int ToggleLink(std::uint8_t role);
  int LinkedFeature(std::uint8_t role);
  int RunDsCodeByAcro(bool object);
  int RunDsItemText(bool object, bool title);
  int RunExtraInfo(bool object);
  int RunDcObjExtraInfo();
  int RunDcAttrExtraInfo();

  // Identifiers, stamps and text conversion.
  int RunPrintS57ID3();
  int RunPrintS57ID4();
  int RunGetS57ID();
  int RunSetS57ID();
  int RunGetFeatureByS57ID();
  int RunStamp();
  int RunToUTF8();
  int RunToUnicode();
  int ConvertTexts(bool toUtf8);

  // Lines, areas and feature geometry.
  int RunLineNum();
  int RunAreaNum();
  int RunNextLine();
  int RunNextArea();
  int RunCrtLine();
  int RunCrtArea();
  int RunIncLine();
  int RunIncArea();
  int RunEdiLine();
  int RunEdiArea();
  int RunGetLine();
  int RunGetArea();
  int RunDelLine();
  int RunDelArea();
  int RunLineBorder();
  int RunAreaBorder();
  int RunUpdateLine();
  int RunUpdateArea();
  int RunAssembleSegment();
  int RunSetFeatureNode();
  int RunSetFeatureEdge();
  int RunSetFeatureLine();
  int RunSetFeatureArea();
  int RunGetFeatureNode();
  int RunGetFeatureEdge();
  int RunGetFeatureLine3();
  int RunGetFeatureArea3();
  int RunGetFeatureLine5();
  int RunIncFeatureLine();
  int RunEdiFeatureLine();
  int RunReassemble();
  int RunReverseLine();
  int RunDropMetric();
  int RunFeatureBorder();
  int RunCompositeCount(std::uint32_t kind);
  int RunNextComposite(std::uint32_t kind);
  int RunCreateComposite(std::uint32_t kind);
  int RunEditComposite(std::uint32_t kind);
  int RunGetComposite(std::uint32_t kind);
  int RunCompositeBorder(std::uint32_t kind);
  int RunSetFeatureElement(std::uint32_t kind);
  int RunGetFeatureElement(std::uint32_t kind);
  int PushBox(bool ok, const ChExtent& box, kwxVariant* out[4]);
  // Replaces (or with replacement 0 removes) the first entry naming element
  // in a line's or area's list and writes the list back. 1, or 0 (silently
  // when the element is not in the list).
  int EditRefList(_chart_* chart, std::uint32_t kind, std::int32_t index, std::int32_t element,
                  std::int32_t replacement, std::uint32_t flags, int site);
  bool ElementBox(_chart_* chart, ChElementRef ref, ChExtent& box);
  int RunIncFeatureArea();
  int RunGetFeatureArea6();
  int RunEdiFeatureArea();
  // True when a ring runs as stored: its element's orientation flag is set
  // for forward, clear otherwise.
  bool RingRunsAsStored(_chart_* chart, ChElementRef ring, bool forward);
  // Geometry operations.
  int RunCut();
  int RunCut2();
  int RunPointInContour();
  int RunPointInArea();
  int RunGetAreaInterposition();
  int RunTestMetric();
  int RunFindCrossInEdges();
  int RunFindMetric();
  int RunCalcCOG();
  int RunPointIn(std::uint32_t kind);
  int RunAreaUnion();
  int RunAreaIntersection();
  int RunAreaSubtraction();
  int RunFindFeatures();
  // The area of an area feature, else 0 after "illegal feature handle" or
  // "illegal type of metric".
  std::int32_t AreaOfFeature(_chart_* chart, std::int32_t handle);
  // Union (0), intersection (1) or subtraction (2) of area features into new
  // features; the array of their handles, or 0.
  int OverlayAreas(int operation, std::uint32_t handle, std::int32_t main, std::int32_t array);
  // The message box about repeated features of a search.
  void ShowRepeatMessage();
  int RunClipMetric1();
  int RunOptimizeJavaLines();
  // The live elements of a kind a script array lists; false after the first
  // bad one is reported.
  bool ElementsOfArray(_chart_* chart, std::int32_t array, std::uint32_t kind, std::vector<std::int32_t>& out);
  // The rows of the features an array lists (each handle - 1), or every live row for 0.
  std::vector<std::int32_t> RowsToCut(_chart_* chart, std::int32_t array);
  // A script pair in the units mode as unrounded chart coordinates.
  bool UnitsToPlane(double a, double b, double* x, double* y, _chart_* chart);
  // The centre point of a geometry; false when it has none.
  bool CentreOf(_chart_* chart, ChElementRef geometry, _xy_* centre);

  // View built-ins.
  bool SheetViewRect(int* left, int* top, int* right, int* bottom);
  int RunFourValues(bool visible);
  static bool WriteDatasetParam(ChDatasetParams& params, std::int32_t property, const kwxVariant& value);
  int RunSetScale();
  int RunSetCenter();
  int RunSetScaleAndCenter();
  int RunSetScaleAndPosition();
  int RunOverview();
  int RunZoomIn();
  int RunZoomOut();
  int RunMoveLeft();
  int RunMoveUp();
  int RunMoveRight();
  int RunMoveDown();
  int RunScaleAll();
  int RunStepBack();
  int RunScaleBack();
  int RunRedraw();
  int RunGetCurScale();
  int RunGetViewWidth();
  int RunGetViewHeight();
  int RunGetVisibleBorder();
  int RunGetBorder();
  int RunWin2Geo();
  int RunGeo2Win();
  int RunSetProperty();

  // Drawing built-ins.
  // The drawing context with its error cleared, else null after "context is undefined".
  DrawContext* DrawingContext();
  // True with an active dataset and a current feature, else false after the report.
  bool DrawingFeature();
  // 1 for a library result of 0, else 0 after "%s at %d returns %d".
  int DrawingOutcome(int site, int result);
  const ChElementRef* CurrentFeatureGeometry();
  // True for clipped lines or an area, else false after "illegal type of geometry for %s()".
  bool ClippedLinesOrArea(const char* builtin);
  // The clipped line parts drawn with a pen of their own.
  int StrokeParts(int site, int penStyle, std::uint32_t colour, int width);
  int RunDrawPoint();
  int RunDrawLine();
  int RunDrawArea();
  int RunDrawDepth();
  int RunDrawString();
  int RunGetFont();
  int RunPointOut();
  int RunLineOut3();
  int RunLineOut4();
  int RunAreaOut();
  int RunStringOut();
  int RunCurveOut();
  int RunMarkerLineOut();

  // Script presentations.
  struct PresentationBindings {
    std::vector<std::int32_t> rows;        // feature rows from 0
    std::vector<std::int32_t> procedures;  // the function entry of each row
  };
  ToolChainNode* FindPresentation(_chart_* dataset, std::string_view name);
  // Calls a function of the presentation; false after its message is written.
  bool CallPresentationFunction(int entry);
  void DrawBoundGroup(const PresentationBindings& bindings, int kind);
  int RunAddPresentation3();
  int RunAddPresentation2();
  int RunRemovePresentation2();
  int RunRemovePresentation1();
  int RunRun2();
  int RunRun1();

  static void ReplaceParamText(char*& field, const std::string& text);

  // The current feature and its dataset.
  // The active dataset when it has a current feature, else null after
  // "no active dataset" or "no active feature".
  _chart_* RequireCurrentFeature();
  ChFeature* CurrentRecord(_chart_* chart);
  // The acronym of a feature's class in its dictionary, or null.
  static const char* ClassAcronymOf(_chart_* chart, const ChFeature* record);
  // The current feature's dictionary and the item of an attribute acronym
  // that its class allows; false after the report.
  bool CurrentAttr(_chart_* chart, const std::string& acronym, DictHandle*& dictionary, std::int16_t& item);
  // The code of an acronym in the current feature's dictionary (that of
  // no attribute when unknown, for the handle operation to report).
  std::int32_t CurrentAttrCode(_chart_* chart, const std::string& acronym);
  // The dictionary of the active dataset, null (after "no active dataset"
  // when there is none) without a message when it has no dictionary.
  DictHandle* ActiveDictionary();
  // An attribute item of the active dictionary by acronym, -1 after
  // "illegal attribute acronym '%s'".
  std::int16_t ActiveAttrItem(DictHandle* dictionary, const std::string& acronym);
  int LinkCurrent(std::uint8_t role);
  int DcAcronymByCode(bool object);
  int DcCodeByAcronym(bool object);
  static int DcAttrTypeOf(DictHandle* dictionary, std::int16_t item);
  // The number of attributes a class allows (n = 0) or the code of the n-th; 0 otherwise.
  static int ObjectAttrOf(DictHandle* dictionary, std::int32_t code, std::int32_t n);
  // A feature's identifier into three variables, written in place, and
  // the live feature of an identifier (0: none).
  int FeatureIdInto(_chart_* chart, std::int32_t feature, kwxVariant& agency, kwxVariant& number,
                    kwxVariant& subdivision);
  int WriteFeatureId(_chart_* chart, std::int32_t feature, std::int32_t agency, std::int32_t number,
                     std::int32_t subdivision);
  std::int32_t FeatureWithId(_chart_* chart, std::int32_t agency, std::int32_t number, std::int32_t subdivision);
  int RunUseFeature();
  int RunCreateFeature();
  int RunCreateFeatureByCode();
  int RunGetCurFeature();
  int RunNextFeatureRow();
  int RunUpdateObject();
  int RunDcObjAcroByCode();
  int RunDcObjCodeByAcro();
  int RunDcAttrAcroByCode();
  int RunDcAttrCodeByAcro();
  int RunDcObjAttr();
  int RunDcAttrTypeByCode();
  int RunDcAttrTypeByAcro();
  int RunDcAttrIsNull();
  int RunDcGetEnumCount();
  int RunDcGetEnumValue();
  int RunDsGetObjects();
  int RunGetCurFeatureCode();
  int RunGetFeatureAcronym();
  int RunGetNumberOfAttrs();
  int RunGetAttrs();
  int RunGetAttribute();
  int RunGetCurAttrText();
  int RunSetCurAttrText();
  int RunGetAttrVar();
  int RunSetAttrVar();
  int RunGetAttrNumeral();
  int RunGetAttrListVal();
  int RunDeleteAttr();
  int RunGetCurS57ID();
  int RunSetCurS57ID();
  int RunGetCurFeatureByS57ID();
  int RunGetCurMasters();
  int RunGetCurSlaves();
  int RunGetCurPeers();
  int RunLinkAsMaster();
  int RunLinkAsSlave();
  int RunLinkAsPeer();
  int RunUnLink();
  int RunFindFeaturesGeo();
  int RunChartListDlg();
  int RunFoundListDlg();

  // Geometry of the current feature.
  // The live node exactly at a point that an element uses (used), or that
  // nothing uses; the last such record first; 0 when none.
  std::int32_t NodeAt(_chart_* chart, _xy_ point, bool used);
  // That node, else a new one (connected for an edge) after reporting a
  // failure at the call site; 0 on failure.
  std::int32_t NodeForPoint(_chart_* chart, _xy_ point, bool forEdge, int site, bool* created);
  // The current feature's geometry (null without one); chart is set to
  // the active dataset, or null after the report of what is missing.
  const ChElementRef* CurrentGeometry(_chart_** chart);
  // The current feature's area, 0 (after "feature has no area geometry"
  // when asked) for another geometry.
  std::int32_t CurrentArea(_chart_** chart, bool report);
  // A chart point into two variables as degrees or as a window point; 1 or 0.
  int PushPointOut(_xy_ point, bool window, kwxVariant& outA, kwxVariant& outB);
  int PointOfCurrent(bool window);
  int RunGetCurMetricType();
  int RunDropCurMetric();
  int RunSetPoint();
  int RunGetPoint();
  int RunGetWinPoint();
  int RunInsertEdgeToLine();
  int RunShrinkLine();
  int RunGetLineSize();
  int RunGetCurLine();
  int RunInsertEdgeToArea();
  int RunShrinkArea();
  int RunGetAreaSize();
  int RunGetCurArea();
  int RunClipMetric0();

  // The current edge and the soundings of the current feature.
  // The active dataset when it has a current edge, else null after the report.
  _chart_* RequireCurrentEdge();
  chart::model::EdgeRow CurrentEdgeRecord(_chart_* chart);
  // Deletes a node unless something uses it.
  void DropNodeIfUnused(_chart_* chart, std::int32_t node);
  // Stores the current edge's vertices (ends from the nodes; -1 keeps a node).
  bool StoreCurrentEdge(_chart_* chart, std::int32_t begin, std::int32_t end, const std::vector<_xy_>& vertices,
                        int site);
  // Gives the current edge new vertices; a changed end goes to the node in
  // use at its point, else a new one, and an old node left unused goes.
  bool ReplaceCurrentEdge(_chart_* chart, std::vector<_xy_> vertices, bool newBegin, bool newEnd, int nodeSite,
                          int storeSite);
  // The current feature's 3D edge; 0 without one (after "feature has
  // another type of geometry" for another geometry, and for none when asked).
  std::int32_t CurrentSoundings(_chart_** chart, bool noneIsOther);
  int VertexOfCurrent(bool window);
  int MoveEndOfCurrent(bool begin);
  int SoundingOfCurrent(bool window);
  int RunUseEdge();
  int RunCreateEdge();
  int RunNextCurEdge();
  int RunGetEdgeSize();
  int RunGetVertex();
  int RunGetWinVertex();
  int RunMoveVertex();
  int RunInsertVertex();
  int RunDeleteVertex();
  int RunMoveBeg();
  int RunMoveEnd();
  int RunGetSoundingSize();
  int RunGetSounding();
  int RunGetWinSounding();
  int RunInsertSounding();
  int RunDeleteSounding();

  // One attribute of a feature: its dictionary item and types, and the
  // stored value (null when the feature lacks it).
  struct AttrView {
    ChFeature* record = nullptr;
    DictHandle* dictionary = nullptr;
    std::int16_t item = -1;
    int type = 0;                     // the dictionary's type
    std::uint8_t storedType = 0;      // the type the list keeps
    const std::uint8_t* data = nullptr;
  };
  // False after "illegal feature handle" or (when asked) "illegal attribute code %d".
  bool FindAttr(_chart_* chart, std::int32_t handle, std::int32_t code, AttrView& view, bool reportUnknown);
  std::string PlainAttrText(const AttrView& view);
  // Pops (handle, feature, code, variable) of an attribute reader and finds
  // the attribute (view.record null after a reported failure); the variable.
  kwxVariant& PopAttrRead(AttrView& view);
  // Text of the dictionaries and of 8-bit attribute values (in the process's
  // ANSI page) as a script text.
  static void SetPageText(kwxVariant& value, std::string_view text);
  bool AttrAllowed(const AttrView& view, std::int32_t code);
  int StoreAttr(_chart_* chart, const AttrView& view, std::int32_t code, const void* data);
  // The dictionary of the classes 11001 to 11004, loaded when need be; null
  // after "cannot load '%s' dictionary".
  DictHandle* OwnClassesDictionary();
  std::int32_t CreateFeatureIn(_chart_* chart, std::int32_t code, DictHandle* dictionary);
  std::uint32_t PopHandle() { return static_cast<std::uint32_t>(PopInt()); }
  bool NameIsFree(const char* name);
  // Reports its failure.
  bool DictionaryFileOpens(const char* path);
  int ViewOrChartConversion(bool toView);
  int WindowConversion(bool toWindow, bool currentOnly);
  int GaussConversion(bool toGeo, bool withDatum);
  int UtmConversion(bool toGeo);
  // A command that always applies (zoom, pan): 1.
  int ViewStep(int command);
  // A view-history command, redrawn when it applied: 1, or 0.
  int ViewHistory(int command);
  void RebaseGeographic(_chart_* dataset);
  void SetWrapAndCentre(_chart_* dataset);

  ScriptDocument* m_document = nullptr;
  std::uint32_t m_activeDataset = 0;  // a dataset handle, checked at every use
  std::int32_t m_currentFeature = 0;
  std::int32_t m_currentEdge = 0;
  int m_unitsMode = 0;
  DrawContext* m_drawContext = nullptr;
  const std::uint8_t* m_clippedGeometry = nullptr;  // owned by the drawing library
  int m_clippedKind = 0;
  std::string m_valueBuffer;
  PresentationBindings m_pointBindings;
  PresentationBindings m_lineBindings;
  PresentationBindings m_areaBindings;
  int m_initDrawEntry = -1;
  int m_finitDrawEntry = -1;
  bool m_drawingPass = false;
  bool m_releaseAfterPass = false;
  // Held through a binding and a drawing pass; the same thread may enter
  // again (a procedure removing its own presentation).
  std::recursive_mutex m_passLock;
};
