#pragma once
// ScriptDocument: what the script hosts need of the workbench document that
// runs them. The bridge lies below the document, so the document implements
// this interface; tests give a fake document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_handle.h"
#include "convert/conversion_job.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// An element the user is pointed at: kind 1 node, 2 edge, 4 line, 8 area,
// 64 feature (number: its row), 258 one vertex of an edge; the number is
// the element's record number; vertex 0 for all but the vertex kind.
struct ElementMark {
  std::uint32_t kind = 0;
  std::int32_t number = 0;
  std::int32_t vertex = 0;
  _chart_* chart = nullptr;
  bool operator==(const ElementMark&) const = default;
};

namespace output {
class OutputDocument;
}
struct PackageExportHost;

class ScriptDocument {
 public:
  virtual ~ScriptDocument() = default;

  // One message line: the console pane when there is one, and the log file
  // when the document names one.
  virtual void WriteMessageLine(std::string_view text) = 0;

  // The document's charts in order (both chart contexts); null gives the
  // first, the last null.
  virtual _chart_* NextChart(_chart_* chart) = 0;
  virtual _chart_* ActiveChart() = 0;

  // --- Charts the scripts add, move and remove ----------------------------------
  // The defaults answer as a document without views or chart contexts would.

  // Opens a chart file as the window's open command does (update files
  // applied, the same messages) and adds it to the document below its
  // charts: the chart, or null when it does not open. A document without an
  // open of its own answers nothing, and the chart context opens the file.
  virtual std::optional<_chart_*> OpenAndAddChart(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  // Adds a chart to the foreground context and takes over the caller's
  // reference; false when refused (the reference stays the caller's).
  virtual bool AddDataset(_chart_* chart) { (void)chart; return false; }
  // Removes a chart from its context and drops the document's reference.
  virtual bool RemoveDataset(_chart_* chart) { (void)chart; return false; }
  // The drawing priority of a chart of the document, 0 for another chart.
  virtual std::int32_t DatasetPriority(_chart_* chart) { (void)chart; return 0; }
  virtual void SetDatasetPriority(_chart_* chart, std::int32_t priority) { (void)chart; (void)priority; }
  // The two dictionary flags of the document's record of a chart (the
  // chart uses a dictionary of the second or of the third S-57 edition);
  // false when the document keeps no such record.
  virtual bool SetDatasetDictionaryFlags(_chart_* chart, bool secondEdition, bool thirdEdition) {
    (void)chart; (void)secondEdition; (void)thirdEdition;
    return false;
  }
  // True when the chart lies in the background context.
  virtual bool IsInBackground(_chart_* chart) { (void)chart; return false; }
  virtual bool MoveDatasetToForeground(_chart_* chart) { (void)chart; return false; }
  virtual bool MoveDatasetToBackground(_chart_* chart) { (void)chart; return false; }

  // --- Views ---------------------------------------------------------------------------
  // The projection of the foreground chart context, null when there is none.
  virtual const GeodProjection* ViewProjection() { return nullptr; }
  // Moves a geographic point (radians) from the chart's projection into the
  // view's (toView) or back; false when it cannot.
  virtual bool TransformDatum(_chart_* chart, GeodGeoPoint& point, bool toView) {
    (void)chart; (void)point; (void)toView;
    return false;
  }
  // Chart coordinates of the current chart to window coordinates and back.
  virtual bool ProjectPoint(double x, double y, double* wx, double* wy) {
    (void)x; (void)y; (void)wx; (void)wy;
    return false;
  }
  virtual bool UnprojectPoint(double wx, double wy, double* x, double* y) {
    (void)wx; (void)wy; (void)x; (void)y;
    return false;
  }
  // Zooms the views to the chart's extent.
  virtual bool ZoomToChart(_chart_* chart) { (void)chart; return false; }
  virtual bool GetMagnify() { return false; }
  virtual void SetMagnify(bool on) { (void)on; }
  // Repaints the views after charts changed (refresh: the contexts are
  // drawn again; redraw: every sheet view at once).
  virtual void RefreshViews() {}
  // Loads the drawing script of a graphic library for the chart (the ".da"
  // compiled form or the ".d" source): 1, or 0 with a message in error.
  virtual int LoadOutputScript(_chart_* chart, const std::string& scriptPath, std::string* error) {
    (void)chart;
    (void)scriptPath;
    (void)error;
    return 0;
  }
  virtual void RedrawViews(int flag) { (void)flag; }
  // Around a script presentation's drawing pass: the view's projection
  // state saved and the view switched to the chart, then restored.
  virtual void PushDatasetView(_chart_* chart) { (void)chart; }
  virtual void PopDatasetView() {}

  // --- The sheet view the view built-ins steer ------------------------------------
  // The defaults answer as a document without a sheet view: nothing moves.
  // Geographic points are radians; window points pixels of the view.
  // The client rectangle of the first sheet view; false without one.
  virtual bool SheetViewRect(int* left, int* top, int* right, int* bottom) {
    (void)left; (void)top; (void)right; (void)bottom;
    return false;
  }
  // A new display scale with the position (none: the view's centre keeps
  // its place) at the window point; false when refused.
  virtual bool SetViewScale(double scale, const GeodGeoPoint* position, int x, int y) {
    (void)scale; (void)position; (void)x; (void)y;
    return false;
  }
  virtual bool CentreViewOn(const GeodGeoPoint& position) { (void)position; return false; }
  virtual bool ZoomViewToGeoRect(const GeodGeoPoint& first, const GeodGeoPoint& second) {
    (void)first; (void)second;
    return false;
  }
  // The document's view commands: 1604 overview, 1605 step back, 1607 the
  // next view of the history, 1609 zoom in, 1610 zoom out, 1618 to 1621
  // pan left, up, right, down; false when the command does not apply.
  virtual bool ViewCommand(int command) { (void)command; return false; }
  // The display scale of the foreground chart context, 0 without one.
  virtual double DrawScale() { return 0; }
  virtual bool WindowToGeo(double x, double y, GeodGeoPoint* position) {
    (void)x; (void)y; (void)position;
    return false;
  }
  virtual bool GeoToWindow(const GeodGeoPoint& position, double* x, double* y) {
    (void)position; (void)x; (void)y;
    return false;
  }

  // The OpenStreetMap file read into a new chart of the document (the
  // chart's handle, or null): scale (0 means 100000), preferred-language
  // prefix (empty: none), border in degrees (all 0: none), object flags and
  // the extra flag word as given.
  struct OsmRequest {
    std::string path;
    std::int32_t scale = 0;
    std::string languagePrefix;
    double north = 0, west = 0, south = 0, east = 0;
    std::int32_t objectFlags = 0;
    std::int32_t extraFlags = 0;
  };
  virtual _chart_* LoadOSMFile(const OsmRequest& request) = 0;

  // The host of a packaged-map export of a chart of the document
  // (ExportPackage): the job it reports to and, when the document holds the
  // chart, the lending of the chart for the length of the export. The
  // default: the converter job (ConverterJob), the chart lent by the chart
  // registry. The caller adds the rules-script hook.
  virtual void PrepareExportHost(PackageExportHost& host);

  // "SavePC*2": the chart saved as the Save As command saves it (numbered
  // backups, the form by the name); an empty name lets the document ask, or
  // keep the chart's own name when nobody can be asked. 1 saved, 0 not; -1
  // when the document does not save charts itself.
  virtual int SaveDatasetAs(_chart_* chart, const std::string& name) {
    (void)chart; (void)name;
    return -1;
  }

  // "MakeOutline*3": the listed features of a paper chart (numbers: row
  // plus 1) turned into outline features added to the chart with the
  // conversion flags; their number, 0 when nothing was converted.
  virtual int MakeOutline(_chart_* chart, const std::vector<std::int32_t>& numbers, std::uint32_t flags) {
    (void)chart; (void)numbers; (void)flags;
    return 0;
  }

  // "chCompact*2": the chart compacted by the mode without progress; -1 for
  // a document that does not compact charts itself.
  virtual int CompactChart(_chart_* chart, int mode) {
    (void)chart; (void)mode;
    return -1;
  }
  // "PreparePlanarGraph*1" on the active chart; 0.
  virtual int PreparePlanarGraph(double tolerance) { (void)tolerance; return 0; }
  // "AddressTool*1": the chart editor's address tool opened at the feature
  // row (closing one already open); nothing without an editor.
  virtual void OpenAddressTool(std::int32_t row) { (void)row; }
  // "CutSourceZone*2": a copy of the source chart the zone feature (row) of
  // the paper chart names, cut to the zone and added; null when it fails.
  virtual _chart_* CutSourceZone(_chart_* paperChart, std::int32_t row) {
    (void)paperChart; (void)row;
    return nullptr;
  }

  // Visual tables: the open table of that name (its path or file name), the
  // user's choice among the tables the active chart can take (null when
  // none or cancelled), and a table applied to a chart (1, or 0 when the
  // chart has no dictionary the table presents).
  virtual _chart_* FindVisualTable(const std::string& name) { (void)name; return nullptr; }
  virtual _chart_* ChooseVisualTable() { return nullptr; }
  virtual int ApplyVisualTable(_chart_* chart, _chart_* table) { (void)chart; (void)table; return 0; }

  // --- Conversions the built-ins run themselves ----------------------------------
  // A conversion job that reports the converters' progress and messages to
  // this document.
  virtual ConversionJob ConverterJob() { return {}; }
  // The seven administrative levels of the OpenStreetMap finalisation (town,
  // three further town levels, region, district, territory) as the user
  // chooses them; false when the choice is cancelled or cannot be asked.
  virtual bool ChooseFinalizeLevels(int levels[7]) { (void)levels; return false; }
  // The graphic library the document gives new paper charts ("Scripts",
  // "GraphLibName"); empty for none.
  virtual std::string DefaultGraphicLibrary() { return {}; }

  // A Polish map read with a scheme into new charts of the document: the
  // first chart added, or null.
  virtual _chart_* LoadPolishFile(const std::string& path, const std::string& scheme, double scale,
                                  std::uint32_t flags) {
    (void)path; (void)scheme; (void)scale; (void)flags;
    return nullptr;
  }
  // Marks the document changed.
  virtual void MarkModified() {}
  // Makes the chart (null: none) the active chart; the one active before.
  virtual _chart_* MakeActiveChart(_chart_* chart) { (void)chart; return nullptr; }

  // --- Highlighted elements, the chart tree and queried features ----------------
  // The defaults answer as a document that keeps none of them.
  // Adds the element to the highlight list, or removes it when it is there.
  virtual void ToggleHighlight(const ElementMark& mark) { (void)mark; }
  virtual bool IsHighlighted(const ElementMark& mark) { (void)mark; return false; }
  virtual void ClearHighlightList() {}
  // Shows the element in the views (centred, or zoomed to its extent);
  // false when refused or when there is no view.
  virtual bool ShowElement(const ElementMark& mark) { (void)mark; return false; }
  // Selects the element (kind and number as in ElementMark) in the chart
  // tree; false without a tree.
  virtual bool ShowInTree(std::uint32_t kind, std::int32_t number) { (void)kind; (void)number; return false; }
  // Tells the chart tree that the element changed, so the views refresh
  // what shows it; false without a tree.
  virtual bool UpdateInTree(std::uint32_t kind, std::int32_t number) { (void)kind; (void)number; return false; }
  // "ChartListDlg*0": the document's chart list dialog, run modally (nothing
  // when nobody can be asked). The dialog's answer, 0 without one.
  virtual int RunChartListDialog() { return 0; }
  // "FoundListDlg*2": the found list dialog for the point (radians), run
  // modally (nothing when nobody can be asked). The dialog's answer, 0 without one.
  virtual int RunFoundListDialog(double latitude, double longitude) {
    (void)latitude;
    (void)longitude;
    return 0;
  }
  // The chart tree's reset before a presentation update: the highlight list
  // emptied and the tree's roots collapsed; nothing without a tree.
  virtual void ResetChartTree() {}
  // The queried sets 0 to 7 of features (rows) of the active chart.
  virtual bool IsQueried(int set, std::int32_t row) { (void)set; (void)row; return false; }
  virtual bool HasQueried(int set) { (void)set; return false; }
  // Rows in the set leave it, the others join it (each row once).
  virtual void ToggleQueried(int set, const std::vector<std::int32_t>& rows) { (void)set; (void)rows; }
  virtual void ClearQueried(int set) { (void)set; }
  // Whether set 0's members are drawn with their own presentation; the
  // document refreshes the presentation when the switch changes while the
  // set has members.
  virtual bool QueriedPresentation() { return false; }
  virtual void SetQueriedPresentation(bool on) { (void)on; }

  // The document side of the paper-chart output engines it creates (their
  // settings, view and messages); null for a document without one.
  virtual output::OutputDocument* PaperOutputDocument() { return nullptr; }

  // True for a chart the document takes for a paper chart (its editor's
  // test); the default asks the output engine.
  virtual bool IsPaperChart(const _chart_* chart);

  // "WebMap*1": the web-map backdrop's command (a provider's word, "clear",
  // "debug output", "getstate"); the name of the provider selected before.
  // A document that keeps no backdrop answers "".
  virtual std::string WebMap(const std::string& command) { (void)command; return {}; }

  // An integer of the "Settings" section, the default when it is not stored.
  virtual std::int32_t SettingsInt(std::string_view name, std::int32_t fallback) = 0;
};
