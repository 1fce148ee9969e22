#pragma once
// ApplicationProc: the most derived class of the interpreter chain, the
// workbench's own built-ins. Its rows are fixed in full (ids 0x103400 +
// position + 1 stay stable).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/kwx_com_auto.h"
#include "bridge/script_document.h"
#include "export/package_export.h"
#include "script/xml/kwx_xml.h"

struct GraphDict_t;

class ApplicationProc : public kwxComAuto {
 public:
  static constexpr std::int32_t kApplicationBase = 0x103400;

  // The rows of ApplicationProc's table, in id order.
  static std::span<const BuiltinRow<ApplicationProc>> Builtins();
  // The position (from 1) of a key of the table, 0 for another key.
  static int PositionOf(std::string_view key);
  // The rows themselves (bridge/application_builtin_rows.h), for hosts that
  // find a key's id when they are compiled.
  static const BuiltinRow<ApplicationProc> kBuiltinRows[];

  ApplicationProc();
  // Java programs lose their way to an interpreter that ends.
  ~ApplicationProc() override;

  int ResolveUnknownName(std::string_view name) override;
  int CallBuiltin(int id) override;
  void RegisterBuiltins() override;

  // --- The document and the run ----------------------------------------------
  // Messages of the engine and of "puts*1" go to the document's console and
  // log; without a document nowhere.
  void WriteMessage(std::string_view text) override;
  // Remembers the process's current folder for the end of the run.
  void PrepareRun() override;
  // The chain's reset, then the remembered folder is made current again.
  void ResetRunState() override;
  // The indicator switch: while off, the progress built-ins do nothing.
  void SetIndicatorSwitch(bool on) { m_indicatorSwitch = on; }
  bool IndicatorSwitch() const { return m_indicatorSwitch; }
  // A new interpreter of this class bound to the document.
  std::unique_ptr<CtxProc> NewInterpreter(ScriptDocument* document) override;
  // "LoadDataset*1": through the document's own open, so that a chart gets
  // the update files and messages it gets in the window.
  std::uint32_t LoadDataset(const char* path) override;

  // --- The chart context on the workbench -----------------------------------------
  // Conversions on a copy of the dataset's drawing projection when it has one
  // (its own record with the view's datum); a Mercator copy does not wrap, and
  // a chart across the 180th meridian keeps its longitudes east of it.
  bool GeoToPlane(double lat, double lon, double* x, double* y, bool view, _chart_* dataset) override;
  bool PlaneToGeo(double x, double y, double* lat, double* lon, bool view, _chart_* dataset) override;
  // The border operations run on the drawing projection and, done, leave
  // their result in both records; failed, they leave both as they were.
  int FitBorder(std::uint32_t handle) override;
  int SetBorder(std::uint32_t handle, double a1, double a2, double a3, double a4) override;
  // "NextDataset*1" never answers the edit chart (",,,") that follows.
  std::uint32_t NextDataset(std::uint32_t handle) override;
  // "UpdatePresentation*0": the chart tree's reset first.
  int UpdateActivePresentation() override;
  // "chUpdate...": after the dataset check the chart tree is told (the
  // element is the tree's to find); 1.
  int UpdateElement(std::uint32_t handle, std::uint32_t kind, std::int32_t number) override;
  // The dataset added to the document below its others: 1, or 0 when refused.
  int AddDatasetBelow(_chart_* dataset);

  // --- Progress indicator ---------------------------------------------------------
  // Through the tool library's progress hooks (the status bar of the window).
  void StartIndicator(std::string_view caption, int total);
  void SetIndicator(int position);
  void StepIndicator();
  void FinishIndicator();

  // --- Java -------------------------------------------------------------------------
  // Starts the Java virtual machine from the runtime library with the
  // options (blank-separated) for this interpreter's document: non-zero
  // when it runs.
  int StartJava(const std::string& runtimeLibrary, const std::string& options);
  // Runs the main method of the class the text names (its arguments after
  // it): on the calling thread, with main's result, or asynchronously on
  // the Java runner thread, with 1 when the run began; 0 when refused.
  int RunJavaClass(bool asynchronous, const std::string& classCall);

