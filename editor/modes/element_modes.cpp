// The modes that edit nodes, edges and the object in edit.

#include <memory>

#include "chart/model/element_edit.h"
#include "chart/model/topology.h"
#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "editor/modes/mode_families.h"

namespace editor {

namespace {

// The kinds that selectedKind returns for highlighted entries. The object in edit and the pick
// state are compared with the kChKind values instead, so the two sets must not be mixed.
constexpr int kNode = kCtxSelectNode;
constexpr int kEdge = kCtxSelectEdge;
constexpr int kVertex = kCtxSelectVertex;

// Cursors that are no resources: the view shows its default editing cursor.
constexpr int kCursorAcceptVertex = 10563;
constexpr int kCursorReverseObject = 10566;

// The centre of the chart's coordinate extent, each coordinate the sum of
// the two limits halved toward zero (in 64 bits: the sum of two limits
// overflows 32).
_xy_ extentCentre(const ChTopology& topology) {
  // Limits of -7 and 2 add up to -5 and give -2, not -3. Limits of 2000000000 and 2100000000 add
  // up to 4100000000, which needs the wide type, while the half, 2050000000, fits again: a mean
  // lies between its limits, so the narrowing cast loses nothing.
  return {static_cast<std::int32_t>((std::int64_t{topology.xmin} + topology.xmax) / 2),
          static_cast<std::int32_t>((std::int64_t{topology.ymin} + topology.ymax) / 2)};
}

// 511: a new node, placed or linked to the object in edit. The mode starts
// with a node at the centre of the chart in the edit chart.
class CreateNodeMode final : public EditMode {
 public:
  explicit CreateNodeMode(DraskEditorDoc& doc) : EditMode(doc, kModeCreateNode) {}
  std::optional<int> activate() override {
    _chart_* active = doc().GetActiveChart();
    _chart_* edit = doc().GetEditChart();
    // An edit chart that already exists is used as it is; a new one is prepared only when there is
    // none.
    if (!edit) edit = doc().PrepareEditChart(active);
    // Without an edit chart the mode still starts, just without the waiting node, unlike the edge
    // and object modes, which refuse to start.
    if (edit) {
      std::int32_t node = 0;
      ch_CreateNode(&edit->topology, &node, extentCentre(active->topology));
    }
    return id();
  }
  // Like the other modes here, this one passes moves and clicks to the document, which does the
  // editing. The mode itself decides how it starts, what a cancel drops and which prompt fits.
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveCreateNode(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickCreateNode(point, kLeftButtonUp); }
  void showPrompt() override {
    const int count = selectedCount();
    const int first = selectedKind(0);
    // With an object in edit the click links it to a node, and the highlighted kind tells which:
    // none means a new node, a vertex means splitting its edge first. Without an object, any
    // highlight is taken as a vertex to split at.
    if (doc().IsObjectInEdit()) {
      if (count == 0) prompt({"L - Link object to new node;  R - Cancel;", 162});
      else if (first == kNode) prompt({"L - Link object to highlighted node;  R - Cancel;", 180});
      else if (first == kVertex) prompt({"L - Link object to new node (splitting edge);  R - Cancel;", 179});
    } else {
      prompt(count > 0 ? ModePrompt{"L - Split edge in highlighted vertex;  R - Cancel;", 179}
                       : ModePrompt{"L - Set new node;  R - Cancel;", 162});
    }
  }

