#pragma once
// ScriptDocument: what the script hosts need of the workbench document that
// runs them. The bridge lies below the document, so the document implements
// this interface; tests give a fake document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_handle.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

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

  // The packaged-map export of a chart of the document: non-zero when the
  // package was written.
  struct ExportRequest {
    _chart_* chart = nullptr;
    std::string destination;
    std::string rulesPath;
    std::string language;
    std::int32_t codePage = 0;
    std::int32_t cellSize = 0;
    std::int32_t excludedArray = 0;  // a script array handle of the running host, 0 none
    std::int32_t gridInfRouter = 0;
    std::uint32_t flags = 0;
  };
  virtual int ExportQNM(const ExportRequest& request) = 0;

  // "MakeOutline*3": the listed features of a paper chart (numbers: row
  // plus 1) turned into outline features added to the chart with the
  // conversion flags; their number, 0 when nothing was converted.
  virtual int MakeOutline(_chart_* chart, const std::vector<std::int32_t>& numbers, std::uint32_t flags) {
    (void)chart; (void)numbers; (void)flags;
    return 0;
  }

  // An integer of the "Settings" section, the default when it is not stored.
  virtual std::int32_t SettingsInt(std::string_view name, std::int32_t fallback) = 0;
};