  // --- Conversions ------------------------------------------------------------------
  // "GetStartPath*0": the program folder with its separator, so a file name can follow.
  static std::string StartPath();
  // "LoadOSM*9": the dataset handle of the new chart, or 0.
  std::uint32_t LoadOSM(const ScriptDocument::OsmRequest& request);
  // "chSavePolishAsQNM*8": the export's result (ExportPackage with the
  // document's host, or the chart registry's without a document); 0 for a
  // handle that names no dataset.
  int SavePolishAsQNM(std::uint32_t dataset, PackageExportRequest request);
  // A script array of road classes as the export takes them: the count, then
  // the classes; empty for no array (0) or one that does not exist.
  std::vector<std::int32_t> ExcludedClassList(int array);
  // "MakeOutline*3": the document's outline conversion of the features of
  // the array (feature handles) with the flags; 0 for a handle that names no
  // chart, an array that is empty or no array.
  int MakeOutline(std::uint32_t dataset, std::int32_t array, std::uint32_t flags);
  // "LookUp2D*2": the script generated from a rule table into the variable
  // as text, 1; 0 after a failure of the table, which is reported through
  // the error mode with its table line.
  int GenerateRuleScript(std::string_view table, kwxVariant& script);

  // --- Graphic libraries ----------------------------------------------------------
  // The operation of "chSetGraphLibrary*2": the dataset's graphic library and
  // its drawing script are dropped; with a file name the library is opened
  // ("x" means "x.shm" with the script "x.d"; a name without folder is looked
  // up in the program folder, then the data folder), attached to the dataset,
  // and the document loads its script. The library, or null (a library that
  // does not open is shown and reported).
  GraphDict_t* SetGraphicLibrary(std::uint32_t dataset, const std::string& file);
  // The values of the chart's graphic library at a path ("a.b", a step
  // "[0x<hex>]" by key; a leading "#" names list elements by key): their
  // number, -2 without a library, -1 when the path does not resolve; and one
  // of them as text ("" when there is none).
  std::int32_t GraphLibCount(_chart_* chart, std::string_view path);
  // "chSetFeatureStyle*3": the feature takes the values the named style of
  // its class's list in the library gives its attributes (values that do not
  // parse are left); 1 when the style was found.
  int SetFeatureStyle(std::uint32_t dataset, std::int32_t feature, const std::string& style);
  std::string GraphLibValue(_chart_* chart, std::string_view path, std::int32_t index);
  // "GetTextExtent2*7": the width (the characters' advances summed) and line
  // height of a text in a font of the size in points, in hundredths of a
  // millimetre; false when the font cannot be measured.
  bool MeasureText(std::u16string_view text, const char* face, double points, int italic, int bold, double* width,
                   double* height);
  // "GetTextExtent*7": the extent of a text in a screen font of a character
  // height in pixels, in hundredths of a millimetre at the screen's resolution.
  bool MeasureScreenText(std::string_view text, const std::string& face, double pixels, int italic, int bold,
                         double* width, double* height);
  // "chCrtPaperChart*6": a Mercator paper chart of the name (".pc.dcf"
  // completed) with the document's graphic library; its handle, or 0 (the
  // new chart closed again when the library does not attach).
  std::uint32_t CreatePaperChart(std::string name, double scale, double centreLat, double centreLon, double mainLat,
                                 const char* datum);
  // "chCrtPaperChart*2": a paper chart over the source dataset (Mercator
  // from its corner for a geographic source, else its projection), below
  // the document's others, active, with the document's library; its handle,
  // or 0 after the report.
  std::uint32_t CreatePaperChartOver(std::string name, std::uint32_t source);

