#pragma once
// DraskEditorDoc: the editor document between the inspection document and
// the main document. It owns the editing state of the active chart: the edit
// mode with its sub-state, the prompt, cursor and status text of each state,
// the edit chart, the queried-object sets and the highlighted candidates.
// Document logic only: what the user sees goes through the UI port.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_handle.h"
#include "codes/paperchart_codes.h"
#include "editor/edit_modes.h"
#include "editor/editor_ui_port.h"
#include "editor/queried_filter.h"
#include "editor/query/drask_query.h"
#include "editor/undo_snapshot.h"
#include "workspace/ctx_insp_doc.h"
#include "workspace/ctx_selection_set.h"
#include "workspace/polyline_overlay.h"

// The name of the editor's temporary edit chart; chart lists leave it out.
inline constexpr const char* kEditChartName = ",,,";

class DraskEditorTree;
class EdiObjectDlg;
class EdiLinkDlg;
class EdiFilteredDlg;
class AddressToolDlg;
namespace editor {
struct ShiftMemo;
class UndoScope;
class EditMode;
}
class kwxProc;
class DictHandle;

class DraskEditorDoc : public CtxInspDoc, public CtxSelectionHost {
  // The tree's commands run the document's own undo and presentation steps.
  friend class DraskEditorTree;
  // Undo steps are opened and closed only through a scope.
  friend class editor::UndoScope;

 public:
  DraskEditorDoc();
  ~DraskEditorDoc() override;
  // 1: ready for charts.
  virtual int OnNewDocument() { return 1; }
  // Leaves the edit mode and releases the active chart's run-time objects,
  // closes the edit chart, then the contexts.
  void OnCloseDocument() override;
  // Empties undo, redo, the queried sets and their cache and drops the edit
  // chart, also when the same chart is chosen again.
  _chart_* SetActiveChart(_chart_* chart) override;
  // Without an active chart only clearing counts; a change is announced to
  // every view (hint 0x20001 with the active chart) before it is stored.
  void SetModifiedFlag(bool modified = true) override;
  // The base iteration without the edit chart's registration.
  _chart_* GetNextChart(_chart_* chart) override;

  // --- Edit modes (the state machine) -------------------------------------------
  // The command of modes 511 to 600: its own mode's command leaves it (asking
  // first when the edit chart holds a node or edge), 542, 543 and 563 switch
  // among themselves while an object is in edit, any other enters.
  void OnEditModeCommand(int id);
  void OnUpdateEditModeCommand(int id, platform::ui::CommandState& state);
  void OnUpdateCreateObject(platform::ui::CommandState& state) {
    OnUpdateEditModeCommand(editor::kCmdCreateObject, state);
  }
  // Enters mode (snapshot first except for 588) or leaves the current one (0).
  void SetEditMode(int mode);
  void ResetEditState();
  int GetEditMode() const { return m_editMode; }
  bool IsEditModeActive() const { return m_editMode != 0; }
  // --- What the modes ask of the document --------------------------------------------
  // The right button in edge input (after the highlight is cleared when
  // asked): the last step of the input is taken back, or the object in edit
  // accepted, or the mode left.
  void CancelEdgeInputStep(const _xy_& point, bool clearHighlightFirst);
  // The right button in vertex editing: a picked node or vertex is released,
  // a highlighted vertex deleted, or the object in edit accepted.
  void CancelVertexEditStep(const _xy_& point);
  // The user edit mode's script named, the options asked until it is (false
  // when the user cancels them).
  bool AskUserEditScript(int mode);
  // The user edit mode runs and its script's start function is called:
  // false when the script refuses the mode.
  bool StartUserEdit(int mode);
  // The script's finish function, when the mode has a script.
  void FinishUserEdit(int mode);

  // Edge input sub-mode commands 32801 to 32804.
  void OnEdgeInputMode(int id);
  void OnUpdateEdgeInputMode(int id, platform::ui::CommandState& state);
  void OnUpdateUndo(platform::ui::CommandState& state);
  void OnUpdateRedo(platform::ui::CommandState& state);

  // --- Input routing (called by the editor view) ------------------------------------
  virtual void OnEditLButtonUp(const _xy_& viewPoint);
  virtual void OnEditRButtonUp(const _xy_& viewPoint, bool shift);
  virtual void OnEditMouseMove(platform::ui::View* view, const _xy_& viewPoint);
  // Lists the objects at the view point in the found-object pane.
  virtual void OnSelectAtPoint(const _xy_& viewPoint);

  // --- Prompt, cursor and status text -------------------------------------------------
  void UpdatePrompt();
  void SetPrompt(const std::string& text, int cursor);
  // Shift pressed: the band ends, the selection set empties, the prompt too.
  void ClearPrompt();
  void OnShiftUp() { UpdatePrompt(); }
  int SetCursorId(int number);
  // 1 when the edge input state decided the prompt (maybe leaving it as it was).
  int UpdateEdgeInputPrompt();
  // 1 when a text was made for the mode.
  int GetModeStatusText(std::string& text);
  const std::string& GetPrompt() const { return m_prompt; }
  int GetCursorId() const { return m_cursorNumber; }

  // --- Steps the modes share ------------------------------------------------------
  // Repaints asked for during one input step are made once, at its end.
  class RepaintBatch;
  // The pick tolerance (chart units) at the chart point of the active chart.
  std::int32_t pickTolerance(const _xy_& point);
  // Features of changed edges or lines logged while "FullTopology" is off.
  void logUsersUnlessFullTopology(std::uint32_t kind, std::int32_t index);
  // The first reference to the edge in the feature's line gets its hidden
  // (modes 564, 579) or reversed (565) bit turned over, one undo step.
  void toggleEdgeReference(std::int32_t row, std::int32_t edge);

  // --- Editing state read by the modes ---------------------------------------------
  std::uint32_t GetObjectInEdit() const { return m_objectInEdit; }
  void SetObjectInEdit(std::uint32_t word) { m_objectInEdit = word; }
  bool IsObjectInEdit() const { return (m_objectInEdit & 0xFF) != 0; }
  int GetFeatureSpatialKind() const { return m_featureSpatialKind; }
  void SetFeatureSpatialKind(int kind) { m_featureSpatialKind = kind; }
  int GetPickedVertex() const { return m_pickedVertex; }
  void SetPickedVertex(int vertex) { m_pickedVertex = vertex; }
  int GetEdgeSubMode() const { return m_edgeSubMode; }
  void SetEdgeSubMode(int subMode) { m_edgeSubMode = subMode; }
  std::int32_t GetStartNode() const { return m_startNode; }
  void SetStartNode(std::int32_t node) { m_startNode = node; }
  std::int32_t GetEdgeInProgress() const { return m_edgeInProgress; }
  // Cut and Hide Contour's node of the first cut (0 none or in another mode).
  std::int32_t GetFirstCutNode() const;
  void SetEdgeInProgress(std::int32_t edge) { m_edgeInProgress = edge; }
  // The first object a link mode chose (its row + 1, 0 none or in no link mode).
  std::int32_t GetLinkFirstObject() const;
  void SetLinkFirstObject(std::int32_t rowPlusOne);
  std::uint32_t GetPickState() const { return m_pickState; }
  void SetPickState(std::uint32_t state) { m_pickState = state; }
  CtxSelectionSet& Selection() { return m_selection; }

