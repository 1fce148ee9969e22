#pragma once
// WorkbenchDocument: what the workspace's panes and dialogs need of the
// workbench's main document and application beyond the base document — the
// chart editor's switches and saving, chart visibility, priority changes
// inside a context, the visual tables and the list panes' column state. The
// main document implements it; a pane whose document does not is inert.
// Every operation answers "nothing done" until a document says otherwise.

#include <cstdint>
#include <string>
#include <vector>

struct _chart_;
struct ZizEdovive;
class QHeaderView;

class WorkbenchDocument {
 public:
  virtual ~WorkbenchDocument() = default;

  // --- The chart editor's state -------------------------------------------------
  // "EditAll": any chart with features may be edited, not only paper charts.
  virtual bool EditAllCharts() { return false; }
  virtual bool IsPaperChartHandle(const _chart_* chart) {
    (void)chart;
    return false;
  }
  // An edit mode (object input, edge input …) is running.
  virtual bool EditModeRunning() { return false; }
  // The chart may not be changed (saved) by the user.
  virtual bool ChartIsReadOnly(_chart_* chart) {
    (void)chart;
    return false;
  }
  // Saves the chart to its file: 1, or 0 when it failed (the user was told).
  virtual int SaveChartFile(_chart_* chart) {
    (void)chart;
    return 0;
  }

  // --- Charts --------------------------------------------------------------------
  // The new visibility, 0 for a chart in neither context.
  virtual int ToggleChartVisibility(_chart_* chart) {
    (void)chart;
    return 0;
  }
  virtual int IsChartVisible(_chart_* chart) {
    (void)chart;
    return 0;
  }
  // Gives the chart the priority in its context, the others shifted, and
  // tells the views (the caller holds the context's lock). 1, or 0.
  virtual int SetContextChartPriority(ZizEdovive* context, _chart_* chart, std::int32_t priority) {
    (void)context;
    (void)chart;
    (void)priority;
    return 0;
  }

  // --- Visual tables -------------------------------------------------------------
  virtual std::vector<_chart_*> VisualTableList() { return {}; }
  // The dictionary the table is for: its identifier and the name the table
  // gives it; false when the document does not know the table.
  virtual bool VisualTableDictionary(_chart_* table, int& dictionaryId, std::string& name) {
    (void)table;
    (void)dictionaryId;
    (void)name;
    return false;
  }
  virtual void ApplyVisualTableTo(_chart_* chart, _chart_* table) {
    (void)chart;
    (void)table;
  }
  // The rules dialog over the table: 1 when shown, else 0.
  virtual int EditVisualTable(_chart_* table) {
    (void)table;
    return 0;
  }
  // Takes the table (its last occurrence) out of the list and releases it. 1, or 0.
  virtual int CloseVisualTable(_chart_* table) {
    (void)table;
    return 0;
  }

  // --- Column state of the list panes --------------------------------------------
  // The header's column order and widths under the section of the docking
  // workspace; false when nothing was stored or applied.
  virtual bool SaveListColumnState(const QHeaderView* header, const std::string& section) {
    (void)header;
    (void)section;
    return false;
  }
  virtual bool RestoreListColumnState(QHeaderView* header, const std::string& section) {
    (void)header;
    (void)section;
    return false;
  }
};
