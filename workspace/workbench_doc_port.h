#pragma once
// What the panes of the chart workspace need of the editor document and the
// main document above them. workspace/ lies below editor/ and app/, so the
// panes reach those documents only through this interface, which the
// workbench's document implements and tests fake.

#include <cstdint>
#include <string>

struct _chart_;

class WorkbenchDocPort {
 public:
  virtual ~WorkbenchDocPort() = default;

  // --- Undo around an edit ------------------------------------------------------------
  // The snapshot taken before a change (0 when none could be taken) and,
  // after it, the drop of a snapshot equal to the chart.
  virtual int PushUndo() = 0;
  virtual void DropUnchangedUndo() = 0;
  // Commands 723 and 724.
  virtual void Undo() = 0;
  virtual void Redo() = 0;

  // --- After an edit ----------------------------------------------------------------
  // The chart's logged changes told to every view of the document.
  virtual void AnnounceChanges(_chart_* chart) = 0;
  // The chart's drawing objects follow its changed features.
  virtual void UpdateChartPresentation(_chart_* chart) = 0;

  // --- State the panes read -------------------------------------------------------
  // An interactive edit mode of the editor is running.
  virtual bool IsEditModeRunning() const = 0;
  // "Full Topology" (command 629) is on.
  virtual bool IsFullTopology() const = 0;
  // The feature's label as the editor names objects (flags as the editor takes them), UTF-8.
  virtual std::string ObjectLabel(_chart_* chart, std::int32_t row, std::uint32_t flags) = 0;

  // --- The clipboard's coordinates (radians, the chart's own datum) ------------------
  virtual bool CopyCoordinateToClipboard(double latitude, double longitude) = 0;
  // 1 when the clipboard held two coordinates, else 0.
  virtual int PasteCoordinateFromClipboard(double* latitude, double* longitude) = 0;
  // Whether the clipboard holds a coordinate that the paste could read.
  virtual bool CanPasteCoordinate() = 0;
};