  // --- Borders of paper-chart features ----------------------------------------------
  // "GetStringBorder*10": the four corners of the whole border the output
  // engine draws around a symbol, text or sounding of a paper chart (corners
  // 1 and 4 of the first outline, 2 and 3 of the last); false for other
  // features and datasets, or when the engine draws no outline.
  bool FeatureBorderCorners(std::uint32_t dataset, std::int32_t feature, double corners[8]);
  // "CrtBorderEdges*2": each outline the engine's masks use for the feature
  // (margins included) made a closed edge from a new node back to it, the
  // chart's extent opened meanwhile; an array of the edges, or 0.
  std::int32_t BorderEdges(std::uint32_t dataset, std::int32_t feature);
  // "chMaskLine*2": hides the parts of the line that pass under the texts
  // (and, for black lines, soundings) of its colour; 1 when masked, else 0.
  int MaskLine(std::uint32_t dataset, std::int32_t feature);

  // --- Pointing the user at elements --------------------------------------------------
  // Kinds and numbers as in ElementMark, a feature by its handle (row + 1);
  // the dataset and the element are checked ("illegal ...", result 0).
  int OverviewElement(std::uint32_t dataset, std::uint32_t kind, std::int32_t number);
  // Toggles the element in the highlight list: 1, or 0 for a bad argument.
  int HighlightElement(std::uint32_t dataset, std::uint32_t kind, std::int32_t number, std::int32_t vertex);
  int IsElementHighlighted(std::uint32_t dataset, std::uint32_t kind, std::int32_t number, std::int32_t vertex);
  // Empties the highlight list after the dataset check; always 0.
  int HighlightOff(std::uint32_t dataset);
  // 1 when the document has a chart tree that now shows the element.
  int ShowElementInTree(std::uint32_t kind, std::int32_t number);
  // Queried sets 0 to 7 of the active chart (another set number gives 0).
  int IsFeatureQueried(std::int32_t feature, std::int32_t set);
  int QueryFeature(std::int32_t feature, std::int32_t set);
  int QueryFeatures(std::int32_t array, std::int32_t set);
  int ClearQuery(std::int32_t set);
  // The previous switch of set 0's own presentation.
  int SetQueriedPresentation(std::int32_t on);

  // --- Chart geometry ----------------------------------------------------------------------
  // "TestGeometry*1": every edge, line and area checked again; the number of
  // faulty areas, 1 for a bad handle.
  int TestGeometry(std::uint32_t dataset);
  // "IsEdgeCrossArea*3": the edge's position against the feature's area, 0
  // for a feature of another geometry or a bad argument.
  int EdgeAreaPosition(std::uint32_t dataset, std::int32_t feature, std::int32_t edge);
  // "chCrtAreasOfEdges*2": an array of the areas made of the array's edges, or 0.
  std::int32_t AreasOfEdges(std::uint32_t dataset, std::int32_t array);
  // "RecalcGeometry*3": every point of the target moved by the displacement
  // of the nearest two-vertex edge of the reference; the points the engine
  // rejected, -1 when nothing could move.
  std::int32_t RecalcGeometry(std::uint32_t target, std::uint32_t reference, std::int32_t count);
  // "chGeneralize*5" (no tolerance: the shared options) and
  // "chGeneralizePerpDist*6": the edges rewritten, -1 on failure; before and
  // after get the vertex counts.
  // "chCut*4": the chart context's cut; a failure of the cut is reported
  // as the document's.
  int Cut(std::uint32_t handle, std::int32_t edgeArray, std::int32_t featureArray, std::int32_t mode) override;
  // "Shift360*1": a UTM, Gauss-Krueger or Mercator projection moved by a
  // full turn of longitude to the other side; 1, or 0 (nothing changed).
  int Shift360(std::uint32_t dataset);
  std::int32_t Generalize(std::uint32_t dataset, std::uint32_t kind, std::int32_t array, const double* tolerance,
                          std::int32_t* before, std::int32_t* after);