  // --- Undo and redo ----------------------------------------------------------------
  // Swap the chart's state with the newest record of the other list; 1 when
  // something was restored or nothing differed, 0 when they cannot run.
  int Undo();
  int Redo();
  // Commands 723 and 724. Undo in edge input (modes 521 and 542 with an edge
  // being drawn) takes back the edge's last vertex, or with two vertices the
  // edge itself, input going on from its begin node; in other modes it
  // leaves the mode first and then undoes. Redo only outside the modes.
  void OnUndo();
  void OnRedo() { Redo(); }
  void ClearUndoLists();
  std::size_t UndoCount() const { return m_undo.size(); }
  std::size_t RedoCount() const { return m_redo.size(); }
  // Record i of the undo list, newest first (i below UndoCount()).
  const editor::UndoSnapshot& UndoRecord(std::size_t i) const { return *m_undo[i]; }
  editor::UndoSnapshot& UndoRecord(std::size_t i) { return *m_undo[i]; }
  // The chart was loaded or saved: the change counters it has now are "unchanged".
  void NoteChartSaved();
  // Long work on the active chart that may end before it is done (the user
  // stops it, or it reaches a limit) puts the chart back as kept before it:
  // the chart is restored, the undo step the work took goes (it equals the
  // chart again) and the views show it. False when the kept state could not
  // be put back (the chart then says it is damaged).
  bool PutChartBack(editor::UndoSnapshot& kept);

  // Where prompts, cursors, status texts and found lists go (null: nowhere).
  void SetUiPort(editor::EditorUiPort* port) { m_ui = port; }
  // The Java host's run-in-progress flag, read without a lock.
  void SetJavaRunFlag(const std::atomic<bool>* flag) { m_javaRunning = flag; }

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
  // Ends a drag under way: the pick state is cleared, the drag dropped and
  // the views redrawn; 0 without a drag.
  int CancelDrag();
  // Prepares the edit chart for chart (the active chart when null) and
  // copies one thing into it: kind 1 node, 2 edge, 4 line, 8 area, 64 the
  // feature of row index; any other kind nothing. The edit chart becomes
  // the drag chart. 0 (the edit chart closed) when it cannot be opened or
  // registered or a copy fails.
  int StartEditChart(std::uint32_t kind, std::int32_t index, _chart_* chart = nullptr);
  // One more feature of chart (the active one when null) copied into the
  // edit chart, marked as a drag copy, its source hidden: the copy's row, -1.
  std::int32_t AddObjectToEditChart(std::int32_t row, _chart_* chart = nullptr);
  // Pairs of source and copy rows: the copies' geometry elements and their
  // parts carry their sources' indices and protection.
  void LinkCopiedElements(_chart_* source, std::int32_t count, const std::int32_t* sourceRows,
                          const std::int32_t* copyRows);
  // Ends a drag: the edit chart takes the active chart's projection again,
  // the sources are shown, the highlight cleared and the edit chart emptied
  // (it stays open). Nothing without a drag.
  void DropEditChart();
  // With "HideDragged" on, a dragged source's hidden mark 1675 gains 10
  // (once; hide false takes it off again). Hiding is no edit of the chart.
  void HideDraggedSource(std::int32_t row, bool hide);
  // The copies drop their drawing objects; with "HideDragged" on their
  // sources in chart lose the 10 again (exactly 10 removes the mark).
  void RestoreDraggedSources(_chart_* chart);
  // The edit chart while a drag or an element edit is under way, else null.
  _chart_* GetDragChart() const { return m_dragChart; }
  // The last dictionary of the chart's feature table that is the paper-chart
  // dictionary; -1 when none.
  static int FindPCDictionary(const _chart_* chart);

  // --- Paper units -------------------------------------------------------------
  // Paper offsets (hundredths of a millimetre) at a chart point of the drag
  // chart (else the active chart) become chart offsets; a zero input stays
  // zero, either may be null. With "WYSIWYG" paper values are chart lengths.
  void PaperToChartOffset(const _xy_& point, std::int32_t* dx, std::int32_t* dy);
  // A chart length at the point in paper units (unchanged where a paper
  // length maps to no chart length).
  void ChartToPaperLength(const _xy_& point, std::int32_t* value);

  // --- Mirrors of active-chart elements in the edit chart --------------------------
  // The live edit-chart element of the kind (1, 2, 4, 8) mirroring the
  // active-chart index, the newest first; 0 when none.
  std::int32_t FindMirror(std::uint32_t kind, std::int32_t index) const;
  // The mirror of the active-chart element, made when there is none (a
  // node's position; an edge between its nodes' mirrors with its inner
  // vertices and heights, a node-less point set as one; a line or area of
  // its parts' mirrors, directions kept), marked with its source and
  // protection; 0 when the engine refuses.
  std::int32_t ImportElement(std::uint32_t kind, std::int32_t index);
  // The mirror's protected flag from its source; an edge's end nodes follow
  // it (protected with it, else their own), a line's edges and an area's
  // rings that have mirrors are updated too.
  void UpdateProtection(_chart_* source, std::uint32_t kind, std::int32_t sourceIndex, std::int32_t mirror);
  _chart_* GetEditChart() const { return m_editChart; }
  _chart_* GetEditChartSource() const { return m_editChartSource; }
  // The document's registration of a new edit chart; a bare editor document
  // registers none, so it never gets one. Chart iteration skips it.
  virtual bool RegisterEditChart(_chart_* chart) {
    (void)chart;
    return false;
  }
  // Undoes the registration before the edit chart is closed.
  virtual void UnregisterEditChart(_chart_* chart) { (void)chart; }
  // "Overview": while an object is in edit, the edit chart's nodes and edge
  // vertices are shown (one point centred at the scale as it is, else their
  // box widened by a tenth on every side); otherwise the charts' extent.
  bool ZoomToChart(_chart_* chart) override;

