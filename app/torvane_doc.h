#pragma once
// TorvaneDoc: the main document of the workbench. Every chart the user
// opens lives in it; it keeps the settings of the "Settings" and "Scripts"
// sections, takes charts in (dictionaries checked, presentation prepared,
// graphic library attached, update files applied with a log on the
// console), opens files by type, runs the packaged-map export and runs
// scripts on its script host. It needs no window: the unattended modes run
// documents of their own derived from it.

#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document_settings.h"
#include "app/output_document.h"
#include "app/document_dialogs.h"
#include "app/script_tree.h"
#include "bridge/application_proc.h"
#include "bridge/script_document.h"
#include "editor/drask_editor_doc.h"
#include "workspace/ctx_text_view.h"
#include "workspace/workbench_document.h"
#include "support/geodesy/projection.h"

struct DictTree;
struct DictNode;

class QDialog;
class QWidget;

namespace app {

class CDialogMeas;
class RuleContainer;
class DraskVisualDlg;

// Hair-cross values of the docking workspace's "HairCross" section.
struct HairCross {
  std::int32_t enable = 0;
  std::int32_t width = 1;
  std::int32_t colour = 0;
};

class TorvaneDoc : public DraskEditorDoc, public ScriptDocument, public WorkbenchDocument {
 public:
  // The rules write into the table and redraw it as the document does.
  friend class RuleContainer;
  friend class DraskVisualDlg;
  TorvaneDoc();
  ~TorvaneDoc() override;

  // --- Life cycle and settings ------------------------------------------------
  // The editor's step, the default view when there is none, display
  // defaults, the title, the "Settings" values; 0 when a step fails.
  int OnNewDocument() override;
  // Detaches graphic libraries, closes visual tables, writes the settings
  // (only when a main window exists), then the editor's close.
  void OnCloseDocument() override;
  void SetTitle(const std::string& title) override;

  DocumentSettings& Settings() { return m_settings; }
  const HairCross& GetHairCross() const { return m_hairCross; }
  // Stores the values; views are told (hint 0x1020004) only of a change.
  void SetHairCross(const HairCross& values);
  const std::string& GraphLibName() const { return m_graphLibName; }
  const std::string& UserDrawScript() const { return m_userDraw; }
  void SetUserDrawScript(const std::string& path) { m_userDraw = path; }
  void SetStartScript(const std::string& name) { m_startScript = name; }
  // Whether closing writes the settings (a main window exists).
  void SetWritesSettingsOnClose(bool on) { m_writeSettingsOnClose = on; }

  ApplicationProc& ScriptHost() { return *m_scriptHost; }
  ApplicationProc& DrawingHost() { return *m_drawingHost; }

  // --- Taking charts in ---------------------------------------------------------
  // Checks dictionaries, prepares the presentation by kind, adds the chart to
  // the foreground context and attaches its graphic library. 1, or 0 with the
  // chart closed.
  int AddChart(_chart_* chart, const char* graphicLibrary) override;
  // Loads the chart's update files and applies them with a log (nothing while
  // option 29 is 0, nor for paper charts). 1, or 0.
  int ApplyUpdates(_chart_* chart, const char* folder) override;
  int ApplyHeldUpdates(_chart_* chart);
  // Attaches a graphic library (file name with or without ".shm") and its
  // drawing script to the chart through the script host's operation. 1, or 0.
  int AttachGraphicLibrary(_chart_* chart, const std::string& name);
  // The graphic library the chart's dataset parameters name ("" for none):
  // the one last attached to it when its file was written.
  static std::string StoredGraphicLibrary(const _chart_* chart);
  // Attaches the drawing script of a graphic library to the chart on a new
  // script host of this document: the compiled ".da" when it is not older than
  // the ".d" source, else the source compiled. No path: only the old host goes.
  // 1, or 0 with the host's message in error (when given).
  int LoadChartScript(_chart_* chart, const std::string* scriptPath, std::string* error);
  int LoadOutputScript(_chart_* chart, const std::string& scriptPath, std::string* error) override;
  int RemoveChart(_chart_* chart) override;
  // Closed by the user, the active chart hands over to the chart after it
  // (else the first that remains), which the view then shows: the window
  // never names no chart while it holds one.
  int CloseChart(_chart_* chart) override;

  // --- Opening charts ---------------------------------------------------------------
  // True when a chart of that file (case ignored) is in the document.
  bool HasChartFile(const std::string& path);
  // By file type; null when the file is already open or does not load.
  _chart_* OpenChartFile(const std::string& path);
  _chart_* OpenChartFile(const char* path, void* messageList, int applyUpdates) override;
  // A Polish map with a scheme into up to ten charts; the first added, or null.
  _chart_* LoadPolishFile(const std::string& path, const std::string& scheme, double scale,
                          std::uint32_t flags) override;
  _chart_* LoadOSMFile(const OsmRequest& request) override;
  // Reads a Polish map for this document with the converter callbacks
  // installed: the number of charts placed in charts.
  int RunPolishLoader(const std::string& path, _chart_** charts, const DictNode* scheme, double scale,
                      std::uint32_t flags);
  // The visual tables kept apart from the drawn charts.
  const std::vector<_chart_*>& VisualTables() const { return m_visualTables; }

