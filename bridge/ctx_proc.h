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
#include <span>
#include <string>
#include <string_view>

#include "bridge/script_document.h"
#include "chart/model/chart_types.h"
#include "script/db/kwx_com_db.h"

struct DictHandle;
struct UserLoaderRecord;

class CtxProc : public kwxComDB {
 public:
  static constexpr std::int32_t kCtxBase = 0x101400;

  // The 324 entries of the table in order; empty texts are never registered.
  static std::span<const char* const> BuiltinNames();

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
  // True when the handle names a chart of the document (either chart context).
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
  int UpdatePresentation(std::uint32_t handle);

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

  // A text kept for built-ins that hand one back (the dispatcher pushes it).
  static constexpr std::size_t kValueBufferBytes = 131070;

 protected:
  // A failure of this layer, reported by the error mode with this table.
  void ReportCtxError(std::string message);
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "%s at %d returns %d" of a failed chart-library call at a call site.
  void ReportLibraryFailure(int site, int code);
  // Clears the active dataset, the current feature and the current edge.
  void DropActiveDataset();

 private:
  using Runner = int (CtxProc::*)();
  static Runner RunnerAt(int position);
  int NotAvailable();

  // The built-in wrappers: pop, call the operation, push one result.
  int RunTrigonometry(int position);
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
  int RunUpdatePresentation1();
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

  // The common steps of every creator after its own set-up.
  std::uint32_t FinishCreation(const char* name, UserLoaderRecord& record, bool fromFile);
  bool NameIsFree(const char* name);
  // Both report their failure.
  bool DictionaryFileOpens(const char* path);
  bool KnownDictionary(std::int32_t identifier);
  int ViewOrChartConversion(bool toView);
  int WindowConversion(bool toWindow, bool currentOnly);
  int GaussConversion(bool toGeo, bool withDatum);
  int UtmConversion(bool toGeo);
  void RebaseGeographic(_chart_* dataset);
  void SetWrapAndCentre(_chart_* dataset);

  ScriptDocument* m_document = nullptr;
  std::uint32_t m_activeDataset = 0;  // a dataset handle, checked at every use
  std::int32_t m_currentFeature = 0;
  std::int32_t m_currentEdge = 0;
  int m_unitsMode = 0;
  std::string m_valueBuffer;
};