  // --- Edge input and the object in edit ---------------------------------------------
  // Modes 521 and 542: the highlight of snap targets and the band follow the
  // cursor; clicks draw edges into the edit chart and the active chart.
  virtual void OnMoveEdgeInput(platform::ui::View* view, const _xy_& viewPoint);
  virtual void OnClickEdgeInput(const _xy_& point, int message);
  // Adds an edit-chart edge to the object in edit or, when it is in it
  // already, removes it: 1 added, -1 removed, 0 failed.
  int ToggleEdgeInObject(std::int32_t edge);
  // Other live nodes of the active chart at the node's position that have
  // edges give their edges to it and go; their number.
  int MergeCoincidentNodes(std::int32_t node);
  // Edges of no length leave the rings of an area of the active chart.
  void DropZeroLengthEdges(std::int32_t area);
  // The view re-centred when the edit chart's extent left it and neither
  // the start node nor the far node F lies well inside.
  void KeepInView(std::int32_t farNode, std::int32_t startNode);
  // Double click in mode 542: takes the edges of the start node's source
  // into the object one by one while the way is unambiguous.
  void RunAlongEdges();
  // Redraws the views and replays the cursor's move, rebuilding highlight and band.
  virtual void RefreshAtCursor();
  // --- Inset charts ---------------------------------------------------------------------
  // The row of the chart's (the active chart's when null) first class-1661
  // feature naming the path's file (after the last "\" or "/", letter case
  // ignored); -1 when none.
  std::int32_t FindInsetFeature(const char* path, _chart_* chart = nullptr);
  // A paper chart the active chart names as an inset.
  bool IsChartInset(_chart_* chart);
  // Opens the active chart's insets from its folder (each once), under every
  // other chart, placed. 0 without an active chart.
  int LoadInsetCharts();
  // Centres an inset at its place in the active chart, or a parent so that
  // the active inset lies at its place (the parent's other insets follow).
  // 1 when placed.
  int PlaceInsetChart(_chart_* chart);
  // Command 32820: "AutoInset" toggled; switched on, the insets load at once.
  void OnAutoInset();
  void OnUpdateAutoInset(platform::ui::CommandState& state);

  // The objects of the mode's attribute among those given: the chosen one's
  // value dialog opens (1); 0 when none or cancelled.
  int ChooseObjectAndEditValue(const std::vector<std::uint32_t>& objects, int flag);
  // Cut Hole (32798) and Cut Margins (32799): an area is drawn as in
  // Create Area, and accepting it cuts the chart's features by it.
  void OnCutCommand(int id);
  // Whether an accepted area cuts (the hole-cut or cut-around switch is on).
  static bool IsCutting();
  // The repairs 902 to 907 of the active chart: shrink, reassemble every
  // contour and area, split all crossings, check every edge.
  void OnRepairCommand(int id);
  void SplitAllCrossings(_chart_* chart);
  void OnUpdateRepairCommand(platform::ui::CommandState& state);
  // One end of an active-chart edge re-attached to the node (selector above
  // 0 the begin, else the end); the areas using the edge are rebuilt and
  // checked. The engine's code, shown when not 0.
  int SetNodeOfEdge(std::int32_t edge, int selector, std::int32_t node);
  const _xy_& GetArcCentre() const { return m_arcCentre; }
  int GetChooserStyle() const { return m_chooserStyle; }
  void SetChooserStyle(int style) { m_chooserStyle = style; }

  // --- The topology overlay and the display word ----------------------------------------
  // Display word bits ("ShowMode").
  static constexpr std::uint32_t kShowNodes = 0x001;
  static constexpr std::uint32_t kShowEdgesBase = 0x002;
  static constexpr std::uint32_t kShowLines = 0x004;
  static constexpr std::uint32_t kShowAreas = 0x008;
  static constexpr std::uint32_t kShowEdges = 0x010;
  static constexpr std::uint32_t kShow3DEdges = 0x020;
  static constexpr std::uint32_t kShowVertices = 0x100;
  enum class DocColour { Spatial, Edit, Grid, Back };
  // The colour (BGR) of the overlay, the object in edit, the grid and the background.
  virtual std::uint32_t GetDocColour(DocColour which) const { return m_colours[static_cast<int>(which)]; }
  virtual void SetDocColour(DocColour which, std::uint32_t colour) { m_colours[static_cast<int>(which)] = colour; }
  virtual std::uint32_t GetShowMode() const;
  virtual void SetShowMode(std::uint32_t word);
  // The paper grid step: 0 none, 100 (1 mm) or 1000 (10 mm).
  virtual int GetGridStep() const { return m_gridStep; }
  virtual void SetGridStep(int step) { m_gridStep = step; }
  // Colour number n of the eight-colour table.
  static platform::gdi::COLORREF OverlayColour(int number);
  // Nodes, edges, 3D heights, contours and areas as the display word asks,
  // in this order (chart null: the active chart).
  void DrawTopologyOverlay(platform::gdi::HDC dc, _chart_* chart);
  void DrawNodes(platform::gdi::HDC dc, _chart_* chart, bool edit);
  void DrawEdges(platform::gdi::HDC dc, _chart_* chart, bool edit);
  void DrawLines(platform::gdi::HDC dc, _chart_* chart);
  void DrawAreas(platform::gdi::HDC dc, _chart_* chart);
  void Draw3DEdges(platform::gdi::HDC dc, _chart_* chart);
  void DrawEdgeShape(platform::gdi::HDC dc, std::int32_t edge, _chart_* chart, const platform::gdi::RECT& clip);
  // The edit chart's nodes and edges in the editing colour: style 0 nodes,
  // 1 edges, 2 both (width 1), 3 both (width 2, protected ones thin).
  void DrawObjectInEdit(platform::gdi::HDC dc, _chart_* chart, int style);
  // The pens of the overlay.
  struct OverlayPens {
    int nodeHalfSize = 2;
    int nodeStyle = 0;
    int edgeStyle = 0;
    int lineStyle = 0;
    int areaStyle = 0;
    int nodeEdgeWidth = 1;
    int lineWidth = 2;
    int areaWidth = 2;
    int nodeRadius = 4;
    int lineColour = 3;
    int areaColour = 3;
  };
  OverlayPens& Overlay() { return m_overlay; }