  // --- File commands ------------------------------------------------------------------
  // File > Open (57601): the files chosen, opened in the dialog's order; their
  // folder becomes "RecentFileOpenPath".
  void OnFileOpen();
  // Opens the file into the document, shows the chart and lists the file
  // among the recent ones: 1, or 0.
  int OnOpenDocument(const std::string& path) override;
  // The rectangle (north, west, south, east in radians) becomes the active
  // chart's extent widened by the loaded sheets its inset references name;
  // an unloaded sheet is offered for loading when ask is set. 1, or 0 (no
  // active chart, a sheet missing without ask, or Cancel).
  int AddLinkedChartsToExtent(double rect[4], bool ask);
  // Before the window closes: 1 allows closing, 0 keeps it.
  int SaveModified();
  void OnCloseActiveChart();   // 57602
  void OnSaveActiveChart();    // 57603
  void OnSaveActiveChartAs();  // 57604
  void OnSaveAll();            // 32898
  // Whether Save All has a paper chart with changes to save.
  bool HasChangedPaperChart();
  // Where an opened or saved chart file is listed among the recent files (the
  // window's list).
  void SetRecentFileSink(std::function<void(const std::string&)> sink) { m_recentFiles = std::move(sink); }
  // Where the title goes when it changes (the main window's caption).
  void SetTitleSink(std::function<void(const std::string&)> sink) { m_titleSink = std::move(sink); }
  int SaveDatasetAs(_chart_* chart, const std::string& name) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  // The script host's indicator.
  void StartProgress(std::string_view caption, int total) override;
  void StepProgress() override;
  void FinishProgress() override;

  // --- Export ---------------------------------------------------------------------------
  // The export owns its working chart: the document lends it the chart
  // (LendChart) and takes back the chart the export ended with, the lent one
  // to its place or the export's smaller copy as a newly opened chart.
  void PrepareExportHost(PackageExportHost& host) override;
  // The export of the save dialog and the batch conversion: ExportPackage
  // with the document's host and the rules-script hook.
  int ExportQNM(const PackageExportRequest& request);
  // The packaged-map export of the save dialog: the export dialog, its
  // questions, the export and the source chart reloaded. 1 also when the
  // dialog was cancelled; 0 on failure or when stopped at a question.
  int SaveAsQNM(_chart_* chart, const std::string& path) override;
  // --- Raster output ------------------------------------------------------------------
  // The chart alone drawn into a picture of the resolution (below 1: the
  // screen's) and depth and written as "._bp" with its "._bg" projection
  // file, or as GeoTIFF; the number of colours the drawing used to
  // colourCount. 1 written, 0 not (also for a chart not in the foreground
  // context and a picture too large to make).
  int SaveRaster(_chart_* chart, const std::string& path, int dpi, int depth, bool geoTiff,
                 std::int64_t* colourCount);
  // The raster form of the save dialog: the raster dialog, the output, and a
  // warning when colours were lost.
  int SaveRasterAs(_chart_* chart, const std::string& path, bool geoTiff) override;

  // The levels of "FinalizeOSM*0" from the "Finalize OSM" dialog, in member
  // order; false when cancelled or when nobody can be asked.
  bool ChooseFinalizeLevels(int levels[7]) override;
  // The dialogs the document asks (not owned; null: nobody can be asked).
  void SetDialogs(DocumentDialogs* dialogs) { m_dialogs = dialogs ? dialogs : &m_noDialogs; }
  DocumentDialogs& Dialogs() { return *m_dialogs; }
  // The graphic library last attached to the chart ("" for none).
  std::string AttachedGraphicLibrary(_chart_* chart) const override;

  // --- Commands on all charts and repairs of the active chart -------------------
  // Update rules: Close All needs a chart, Clear All a chart or a visual
  // table, the repairs an active chart that is not read-only; none runs in
  // an edit mode or while a Java program is busy.
  bool CanCloseAll();
  bool CanClearAll();
  bool CanRepairActiveChart();
  void OnCloseAll();                 // 657: the save question, then every chart goes; visual tables stay
  void OnClearAll();                 // 659: one question when something changed; charts and visual tables go
  void OnTestTopology();             // 1101
  void OnReassemble();               // 905
  void OnFindCrossedEdges();         // 32891
  void OnCompactChart();             // 32890
  void OnMakePlanarGraph();          // 32892
  void OnRemoveCollinearVertices();  // 32893
  // The filter Test Topology installs in the tool library: 1 skips the test
  // message code. It stays installed after the command.
  static int TestTopologySkipFilter(int code);
  // The flags Test Topology gave the geometry test last.
  std::uint32_t LastTopologyTestFlags() const { return m_lastTestFlags; }
  // The compaction of a chart by the mode (its last digit selects the
  // cleanup, its tens digit 1 skips the area reference rebuild), with or
  // without the indicator. 0; 1 when it could not start (chart unchanged).
  int CompactChart(_chart_* chart, int mode, bool showProgress);
  int CompactChart(_chart_* chart, int mode) override { return CompactChart(chart, mode, false); }
  // "PreparePlanarGraph*1": the active chart's ends, vertices and nodes
  // snapped within the tolerance (chart units); 0, nothing without one.
  int PreparePlanarGraph(double tolerance) override;
  // "CutSourceZone*2": a copy of the chart the zone feature (class 1660,
  // an area, attribute 1655 naming the chart) of a paper chart names, cut to
  // the zone and added to the document; null when anything fails.
  _chart_* CutSourceZone(_chart_* paperChart, std::int32_t row) override;
  // Whether the active chart may not be changed (its commands are greyed).
  bool IsActiveChartReadOnly() const override { return m_activeChartReadOnly; }
  void SetActiveChartReadOnly(bool on) { m_activeChartReadOnly = on; }
  // The visual tables are kept apart from the drawn charts; the document
  // releases them.
  void AddVisualTable(_chart_* table) { m_visualTables.push_back(table); }
  // Where the console pane is cleared (none: nothing).
  void SetConsoleClear(std::function<void()> clear) { m_consoleClear = std::move(clear); }
  // Where a burst of console lines begins (true) and ends (false), so the
  // pane shows them together (none: each line as it comes).
  void SetConsoleBatch(std::function<void(bool)> batch) { m_consoleBatch = std::move(batch); }