 protected:
  // The object in edit and a drag go with the mode.
  bool dropStep(const _xy_&) override {
    // The result is false even if a drag was cancelled, so that EditMode::cancel goes on to leave
    // the mode: a single right click clears the object and the drag and ends the mode.
    doc().SetObjectInEdit(0);
    doc().CancelDrag();
    return false;
  }
};

// 521 and 542: edges drawn into the edit chart and the active chart; the
// right button takes back the input step by step.
class EdgeInputMode final : public EditMode {
 public:
  EdgeInputMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
  std::optional<int> activate() override {
    // Creating an edge needs an edit chart and declares an edge as the object in edit. Adding
    // edges starts without either, because its object comes from CreateObjectMode or is still to
    // be selected, as its prompt says.
    if (id() == kModeCreateEdge) {
      // The refusal comes before the object in edit is set, so a failed start leaves that state
      // alone and the document keeps its mode.
      if (!doc().GetEditChart() && !doc().PrepareEditChart(doc().GetActiveChart())) return std::nullopt;
      doc().SetObjectInEdit(kChKindEdge);
    }
    return id();
  }
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveEdgeInput(view, p); }
  void click(const _xy_& point) override { doc().OnClickEdgeInput(point, kLeftButtonUp); }
  // Replaces the whole cancel rather than dropStep, so the usual rule of leaving the mode when no
  // step is dropped does not apply here; the document decides what the right button takes back.
  // The flag is false for edge input and true for RemoveEdgeMode, which shares the method.
  void cancel(const _xy_& point) override { doc().CancelEdgeInputStep(point, false); }
  // An edge under way or a start node decides the prompt first; without
  // them it tells where the next edge starts.
  void showPrompt() override {
    // Tested before everything else, since without an object there is nothing an edge could be
    // added to and the highlight does not matter yet.
    if (id() == kModeAddEdge && !doc().IsObjectInEdit()) {
      prompt({"L - Select object to add edge;  R - Cancel;", 182});
      return;
    }
    // A true result means that the document has already shown a prompt for the input under way,
    // and a second one here would overwrite it.
    if (doc().UpdateEdgeInputPrompt()) return;
    if (id() == kModeAddEdge) {
      showAddEdgePrompt();
      return;
    }
    const int count = selectedCount();
    const int first = selectedKind(0);
    // Two highlighted vertices mean a point on the stretch between them, one means the vertex
    // itself. The test with the count of 2 has to come before the plain vertex test, which would
    // otherwise catch both cases.
    if (first == kNode) prompt({"L - Set highlighted node to start;  R - Cancel;", 165});
    else if (first == kVertex && count == 2)
      prompt({"L - Set new node to start (splitting edge between highlighted vertexes);  R - Cancel;", 164});
    else if (first == kVertex) prompt({"L - Set new node to start (splitting edge at highlighted vertex);  R - Cancel;", 163});
    else prompt({"L - Set new node to start;  R - Cancel;", 162});
  }