  // --- Display commands -----------------------------------------------------------------
  // 2910 to 2915: nodes, edges, 3D heights and vertex marks on and off
  // (2913 and 2914 only show the word's bits).
  void OnShowTopology(int id);
  void OnUpdateShowTopology(int id, platform::ui::CommandState& state);
  // 621 to 628: clipping and testing, the cutting switches, descriptor
  // labels, tree index labels, the tree collapsed.
  void OnToggleCommand(int id);
  void OnUpdateToggleCommand(int id, platform::ui::CommandState& state);
  // Command 1135: the object label flags through the "Object description"
  // dialog, kept in the settings and shown by the editor tree.
  void OnLabelFlags();
  // 629 to 632, 658 and 2919: the editor's display switches.
  void OnDisplaySwitch(int id);
  void OnUpdateDisplaySwitch(int id, platform::ui::CommandState& state);
  // 1910, 32796, 32797, 32809, 32821: a colour through the colour dialog.
  void OnSetColour(int id);
  // 32810 and 32811: the 1 mm and 10 mm grid, a second choice switching it off.
  void OnGridStep(int id);
  void OnUpdateGridStep(int id, platform::ui::CommandState& state);
  // "Cut Hole" and "Cut Margins"; "Save Active Chart".
  void OnUpdateCutCommand(platform::ui::CommandState& state);
  void OnUpdateSave(platform::ui::CommandState& state);
  // The descriptor label mode of the tree: 0, 32 (S-57/2) or 64 (S-57/3).
  int GetDescriptorLabelMode() const { return m_descriptorLabelMode; }

  // --- Traffic-sign distance (command 1923) ------------------------------------------
  // Arms the track, or finishes it when armed.
  void OnEditSignDistance();
  void OnUpdateSignDistance(platform::ui::CommandState& state);
  // Attribute 1708 of the picked sign from the drawn path's length (in
  // metres along the meridian); the track is disarmed in any case.
  void FinishSignDistance();
  // A left release in the view while armed: picks the sign, then adds points.
  void OnSignDistanceClick(const _xy_& viewPoint);
  // Whether the track is armed (it blocks the edit-mode commands).
  bool IsSignTrackArmed() const;
  bool HasSignFeature() const { return m_signTrack.IsActive() && m_signTrack.Target() >= 0; }
  const PolylineOverlay& SignTrack() const { return m_signTrack; }
  // Refused while a sign is picked: the path's pixels keep their length.
  int SetScale(double scale, const GeodGeoPoint* point, int x, int y) override;

  // --- Busy states ----------------------------------------------------------------------
  // Read with the edit mode by the rules of the element commands (the trees'
  // and the found list's): while either is set those commands are refused.
  // The found list marks the time it adds a chart's objects as a hierarchy;
  // an armed sign-distance track holds the map clicks for itself.
  void SetFoundListBusy(bool busy) { m_foundListBusy = busy; }
  bool IsFoundListBusy() const { return m_foundListBusy; }
  bool IsEditorBusy() const { return m_foundListBusy || IsSignTrackArmed(); }
  // Sets the found list's mark for its lifetime, then restores the old one.
  class FoundListBusyMark {
   public:
    explicit FoundListBusyMark(DraskEditorDoc& document) : m_document(document), m_was(document.IsFoundListBusy()) {
      document.SetFoundListBusy(true);
    }
    ~FoundListBusyMark() { m_document.SetFoundListBusy(m_was); }
    FoundListBusyMark(const FoundListBusyMark&) = delete;
    FoundListBusyMark& operator=(const FoundListBusyMark&) = delete;

   private:
    DraskEditorDoc& m_document;
    bool m_was;
  };

  // --- Selection host --------------------------------------------------------------
  _xy_ ChartPointToView(const _xy_& point, _chart_* chart) override;
  bool HasStartNode() const override { return m_startNode != 0; }
  bool PromptCursorOn() const override;
  void HighlightChanged() override { viewsChanged(); }
  void BandChanged() override { viewsChanged(); }

  // --- Queried-object sets ------------------------------------------------------------
  // Eight sets, 0 to 7 (#1 to #8 to the user), of the active chart's
  // features; another active chart empties them.
  static constexpr int kQueriedSetCount = 8;
  static constexpr int kQueryContainerCount = 32;
  editor::Filter& QueriedSet(int set);
  // The rows of a set in ascending order (empty for a number outside 0 to 7).
  std::vector<std::int32_t> QueriedRows(int set);
  // Rows already in the set leave it, the others join it; repeats count
  // once. The set is in use unless it ends empty (then its colour is -1 too);
  // its tree group is refreshed and the drawing follows.
  void AddRemoveQueried(int set, std::vector<std::int32_t> rows);
  // Empties the set (not in use); a set that had a colour or queried
  // presentation loses both and the chart is presented again; its tree
  // group is refreshed in any case.
  void ClearQuerySet(int set);
  // Whether set 0's members are drawn with their own presentation.
  bool QueriedDrawnApart() { return QueriedSet(0).queriedPresentation; }
  void SetQueriedDrawnApart(bool on) { QueriedSet(0).queriedPresentation = on; }
  // The colour of the lowest-numbered set in use with a colour that holds
  // the feature row, or -1 (answered from a cache built on demand).
  std::int32_t GetQueriedSetOf(std::int32_t row);
  // A row inside the cache forgets its entry; any other value drops the cache.
  void ResetQueriedSetCache(std::int32_t row);
  // The active set's index when a set is active, else the first set not in
  // use; else -1 (after "You may open up to 8 queries simultaneously" when
  // asked to tell).
  int FindFreeQuerySet(bool showMessage);
  // Makes set number (1 to 8, 0 none) the active one and relabels the tree's
  // groups; the previous number.
  int SetActiveQuerySet(int number);
  int GetActiveQuerySet() const { return m_activeQuerySet; }
  // The members of the highest-numbered set in use with queried
  // presentation; none when no set has it.
  std::optional<std::vector<std::uint32_t>> QueriedPresentationReferences();

  // The editor tree of the active chart (null: none); it tells the document
  // when it goes.
  void SetEditorTree(DraskEditorTree* tree) { m_editorTree = tree; }
  DraskEditorTree* GetEditorTree() const { return m_editorTree; }
  // The newest undo snapshot restored and dropped, no redo record made: a
  // failed command takes back only what it changed itself.
  void RollBackNewestSnapshot();