  // --- Visual tables ------------------------------------------------------------------
  // The target dictionary identifier of a chart of the visual-table list (0
  // for any other chart), its dictionary file when asked.
  std::int32_t GetVisualTableDictionary(_chart_* chart, std::string* dictionaryFile);
  // The table's target dictionary: loaded, or from the program folder; null.
  DictHandle* VisualTableTarget(_chart_* table);
  void OnCreateVisualTable();  // 32876: a new table, then its rules dialog
  void OnLoadVisualTable();    // 32875
  // A new empty table for the target dictionary (asked among several); null.
  _chart_* CreateVisualTable();
  // The rules dialog over the table with the table shown in the main view: 1
  // when shown, 0 without a target dictionary.
  int EditVisualTable(_chart_* table) override;
  // A ".vis.dcf" file as a visual table (warned and null when it is open).
  _chart_* LoadVisualTable(const std::string& path);
  // A table of the identifier (-1: any whose target the active chart has),
  // asked among several when the dialog is allowed; null.
  _chart_* SelectVisualTable(std::int32_t identifier, bool allowDialog);
  _chart_* FindVisualTable(const std::string& name) override;
  _chart_* ChooseVisualTable() override;
  // 32783: update rule and command.
  bool CanApplyVisualTable();
  void OnApplyVisualTable();
  int ApplyVisualTable(_chart_* chart, _chart_* table) override;
  // 32878: the table applied to one object (its old primitives replaced).
  int ApplyVisualTableToObject(std::int32_t objectRow, _chart_* chart, _chart_* table);
  // The primitive copies of an object by the primitive's class; how many.
  int CreatePrimitiveForObject(ChElementRef objectGeometry, _chart_* chart, std::int32_t objectRow, _chart_* table,
                               std::int32_t primitiveRow, int primitiveIndex);
  std::int32_t CreatePrimitiveCopy(ChElementRef geometry, _chart_* chart, std::int32_t objectRow, _chart_* table,
                                   std::int32_t primitiveRow, int primitiveIndex);
  // A primitive's text: "%ACRONYM" becomes the object's value of that
  // attribute (empty: not copied); other texts and unknown acronyms stay.
  static std::optional<std::string> SubstituteObjectAttribute(const std::string& text, _chart_* chart,
                                                              std::int32_t objectRow);
  // The paper-chart texts' display forms brought up to date (no change of
  // the chart counted). 0 without the paper-chart dictionary.
  int RefreshPaperChartPrimitives(_chart_* chart);
  // Leaves the bulk-insert mode (texts refreshed, callbacks and flag back).
  void EndBulkInsert();
  // The rules dialog run over a table's rules (none: the rules are saved
  // as they are), and the list choices ("|" between items): the index, -1.
  using RulesDialog = std::function<void(RuleContainer&)>;
  void SetRulesDialog(RulesDialog dialog) { m_rulesDialog = std::move(dialog); }
  using ListChooser = std::function<int(const std::string& caption, const std::string& items)>;
  void SetListChooser(ListChooser chooser) { m_listChooser = std::move(chooser); }
  int ChooseFromList(const std::string& caption, const std::string& items) override;
  // The spinner popup of a paper-chart parameter (mode 581's priority).
  void OpenValueDialog(std::int32_t row, std::int16_t code, int flag) override;

  // --- Messages and scripts -----------------------------------------------------
  // The log file of the document's script messages, none for the window's document.
  virtual std::optional<std::string> GetLogFilePath() const { return std::nullopt; }
  void WriteMessageLine(std::string_view text) override;
  void PrintMessage(const std::string& text) override;
  // Where a plain click on the map outside an edit mode goes (the found-object
  // pane; none: nowhere), with the clicked point in radians.
  void SetMapClickSink(std::function<void(double latitude, double longitude)> sink) { m_mapClick = std::move(sink); }
  void OnMapClick(const GeodGeoPoint& point) {
    if (m_mapClick && !IsEditModeActive()) m_mapClick(point.lat, point.lon);
  }
  // The console pane when there is one; else message lists go out as printed lines.
  CtxTextView* GetTextView() override;
  // Where console lines go while a console pane exists (none: nowhere).
  void SetConsole(std::function<void(const std::string&)> console) { m_console = std::move(console); }
  // Compiles the file on the script host and runs its entry (1 ran to completion).
  int RunScriptFile(const std::string& path, kwxVariant* result, const char* entry);
  // Runs the entry of the compiled script: the given name or "main", else the
  // one '$' function, else the user's choice among them. 1 when it completed.
  int RunCompiledScript(int reportLevel, kwxVariant* result, const char* entry);
  // The choice among several '$' functions: the chosen name, or nothing
  // (cancelled). Unattended runs never ask.
  using FunctionChooser = std::function<std::optional<std::string>(const std::vector<std::string>& names)>;
  void SetFunctionChooser(FunctionChooser chooser) { m_chooser = std::move(chooser); }
  // Runs the compiled script and marks the document modified when the run
  // changed the active chart (or left another chart changed). 1 when it completed.
  int RunScriptWithUndo(kwxVariant* result, const char* entry);
  // Compiles the script with the variable set to the value, prints a compile
  // error in the console, runs it (watched for changes when withUndo is set)
  // and removes the variable: 0 compiled, else the compiler's answer.
  int RunElementScript(const std::string& variable, std::int32_t value, const std::string& file, bool withUndo,
                       kwxVariant* result);
  // Runs a script of the program folder with the text in "Argument"
  // (removed afterwards): 1 when it completed.
  int RunScriptWithArgument(const std::string& file, const std::string& argument);
  // Whether a Java program runs: scripts wait for it. The Java host's flag
  // unless tests give their own.
  using BusyCheck = std::function<bool()>;
  void SetJavaBusyCheck(BusyCheck check);
  bool IsJavaBusy() const { return m_javaBusy(); }