  // --- Conversions and files ---------------------------------------------------------
  // "FinalizeOSM*8": the finalisation's result; -1 for a handle that names no
  // chart of the document.
  int FinalizeOsm(std::uint32_t dataset, const int levels[7]);
  // "LoadTrafficUpdate*4"/"*5": a road-attribute update file of router
  // edges carried over to the street chart (sub-router 0: none) with the
  // flags choosing the detailed log lines; 1 when all of it was applied.
  int LoadTrafficUpdate(std::uint32_t streets, std::uint32_t router, std::uint32_t subRouter, const std::string& path,
                        std::uint32_t flags);
  // A zip built-in's failure in the script's log: the reason the zip layer
  // gave, else the text given.
  void logZipFailure(std::string_view builtin, const std::string& otherwise);
  // "AddToZip*3": 1 when every file of the array went into the archive.
  int AddToZip(const char* archive, std::int32_t array, bool deleteFiles);
  // "SplitFile*2": the number of parts "<file name up to its last dot>.<n>"
  // written beside the file, 0 when the file is not larger than a part or cannot be split.
  int SplitFile(const char* path, std::int32_t partSize);
  // "SavePC*2": the dataset saved under the name (empty: its own); 0 for a
  // name in the program's "Tmp" folder or a failed save.
  int SavePaperChart(std::uint32_t dataset, const std::string& path);
  // "chCompact*2": the document's compaction of the chart by the mode,
  // without progress; 0.
  int CompactDataset(std::uint32_t dataset, std::int32_t mode);
  // "chApplyVisTable*2": the document's visual table of that name (else a
  // chart of the document, else a chart file opened for the call) applied
  // to the dataset: 1, or 0 when nothing was found or applied.
  int ApplyVisualTable(std::uint32_t dataset, const std::string& name);
  // "Visualization*1": the table the user chooses applied to the dataset:
  // 0, or -1 for handle 0 or no table chosen.
  int Visualization(std::uint32_t dataset);
  // "CutSourceZone*2": the handle of the document's cut copy, or 0.
  std::uint32_t CutSourceZone(std::uint32_t dataset, std::int32_t feature);
  // "LoadToEditor*1": the dataset (0: none) becomes the active chart; the
  // one active before, 0 when it already was.
  std::uint32_t LoadToEditor(std::uint32_t dataset);
  // "UnZip*3": 1 when the member was written whole into the folder (empty:
  // the archive's folder).
  int UnZip(const char* archive, const char* member, std::string folder);

  // --- XML documents ----------------------------------------------------------
  // A handle of a new document read from a file, 0 when it cannot be read.
  int XmlOpen(std::string_view path);
  // 1 when the handle was open; the document is gone.
  int XmlClose(int handle);
  // The document of a handle, null for anything but an open one.
  script::xml::kwxXML* XmlDocument(int handle);

 protected:
  // A failure of this layer, reported by the error mode with this table.
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  // Runs a border operation of the chart context on the dataset's drawing
  // projection (when it has one).
  int OnDrawingProjection(std::uint32_t handle, const std::function<int()>& operation);
  // The group runners of the rows: the xml built-ins (RunXml numbers them
  // from 0), the progress indicator and the conversions of the main job.
  int RunXmlRow(int position);
  int RunXml(int which);
  int RunIndicator(int position);
  int RunConversion(int position);

