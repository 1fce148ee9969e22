#pragma once
// WorkbenchDocument: what the workspace's panes and dialogs need of the
// workbench's main document and application beyond the base document — the
// chart editor's switches, saving and undo, chart visibility, priority
// changes inside a context, the visual tables, the list panes' column state,
// the clipboard's coordinates and the user settings of the "Options" sheet.
// The main document implements it; a pane whose document does not is inert.
// Every operation answers "nothing done" until a document says otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"

struct _chart_;
struct ZizEdovive;
class QHeaderView;

// Whole-number settings of the main document that the "Options" sheet edits.
enum class DocSetting {
  kSpatialColor,  // COLORREF values
  kBackColor,
  kGridColor,
  kEdiColor,
  kSelColor,
  kTransparency,  // percent
  kDrawStreetNames,
  kStrictLasso,
  kBackupMaxNum,
  kReversedWheel,
};
// Text settings of the main document that the "Options" sheet edits.
enum class DocText {
  kGraphLibName,  // "Scripts"
  kJvmPath,       // "Settings"
  kStartScript,   // "Scripts"
  kUserDraw,      // "Scripts"
  kUserEdit1,     // "Settings" "UserEdiObj1" .. "UserEdiBatch"
  kUserEdit2,
  kUserEdit3,
  kUserEditBatch,
};
// The hair-cross cursor's values.
struct HairCrossSetting {
  std::int32_t enable = 0;
  std::int32_t width = 1;
  std::int32_t colour = 0;
  bool operator==(const HairCrossSetting&) const = default;
};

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
  // The file SaveChartFile writes the chart to, or offers to write it to.
  virtual std::string SaveChartTarget(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

  // "Full Topology" (command 629) is on.
  virtual bool IsFullTopology() { return false; }

  // --- Undo around an edit and what follows it -------------------------------------
  // The snapshot taken before a change (0 when none was taken) and, after
  // it, the drop of a snapshot equal to the chart.
  virtual int PushUndo() { return 0; }
  virtual void DropUnchangedUndo() {}
  // Commands 723 and 724.
  virtual void UndoCommand() {}
  virtual void RedoCommand() {}
  // The chart's logged changes told to every view of the document.
  virtual void AnnounceChanges(_chart_* chart) { (void)chart; }
  // The chart's drawing objects follow its changed features.
  virtual void UpdateChartPresentation(_chart_* chart) { (void)chart; }
  // The feature's label as the editor names objects, UTF-8.
  virtual std::string ObjectLabel(_chart_* chart, std::int32_t row, std::uint32_t flags) {
    (void)chart;
    (void)flags;
    return "Object " + std::to_string(row);
  }

  // --- The clipboard's coordinates (radians, the chart's own datum) ------------------
  virtual bool CopyCoordinateToClipboard(double latitude, double longitude) {
    (void)latitude;
    (void)longitude;
    return false;
  }
  // 1 when the clipboard held two coordinates, else 0.
  virtual int PasteCoordinateFromClipboard(double* latitude, double* longitude) {
    (void)latitude;
    (void)longitude;
    return 0;
  }
  virtual bool CanPasteCoordinate() { return false; }

  // --- The user settings ("Options") ----------------------------------------------
  virtual std::int32_t SettingValue(DocSetting which) {
    (void)which;
    return 0;
  }
  virtual void SetSettingValue(DocSetting which, std::int32_t value) {
    (void)which;
    (void)value;
  }
  virtual std::string SettingText(DocText which) {
    (void)which;
    return {};
  }
  virtual void SetSettingText(DocText which, const std::string& value) {
    (void)which;
    (void)value;
  }
  virtual HairCrossSetting HairCrossValues() { return {}; }
  // Stores the values; the views hear of a change (hint 0x1020004).
  virtual void SetHairCrossValues(const HairCrossSetting& values) { (void)values; }
  // Whether the document holds undo or redo steps.
  virtual bool HasUndoOrRedo() { return false; }
  // The scripts of the single-object user edits, or of the batch user edit,
  // as paths relative to their folder (sub-folders joined by a backslash).
  virtual std::vector<std::string> UserEditScripts(bool batch) {
    (void)batch;
    return {};
  }
  // The pane font: false when the document has none.
  virtual bool PaneFont(std::string& face, int& points) {
    (void)face;
    (void)points;
    return false;
  }
  // The document's pane-font command (a font dialog); true when a font was chosen.
  virtual bool ChoosePaneFont() { return false; }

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