  // --- Script menus --------------------------------------------------------------
  // The eight script folders, in the order they are scanned.
  enum ScriptFolder { kNodeScripts, kEdgeScripts, kContourScripts, kAreaScripts, kObjectScripts, kBatchScripts,
                      kToolScripts, kLoaderScripts, kScriptFolderCount };
  // Scans the folders of the program folder (of the installed data folder
  // for one the program folder lacks) and reads the tool scripts'
  // shortcuts: the application's shortcut table (empty: none).
  std::vector<ScriptShortcut> LoadScriptMenus();
  const ScriptTree& ScriptFolderTree(ScriptFolder folder) const { return m_scriptTrees[folder]; }
  // The items of "External Scripts" (from 29102) and "External Loaders" (from 32880).
  std::vector<MenuEntry> ToolMenuEntries() const;
  std::vector<MenuEntry> LoaderMenuEntries() const;
  // The file a tool (29102-29399) or loader (32880-32889) command runs: its
  // ".d" in the folder, or the ".da" when that exists and the ".d" does not
  // or is older. Empty for an id of no script.
  std::string ScriptCommandFile(int id) const;
  // Runs a tool or loader command's script: a ".d" compiled, a ".da" loaded
  // as code; what fails is printed in the console. 29100 asks for the file.
  // 1 when it completed.
  int OnToolScript(int id);
  // The element scripts of a context menu: the scripts of the kind's folder
  // (1 node, 2 edge, 4 contour, 8 area, 64 object) after "Run Script..."
  // (29400), from 29401, with the menu's filter.
  void InsertElementScripts(int kind, std::vector<MenuEntry>& menu, const std::string* filter) const;
  // 29400 (a file asked for) to 29499 on the element of the active chart:
  // the script runs with "Node", "Edge", "Contour" or "Area" set to the
  // index, or "Object" to index + 1. 1 when it ran.
  int OnElementScript(int id, int kind, std::int32_t index);

  // --- Active chart and edit chart ----------------------------------------------------
  // The chart becomes the active one: the old one keeps its modified state
  // in its change counter, the new one brings its own; the title is its file
  // name ("<no active chart>" without one); a chart that cannot be saved is
  // read-only; a paper chart (with "EditAll" any chart with features) gets
  // the engine's change callbacks and the edit callback; the views get the
  // hint 0x20001 with the old and the new chart. The chart active before,
  // or null when the chart already was the active one.
  _chart_* SetActiveChart(_chart_* chart) override;
  // The charts of the last active-chart hint: the old and the new one.
  const std::vector<_chart_*>& HintCharts() const { return m_hintCharts; }
  // A paper chart, or with "EditAll" a chart with features, can be saved
  // unless its dataset parameters carry the read-only mark. The mark is set
  // (or cleared) only on such a chart: whether it was.
  bool CanSaveChart(const _chart_* chart) const override;
  bool SetChartWritable(_chart_* chart, bool writable) override;
  // The edit callback of an edited chart's feature table: a deleted feature
  // (kind 2) or a rewritten one (kind 4) loses its drawn object through the
  // output engine's object cache; a rewritten copy is written back without
  // attribute 1681. Always 0.
  static int PaperChartEditCallback(std::uint32_t operation, void* first, void* second);
  // Chart visibility: the two scale limits of its drawing-context entry
  // swapped; the new visibility, 0 for a chart in neither context.
  int ToggleChartVisibility(_chart_* chart) override;
  int IsChartVisible(_chart_* chart) override;
  // Coordinates on the clipboard: latitude, a blank, longitude in the
  // current format; pasting reads at most 128 bytes and up to three words
  // ("a : b" takes b). 1 when both were read.
  std::string CoordinateText(double latitude, double longitude);
  bool CopyCoordinateToClipboard(double latitude, double longitude) override;
  int PasteCoordinateFromClipboard(double* latitude, double* longitude) override;

  // --- What the workspace's panes and the "Options" sheet ask of the document --------
  int PushUndo() override;
  void DropUnchangedUndo() override;
  void UndoCommand() override { OnUndo(); }
  void RedoCommand() override { OnRedo(); }
  void AnnounceChanges(_chart_* chart) override;
  bool IsFullTopology() override;
  std::string ObjectLabel(_chart_* chart, std::int32_t row, std::uint32_t flags) override;
  bool CanPasteCoordinate() override;
  std::int32_t SettingValue(DocSetting which) override;
  void SetSettingValue(DocSetting which, std::int32_t value) override;
  std::string SettingText(DocText which) override;
  void SetSettingText(DocText which, const std::string& value) override;
  HairCrossSetting HairCrossValues() override;
  void SetHairCrossValues(const HairCrossSetting& values) override;
  bool HasUndoOrRedo() override { return HasUndo() || HasRedo(); }
  std::vector<std::string> UserEditScripts(bool batch) override;
  bool PaneFont(std::string& face, int& points) override;
  // The pane-font command of the window (a font dialog); false without one.
  bool ChoosePaneFont() override { return m_paneFontChooser && m_paneFontChooser(); }
  void SetPaneFontChooser(std::function<bool()> chooser) { m_paneFontChooser = std::move(chooser); }
  // The "Options" sheet on its "User Edit" page, as the window shows it: true after OK.
  void SetUserEditOptions(std::function<bool()> sheet) { m_userEditOptions = std::move(sheet); }
  bool ShowUserEditOptions() override { return m_userEditOptions && m_userEditOptions(); }
  // The edit chart joins the map view's charts with the paper-chart output
  // engine of the document's graphic library: the editor view paints it
  // alone over the chart picture (its features stay hidden in the picture).
  bool RegisterEditChart(_chart_* chart) override;
  void UnregisterEditChart(_chart_* chart) override;