 private:
  void showAddEdgePrompt() {
    const int count = selectedCount();
    const int first = selectedKind(0);
    // The setting changes the prompt just while a vertex is highlighted: the right button then
    // adds the edge instead of accepting the object. Two vertices show cursor 194 with the setting
    // and 192 without it, one vertex 193 or 189. The tests run from the narrowest to the widest,
    // so their order matters.
    const bool byRight = Settings().addEdgeByRButton;
    if (first == kNode) prompt({"L - Set highlighted node to start;  R - Accept;", 190});
    else if (first == kVertex && byRight && count == 2)
      prompt({"L - Set new node to start (splitting edge between highlighted vertexes);  R - Add edge;", 194});
    else if (first == kVertex && byRight)
      prompt({"L - Set new node to start (splitting edge at highlighted vertex);  R - Add edge;", 193});
    else if (first == kVertex && count == 2)
      prompt({"L - Set new node to start (splitting edge between highlighted vertexes);  R - Accept;", 192});
    else if (first == kVertex) prompt({"L - Set new node to start (splitting edge at highlighted vertex);  R - Accept;", 189});
    else prompt({"L - Set new node to start;  R - Accept;", 188});
  }
};

// 541 and 551: a new line or area; the edges are added in mode 542.
class CreateObjectMode final : public EditMode {
 public:
  CreateObjectMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
  // Serves as an entrance: it prepares the edit chart, names the kind of the new object and hands
  // over to another mode by returning that mode's id. The class therefore needs no mouse handling
  // or prompt of its own.
  std::optional<int> activate() override {
    if (!doc().GetEditChart() && !doc().PrepareEditChart(doc().GetActiveChart())) return std::nullopt;
    // Must be set before the handover: EdgeInputMode in the adding mode asks the user to select an
    // object when none is in edit.
    doc().SetObjectInEdit(id() == kModeCreateContour ? kChKindLine : kChKindArea);
    return kModeAddEdge;
  }
};

// 522: two edges meeting at a node become one.
class MergeEdgesMode final : public EditMode {
 public:
  explicit MergeEdgesMode(DraskEditorDoc& doc) : EditMode(doc, kModeMergeEdges) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveMergeEdges(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickMergeEdges(point, kLeftButtonUp); }
  void showPrompt() override {
    // Any highlight at all is taken as edges ready to merge; the kind of the entries is not looked
    // at.
    prompt(selectedCount() > 0 ? ModePrompt{"L - Merge highlighted edges;  R - Cancel;", 198}
                               : ModePrompt{"L - Select common node of edges to merge;  R - Cancel;", 182});
  }
};

// 523: an edge split at a vertex or a point.
class SplitEdgeMode final : public EditMode {
 public:
  explicit SplitEdgeMode(DraskEditorDoc& doc) : EditMode(doc, kModeSplitEdge) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveSplitEdge(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickSplitEdge(point, kLeftButtonUp); }
  void showPrompt() override {
    // The size of the selection is the state. Three entries mean a position along the edge, where
    // band mode 7 changes the wording to a split between vertexes but keeps the cursor; two mean a
    // highlighted vertex. Any other number, 1 included, asks for an edge.
    const int count = selectedCount();
    if (count == 3) {
      prompt(doc().Selection().GetBandMode() == 7 ? ModePrompt{"L - Split edge between vertexes; R - Cancel;", 164}
                                                  : ModePrompt{"L - Split edge in current position;  R - Cancel;", 164});
    } else if (count == 2) {
      prompt({"L - Split edge in higlighted vertex;  R - Cancel;", 163});
    } else {
      prompt({"L - Select edge to split;  R - Cancel;", 182});
    }
  }
};

// 543: edges taken out of the object in edit; the right button ends the
// object's edit as edge input does.
class RemoveEdgeMode final : public EditMode {
 public:
  explicit RemoveEdgeMode(DraskEditorDoc& doc) : EditMode(doc, kModeRemoveEdge) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveRemoveEdge(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickRemoveEdge(point, kLeftButtonUp); }
  // Passes true where edge input passes false, which is how the shared document method knows that
  // edges are being removed.
  void cancel(const _xy_& point) override { doc().CancelEdgeInputStep(point, true); }
  void showPrompt() override {
    // The missing object is tested first, so a highlight at that stage does not count as an edge
    // to delete. From the moment an object is in edit, the right button accepts instead of
    // cancelling.
    if (!doc().IsObjectInEdit()) prompt({"L - Select object to delete edge;  R - Cancel;", 182});
    else if (selectedCount() > 0) prompt({"L - Delete highlighted edge;  R - Accept;", 197});
    else prompt({"L - Select edge to delete;  R - Accept;", 196});
  }
};

// 563: nodes and vertices moved, added and deleted.
class EditVertexMode final : public EditMode {
 public:
  explicit EditVertexMode(DraskEditorDoc& doc) : EditMode(doc, kModeEditVertex) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveEditVertex(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickEditVertex(point, kLeftButtonUp); }
  // Depending on the state, the right button releases a node or edge, deletes a vertex, accepts
  // the object or leaves the mode. The plain choice between dropping and leaving cannot express
  // this, so the document handles the whole cancel.
  void cancel(const _xy_& point) override { doc().CancelVertexEditStep(point); }
  void showPrompt() override {
    const int count = selectedCount();
    const int first = selectedKind(0);
    const bool object = doc().IsObjectInEdit();
    const std::uint32_t pick = doc().GetPickState();
    // The pick state is 0 when nothing is picked and otherwise holds the kind in its low byte. It
    // is tested before the highlight because a picked element decides what the buttons do; the
    // same highlighted node means a merge while a node is picked and a pick when none is.
    if (pick != 0 && (pick & 0xFF) == kChKindNode) {
      prompt(count > 0 ? ModePrompt{"L - Merge with highlighted node;  R - Release node;", 184}
                       : ModePrompt{"L - Set new node position;  R - Release node;", 183});
    } else if (pick != 0) {
      // Vertex numbers start at 0 here, so a negative one means that the edge is picked but none
      // of its vertices. A highlighted vertex then counts before the object in edit, since the
      // right button would delete it.
      if (doc().GetPickedVertex() >= 0) prompt({"L - Set new vertex position;  R - Release vertex;", 186});
      else if (count > 0) prompt({"L - Move highlighted vertex;  R - Delete highlighted vertex;", 185});
      else if (object) prompt({"L - Add new vertex;  R - Accept;", kCursorAcceptVertex});
      else prompt({"L - Add new vertex;  R - Release edge;", 187});
    } else if (first == kEdge) {
      // From here on nothing is picked and the highlight alone tells what a click would take. The
      // object in edit changes the right button from cancel to accept, except over an edge.
      prompt({"L - Set edge to edit;  R - Cancel;", 181});
    } else if (first == kNode) {
      prompt(object ? ModePrompt{"L - Move node;  R - Accept;", kCursorAcceptVertex}
                    : ModePrompt{"L - Move node;  R - Cancel;", 181});
    } else {
      prompt(object ? ModePrompt{"L - Add new vertex;  R - Accept;", kCursorAcceptVertex}
                    : ModePrompt{"L - Select spatial object to edit;  R - Cancel;", 182});
    }
  }
};

// 564 and 565: an edge masked or reversed.
class EdgeInObjectMode final : public EditMode {
 public:
  EdgeInObjectMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveEdgeInObject(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickEdgeInObject(point, kLeftButtonUp); }
  void showPrompt() override {
    const bool some = selectedCount() > 0;
    // Masking and reversing share their move and click handlers; within this class the id changes
    // the wording and the cursor, nothing else.
    if (id() == kModeHideShowEdge) {
      prompt(some ? ModePrompt{"L - Mask highlighted edge;  R - Cancel;", 199}
                  : ModePrompt{"L - Select edge to mask;  R - Cancel;", 182});
    } else {
      prompt(some ? ModePrompt{"L - Reverse highlighted edge;  R - Cancel;", 200}
                  : ModePrompt{"L - Select edge to reverse;  R - Cancel;", 182});
    }
  }
};

// 566: a linear object reversed.
class ReverseObjectMode final : public EditMode {
 public:
  explicit ReverseObjectMode(DraskEditorDoc& doc) : EditMode(doc, kModeReverseObject) {}
  // There is no move handler, so the default one applies and mouse moves do nothing in this mode.
  void click(const _xy_& point) override { doc().OnClickReverseObject(point, kLeftButtonUp); }
  void showPrompt() override {
    prompt(selectedCount() > 0 ? ModePrompt{"L - Reverse highlighted object;  R - Cancel", kCursorReverseObject}
                               : ModePrompt{"L - Select linear object to reverse;  R - Cancel", 182});
  }
};

// 583: an edge's begin or end node set anew.
class NodeOfEdgeMode final : public EditMode {
 public:
  explicit NodeOfEdgeMode(DraskEditorDoc& doc) : EditMode(doc, kModeNodeOfEdge) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveNodeOfEdge(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickNodeOfEdge(point, kLeftButtonUp); }
  // The picked vertex above 0 says the begin node is set, else the end node.
  void showPrompt() override {
    const int first = selectedKind(0);
    const bool begin = doc().GetPickedVertex() > 0;
    // With an edge in edit, a highlighted node is taken as the new end and no highlight means that
    // a node is created. Before that, the highlight is the edge to be edited, so the same click
    // first picks the edge and later sets its node.
    if (doc().IsObjectInEdit() && first == kNode) {
      prompt(begin ? ModePrompt{"L - Set beg. node;  R - Cancel;", 180} : ModePrompt{"L - Set end node;  R - Cancel;", 180});
    } else if (doc().IsObjectInEdit()) {
      prompt(begin ? ModePrompt{"L - Create new beg. node;  R - Cancel;", 162}
                   : ModePrompt{"L - Create new end node;  R - Cancel;", 162});
    } else {
      prompt(first == kEdge ? ModePrompt{"L - Edit highlighted edge;  R - Cancel;", 181}
                            : ModePrompt{"L - Select edge to edit;  R - Cancel;", 182});
    }
  }

