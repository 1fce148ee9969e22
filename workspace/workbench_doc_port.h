#pragma once
// What the panes of the chart workspace need of the editor document and the
// main document above them. workspace/ lies below editor/ and app/, so the
// panes reach those documents only through this interface, which the
// workbench's document implements and tests fake.

#include <cstdint>
#include <string>
#include <vector>

struct _chart_;

// Whole-number settings of the main document that the "Options" sheet edits.
enum class DocSetting {
  kSpatialColor,   // COLORREF values
  kBackColor,
  kGridColor,
  kEdiColor,
  kSelColor,
  kTransparency,   // percent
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

  // --- The user settings ("Options") ------------------------------------------------
  virtual std::int32_t SettingValue(DocSetting which) = 0;
  virtual void SetSettingValue(DocSetting which, std::int32_t value) = 0;
  virtual std::string SettingText(DocText which) = 0;
  virtual void SetSettingText(DocText which, const std::string& value) = 0;
  virtual HairCrossSetting HairCrossValues() = 0;
  // Stores the values; the views hear of a change (hint 0x1020004).
  virtual void SetHairCrossValues(const HairCrossSetting& values) = 0;
  // Whether the document holds undo or redo steps.
  virtual bool HasUndoOrRedo() = 0;
  // The scripts of the single-object user edits, or of the batch user edit,
  // as paths relative to their folder (sub-folders joined by a backslash).
  virtual std::vector<std::string> UserEditScripts(bool batch) = 0;
  // The pane font: false when the document has none.
  virtual bool PaneFont(std::string& face, int& points) = 0;
  // The document's pane-font command (a font dialog); true when a font was chosen.
  virtual bool ChoosePaneFont() = 0;
};