  // --- Output engine ------------------------------------------------------------------
  // What the output engine asks of this document.
  TorvaneOutputDocument& OutputSide() { return m_outputDocument; }
  bool IsRasterRendering() const { return m_rasterRendering != 0; }
  // "MakeOutline*3": the listed features (row plus 1) of the chart converted
  // through the edit chart into outline features added to it; their number,
  // 0 for an empty list or when the edit chart cannot be had.
  int MakeOutline(_chart_* chart, const std::vector<std::int32_t>& numbers, std::uint32_t flags) override;

  // --- ScriptDocument ------------------------------------------------------------
  _chart_* NextChart(_chart_* chart) override { return GetNextChart(chart); }
  _chart_* ActiveChart() override { return GetActiveChart(); }
  std::int32_t SettingsInt(std::string_view name, std::int32_t fallback) override;
  std::optional<_chart_*> OpenAndAddChart(const std::string& path) override { return OpenChartFile(path); }
  bool AddDataset(_chart_* chart) override;
  bool RemoveDataset(_chart_* chart) override { return RemoveChart(chart) != 0; }
  std::int32_t DatasetPriority(_chart_* chart) override { return GetChartPriority(chart); }
  void SetDatasetPriority(_chart_* chart, std::int32_t priority) override { SetChartPriority(chart, priority); }
  bool IsInBackground(_chart_* chart) override { return CtxSheetDoc::IsInBackground(chart); }
  ConversionJob ConverterJob() override;
  _chart_* MakeActiveChart(_chart_* chart) override { return SetActiveChart(chart); }
  void MarkModified() override { SetModifiedFlag(true); }
  std::string DefaultGraphicLibrary() override { return m_graphLibName; }
  std::string WebMap(const std::string& command) override { return WebMapCommand(command); }
  // The highlight list and the queried sets are kept without views too;
  // nothing is shown, no tree selects.
  void ToggleHighlight(const ElementMark& mark) override;
  // The Active Chart Tree locates the element (kind 1, 2, 4, 8 or 64 with the
  // feature's row); false without a tree or when no item was selected.
  bool ShowInTree(std::uint32_t kind, std::int32_t number) override;
  // The tree relabels the element and tells the other panes; false without a tree.
  bool UpdateInTree(std::uint32_t kind, std::int32_t number) override;
  // The Active Chart Tree's chart groups built anew (a dictionary added, the
  // topology view switched); the tree reset before a chart-wide change.
  void RebuildTreeGroups() override;
  void ResetChartTree() override;
  // After a visual table or a new object: the tree's paper-chart group.
  void RefreshPaperChartGroup();
  bool IsHighlighted(const ElementMark& mark) override { return FindHighlight(mark) >= 0; }
  void ClearHighlightList() override { ClearHighlights(false); }
  // Shows the element in the chart view; false without one.
  bool ShowElement(const ElementMark& mark) override {
    return GetSheetView() && CtxSheetDoc::ShowElement(static_cast<int>(mark.kind), mark.number, mark.vertex, mark.chart) != 0;
  }
  using CtxSheetDoc::ShowElement;
  bool IsQueried(int set, std::int32_t row) override;
  bool HasQueried(int set) override { return !QueriedRows(set).empty(); }
  void ToggleQueried(int set, const std::vector<std::int32_t>& rows) override { AddRemoveQueried(set, rows); }
  void ClearQueried(int set) override { ClearQuerySet(set); }
  bool QueriedPresentation() override { return QueriedDrawnApart(); }
  void SetQueriedPresentation(bool on) override;
  output::OutputDocument* PaperOutputDocument() override { return &m_outputDocument; }

  // --- The sheet view the scripts steer ------------------------------------------
  // Forwarded to the base document; without a chart view they answer as a
  // document without views does, and nothing moves.
  const GeodProjection* ViewProjection() override;
  bool TransformDatum(_chart_* chart, GeodGeoPoint& point, bool toView) override;
  bool ProjectPoint(double x, double y, double* wx, double* wy) override;
  bool UnprojectPoint(double wx, double wy, double* x, double* y) override;
  using CtxSheetDoc::ProjectPoint;
  using CtxSheetDoc::UnprojectPoint;
  bool ZoomToChart(_chart_* chart) override;
  bool GetMagnify() override { return CtxSheetDoc::GetMagnify() != 0; }
  void SetMagnify(bool on) override { CtxSheetDoc::SetMagnify(on ? 1 : 0); }
  void RefreshViews() override { UpdateViews(1); }
  void RedrawViews(int flag) override { UpdateViews(flag); }
  // The overlay's colours, display word and grid step are the document's settings.
  std::uint32_t GetDocColour(DocColour which) const override;
  void SetDocColour(DocColour which, std::uint32_t colour) override;
  std::uint32_t GetShowMode() const override { return static_cast<std::uint32_t>(m_settings.showMode); }
  void SetShowMode(std::uint32_t word) override { m_settings.showMode = static_cast<std::int32_t>(word); }
  int GetGridStep() const override { return m_settings.gridStep; }
  void SetGridStep(int step) override { m_settings.gridStep = step; }
  void PushDatasetView(_chart_* chart) override { PushChartTransform(chart); }
  void PopDatasetView() override { PopChartTransform(); }
  bool SheetViewRect(int* left, int* top, int* right, int* bottom) override;
  bool SetViewScale(double scale, const GeodGeoPoint* position, int x, int y) override;
  bool CentreViewOn(const GeodGeoPoint& position) override;
  bool ZoomViewToGeoRect(const GeodGeoPoint& first, const GeodGeoPoint& second) override;
  bool ViewCommand(int command) override;
  double DrawScale() override { return GetScale(); }
  bool WindowToGeo(double x, double y, GeodGeoPoint* position) override;
  bool GeoToWindow(const GeodGeoPoint& position, double* x, double* y) override;

