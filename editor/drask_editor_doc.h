#pragma once
// DraskEditorDoc: the editor document between the inspection document and
// the main document. So far it knows the chart kinds the editor tells apart,
// whether an edit mode is active, and the document's new and close steps.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "workspace/ctx_insp_doc.h"

// The paper-chart dictionary's identifier.
inline constexpr int kPaperChartDictionaryId = 1650;

// The name of the editor's temporary edit chart; chart lists leave it out.
inline constexpr const char* kEditChartName = ",,,";

class DraskEditorDoc : public CtxInspDoc {
 public:
  ~DraskEditorDoc() override;
  // 1: ready for charts.
  virtual int OnNewDocument() { return 1; }
  // Closes the edit chart, then the contexts.
  void OnCloseDocument() override;
  bool IsEditModeActive() const { return false; }
  // The cursor the current edit mode asks the views for (0: none); the
  // previous number.
  int SetCursorId(int id) {
    const int previous = m_cursorId;
    m_cursorId = id;
    return previous;
  }
  int GetCursorId() const { return m_cursorId; }
  // Another active chart closes the edit chart first.
  _chart_* SetActiveChart(_chart_* chart) override;

  // --- The temporary edit chart ------------------------------------------------
  // The scratch chart of edits and conversions, made ready for the chart: an
  // edit chart made for another chart is closed first; a kept one is emptied
  // (features deleted, unused elements purged), else one is opened (named
  // ",,,", the paper-chart dictionary, the chart's projection and extent)
  // and registered by the document. Null when it cannot be opened or
  // registered.
  _chart_* PrepareEditChart(_chart_* chart);
  // Closes the edit chart and forgets it.
  virtual void CloseEditChart();
  _chart_* GetEditChart() const { return m_editChart; }
  _chart_* GetEditChartSource() const { return m_editChartSource; }
  // The document's registration of a new edit chart; a bare editor document
  // registers none, so it never gets one.
  virtual bool RegisterEditChart(_chart_* chart) {
    (void)chart;
    return false;
  }

  // --- Queried sets: features (rows) of the active chart -----------------------
  // Eight sets, 0 to 7; they belong to the chart that was active when they
  // were filled and read as empty once another chart is active.
  static constexpr int kQueriedSetCount = 8;
  // The set's rows in ascending order (empty for a number outside 0 to 7).
  const std::vector<std::int32_t>& QueriedRows(int set);
  // Rows already in the set leave it, the others join it; repeats count once.
  void AddRemoveQueried(int set, std::vector<std::int32_t> rows);
  void ClearQueried(int set);
  // Whether set 0's members are drawn with their own presentation.
  bool QueriedDrawnApart() const { return m_queriedDrawnApart; }
  void SetQueriedDrawnApart(bool on) { m_queriedDrawnApart = on; }

  // --- Saving charts ------------------------------------------------------------
  // Under the chart's own name when it has a folder part, else asking for one.
  int SaveChart(_chart_* chart);
  // Saves the chart as DCF, packaged map, Polish text or raster by the
  // chosen name's filter. A name is taken as it stands only for a chart
  // bound to a DCF file (kind 10); otherwise the dialog asks, offering it.
  // Nobody to ask: the offered name as DCF. 1 saved, 0 not.
  int SaveChartAs(_chart_* chart, const char* name);
  // The chart as Polish text through the Polish writer: 1, or 0.
  int SaveMP(_chart_* chart, const std::string& path);
  // Asks "%s already exists. Overwrite?" for an existing file: 0 when the
  // answer is not Yes; else the path's folder (when it has one) goes into
  // folder and 1.
  static int ConfirmOverwrite(const std::string& path, std::string& folder);
  // The DCF write of a chart with numbered backups and a read-back test.
  // 1 written, 0 after "Cannot save chart, errorcode %d".
  int WriteChartDcf(_chart_* chart, const std::string& name);

  // A paper chart has exactly one dictionary, the paper-chart dictionary.
  static bool IsPCChart(const _chart_* chart);
  // An S-57 chart has a dictionary whose identifier ends in 2 or 3 (not 64003).
  static bool IsS57Chart(const _chart_* chart);

 protected:
  // What the main document adds to saving. The packaged-map export and the
  // raster output (the raster dialog included) give their own result.
  virtual int SaveAsQNM(_chart_* chart, const std::string& path) {
    (void)chart;
    (void)path;
    return 0;
  }
  virtual int SaveRasterAs(_chart_* chart, const std::string& path, bool geoTiff) {
    (void)chart;
    (void)path;
    (void)geoTiff;
    return 0;
  }
  // Numbered backups kept of a saved DCF file ("BackupSaveNum").
  virtual int BackupSaveCount() { return 5; }
  // The folder save dialogs start in ("RecentFileSavePath").
  virtual std::string& RecentSaveFolder() { return m_recentSaveFolder; }

 public:
  // The wait cursor of long steps; nothing without a window.
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}


 private:
  void closeEditChartNow();
  // The chart's DCF file with its backups rotated: the new file is written
  // beside it first, so a failed write leaves the old file and its backups.
  int writeWithBackups(_chart_* chart, const std::string& name);
  void readBackTest(const std::string& name);

  std::string m_recentSaveFolder;

  _chart_* m_editChart = nullptr;
  _chart_* m_editChartSource = nullptr;
  std::array<std::vector<std::int32_t>, kQueriedSetCount> m_queried;
  _chart_* m_queriedChart = nullptr;  // the chart the sets' rows belong to
  bool m_queriedDrawnApart = false;
  int m_cursorId = 0;
};