  // The runners of the rows, one per built-in or shared by the built-ins
  // that differ only in their arguments (conversions, files, program facts,
  // graphic libraries, built-ins without effect, ...).
  int RunNoEffect();
  // The Java built-ins: "jinit*2", "jstop*0", "java*1" and "javam*1".
  int RunJavaInit();
  int RunJavaStop();
  int RunJava();
  int RunJavaOnRunner();
  int RunJavaText(bool onRunner);
  int RunFinalizeOsm8();
  int RunFinalizeOsm0();
  int RunReformatOsm();
  int RunSeparateScaleLevels();
  int RunLoadTrafficUpdate();
  int RunDcf2Qnm();
  int RunQnm2Qnm();
  int RunRewriteRunChart(bool fromDcf);
  int RunAddRouterNdx();
  int RunAddToZip();
  int RunZipList();
  int RunUnZip();
  int RunUnZipText();
  int RunGetAppVersionString();
  int RunGetAppVersionInt();
  int RunGetEditDataset();
  int RunGetConverterName();
  int RunWebMap();
  int RunCompileScript();
  int RunGetFreeHeapMemory();
  int RunSetGraphLibrary();
  int RunGetGraphLibrary();
  int RunEmbedGraphLib1();
  int RunEmbedGraphLib2();
  int RunCrtPaperChart6();
  int RunCrtPaperChart2();
  int RunGetGraphLibValues();
  int RunSetFeatureStyle();
  int RunGetTextExtent2();
  int RunGetTextExtent();
  int RunGetStringBorder();
  int RunCrtBorderEdges();
  // The edges made of the mask outlines of the feature at row (checked).
  std::vector<std::int32_t> CreateBorderEdges(_chart_* chart, std::int32_t row);
  int RunMaskLine();
  // The steps of the line masking.
  std::vector<ChElementRef> FeatureLineRefs(_chart_* chart, ChFeature* record);
  std::vector<std::int32_t> CreateMaskFeatures(_chart_* chart, const ChExtent& lineBox, std::string_view colour,
                                               std::vector<std::int32_t>& maskEdges);
  bool IsUncutMask(_chart_* chart, std::int32_t mask);
  void DeleteMaskFeature(_chart_* chart, std::int32_t mask);
  void HideLineUnderMasks(_chart_* chart, std::uint32_t dataset, ChFeature* line,
                          const std::vector<std::int32_t>& masks);
  void MergeLinePieces(_chart_* chart, ChFeature* line);
  // The script name of the running built-in of this table.
  std::string_view RunningName() const;
  // The mark of a checked dataset and element, else false after the report.
  bool CheckedMark(std::uint32_t dataset, std::uint32_t kind, std::int32_t number, std::int32_t vertex,
                   ElementMark* mark);
  // The active chart of the document, else null after "illegal dataset handle: 0".
  _chart_* QueryChart();
  int RunOverview();
  int RunHighlight();
  int RunHighlightOff();
  int RunShowInTree();
  int RunIsFeatureQueried();
  int RunQueryFeature();
  int RunQueryFeatures();
  int RunClearQuery();
  int RunSetQueriedPresentation();
  int RunTestGeometry();
  int RunIsEdgeCrossArea();
  int RunCrtAreasOfEdges();
  int RunFullSplit();
  int RunShrinkChart();
  int RunReassembleArea();
  int RunSplitAttrs();
  int RunSetMapEntryExit();
  int RunPrealloc();
  int RunRecalcGeometry();
  int RunShift360();
  int RunSplitFile();
  int RunSavePC();
  int RunCompact();
  int RunApplyVisTable();
  int RunVisualization();
  int RunReassembleLine();
  int RunPreparePlanarGraph();
  int RunCutSourceZone();
  int RunAddressTool();
  int RunToSimpleGlyphs();
  int RunLoadPolish();
  int RunLoadToEditor();
  int RunGetMapPixRes();
  int RunGeneralize();
  // "GeneralizeOptDlg*0", "SmoothOptDlg*0": 1 after OK; 0 after Cancel, and
  // at once when nobody can be asked.
  int RunGeneralizeOptionsDialog();
  int RunSmoothingOptionsDialog();

  bool m_indicatorSwitch = true;
  bool m_indicatorRunning = false;
  std::string m_savedFolder;  // the current folder when the run was prepared
  std::map<int, std::unique_ptr<script::xml::kwxXML>> m_xmlDocuments;
  int m_lastXmlHandle = 0;  // handles are never reused
};