  // --- The list panes and the chart list dialog --------------------------------------
  bool EditAllCharts() override { return m_settings.editAll; }
  bool IsPaperChartHandle(const _chart_* chart) override { return IsPCChart(chart); }
  bool EditModeRunning() override { return IsEditModeActive(); }
  bool ChartIsReadOnly(_chart_* chart) override { return !CanSaveChart(chart); }
  int SaveChartFile(_chart_* chart) override { return SaveChart(chart); }
  std::string SaveChartTarget(const _chart_* chart) override { return SaveTarget(chart); }
  // The chart moved in its own context (the others shifted); the views get
  // the hint 0x20001 with the chart.
  int SetContextChartPriority(ZizEdovive* context, _chart_* chart, std::int32_t priority) override;
  std::vector<_chart_*> VisualTableList() override { return m_visualTables; }
  // The table's target dictionary identifier and file name; false for a chart that is no table.
  bool VisualTableDictionary(_chart_* table, int& dictionaryId, std::string& name) override;
  // The table applied to the chart; the Active Chart Tree's paper-chart group follows.
  void ApplyVisualTableTo(_chart_* chart, _chart_* table) override;
  // 32878 of the tree and the found pane: the table held for the object's
  // dictionary (asked among several) applied to the object. 1, or 0.
  int ApplyVisualTableToFeature(_chart_* chart, std::int32_t row);
  // The found-object pane's "Edit Attributes" and "Edit Geometry": the
  // editor's object dialog and its geometry edit of the element.
  void EditFoundObjectAttributes(std::int32_t row) { RunObjectDialog(row); }
  void EditFoundElementGeometry(std::uint32_t kind, std::int32_t index) { EditObjectOnChart(kind, index); }
  // Whether a visual table is held for the dictionary.
  bool HasVisualTableFor(const DictHandle* dictionary);
  // The last occurrence leaves the list and is released.
  int CloseVisualTable(_chart_* table) override;
  bool SaveListColumnState(const QHeaderView* header, const std::string& section) override;
  bool RestoreListColumnState(QHeaderView* header, const std::string& section) override;
  // "ChartListDlg*0": the chart list dialog over this document, modal over
  // the main window; 0 (nothing shown) when nobody can be asked.
  int RunChartListDialog() override;
  // "FoundListDlg*2": the found list dialog for the point (radians), the same way.
  int RunFoundListDialog(double latitude, double longitude) override;

  // The interface font chosen: stored as "face;points" in "FontName", the
  // views told with hint 5 and the new font. False for an empty choice.
  bool SetInterfaceFont(const std::string& face, int points);

  // The base operations; the views get the hint 0x20001 with the chart when
  // the change was made.
  std::int32_t SetChartPriority(_chart_* chart, std::int32_t priority) override;
  int MoveChartToBackground(_chart_* chart) override;
  // Set Graphic Library (725): a scheme chosen in the file dialog becomes the
  // active chart's library (its folder remembered for the run). Refresh
  // Graphic Library (726) sets the chart's library again from its file.
  void OnSetGraphicLibrary();
  void OnRefreshGraphicLibrary();
  bool CanRefreshGraphicLibrary();
  // Chart points to view pixels, one by one; how many were projected.
  int ProjectPoints(const _xy_* points, _xy_* view, int count);
  int MoveChartToForeground(_chart_* chart) override;
  // 1 in WYSIWYG mode, else the view's scale over the scale of the chart's
  // projection (the given chart, the active one, else the foreground context's).
  double GetPresentationScale(_chart_* chart);
  // A line for the console pane (nothing without one).
  void WriteConsole(const std::string& text);

  // --- S-57 edition display -------------------------------------------------------
  // The chart's two edition switches in the foreground context: a value
  // below 0 leaves its switch; a chart with two dictionaries of one edition
  // has both on. Whether a switch changed (false without an entry or features).
  bool SetS57Display(_chart_* chart, int edition2, int edition3);
  // 1647 toggles the edition-2 display, 1648 the ENC display (both editions).
  void OnToggleS57Display(int command);
  bool ShowsEdition2() const { return m_showEdition2; }
  bool ShowsEnc() const { return m_showEnc; }

  // --- Highlights -----------------------------------------------------------------
  // An edge with a 3-pixel pen and a circle of radius 4 at every vertex; an
  // area with its rings highlighted and a diagonal-cross hatch over it (the
  // highlight colour, or inverted while highlights are drawn inverting).
  void DrawEdge(platform::gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) override;
  void DrawArea(platform::gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) override;
  // One view polygon per ring of the area (the last vertex of each edge
  // left out, reversed edges turned): the number of rings, 0 for a dead area.
  int BuildAreaPolygons(ChTopology* topology, int area, std::vector<platform::gdi::POINT>& points,
                        std::vector<int>& counts);