 protected:
  // The edge being edited goes; a drag of its end is the step under way.
  bool dropStep(const _xy_&) override {
    // Both resets happen whether or not a drag is running; the drag alone decides the result.
    // After a dropped drag the mode stays and asks for an edge again, as no object is in edit any
    // more. Without a drag the right click leaves the mode.
    doc().SetObjectInEdit(0);
    doc().SetPickedVertex(0);
    return doc().CancelDrag() != 0;
  }
};

}  // namespace

// Classes that serve two ids receive the id, while the others fix their own in the constructor.
// Null for an id that is not listed sends MakeEditMode on to the next family.
std::unique_ptr<EditMode> MakeElementMode(DraskEditorDoc& doc, int id) {
  switch (id) {
    case kModeCreateNode: return std::make_unique<CreateNodeMode>(doc);
    case kModeCreateEdge:
    case kModeAddEdge: return std::make_unique<EdgeInputMode>(doc, id);
    case kModeCreateContour:
    case kModeCreateArea: return std::make_unique<CreateObjectMode>(doc, id);
    case kModeMergeEdges: return std::make_unique<MergeEdgesMode>(doc);
    case kModeSplitEdge: return std::make_unique<SplitEdgeMode>(doc);
    case kModeRemoveEdge: return std::make_unique<RemoveEdgeMode>(doc);
    case kModeEditVertex: return std::make_unique<EditVertexMode>(doc);
    case kModeHideShowEdge:
    case kModeReverseEdge: return std::make_unique<EdgeInObjectMode>(doc, id);
    case kModeReverseObject: return std::make_unique<ReverseObjectMode>(doc);
    case kModeNodeOfEdge: return std::make_unique<NodeOfEdgeMode>(doc);
    default: return nullptr;
  }
}

}  // namespace editor