  // --- Queries --------------------------------------------------------------------
  editor::QueryContainer& QueryContainerAt(int index) { return m_queryContainers[static_cast<std::size_t>(index)]; }
  // The first container bound to a dictionary of that version or still
  // unbound (bound now); -1 after "Too many dictionaries already used!
  // Cannot perform query..." when all are bound to other versions.
  int ContainerForDictionary(DictHandle* dictionary);
  // The container the open query dialog shows: a query loaded there from a
  // file of another dictionary moves it, and Set Query evaluates that one.
  int& ShownQueryContainer() { return m_shownQueryContainer; }
  // Set Query (32822): dictionary, container, free set, the query dialog,
  // evaluation over the active chart, Intersect or Combine with the set.
  void OnSetQuery();
  // 2916: no set active, every set cleared from #8 down.
  void OnClearQueried();
  // 2917: the batch edit of the active set.
  void OnEditQueried();
  // 2918: the active set's members deleted when it is in use.
  void OnDeleteQueried();
  // 2921: the current set, when it is in use, takes another class.
  void OnChangeQueriedClass();
  // Deletes the live members of a set after asking (at most 500000, the
  // highest rows first), in one undo step; more than 256 with a tree are
  // deleted in bulk after the tree collapses, others one by one in the
  // change log. Line and area geometry goes with its objects.
  void DeleteQueried(int set);
  // Every member of the set (one dictionary only) takes the class chosen
  // from the dictionary's list, losing the attributes that class lacks, in
  // one undo step.
  void ChangeQueriedClass(int set);
  // Loads a ".query" file into the container of its dictionary as a new
  // current query (an older query of the same name, letter case ignored,
  // goes). The container's index, or -1 after the message.
  int LoadQueryFile(const std::string& path, int container);
  // The remembered version of the dictionary last chosen for Set Query.
  static std::int32_t& RememberedQueryDictionary();
  // The folder of the last ".query" file ("RecentQueryPath").
  virtual std::string& RecentQueryFolder() { return m_recentQueryFolder; }
  // Enabling of 2916 (an active chart and a set in use), of 2917, 2918 and
  // 2921 (an editable active chart, no mode and an active set in use) and of
  // 32822 (an active chart).
  void OnUpdateClearQueried(platform::ui::CommandState& state);
  void OnUpdateQueriedCommand(platform::ui::CommandState& state);
  void OnUpdateSetQuery(platform::ui::CommandState& state) { state.enabled = GetActiveChart() != nullptr; }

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
  // A chart whose load was incomplete, or a cell that leaves out the
  // chart's cartographic objects, replaces an existing file only when the
  // user says so (nobody to ask: it does not).
  static bool ConfirmReplacingWithIncomplete(const _chart_* chart, const std::string& file);
  // The DCF write of a chart with numbered backups and a read-back test.
  // 1 written, 0 after "Cannot save chart, errorcode %d".
  int WriteChartDcf(_chart_* chart, const std::string& name);
  // The same as an S-57 base cell through the chart commit's S-57 writer
  // (no backups: the cell is moved into place when whole); the chart keeps
  // counting as S-57.
  int WriteChartS57(_chart_* chart, const std::string& name);
  // The file SaveChart writes: the chart's own for a chart bound to its DCF
  // file, else the name the save dialog offers.
  static std::string SaveTarget(const _chart_* chart);

  // A paper chart has exactly one dictionary, the paper-chart dictionary.
  static bool IsPCChart(const _chart_* chart);
  // An S-57 chart has a dictionary whose identifier ends in 2 or 3 (not 64003).
  static bool IsS57Chart(const _chart_* chart);
  // Whether the chart may be saved, and setting or clearing its read-only
  // mark (whether it could); the main document decides by the kind of chart
  // and its mark, the bare editor saves every chart and marks none.
  virtual bool CanSaveChart(const _chart_* chart) const { return chart != nullptr; }
  virtual bool SetChartWritable(_chart_* chart, bool writable) {
    (void)chart;
    (void)writable;
    return false;
  }
  // The graphic library last attached to the chart, by the name it was
  // attached with ("" for none); the main document keeps it.
  virtual std::string AttachedGraphicLibrary(_chart_* chart) const {
    (void)chart;
    return {};
  }

  // --- What the dialogs and panes ask after an edit ----------------------------------
  // The views are repainted (1: the chart drawing is rebuilt first).
  virtual void RedrawViews(int rebuild) { UpdateViews(rebuild); }
  // The editor tree shows the active chart's objects anew.
  virtual void RefreshTree() { RefreshTreeFromChangeLog(); }
  // The editor tree collapsed.
  virtual void CollapseTree() { CollapseEditorTree(); }
  // The editor tree: whether there is one, its queried group of a set
  // rebuilt, the groups relabelled for a new active set, everything
  // collapsed, the logged changes shown.
  virtual bool HasEditorTree() const;
  virtual void RefreshQueriedGroup(int set);
  virtual void RelabelQueriedGroups(int previous, int current);
  virtual void CollapseEditorTree();
  virtual void RefreshTreeFromChangeLog();
  // The geometry edit of an element or feature on the chart (kind 1, 2, 4,
  // 8, or 0 or 64 for a feature row, and its index); a feature without
  // geometry gets one of the wanted kind (1, 4 or 8).
  virtual void EditObjectOnChart(std::uint32_t kind, std::int32_t index, int wantedKind = 0);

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
  // A chart was written to its DCF file and is bound to it now.
  virtual void OnChartFileWritten(const std::string& path) { (void)path; }

