#pragma once
// DraskEditorDoc: the editor document between the inspection document and
// the main document. So far it knows the chart kinds the editor tells apart,
// whether an edit mode is active, and the document's new and close steps.

#include "chart/model/chart_handle.h"
#include "workspace/ctx_insp_doc.h"

// The paper-chart dictionary's identifier.
inline constexpr int kPaperChartDictionaryId = 1650;

class DraskEditorDoc : public CtxInspDoc {
 public:
  // 1: ready for charts.
  virtual int OnNewDocument() { return 1; }
  // Closes the edit chart, then the contexts.
  virtual void OnCloseDocument();
  // Closes the temporary edit chart (none is kept yet).
  virtual void CloseEditChart() {}
  bool IsEditModeActive() const { return false; }

  // A paper chart has exactly one dictionary, the paper-chart dictionary.
  static bool IsPCChart(const _chart_* chart);
  // An S-57 chart has a dictionary whose identifier ends in 2 or 3 (not 64003).
  static bool IsS57Chart(const _chart_* chart);
};