  // The foreground context's projection built from the chart's own (UTM,
  // Gauss-Krüger, Mercator by its kind; any other copied), at the current
  // view scale and centred on the chart. 0 when the chart offers none.
  int SetScreenProjectionFromChart(_chart_* chart);
  // A view showing more than a full turn of longitude across its middle
  // line is refused: the view before is shown again and 0 returned.
  int SetScale(double scale, const GeodGeoPoint* point, int x, int y) override;
  // The longitude the view's middle line spans, west edge to east edge
  // (radians, unwrapped); 0 when the view cannot say.
  double ViewLongitudeSpan();
  // A rectangle that cannot be shown within one turn of longitude (the
  // world in a wide window) is shown at the widest view of one turn,
  // centred on it.
  int ZoomToGeoRect(const CtxGeoRect& rect) override;

  // --- Picking paper-chart objects ----------------------------------------------------
  // The sheet's search (paper-chart objects only on the active chart under
  // "EditPCOnly"), then the paper-chart objects as the output engine draws
  // them within 5 pixels of the point (lines with 4 more), the one drawn on
  // top first. Entries row << 8 | 64; the number of entries in out.
  int FindObjectsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out) override;
  // The editor's lasso on the active chart: the count, then the feature
  // rows (touching, or wholly inside under "StrictLasso"); empty without an
  // active chart.
  std::vector<std::int32_t> SelectObjectsInRect(const CtxChartRect& rect);
  // The rectangle search the editor's lasso runs (mode 1 strict): on the
  // active chart SelectObjectsInRect's rows (row << 8), elsewhere the sheet's.
  int FindObjectsInRect(_chart_* chart, const CtxChartRect& rect, int mode, std::vector<std::uint32_t>& out) override;
  // A paper-chart object is highlighted with its own presentation in the
  // highlight colour and then its geometry (unless highlights invert);
  // other elements as the editor draws them.
  void DrawElement(platform::gdi::HDC dc, int type, int index, int subIndex, ChTopology* topology,
                   _chart_* chart) override;

  // --- Display switches -------------------------------------------------------------
  void OnToggleHairCross();                  // 32863
  void ToggleShowMask(std::int32_t bit);     // 32812-32816: the paper-chart kinds drawn
  bool ShowMaskBit(std::int32_t bit) const { return (m_settings.pcShowMode & bit) != 0; }
  void ToggleChartBorder();                  // 32780
  void ToggleChartGrid();                    // 32781
  void ToggleMarkerCrosshair();              // 1921
  // Centres the view on the marker; false without a marker (Set Marker then).
  bool GoToMarker();
  // Where Set Marker starts: the marker, a coordinate not set taken from the
  // centre of the active chart (0 without one).
  GeodGeoPoint MarkerStartPoint();
  // The marker set; the first one shows its crosshair.
  void PlaceMarker(const GeodGeoPoint& point);

  // --- The position marker and the measuring tool ---------------------------------
  // The marker's point; DBL_MAX in both coordinates while there is none.
  const GeodGeoPoint& GetMarker() const { return m_marker; }
  void SetMarker(const GeodGeoPoint& point) { m_marker = point; }
  bool IsMarkerShown() const { return m_markerShown; }
  void ShowMarker(bool on) { m_markerShown = on; }
  // The open measuring tool, null while none is open (not owned).
  CDialogMeas* GetMeasuringTool() const { return m_measuringTool; }
  void SetMeasuringTool(CDialogMeas* tool) { m_measuringTool = tool; }

  // The redraw flag: clear while charts go one after another (Close All).
  bool RedrawFlag() const { return m_redraw; }
  void SetRedrawFlag(bool on) { m_redraw = on; }

 protected:
  int BackupSaveCount() override { return m_settings.backupSaveNum; }
  // The user edit hooks: the script's function alone, never a fallback.
  bool RunScriptFunction(const std::string& path, const char* function, double* result) override;
  std::string UserEditScript(int mode) const override;
  std::string& RecentSaveFolder() override { return m_settings.recentFileSavePath; }
  // A saved chart file is listed among the recent files, as an opened one is.
  void OnChartFileWritten(const std::string& path) override {
    if (m_recentFiles) m_recentFiles(path);
  }
  // The editor's object dialogs and user edit scripts in the workbench.
  void RunObjectDialog(std::int32_t row) override;
  void RunNewObjectDialog(DictHandle* dictionary, std::int16_t classItem) override;
  bool ChooseNewObjectClass(DictHandle*& dictionary, int& classItem) override;
  void RunLinkDialog(std::int32_t row) override;
  void RunBatchEdit(int set) override;
  int RunQueryDialog(editor::QueryContainer& container) override;
  int ChooseFoundObject(const std::vector<std::uint32_t>& entries, const char* caption) override;

 public:
  // The modeless address tool at the feature row (one open at a time; a new
  // active chart closes it).
  void OpenAddressTool(std::int32_t row) override;
  void CloseAddressTool();
  QDialog* AddressTool() const { return m_addressTool; }
  // A pop-up menu at the cursor with the one item "Add Object" (7011) for
  // the owner window; the chosen item runs as the document's command.
  void ShowAddObjectMenu(QWidget* owner);

 protected:
  bool ChooseSpatialLayers(std::uint32_t& word, bool linesAndAreas) override;
  kwxProc* UserScriptHost() override;
  bool CompileUserScript(const std::string& path) override;
  void RunUserScript(bool batch) override;