 public:
  // The wait cursor of long steps; nothing without a window.
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}

  // --- Hooks the edit modes call (the main document gives the dialogs and the script host) ---
  // The object-selection dialog over the objects under the cursor with the
  // extra entry (see QueriedEntryText): 0 every queried object, 1 only the
  // chosen object (its position in chosen), 2 cancelled.
  virtual int ChooseObjectOrQueried(const std::vector<std::uint32_t>& entries, const std::string& queriedEntry,
                                    int& chosen);
  // "[[ edit %d queried objects ]]" with the number of queried candidates.
  static std::string QueriedEntryText(int queried);
  // A view point in the drag chart's coordinates (its own, re-centred projection).
  virtual bool ViewPointToDragChart(const _xy_& view, _xy_& point);
  // The width of a depth figure's text in the font (name, size in points)
  // at the screen's vertical resolution, in hundredths of a millimetre; -1
  // when it cannot be measured.
  virtual double MeasureFigureWidth(const std::string& text, const std::string& font, double size);
  // The view point as a chart point of the active chart: false when it fails.
  virtual bool ViewPointToChart(const _xy_& view, _xy_& chart);
  // The script names of "User Edit #1" to "#3" and of "Batch User Edit".
  virtual std::string UserEditScript(int mode) const {
    (void)mode;
    return {};
  }
  // The found-object chooser over element references (index << 8 | kind)
  // with the caption (empty: the popup form): the chosen position, or -1
  // when cancelled. One entry is taken without asking.
  virtual int ChooseFoundObject(const std::vector<std::uint32_t>& entries, const char* caption);
  // The object dialog (resource 501) of a feature row.
  virtual void RunObjectDialog(std::int32_t row) { (void)row; }
  // --- User edit scripts -------------------------------------------------------
  // The script host whose variables and arrays the user edit scripts see
  // (null: scripts do not run).
  virtual kwxProc* UserScriptHost() { return nullptr; }
  // Compiles the script file; false after printing the compiler's message.
  virtual bool CompileUserScript(const std::string& path) {
    (void)path;
    return false;
  }
  // Runs the compiled script; a batch run is one undo step that sets the
  // modified flag when the chart changed.
  virtual void RunUserScript(bool batch) { (void)batch; }


 protected:
  // --- Hooks of the main document (the bare editor document does nothing) -------
  // The undo snapshot taken before an edit (0 without an active chart or when
  // it cannot be taken) and, after it, the drop of snapshots equal to the
  // chart with the compaction of the list and the modified flag.
  virtual int PushUndo();
  virtual void DropUnchangedUndo();
  virtual bool HasUndo() const { return !m_undo.empty(); }
  virtual bool HasRedo() const { return !m_redo.empty(); }
  // Runs function of the script file; false when it could not run. result
  // gets the number the function returned (untouched without one).
  virtual bool RunScriptFunction(const std::string& path, const char* function, double* result) {
    (void)path;
    (void)function;
    (void)result;
    return false;
  }
  // The options sheet on its "User Edit" page; true when closed with OK.
  virtual bool ShowUserEditOptions() { return false; }
  // Whether the active chart may not be edited.
  virtual bool IsActiveChartReadOnly() const { return false; }
  // The progress of long work (the script host's indicator in the main
  // document; nothing in the bare editor).
  virtual void StartProgress(std::string_view caption, int total) {
    (void)caption;
    (void)total;
  }
  virtual void StepProgress() {}
  virtual void FinishProgress() {}
  // The selection set's rubber band ends (the view erases it).
  virtual void EndBand() {}
  // A picked mirror back to the geometry of its source (vertex editing's);
  // nothing picked afterwards.
  virtual void RestoreMirror();
  // The tree's node and edge items relabelled; its chart groups rebuilt.
  virtual void RelabelTree();
  virtual void RebuildTreeGroups() {}
  // The cursor's last view point, for replaying a move (false when unknown):
  // where the last move in an edit mode was seen.
  virtual bool CursorViewPoint(_xy_& point) {
    if (!m_cursorSeen) return false;
    point = m_lastCursor;
    return true;
  }

  // --- Hooks of the query commands and the editor tree ----------------------------
  // The query dialog on a container: the message-box answer it closed with
  // (kIdOk evaluates). The bare document has no dialog.
  virtual int RunQueryDialog(editor::QueryContainer& container) {
    (void)container;
    return 2;
  }
  // A list to choose one item from (items separated by "|", "~~init~~"
  // marking the preselected one): the index, -1 for Cancel.
  virtual int ChooseFromList(const std::string& caption, const std::string& items) {
    (void)caption;
    (void)items;
    return -1;
  }
  // The batch edit dialog of a set.
  virtual void RunBatchEdit(int set) { (void)set; }
  // The value dialog (the spinner) of the feature's attribute; the bare
  // document has none.
  virtual void OpenValueDialog(std::int32_t row, std::int16_t code, int flag) {
    (void)row;
    (void)code;
    (void)flag;
  }
  // The message of a chart engine code other than 0.
  virtual void ShowEngineCode(int code);
  // The object dialog for a new object of the class item of the dictionary.
  virtual void RunNewObjectDialog(DictHandle* dictionary, std::int16_t classItem) {
    (void)dictionary;
    (void)classItem;
  }
  // The spatial-layers dialog on the display word: true with the new word.
  virtual bool ChooseSpatialLayers(std::uint32_t& word, bool linesAndAreas) {
    (void)word;
    (void)linesAndAreas;
    return false;
  }
  // The add-object dialog: true with the chosen dictionary and class item.
  virtual bool ChooseNewObjectClass(DictHandle*& dictionary, int& classItem) {
    (void)dictionary;
    (void)classItem;
    return false;
  }
  // The link dialog of a feature row.
  virtual void RunLinkDialog(std::int32_t row) { (void)row; }
  // The frame's colour dialog starting at colour: true with the chosen colour.
  bool ChooseColour(std::int32_t& colour);
  // The active chart presented again and the views redrawn.
  void UpdateChartPresentation() {
    UpdateChartPresentation(GetActiveChart());
    RedrawViews(1);
  }

 public:
  // The chart's drawing objects follow its changed features (null: the
  // active chart; the caller redraws the views): a chart whose dictionary makes
  // its drawing depend on other objects is reset first.
  virtual void UpdateChartPresentation(_chart_* chart);
  // The reset pass over the chart in both contexts (null: every chart).
  void ResetPresentation(_chart_* chart);
  // The drag chart's drawing prepared for the foreground context.
  void PresentEditChart();
  // The edit chart's pass in the foreground context only; an update after a
  // change only in the context of the active chart (reset first where its
  // dictionary asks); every other pass in both.
  int DrawContexts(const PaintTarget* target, int operation) override;

  // --- Mode handlers (the running mode hands them its input; the bare document ignores it)
  virtual void OnMoveCreateNode(platform::ui::View* view, int x, int y);
  virtual void OnClickCreateNode(const _xy_& point, int message);
  virtual void OnMoveMergeEdges(platform::ui::View* view, int x, int y);
  virtual void OnClickMergeEdges(const _xy_& point, int message);
  virtual void OnMoveSplitEdge(platform::ui::View* view, int x, int y);
  virtual void OnClickSplitEdge(const _xy_& point, int message);
  virtual void OnMoveRemoveEdge(platform::ui::View* view, int x, int y);
  virtual void OnClickRemoveEdge(const _xy_& point, int message);
  virtual void OnMoveDistanceDirection(platform::ui::View* view, int x, int y);
  virtual void OnClickDistanceDirection(const _xy_& point, int message);
  virtual void OnMoveEditVertex(platform::ui::View* view, int x, int y);
  virtual void OnClickEditVertex(const _xy_& point, int message);
  virtual void OnMoveEdgeInObject(platform::ui::View* view, int x, int y);
  virtual void OnClickEdgeInObject(const _xy_& point, int message);
  virtual void OnClickReverseObject(const _xy_& point, int message);
  virtual void OnMoveShifts(platform::ui::View* view, int x, int y);
  virtual void OnClickShifts(const _xy_& point, int message);
  virtual void OnMoveOrientation(platform::ui::View* view, int x, int y);
  virtual void OnClickOrientation(const _xy_& point, int message);
  virtual void OnClickShiftsOrientation(const _xy_& point, int message);
  virtual void OnMoveOffsets(platform::ui::View* view, int x, int y);
  virtual void OnMoveSpacing(platform::ui::View* view, int x, int y);
  virtual void OnClickSpacing(const _xy_& point, int message);
  virtual void OnClickHideShow(const _xy_& point, int message);
  virtual void OnClickStartEndOffset(const _xy_& point, int message);
  virtual void OnClickPriority(const _xy_& point, int message);
  virtual void OnMoveNodeOfEdge(platform::ui::View* view, int x, int y);
  virtual void OnClickNodeOfEdge(const _xy_& point, int message);
  virtual void OnClickMirroring(const _xy_& point, int message);
  virtual void OnMovePatternOffset(platform::ui::View* view, int x, int y);

  // --- Object-level modes -------------------------------------------------------------
  // Mode 600's click: the object chosen among the features and unused
  // elements at the chart point is deleted with its geometry.
  virtual void OnClickDeleteObject(const _xy_& point, int message);
  // The rubber band of modes 588 and 598 ended (view corners): the
  // unprotected features inside go to the running mode.
  void OnSelectRect(const _xy_& viewCorner, const _xy_& viewOtherCorner);
  // Command 656: the spatial layers drawn over the chart ("ShowMode").
  void OnSpatialLayers();
  // Command 7011: the class through the add-object dialog, the dictionary
  // added to the chart when it lacks it (after asking), then the object
  // dialog for a new object of that class, one undo step.
  void OnCreateObject();
  // The objects at the point without features whose class is unknown or
  // not editable (no group-D attribute list); the number added.
  int FindEditableObjectsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out);

 private:
  void closeEditChartNow();
  void emptyEditChart();
  void fitEditChartFrame();
  bool copyIntoEditChart(std::uint32_t kind, std::int32_t index, _chart_* chart);
  bool startElementEdit(std::uint32_t kind, std::int32_t index, _chart_* chart);
  bool copyLineOrArea(std::uint32_t kind, std::int32_t index, _chart_* chart);
  std::int32_t identicalEdgeCopy(_chart_* chart, std::int32_t edge) const;
  void markDragCopy(std::int32_t copy, std::int32_t sourceRow);
  static bool isBearingPoint(_chart_* chart, std::int32_t row);
  int copyBearingPoint(_chart_* chart, std::int32_t row, std::int32_t* copy);
  void linkElement(_chart_* source, std::uint32_t kind, std::int32_t original, std::int32_t copy);
  // ImportElement from the given chart; a refusal's engine code goes to
  // *refused when asked for (left alone when nothing refused).
  std::int32_t importElement(_chart_* source, std::uint32_t kind, std::int32_t index, int* refused = nullptr);
  // The chart's DCF file with its backups rotated: the new file is written
  // beside it first, so a failed write leaves the old file and its backups.
  int writeChartFile(_chart_* chart, const std::string& name, bool asS57Cell);
  int writeWithBackups(_chart_* chart, const std::string& name);
  void readBackTest(const std::string& name);
  void registerEditCommands();
  void registerDisplayCommands();
  editor::ModeEnableContext enableContext() const;
  // The mode object of the mode being run; null in no mode and in a mode
  // without behaviour. Callers keep the pointer while the mode works: the
  // mode may be left, and another made, before it returns.
  std::shared_ptr<editor::EditMode> runningMode();
  // Leaves the mode on its own command (after asking when there is work to lose).
  void leaveModeByCommand();
  bool switchWithinObject(int id);
  void leaveMode();
  void enterMode(int mode);
  // The edit chart holds at least one node or edge.
  bool editChartHasWork() const;
  void updateModePrompt();
  void showStatusText();
  std::string featureClassTitle(std::int32_t row) const;
  void emptyQueriedSets();
  // Set Query's steps after the dialog: the result of the container's
  // current query combined with set f; false when the user ended it.
  bool evaluateIntoSet(editor::QueryContainer& container, int set);
  void storeQueryResult(int set, const std::vector<std::int32_t>& rows);
  bool deleteRows(const std::vector<std::int32_t>& rows, bool bulk);
  void dropQueriedSetsOfAnotherChart();
  editor::EditorUiPort& ui();
  using SnapshotList = std::deque<std::unique_ptr<editor::UndoSnapshot>>;
  int undoDepth() const;
  static void compactUndoList(SnapshotList& list, _chart_* chart);
  bool chartHasUnsavedChanges() const;
  bool restoreHead(SnapshotList& list, _chart_* chart);
  void afterUndoOrRedo();
  void takeBackEdgeInProgress(ChTopology* topology);
  // Edge input (the steps of a click or move).
  struct SnapTarget;
  void viewsChanged();
  void dropDeadInput();
  SnapTarget findSnapTarget(const _xy_& point, std::int32_t tolerance);
  SnapTarget nearestSegment(const _xy_& point, std::int32_t tolerance);
  SnapTarget highlightedTarget() const;
  void moveWithoutAnchor(const _xy_& point, std::int32_t tolerance);
  void moveFromStartNode(const _xy_& point, std::int32_t tolerance);
  void moveWithEdge(const _xy_& point, std::int32_t tolerance);
  void offerTarget(const CtxSelectionSet::Entry& anchor, const _xy_& point, std::int32_t tolerance, bool segments);
  void highlightAnchor(const CtxSelectionSet::Entry& anchor);
  bool collectNodeEdges(const _xy_& point, std::int32_t tolerance);
  void clickFirstPoint(const _xy_& point, const SnapTarget& target);
  void clickFromStartNode(_xy_ point, const SnapTarget& target);
  void clickArc(const _xy_& point);
  void clickHighlightedEdges();
  void clickWithEdge(_xy_ point, const SnapTarget& target);
  void rightClickEdgeInput(const _xy_& point);
  bool addEdgeByRightButton(const _xy_& point);
  std::int32_t splitAtTarget(const SnapTarget& target, const _xy_& point);
  std::int32_t sourceNodeOf(std::int32_t editNode) const;
  int addActiveEdge(std::int32_t begin, std::int32_t end, const std::vector<_xy_>& inner);
  int finishEdgeInProgress(std::int32_t endNode, bool lastIsEnd);
  void afterActiveChange();
  // The object in edit.
  void pickObject(const _xy_& point);
  std::uint32_t objectGeometryKind() const;
  std::int32_t editObject(std::uint32_t kind) const;
  int toggleInLine(std::int32_t line, std::int32_t edge);
  int toggleInArea(std::int32_t area, std::int32_t edge);
  int startObject(std::uint32_t kind, std::int32_t edge);
  void acceptObject();
  int acceptContour(std::int32_t editLine, std::int32_t line, std::vector<std::int32_t>& made);
  int acceptArea(std::int32_t editArea, std::int32_t area, std::vector<std::int32_t>& made, bool& keepMode);
  void drawMarkedEdges(platform::gdi::HDC dc, _chart_* chart, const std::vector<std::uint8_t>& marks, int style,
                       int width, platform::gdi::COLORREF colour, const platform::gdi::RECT& clip);
  bool markLineEdges(_chart_* chart, std::int32_t line, std::vector<std::uint8_t>& marks,
                     const platform::gdi::RECT& clip);
  void finishAccepted(std::uint32_t kind, std::int32_t object, const std::vector<std::int32_t>& made);
  // Single nodes, vertices and edges (the modes 511, 522, 523, 543, 563 to 566, 583).
  std::int32_t viewPixelLength(const _xy_& point);
  bool chartPointOf(int x, int y, _xy_& point);
  void highlightOnly(const CtxSelectionSet::Entry& entry);
  void clearHighlight();
  void afterElementEdit(bool snapshot);
  int restoreMirror(std::uint32_t& word);
  bool placePointObject(std::int32_t node);
  void hoverElement(const _xy_& point, std::int32_t tolerance);
  void findEditVertex(const std::vector<std::int32_t>& edges, bool withNodes, std::uint32_t& word,
                      const _xy_& point, std::int32_t tolerance);
  void dragVertex(_xy_ point);
  void dragNode(_xy_ point, std::int32_t tolerance);
  void pickForEditing(const _xy_& point);
  void applyNodeMove();
  int mergeNodeInto(std::int32_t node, std::int32_t target);
  void clickPickedEdge();
  void rightClickEditVertex(const _xy_& point);
  void pickEdgeEnd(const _xy_& point);
  void detachMovingEnd(std::int32_t mirror);
  std::vector<std::int32_t> areasUsingEdge(std::int32_t edge);
  std::vector<std::int32_t> mergeCandidate(const _xy_& point, std::int32_t tolerance);
  // The cut by the accepted areas and the end of the cutting mode.
  void cutByAcceptedAreas(const std::vector<std::int32_t>& areas);
  static std::int32_t pickIndexOf(std::uint32_t word);
  // The paper-chart parameter modes.
  std::vector<std::int32_t> parameterCandidates(const _xy_& point);
  bool pickParameterObjects(const _xy_& point);
  void writeDragStarts(const _xy_& point);
  double slantAt(const ChFeature* copy, const _xy_& anchor, const _xy_& cursor);
  void forEachDragCopy(const std::function<void(std::int32_t row, const ChFeature* f, const std::string& start)>& step);
  void forEachSourceCopy(const std::function<void(std::int32_t row, const ChFeature* f)>& step);
  void endParameterDrag(_chart_* active);
  void toPaperOffset(const _xy_& at, std::int32_t& dx, std::int32_t& dy);
  _xy_ viewCentreChartPoint();
  void clickParameterMode(const _xy_& point, int message);
  void acceptParameterValues();
  void toggleByteAttribute(const _xy_& point, int message, std::int16_t code);
  std::int16_t offsetOrSpacingAttribute() const;
  int bearingFlag();
  double bearingFromShiftedAnchor(const ChFeature* copy, const _xy_& point);
  void setRotationCentre(const _xy_& centre);
  void acceptDistanceDirection(const _xy_& point);
  void turnShifts(const _xy_& cursor);
  int offsetEndAt(std::int32_t row, const _xy_& click);
  std::int32_t lineOffsetAt(const std::vector<_xy_>& points, const _xy_& cursor, bool end);
  // The object-level modes.
  std::vector<std::uint32_t> deletableAtPoint(const _xy_& point);
  void deleteFeatureWithGeometry(std::int32_t row);
  void editFeatureOnChart(std::int32_t row, int wantedKind);

  std::string m_recentSaveFolder;

  _chart_* m_editChart = nullptr;
  _chart_* m_editChartSource = nullptr;
  _chart_* m_dragChart = nullptr;

  int m_editMode = 0;
  std::shared_ptr<editor::EditMode> m_mode;  // made for m_editMode when first asked for
  std::uint32_t m_objectInEdit = 0;
  int m_featureSpatialKind = 0;
  int m_pickedVertex = -1;
  int m_edgeSubMode = 0;
  std::int32_t m_startNode = 0;
  std::int32_t m_edgeInProgress = 0;
  OverlayPens m_overlay;
  std::array<std::uint32_t, 4> m_colours{0xFFFF00, 0x0000FF, 0x808080, 0xFFFFFF};
  int m_gridStep = 0;
  int m_descriptorLabelMode = 0;
  int m_repaintBatches = 0;
  bool m_repaintPending = false;
  PolylineOverlay m_signTrack;
  bool m_foundListBusy = false;
  _xy_ m_arcCentre{};
  int m_chooserStyle = 0;
  std::uint32_t m_pickState = 0;
  _xy_ m_lastCursor{};
  bool m_cursorSeen = false;
  int m_cursorNumber = 0;
  std::string m_prompt;
  CtxSelectionSet m_selection;

  std::array<editor::Filter, kQueriedSetCount> m_queried;
  int m_activeQuerySet = 0;  // 1 to 8, 0 none
  int m_shownQueryContainer = -1;
  std::array<editor::QueryContainer, kQueryContainerCount> m_queryContainers;
  std::string m_recentQueryFolder;
  DraskEditorTree* m_editorTree = nullptr;
  _chart_* m_queriedChart = nullptr;  // the chart the sets' rows belong to
  std::vector<std::int32_t> m_queriedCache;
  std::int32_t m_queriedCacheLength = -1;  // -1 not built, 0 nothing to show

  SnapshotList m_undo;  // newest first
  SnapshotList m_redo;
  std::uint32_t m_savedTableCounter = 0;
  std::uint32_t m_savedTopologyCounter = 0;

  editor::EditorUiPort* m_ui = nullptr;
  const std::atomic<bool>* m_javaRunning = nullptr;
};
