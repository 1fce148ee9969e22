#pragma once
// DraskEditorDoc: the editor document between the inspection document and
// the main document. So far it knows the chart kinds the editor tells apart,
// whether an edit mode is active, and the document's new and close steps.

#include <array>
#include <cstdint>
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

  // A paper chart has exactly one dictionary, the paper-chart dictionary.
  static bool IsPCChart(const _chart_* chart);
  // An S-57 chart has a dictionary whose identifier ends in 2 or 3 (not 64003).
  static bool IsS57Chart(const _chart_* chart);

 private:
  void closeEditChartNow();

  _chart_* m_editChart = nullptr;
  _chart_* m_editChartSource = nullptr;
  std::array<std::vector<std::int32_t>, kQueriedSetCount> m_queried;
  _chart_* m_queriedChart = nullptr;  // the chart the sets' rows belong to
  bool m_queriedDrawnApart = false;
};