 private:
  // The wait cursor for the length of a scope.
  class WaitCursorScope {
   public:
    explicit WaitCursorScope(TorvaneDoc& document) : m_document(document) { m_document.BeginWaitCursor(); }
    ~WaitCursorScope() { m_document.EndWaitCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

   private:
    TorvaneDoc& m_document;
  };
  bool OfferToSave(_chart_* chart);
  static bool IsChangedPaperChart(const _chart_* chart);
  // The import branches of OpenChartFile, below the priority lowest.
  _chart_* OpenOsmFile(const std::string& path, std::int32_t lowest);
  _chart_* OpenPolishFile(const std::string& path, std::int32_t lowest);
  // The charts a Polish map gives with the scheme, each below the last; the first added.
  _chart_* TakeVisualTable(_chart_* chart);
  _chart_* TakePolishCharts(const std::string& path, DictTree* scheme, double scale, std::uint32_t flags,
                            std::int32_t lowest);
  void ReloadSourceChart(const std::string& source, const std::string& library);
  // The export gave back the chart it ended with; replaced: a copy of its
  // own (the lent chart is closed), null when it lost the chart.
  void TakeBackExportedChart(CtxChartLoan& loan, _chart_* chart, bool replaced);
  // What the document keeps of a chart besides the contexts (drawing
  // library, script, dataset handle, projection) let go.
  void ForgetChart(_chart_* chart);
  // Adds a chart a reader made below every other, active when none is. 1, or 0.
  int TakeNewChart(_chart_* chart, const char* graphicLibrary, std::int32_t& priority);
  void RemoveAllCharts();
  bool HasUnsavedWork();
  std::uint32_t TopologyTestFlags(_chart_* chart);
  void RepairAreas(_chart_* chart, const std::vector<std::int32_t>& bad);
  void NoteChartChange(_chart_* chart, bool changed);
  using DraskEditorDoc::UpdateChartPresentation;
  void UpdateChartPresentation(_chart_* chart) override;
  // A visual table's drawing rebuilt (it is no dataset of the script host).
  void UpdateTablePresentation();
  void ShowRuleCircles(RuleContainer& container);
  _chart_* FindZoneSource(_chart_* paperChart, std::int32_t row);
  bool CutToZone(_chart_* paperChart, std::int32_t zoneArea, _chart_* copy);
  void ReadUserEditScripts();
  void SetPaperChangeCallbacks(bool on);
  void InstallEditCallbacks(_chart_* chart);
  // A paper chart made active: the screen takes its projection unless a
  // projection chart fixes it, the charts around it are placed as its insets
  // or parents, and under "AutoInset" its insets open.
  void PreparePaperChart(_chart_* chart);
  void NoteChartMoved(_chart_* chart);

  ScriptTree m_scriptTrees[kScriptFolderCount];
  DocumentSettings m_settings;
  HairCross m_hairCross;
  std::function<bool()> m_paneFontChooser;
  std::function<bool()> m_userEditOptions;
  std::string m_graphLibName;
  std::string m_startScript;
  std::string m_userDraw;
  std::unique_ptr<ApplicationProc> m_scriptHost;
  QDialog* m_addressTool = nullptr;
  std::unique_ptr<ApplicationProc> m_drawingHost;
  TorvaneOutputDocument m_outputDocument{*this};
  std::vector<_chart_*> m_visualTables;
  GeodProjection m_defaultProjection{};
  bool m_haveDefaultProjection = false;
  // Set when SetScale refused a view of more than one turn.
  bool m_refusedWideView = false;
  _chart_* m_projectionChart = nullptr;
  std::int32_t m_rasterRendering = 0;
  bool m_redraw = true;
  GeodGeoPoint m_marker{DBL_MAX, DBL_MAX};
  bool m_markerShown = false;
  CDialogMeas* m_measuringTool = nullptr;
  bool m_writeSettingsOnClose = false;
  std::function<void(const std::string&)> m_console;
  std::function<void(double, double)> m_mapClick;
  std::function<void(const std::string&)> m_recentFiles;
  std::function<void(const std::string&)> m_titleSink;
  DocumentDialogs m_noDialogs;
  DocumentDialogs* m_dialogs = &m_noDialogs;
  std::map<_chart_*, std::string> m_attachedLibraries;
  FunctionChooser m_chooser;
  BusyCheck m_javaBusy;
  std::function<void()> m_consoleClear;
  std::function<void(bool)> m_consoleBatch;
  // Message lists shown without a console pane: each message's text one printed line.
  class PrintedMessages : public CtxTextView {
   public:
    explicit PrintedMessages(TorvaneDoc& document) : m_document(document) {}
    void Clear() override {}
    void AddMessage(int code, const std::string& text, int kind, int index, int extra) override;
    // Printed lines are kept nowhere to save.
    bool SaveToFile(const std::string&) override { return false; }

   private:
    TorvaneDoc& m_document;
  };
  PrintedMessages m_printedMessages{*this};
  bool m_activeChartReadOnly = false;
  std::uint32_t m_lastTestFlags = 0;
  std::vector<_chart_*> m_hintCharts;
  bool m_showEdition2 = true;
  bool m_showEnc = true;
  RulesDialog m_rulesDialog;
  std::string m_graphLibFolder;
  ListChooser m_listChooser;
};

// The screen projection a chart's own projection gives, at the scale and
// centre: UTM (MU) from its first parameter and its fourth × 0.9996,
// Gauss-Krüger (Sg) from its first and fourth, Mercator for Mc and Sd (main
// latitude half-way between its latitude limits) and Rm (its second
// parameter), any other code copied with scale and centre written in; the
// chart's datum. False when the record cannot be made.
bool ScreenProjectionFor(const GeodProjection& own, const GeodGeoPoint& centre, double scale, double unitsPerMm,
                         GeodProjection* out);

// Two coordinate words of a text, "a : b" taking b: true when both read.
bool ReadCoordinatePair(const std::string& text, double* latitude, double* longitude);

// Test Topology's report: the findings between "Start testing geometry" and
// "Testing finished" sorted by their value, largest first, when there are
// more than two and the lines framing them (one after the start, one before
// the finish) have the value 0; the order of equal values is not kept.
void SortTopologyFindings(std::vector<CtxResultMessager>& messages);

}  // namespace app
