#include "workspace/ctx_tree_view.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <ostream>
#include <new>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "chart/model/feature_view.h"
#include "chart/model/dataset_params.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_values.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_slots.h"
#include "platform/ui/qt_support.h"
#include "support/tool/printf_text.h"
#include "support/dictionary/dict_handle.h"
#include "workspace/ctx_sheet_doc.h"

using namespace ctx_tree;
using chart::model::Elements;
using platform::ui::UniTreeItem;
using platform::ui::UniTreeModel;

namespace {

constexpr std::int32_t kNullCoordinate = static_cast<std::int32_t>(0x80000000);

std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string number(long long value) { return ascii(std::to_string(value)); }

std::u16string textOf(const CUniString& text) { return std::u16string(text.Text()); }

std::u16string ansi(const char* text) { return textOf(CUniString::CUniStringFromA(text ? text : "")); }

QString toQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool isNullPoint(const _xy_& point) { return point.x == kNullCoordinate || point.y == kNullCoordinate; }

// Whether an edge index names a 3D edge (a point set).
bool is3DEdge(const Elements& elements, std::int32_t edge) {
  return elements.edges().contains(edge) && elements.edges()[edge].is3D();
}

// The member at position p of a list, or -1 past its end.
std::int32_t memberAt(std::span<const std::uint32_t> list, std::int32_t p) {
  return p >= 0 && p < static_cast<std::int32_t>(list.size()) ? static_cast<std::int32_t>(list[static_cast<std::size_t>(p)])
                                                                : -1;
}

// Feature image by the kind of its geometry.
int featureImage(const ChFeature* record, const ChTopology* topology) {
  ChElementRef* ref = ch_GetFeatureGeomRef(const_cast<ChFeature*>(record));
  if (!ref) return kImageFeatureOnly;
  switch (chRefBits(*ref) & 0xF) {
    case kChKindNode: return kImageNode;
    case kChKindEdge: return is3DEdge(Elements(topology), chRefIndex(*ref)) ? kImageEdge3D : kImageLine;
    case kChKindLine: return kImageLine;
    case kChKindArea: return kImageArea;
    default: return kImageFeatureOnly;
  }
}

}  // namespace

// What the four topology lists differ in.
struct CtxTreeView::ElementKind {
  std::uint32_t rootTag;
  std::uint32_t groupTag;
  int groupImage;
  bool sortable;  // nodes and edges may be listed by record name
  ElementText text;
  std::uint32_t kind;  // the element kind listed
  int (*image)(const Elements&, std::int32_t);
};

CtxTreeView::CtxTreeView() : m_model(std::make_unique<UniTreeModel>()) { RegisterCommands(CommandTable()); }

std::span<const TreeCommand<CtxTreeView>> CtxTreeView::CommandTable() {
  using T = CtxTreeView;
  static const TreeCommand<T> kCommands[] = {
      {kCmdTreeOverviewThenHighlight, kCmdTreeOverviewThenHighlight,
       [](T& t, int) {
         t.m_action = kCmdTreeHighlight;
         t.ApplyActionToSelection(1);
       }},
      // Highlight and Overview are the action the selection takes; each switches itself on and off.
      {kCmdTreeHighlight, kCmdTreeHighlight, [](T& t, int id) { t.OnActionCommand(id); }, nullptr,
       [](const T& t) { return t.m_action == kCmdTreeHighlight; }},
      {kCmdTreeOverview, kCmdTreeOverview, [](T& t, int id) { t.OnActionCommand(id); }, nullptr,
       [](const T& t) { return t.m_action == kCmdTreeOverview; }},
      {kCmdTreePreviousObject, kCmdTreePreviousObject, [](T& t, int) { t.OnPreviousObject(); }},
      // Only a branch is saved: an item with children, loaded or still to come.
      {kCmdTreeSaveToFile, kCmdTreeSaveToFile, [](T& t, int) { t.SaveBranchToFile(t.m_chart); },
       [](const T& t) { return t.m_selected.isValid() && t.m_model->hasChildren(t.m_selected); }},
  };
  return kCommands;
}

std::span<const TreeMenuRow<CtxTreeView>> CtxTreeView::MenuTable() {
  static const TreeMenuRow<CtxTreeView> kMenu[] = {
      {kCmdTreeOverviewThenHighlight, "Overview then Highlight"},
      {kCmdTreeHighlight, "&Highlight"},
      {kCmdTreeOverview, "&Overview"},
      {0},
      {kCmdTreePreviousObject, "Previous Object"},
      {0},
      {kCmdTreeSaveToFile, "Save to File"},
  };
  return kMenu;
}

CtxTreeView::~CtxTreeView() = default;

CtxSheetDoc* CtxTreeView::GetDocument() const { return static_cast<CtxSheetDoc*>(View::GetDocument()); }

// ---- Items -----------------------------------------------------------------------------------

std::uint32_t CtxTreeView::ItemData(const QModelIndex& item) const {
  return item.data(UniTreeModel::DataWordRole).toUInt();
}

int CtxTreeView::ItemImage(const QModelIndex& item) const { return item.data(UniTreeModel::ImageRole).toInt(); }

std::u16string CtxTreeView::ItemText(const QModelIndex& item) const { return m_model->ItemText(item); }

bool CtxTreeView::IsExpanded(const QModelIndex& item) const {
  return item.data(UniTreeModel::StateRole).toUInt() & platform::ui::TVIS_EXPANDED;
}

bool CtxTreeView::HasChildItems(const QModelIndex& item) const { return item.isValid() && m_model->rowCount(item) > 0; }

void CtxTreeView::SetExpanded(const QModelIndex& item, bool expanded) {
  if (!item.isValid()) return;
  const std::uint32_t state = item.data(UniTreeModel::StateRole).toUInt();
  m_model->setData(item, expanded ? state | platform::ui::TVIS_EXPANDED : state & ~platform::ui::TVIS_EXPANDED,
                   UniTreeModel::StateRole);
  if (m_control) m_control->ShowExpanded(item, expanded);
}

void CtxTreeView::OnItemExpandedByControl(const QModelIndex& item, bool expanded) {
  if (!item.isValid()) return;
  const std::uint32_t state = item.data(UniTreeModel::StateRole).toUInt();
  m_model->setData(item, expanded ? state | platform::ui::TVIS_EXPANDED : state & ~platform::ui::TVIS_EXPANDED,
                   UniTreeModel::StateRole);
}

void CtxTreeView::SelectItem(const QModelIndex& item) {
  m_selected = item;
  if (m_control) m_control->ShowSelected(item);
}

void CtxTreeView::OnSelectionChanged(const QModelIndex& item) {
  m_selected = item;
  ApplySelection();
}

void CtxTreeView::SetItemText(const QModelIndex& item, const std::u16string& text) {
  if (item.isValid()) m_model->setData(item, toQString(text), Qt::DisplayRole);
}

QModelIndex CtxTreeView::InsertExpandableItem(const std::u16string& text, const QModelIndex& parent, int position,
                                              std::uint32_t data, int image) {
  UniTreeItem item;
  item.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM | platform::ui::TVIF_IMAGE |
              platform::ui::TVIF_SELECTEDIMAGE | platform::ui::TVIF_CHILDREN;
  item.text = text;
  item.data = data;
  item.image = item.selectedImage = image;
  item.children = 1;
  return m_model->InsertItemAt(parent, position, item);
}

QModelIndex CtxTreeView::InsertExpandableItemA(const std::string& text, const QModelIndex& parent, int position,
                                               std::uint32_t data, int image) {
  return InsertExpandableItem(ansi(text.c_str()), parent, position, data, image);
}

QModelIndex CtxTreeView::InsertLeafItem(const std::u16string& text, const QModelIndex& parent, std::uint32_t data,
                                        int image, int position) {
  UniTreeItem item;
  item.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM | platform::ui::TVIF_IMAGE |
              platform::ui::TVIF_SELECTEDIMAGE;
  item.text = text;
  item.data = data;
  item.image = item.selectedImage = image;
  return m_model->InsertItemAt(parent, position, item);
}

// ---- Finding items ---------------------------------------------------------------------------

QModelIndex CtxTreeView::FindChildItem(std::uint32_t tag, std::uint32_t index, const QModelIndex& parent) const {
  if (parent.isValid() && index != 0) {
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
      const QModelIndex child = m_model->index(row, 0, parent);
      if (ItemData(child) == Data(tag, index)) return child;
    }
    return {};
  }
  const QModelIndex root = FindItemByData(Data(tag, 0));
  if (!root.isValid() || index == 0) return root;
  for (int row = 0; row < m_model->rowCount(root); ++row) {
    const QModelIndex child = m_model->index(row, 0, root);
    if (IndexOf(ItemData(child)) == index) return child;
  }
  return {};
}

QModelIndex CtxTreeView::FindItemByData(std::uint32_t data, const QModelIndex& start) const {
  // Depth first from start through its following siblings and all their descendants.
  const QModelIndex first = start.isValid() ? start : m_model->index(0, 0);
  if (!first.isValid()) return {};
  const QModelIndex parent = first.parent();
  for (int row = first.row(); row < m_model->rowCount(parent); ++row) {
    const QModelIndex item = m_model->index(row, 0, parent);
    if (ItemData(item) == data) return item;
    if (m_model->rowCount(item) > 0) {
      const QModelIndex found = FindItemByData(data, m_model->index(0, 0, item));
      if (found.isValid()) return found;
    }
  }
  return {};
}

QModelIndex CtxTreeView::FindNodesGroup() const { return FindChildItem(kNodes, 0, {}); }
QModelIndex CtxTreeView::FindEdgesGroup() const { return FindChildItem(kEdges, 0, {}); }
QModelIndex CtxTreeView::FindContoursGroup() const { return FindChildItem(kContours, 0, {}); }
QModelIndex CtxTreeView::FindAreasGroup() const { return FindChildItem(kAreas, 0, {}); }
QModelIndex CtxTreeView::FindFeatureObjectsGroup() const { return FindChildItem(kFeatureObjects, 0, {}); }
QModelIndex CtxTreeView::FindNodeItem(std::int32_t n) const { return FindItemByData(Data(kNodes, n)); }
QModelIndex CtxTreeView::FindEdgeItem(std::int32_t n) const { return FindItemByData(Data(kEdges, n)); }
QModelIndex CtxTreeView::FindContourItem(std::int32_t n) const { return FindItemByData(Data(kContours, n)); }
QModelIndex CtxTreeView::FindAreaItem(std::int32_t n) const { return FindItemByData(Data(kAreas, n)); }
QModelIndex CtxTreeView::FindFeatureItem(std::int32_t row) const { return FindItemByData(Data(kFeature, row)); }

QModelIndex CtxTreeView::FindDictionaryItem(std::int32_t identifier) const {
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return {};
  for (int position = table->dictionaryCount - 1; position >= 0; --position)
    if (Dict_GetVersion(ch_ChartDictionary(table, position)) == identifier)
      return FindItemByData(Data(kFeatureObjects, position + 1));
  return {};
}

QModelIndex CtxTreeView::FindClassItem(std::uint32_t code, std::int32_t dictionaryIdentifier) const {
  const QModelIndex dictionary = FindDictionaryItem(dictionaryIdentifier);
  const QModelIndex start = dictionary.isValid() ? m_model->index(0, 0, dictionary) : QModelIndex();
  if (dictionary.isValid() && !start.isValid()) return {};
  return FindItemByData(Data(kClass, code), start);
}

QModelIndex CtxTreeView::FindFeatureObjectsRoot() const {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const QModelIndex root = m_model->index(row, 0);
    if (ItemData(root) == Data(kFeatureObjects, 0)) return root;
  }
  return {};
}

bool CtxTreeView::IsNodesExpanded() const { return HasChildItems(FindNodesGroup()); }
bool CtxTreeView::IsEdgesExpanded() const { return HasChildItems(FindEdgesGroup()); }
bool CtxTreeView::IsContoursExpanded() const { return HasChildItems(FindContoursGroup()); }
bool CtxTreeView::IsAreasExpanded() const { return HasChildItems(FindAreasGroup()); }

QModelIndex CtxTreeView::GetGrandparentItem(const QModelIndex& item) const { return item.parent().parent(); }

// ---- Whole tree ------------------------------------------------------------------------------

void CtxTreeView::OnInitialUpdate() { ShowChart(nullptr, kShowInitial); }

void CtxTreeView::CollapseItem(const QModelIndex& item) {
  platform::ui::WaitCursor wait;
  SelectItem(item);
  if (m_model->rowCount(item) > 0) m_model->removeRows(0, m_model->rowCount(item), item);
  SetExpanded(item, false);
}

void CtxTreeView::CollapseAll() {
  platform::ui::WaitCursor wait;
  if (CtxSheetDoc* document = GetDocument()) document->ClearSelection(1);
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const QPersistentModelIndex root = m_model->index(row, 0);
    if (ItemData(root) == Data(kDescription, 0)) {
      SelectItem(root);
      SetExpanded(root, false);
    } else {
      CollapseItem(root);
    }
  }
}

std::uint32_t CtxTreeView::SetDescriptionMode(std::uint32_t mode) {
  const std::uint32_t previous = m_descriptionMode;
  if (mode == previous) return previous;
  m_descriptionMode = mode;
  const QModelIndex features = FindFeatureObjectsGroup();
  if (!features.isValid()) return previous;
  platform::ui::WaitCursor wait;
  for (int d = 0; d < m_model->rowCount(features); ++d) {
    const QModelIndex dictionary = m_model->index(d, 0, features);
    for (int c = 0; c < m_model->rowCount(dictionary); ++c) {
      const QModelIndex cls = m_model->index(c, 0, dictionary);
      for (int f = 0; f < m_model->rowCount(cls); ++f) {
        const QModelIndex feature = m_model->index(f, 0, cls);
        if (TagOf(ItemData(feature)) == kFeature) SetItemText(feature, GetFeatureText(IndexOf(ItemData(feature))));
      }
    }
  }
  return previous;
}

void CtxTreeView::RefreshNodeAndEdgeTexts() {
  platform::ui::WaitCursor wait;
  const auto renew = [this](const QModelIndex& root, std::uint32_t tag, ElementText text) {
    for (int row = 0; row < m_model->rowCount(root); ++row) {
      const QModelIndex item = m_model->index(row, 0, root);
      if (TagOf(ItemData(item)) == tag) SetItemText(item, (this->*text)(IndexOf(ItemData(item))));
    }
  };
  if (const QModelIndex nodes = FindNodesGroup(); nodes.isValid()) renew(nodes, kNodes, &CtxTreeView::GetNodeText);
  if (const QModelIndex edges = FindEdgesGroup(); edges.isValid()) renew(edges, kEdges, &CtxTreeView::GetEdgeText);
}

ChFeatureTable* CtxTreeView::GetFeatureTable() const { return m_chart ? m_chart->featureTable : nullptr; }

std::vector<CtxMenuItem> CtxTreeView::ContextMenuItems() { return MenuOfRows(*this, MenuTable()); }

void CtxTreeView::OnActionCommand(int command) {
  if (CtxSheetDoc* document = GetDocument()) document->ClearSelection(1);
  if (m_action == static_cast<std::uint32_t>(command)) {
    m_action = 0;
    return;
  }
  m_action = command;
  ApplyActionToSelection(command == kCmdTreeOverview ? 1 : 0);
}

void CtxTreeView::ShowChart(_chart_* chart, std::uint32_t flags) {
  platform::ui::WaitCursor wait;
  if (m_model->rowCount() > 0) {
    m_chart = nullptr;
    CollapseAll();
    if (m_control) m_control->SetRedraw(false);
    m_model->DeleteItem({});
    m_selected = QModelIndex();
    if (m_control) m_control->SetRedraw(true);
  }
  m_chart = chart ? chart : GetDocument() ? GetDocument()->GetActiveChart() : nullptr;
  if (!m_chart) return;
  if (flags & kShowDescription) AddDatasetDescription();
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return;
  if (flags & kShowNodes) InsertExpandableItem(u"Nodes", {}, -1, Data(kNodes, 0), kImageNode);
  if (flags & kShowEdges) InsertExpandableItem(u"Edges", {}, -1, Data(kEdges, 0), kImageEdge);
  if (flags & kShowContours) InsertExpandableItem(u"Contours", {}, -1, Data(kContours, 0), kImageLine);
  if (flags & kShowAreas) InsertExpandableItem(u"Areas", {}, -1, Data(kAreas, 0), kImageArea);
  const std::uint32_t chosen = flags & kShowChoiceMask;
  if (flags & kShowFeatures) {
    if (chosen)
      InsertExpandableItem(GetDictionaryText(static_cast<int>(chosen) - 1), {}, -1, Data(kFeatureObjects, chosen),
                           kImageFeature);
    else
      InsertExpandableItem(u"Feature objects", {}, -1, Data(kFeatureObjects, 0), kImageFeature);
  } else if (flags & kShowClasses) {
    const DictHandle* dictionary = ch_ChartDictionary(table, 0);
    if (!dictionary) return;
    const auto addClass = [&](std::int16_t item) {
      const std::uint32_t code = Dict_GetItemCode(item, dictionary);
      InsertExpandableItem(ansi(Dict_GetItemTitle(item, dictionary)), {}, -1, Data(kClass, code), kImageFeature);
    };
    if (chosen) {
      addClass(Dict_ObjectItemByCode(static_cast<int>(chosen), dictionary));
    } else {
      for (int n = 0; n < Dict_GetObjectCount(dictionary); ++n) addClass(Dict_GetObjectItem(n, dictionary));
    }
  }
}

std::uint32_t CtxTreeView::GetNameStyle() { return 0; }

// ---- Texts -----------------------------------------------------------------------------------

std::u16string CtxTreeView::FormatPointText(const _xy_& point) {
  CtxSheetDoc* document = GetDocument();
  GeodGeoPoint geo;
  if (isNullPoint(point) || !document || document->ChartToGeo(point, geo, nullptr) != 0) return u"... : ...";
  CUniString latitude, longitude;
  latitude.FormatLatitude(geo.lat, -1, -1);
  longitude.FormatLongitude(geo.lon, -1, -1, true);
  return textOf(latitude) + u" : " + textOf(longitude);
}

std::string CtxTreeView::FormatLatitudeText(double value, int format, int precision) {
  CUniString text;
  text.FormatLatitude(value, format, precision);
  return text.ToCString();
}

std::string CtxTreeView::FormatLongitudeText(double value, int format, int precision) {
  CUniString text;
  text.FormatLongitude(value, format, precision, true);
  return text.ToCString();
}

std::u16string CtxTreeView::GetNodeText(std::int32_t n) {
  const auto nodes = ElementTables().nodes();
  if (!nodes.contains(n)) return {};
  std::u16string text = textOf(FormatNodeName(m_text, n, Topology(), GetNameStyle() | 0x80));
  text += u" " + FormatPointText(nodes[n].position());
  if (nodes[n].flags() & kChNodeMarked) text += u" phantom";
  return text;
}

std::u16string CtxTreeView::GetEdgeText(std::int32_t n) {
  const auto edges = ElementTables().edges();
  if (!edges.contains(n)) return {};
  const std::uint16_t flags = edges[n].flags();
  const std::uint32_t style = GetNameStyle() | 0x80;
  std::u16string text;
  if (!(flags & kChEdge3D) || (flags & kChEdgeConnected)) {
    text = textOf(FormatEdgeName(m_text, n, Topology(), style));
    const bool closed = flags & kChElemClosedRing;
    if (closed) text += (flags & kChElemOrientation) ? u" (->)" : u" (<-)";
    if (flags & kChElemChecked) {
      text += u" tested";
      if (flags & kChElemDegenerate) text += u", degenerat";
      const bool crossed = flags & kChElemSelfCrossing, tightened = flags & kChElemOverlapping;
      const char16_t* problem = nullptr;
      if (closed) problem = crossed ? u", selfcrossed" : tightened ? u", tightened" : nullptr;
      else problem = tightened ? u", tightened" : crossed ? u", selfcrossed" : nullptr;
      if (problem) {
        text += problem;
        if (const _xy_* at = edges.problemPoint(n)) text += u" in " + FormatPointText(*at);
      }
    }
  } else {
    text = textOf(Format3DEdgeName(m_text, n, Topology(), style));
  }
  if (flags & kChElemMarked) text += u" phantom";
  return text;
}

std::u16string CtxTreeView::GetContourText(std::int32_t n) {
  const auto lines = ElementTables().lines();
  if (!lines.contains(n)) return {};
  const std::uint16_t flags = lines[n].flags();
  std::u16string text = textOf(FormatContourName(m_text, n, nullptr, 0));
  if (flags & kChElemMarked) text += u" phantom";
  const bool closed = flags & kChElemClosedRing;
  if (closed) text += (flags & kChElemOrientation) ? u" (->)" : u" (<-)";
  if (flags & kChElemChecked) {
    text += u" tested";
    if (flags & kChElemDegenerate) text += u", degenerat";
    const bool crossed = flags & kChElemSelfCrossing, tightened = flags & kChElemOverlapping;
    const char16_t* problem = nullptr;
    if (closed) problem = crossed ? u", selfcrossed" : tightened ? u", tightened" : nullptr;
    else if (flags & kChElemOrientation) problem = u", broken";
    else problem = tightened ? u", tightened" : crossed ? u", selfcrossed" : nullptr;
    if (problem) {
      text += problem;
      if (const _xy_* at = lines.problemPoint(n)) text += u" in " + FormatPointText(*at);
    }
  }
  return text;
}

std::u16string CtxTreeView::GetAreaText(std::int32_t n) {
  const auto areas = ElementTables().areas();
  if (!areas.contains(n)) return {};
  const auto area = areas[n];
  std::u16string text = textOf(FormatAreaName(m_text, n, nullptr, 0));
  if (area.flags() & kChElemMarked) text += u" phantom";
  if (area.flags() & kChElemChecked) {
    text += u" tested";
    if (area.flags() & kChElemDegenerate) text += u", degenerat";
    for (const ChElementRef& ring : area.refs())
      if (!ch_IsAreaFlagsValid(&ring)) {
        text += u", has problems";
        break;
      }
  }
  return text;
}

std::u16string CtxTreeView::GetDictionaryText(int position) {
  ChFeatureTable* table = GetFeatureTable();
  return u"Dictionary <" + ansi(table ? Dict_GetTitle(ch_ChartDictionary(table, position)) : "") + u">";
}

std::u16string CtxTreeView::GetFeatureText(std::int32_t row) {
  ChFeatureTable* table = GetFeatureTable();
  return table ? textOf(m_text.FormatFeatureName(table, row, m_descriptionMode)) : std::u16string();
}

std::u16string CtxTreeView::GetReferencingFeatureText(std::int32_t row) { return GetFeatureText(row); }

std::u16string CtxTreeView::GetNodeObjectsText(std::int32_t n) {
  return u"Referenced objects: " + number(std::ssize(ElementTables().nodes().featureUsers(n)));
}

std::u16string CtxTreeView::GetEdgeObjectsText(std::int32_t n) {
  return u"Referenced objects: " + number(std::ssize(ElementTables().edges().featureUsers(n)));
}

std::u16string CtxTreeView::GetNodeEdgeText(std::int32_t n, std::int32_t p) {
  const auto edges = ElementTables().nodes().elementUsers(n);
  if (p < 0) return u"Referenced edges: " + number(std::ssize(edges));
  if (memberAt(edges, p) < 0) return {};
  return textOf(FormatEdgeName(m_text, memberAt(edges, p), Topology(), GetNameStyle()));
}

std::u16string CtxTreeView::GetEdgeOwnerText(std::int32_t n, std::int32_t p) {
  const auto owners = ElementTables().edges().elementUsers(n);
  if (p < 0) return u"Referenced contours and areas: " + number(std::ssize(owners));
  if (p >= std::ssize(owners)) return {};
  const ChElementRef ref = owners[static_cast<std::size_t>(p)];
  if (ref & kChKindLine) return textOf(FormatContourName(m_text, chRefIndex(ref), nullptr, 0));
  if (ref & kChKindArea) return textOf(FormatAreaName(m_text, chRefIndex(ref), nullptr, 0));
  return {};
}

std::u16string CtxTreeView::GetContourObjectsText(std::int32_t n, std::int32_t p) {
  if (p >= 0) return u"???";
  return u"Referenced objects: " + number(std::ssize(ElementTables().lines().featureUsers(n)));
}

std::u16string CtxTreeView::GetAreaObjectsText(std::int32_t n, std::int32_t p) {
  if (p >= 0) return u"???";
  return u"Referenced objects: " + number(std::ssize(ElementTables().areas().featureUsers(n)));
}

std::u16string CtxTreeView::GetContourEdgeText(std::int32_t n, std::int32_t p) {
  const auto lines = ElementTables().lines();
  if (!lines.contains(n)) return {};
  const auto refs = lines[n].refs();
  if (p < 0) return u"Edges: " + number(lines[n].refCount());
  if (p >= std::ssize(refs)) return {};
  const ChElementRef ref = refs[static_cast<std::size_t>(p)];
  std::u16string text = textOf(FormatEdgeName(m_text, chRefIndex(ref), Topology(), GetNameStyle()));
  if (ref & 0x80) text += u", internal";
  if (ref & 0x10) text += u", reversed";
  if (ref & 0x40) text += u", masked";
  if (ref & 0x20) text += u", truncated boundary";
  return text;
}

std::u16string CtxTreeView::GetContourAreaText(std::int32_t n, std::int32_t p) {
  const auto areas = ElementTables().lines().elementUsers(n);
  if (p < 0) return u"Referenced areas: " + number(std::ssize(areas));
  if (memberAt(areas, p) < 0) return {};
  return textOf(FormatAreaName(m_text, memberAt(areas, p), nullptr, 0));
}

std::u16string CtxTreeView::GetAreaRingText(std::int32_t n, std::int32_t p) {
  const auto areas = ElementTables().areas();
  if (!areas.contains(n)) return {};
  const auto rings = areas[n].refs();
  if (p < 0) return u"Contours: " + number(areas[n].refCount());
  if (p >= std::ssize(rings)) return {};
  const ChElementRef ring = rings[static_cast<std::size_t>(p)];
  const bool edge = ring & 0x02;
  std::u16string text = edge ? textOf(FormatEdgeName(m_text, chRefIndex(ring), Topology(), GetNameStyle()))
                             : textOf(FormatContourName(m_text, chRefIndex(ring), nullptr, 0));
  if (ring & 0x80) {
    if (!(ring & 0x01)) text += u", not contour";
    if (ring & 0x20) text += u", wrong nest";
    if (ring & 0x04) text += u", crossed";
    if (ring & 0x08) text += u", touched";
  }
  if (edge) {
    if (ring & 0x10) text += u", reversed";
    if (ring & 0x40) text += u", masked";
  }
  return text;
}

std::u16string CtxTreeView::GetVertexText(std::int32_t n, std::int32_t i) {
  const auto edges = ElementTables().edges();
  if (!edges.contains(n)) return {};
  const auto edge = edges[n];
  if (i < 0) return u"Vertices: " + number(edge.vertexCount());
  if (i >= std::ssize(edge.vertices())) return {};
  const auto at = static_cast<std::size_t>(i);
  const auto height = [&] {
    CUniString text;
    return u" - " + textOf(text.FormatHundredths(edge.depths()[at]));
  };
  if (edge.isConnected()) {
    if (i == 0) return textOf(FormatNodeName(m_text, edge.beginNode(), Topology(), GetNameStyle()));
    if (i == edge.vertexCount() - 1) return textOf(FormatNodeName(m_text, edge.endNode(), Topology(), GetNameStyle()));
    std::u16string text = u"[" + number(i) + u"] " + FormatPointText(edge.vertices()[at]);
    return edge.is3D() ? text + height() : text;
  }
  if (!edge.is3D()) return u"???";
  return u"[" + number(i + 1) + u"] " + FormatPointText(edge.vertices()[at]) + height();
}


std::u16string CtxTreeView::GetLinkText(std::int32_t row, std::int32_t p) {
  const auto links = chart::model::FeatureRows(GetFeatureTable()).links(row);
  if (p < 0 || p >= std::ssize(links)) return {};
  const std::uint32_t link = links[static_cast<std::size_t>(p)];
  const std::uint32_t role = link & 0xFF;
  std::u16string text = GetFeatureText(static_cast<std::int32_t>(link >> 8)) + u" :";

  if (role & 2) text += u" (slave)";
  if (role & 4) text += u" (master)";
  if (role & 1) text += u" (peer)";
  if (role & 8) text += u" (mirror)";
  return text;
}

std::u16string CtxTreeView::GetGroupText(char16_t character, std::int32_t) { return std::u16string(u"Group ") + character; }

std::u16string CtxTreeView::FormatAttribute(std::uint16_t code, const void* data, const DictHandle* dictionary) {
  const std::int16_t item = Dict_AttrItemByCode(code, dictionary);
  return textOf(m_text.FormatAttrValue(item, dictionary, data, 1));
}

DictHandle* CtxTreeView::NewestDictionary() const {
  CtxSheetDoc* document = GetDocument();
  if (document) return document->GetNewestDictionary(m_chart);
  // Without a document: the chart's dictionary of the highest version.
  ChFeatureTable* table = GetFeatureTable();
  DictHandle* newest = nullptr;
  for (int i = 0; table && i < table->dictionaryCount; ++i) {
    DictHandle* dictionary = ch_ChartDictionary(table, i);
    if (dictionary && (!newest || Dict_GetVersion(dictionary) >= Dict_GetVersion(newest))) newest = dictionary;
  }
  return newest;
}

// ---- Expansion -------------------------------------------------------------------------------

bool CtxTreeView::CollapseIfExpanded(const QModelIndex& item) {
  if (!HasChildItems(item)) return false;
  CollapseItem(item);
  return true;
}

std::int32_t CtxTreeView::ElementIndexOf(const QModelIndex& item) const {
  return static_cast<std::int32_t>(IndexOf(ItemData(item)));
}

int CtxTreeView::ExpandTopology(const QModelIndex& item, const ElementKind& kind) {
  const Elements elements = ElementTables();
  if (!elements.present()) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  const std::int32_t count = elements.count(kind.kind);
  const auto isLive = [&](std::int32_t i) { return elements.isLive(kind.kind, i); };
  const auto addElement = [&](std::int32_t i) {
    InsertExpandableItem((this->*kind.text)(i), item, -1, Data(kind.rootTag, i), kind.image(elements, i));
  };
  const std::uint32_t data = ItemData(item);
  if (TagOf(data) == kind.groupTag) {
    const std::int32_t d = static_cast<std::int32_t>(IndexOf(data));
    const std::int32_t last = std::min(d * kGroupSize, count - 1);
    for (std::int32_t i = std::max(1, d * kGroupSize - (kGroupSize - 1)); i <= last; ++i)
      if (isLive(i)) addElement(i);
    SetExpanded(item, true);
    return 1;
  }
  const std::uint32_t style = GetNameStyle();
  const auto identifier = [&](std::int32_t i) {
    return kind.rootTag == kNodes ? elements.nodes().identifier(i) : elements.edges().identifier(i);
  };
  const bool identified = kind.rootTag == kNodes ? elements.nodes().hasIdentifiers() : elements.edges().hasIdentifiers();
  if (kind.sortable && (style & 0x60) && identified) {
    std::vector<std::int32_t> listed;
    try {
      listed.reserve(static_cast<std::size_t>(elements.live(kind.kind)));
    } catch (const std::bad_alloc&) {
      listed.clear();
    }
    if (listed.capacity() > 0 || elements.live(kind.kind) == 0) {
      for (std::int32_t i = 1; i < count; ++i)
        if (isLive(i)) listed.push_back(i);
      const bool byRecord = style & 0x40;
      std::stable_sort(listed.begin(), listed.end(), [&](std::int32_t a, std::int32_t b) {
        const std::uint8_t* x = identifier(a);
        const std::uint8_t* y = identifier(b);
        if (!byRecord) return std::memcmp(x, y, kChElementIdSize) < 0;
        if (x[0] != y[0]) return x[0] < y[0];
        std::int32_t nx, ny;
        std::memcpy(&nx, x + 1, 4);
        std::memcpy(&ny, y + 1, 4);
        return nx < ny;
      });
      for (std::int32_t i : listed) addElement(i);
      SetExpanded(item, true);
      return 1;
    }
  }
  if (elements.live(kind.kind) <= kGroupSize) {
    for (std::int32_t i = 1; i < count; ++i)
      if (isLive(i)) addElement(i);
  } else {
    for (std::int32_t d = 1; d <= count / kGroupSize + 1; ++d) {
      const std::int32_t first = d * kGroupSize - (kGroupSize - 1), last = std::min(d * kGroupSize, count - 1);
      std::int32_t lo = 0, hi = 0;
      for (std::int32_t i = first; i <= last; ++i)
        if (isLive(i)) {
          if (!lo) lo = i;
          hi = i;
        }
      if (lo) InsertExpandableItem(number(lo) + u" - " + number(hi), item, -1, Data(kind.groupTag, d), kind.groupImage);
    }
  }
  SetExpanded(item, true);
  return 1;
}

int CtxTreeView::ExpandNodes(const QModelIndex& item) {
  static const ElementKind kind{kNodes, kNodeGroup, kImageNode, true, &CtxTreeView::GetNodeText, kChKindNode,
                                [](const Elements&, std::int32_t) { return static_cast<int>(kImageNode); }};
  return ExpandTopology(item, kind);
}

int CtxTreeView::ExpandEdges(const QModelIndex& item) {
  static const ElementKind kind{kEdges, kEdgeGroup, kImageEdge, true, &CtxTreeView::GetEdgeText, kChKindEdge,
                                [](const Elements& elements, std::int32_t i) {
                                  return static_cast<int>(elements.edges()[i].is3D() ? kImageEdge3D : kImageEdge);
                                }};
  return ExpandTopology(item, kind);
}

int CtxTreeView::ExpandContours(const QModelIndex& item) {
  static const ElementKind kind{kContours, kContourGroup, kImageLine, false, &CtxTreeView::GetContourText, kChKindLine,
                                [](const Elements&, std::int32_t) { return static_cast<int>(kImageLine); }};
  return ExpandTopology(item, kind);
}

int CtxTreeView::ExpandAreas(const QModelIndex& item) {
  static const ElementKind kind{kAreas, kAreaGroup, kImageArea, false, &CtxTreeView::GetAreaText, kChKindArea,
                                [](const Elements&, std::int32_t) { return static_cast<int>(kImageArea); }};
  return ExpandTopology(item, kind);
}

void CtxTreeView::InsertSummary(const QModelIndex& item, std::uint32_t tag, const std::u16string& text, int image) {
  InsertExpandableItem(text, item, -1, Data(tag, kSummary), image);
}

void CtxTreeView::InsertElementAttributes(const QModelIndex& item, std::uint32_t kind, std::int32_t index) {
  const DictHandle* dictionary = NewestDictionary();
  const ChTopology* topology = Topology();
  std::vector<std::uint16_t> codes;
  std::uint32_t code = 0, length = 0;
  for (const std::uint8_t* cursor = nullptr;
       (cursor = ch_NextElementAttr(topology, kind, index, cursor, &code, &length, nullptr));)
    codes.push_back(static_cast<std::uint16_t>(code));
  for (std::uint16_t attribute : codes) {
    const int size = ch_GetElementAttrLength(topology, kind, index, attribute);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max(size, 0)) + 4, 0);
    if (ch_GetElementAttr(topology, kind, index, attribute, data.data()) != 0) continue;
    const std::u16string title = ansi(Dict_GetItemTitle(Dict_AttrItemByCode(attribute, dictionary), dictionary));
    // Each goes first, so the list reads in reverse of the stored order.
    InsertLeafItem(title + u":  " + FormatAttribute(attribute, data.data(), dictionary), item,
                   Data(kAttribute, attribute), kImageAttribute, 0);
  }
}

int CtxTreeView::ExpandElement(const QModelIndex& item, std::uint32_t kind, bool memberList,
                               const std::function<void(const Elements& elements, std::int32_t n)>& fill) {
  const Elements elements = ElementTables();
  if (!elements.present()) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  const std::int32_t n = ElementIndexOf(memberList ? item.parent() : item);
  if (n > 0 && n < elements.count(kind)) fill(elements, n);
  SetExpanded(item, true);
  return 1;
}

int CtxTreeView::ExpandNodeItem(const QModelIndex& item) {
  return ExpandElement(item, kChKindNode, false, [&](const Elements& elements, std::int32_t n) {
    if (!elements.hasUserLists()) return;
    InsertElementAttributes(item, kChKindNode, n);
    if (!elements.nodes().featureUsers(n).empty())
      InsertSummary(item, kReferencing, GetNodeObjectsText(n), kImageFeature);
    if (!elements.nodes().elementUsers(n).empty())
      InsertSummary(item, kNodeEdges, GetNodeEdgeText(n, -1), kImageEdge);
  });
}

int CtxTreeView::ExpandEdgeItem(const QModelIndex& item) {
  return ExpandElement(item, kChKindEdge, false, [&](const Elements& elements, std::int32_t n) {
    const bool is3D = elements.edges()[n].is3D();
    InsertElementAttributes(item, kChKindEdge, n);
    if (!elements.edges().featureUsers(n).empty())
      InsertSummary(item, kReferencing, GetEdgeObjectsText(n), kImageFeature);
    InsertSummary(item, kVertices, GetVertexText(n, -1), is3D ? kImageEdge3D : kImageVertices);
    if (!is3D && !elements.edges().elementUsers(n).empty())
      InsertSummary(item, kEdgeOwners, GetEdgeOwnerText(n, -1), kImageLine);
  });
}

int CtxTreeView::ExpandContourItem(const QModelIndex& item) {
  return ExpandElement(item, kChKindLine, false, [&](const Elements& elements, std::int32_t n) {
    if (elements.hasUserLists()) {
      if (!elements.lines().featureUsers(n).empty())
        InsertSummary(item, kReferencing, GetContourObjectsText(n, -1), kImageFeature);
      if (!elements.lines().elementUsers(n).empty())
        InsertSummary(item, kContourAreas, GetContourAreaText(n, -1), kImageArea);
    }
    InsertSummary(item, kContourEdges, GetContourEdgeText(n, -1), kImageEdge);
  });
}

int CtxTreeView::ExpandAreaItem(const QModelIndex& item) {
  return ExpandElement(item, kChKindArea, false, [&](const Elements& elements, std::int32_t n) {
    if (elements.hasUserLists() && !elements.areas().featureUsers(n).empty())
      InsertSummary(item, kReferencing, GetAreaObjectsText(n, -1), kImageFeature);
    InsertSummary(item, kAreaRings, GetAreaRingText(n, -1), kImageLine);
  });
}

// The members of a summary list: count leaves with their text and image.
namespace {

template <typename Text, typename Image>
void fillMembers(CtxTreeView& tree, const QModelIndex& item, std::uint32_t tag, std::int32_t count, Text text,
                 Image image) {
  for (std::int32_t p = 0; p < count; ++p) tree.InsertLeafItem(text(p), item, Data(tag, p), image(p), -1);
}

}  // namespace

int CtxTreeView::ExpandNodeEdges(const QModelIndex& item) {
  return ExpandElement(item, kChKindNode, true, [&](const Elements& elements, std::int32_t n) {
    fillMembers(*this, item, kNodeEdges, std::ssize(elements.nodes().elementUsers(n)),
                [&](std::int32_t p) { return GetNodeEdgeText(n, p); }, [](std::int32_t) { return kImageEdge; });
  });
}

int CtxTreeView::ExpandVertices(const QModelIndex& item) {
  return ExpandElement(item, kChKindEdge, true, [&](const Elements& elements, std::int32_t n) {
    const auto edge = elements.edges()[n];
    const bool nodeEnds = !edge.is3D() || edge.isConnected();
    fillMembers(*this, item, kVertices, edge.vertexCount(), [&](std::int32_t i) { return GetVertexText(n, i); },
                [&](std::int32_t i) {
                  if (nodeEnds && (i == 0 || i == edge.vertexCount() - 1)) return kImageNode;
                  return edge.is3D() ? kImageEdge3D : kImageVertices;
                });
  });
}

int CtxTreeView::ExpandEdgeOwners(const QModelIndex& item) {
  return ExpandElement(item, kChKindEdge, true, [&](const Elements& elements, std::int32_t n) {
    const auto owners = elements.edges().elementUsers(n);
    fillMembers(*this, item, kEdgeOwners, std::ssize(owners), [&](std::int32_t p) { return GetEdgeOwnerText(n, p); },
                [&](std::int32_t p) {
                  return (owners[static_cast<std::size_t>(p)] & kChKindArea) ? kImageArea : kImageLine;
                });
  });
}

int CtxTreeView::ExpandContourEdges(const QModelIndex& item) {
  return ExpandElement(item, kChKindLine, true, [&](const Elements& elements, std::int32_t n) {
    fillMembers(*this, item, kContourEdges, elements.lines()[n].refCount(),
                [&](std::int32_t p) { return GetContourEdgeText(n, p); }, [](std::int32_t) { return kImageEdge; });
  });
}

int CtxTreeView::ExpandContourAreas(const QModelIndex& item) {
  return ExpandElement(item, kChKindLine, true, [&](const Elements& elements, std::int32_t n) {
    fillMembers(*this, item, kContourAreas, std::ssize(elements.lines().elementUsers(n)),
                [&](std::int32_t p) { return GetContourAreaText(n, p); }, [](std::int32_t) { return kImageArea; });
  });
}

int CtxTreeView::ExpandAreaRings(const QModelIndex& item) {
  return ExpandElement(item, kChKindArea, true, [&](const Elements& elements, std::int32_t n) {
    const auto rings = elements.areas()[n].refs();
    fillMembers(*this, item, kAreaRings, std::ssize(rings), [&](std::int32_t p) { return GetAreaRingText(n, p); },
                [&](std::int32_t p) { return (rings[static_cast<std::size_t>(p)] & 0x02) ? kImageEdge : kImageLine; });
  });
}


namespace {

// The kind of an element item from the tag of its parent (a root or a group); 0 when none.
std::uint32_t elementKindOf(std::uint32_t parentTag) {
  switch (parentTag) {
    case kNodes: case kNodeGroup: return kChKindNode;
    case kEdges: case kEdgeGroup: return kChKindEdge;
    case kContours: case kContourGroup: return kChKindLine;
    case kAreas: case kAreaGroup: return kChKindArea;
    default: return 0;
  }
}

}  // namespace

std::int32_t CtxTreeView::GetEdgeUserFeature(std::int32_t edge, std::int32_t p) const {
  const Elements elements = ElementTables();
  if (p < 0) return -1;
  // Counts p down through the lists it passes; a list without the position
  // (also a missing one) yields -1.
  const auto take = [&p](std::span<const std::uint32_t> users) -> std::int32_t {
    if (p < std::ssize(users)) return static_cast<std::int32_t>(users[static_cast<std::size_t>(p)]);
    p -= static_cast<std::int32_t>(users.size());
    return -1;
  };
  if (std::int32_t row = take(elements.edges().featureUsers(edge)); row >= 0) return row;
  for (const ChElementRef owner : elements.edges().elementUsers(edge)) {
    const std::int32_t index = chRefIndex(owner);
    if (owner & kChKindLine) {
      if (std::int32_t row = take(elements.lines().featureUsers(index)); row >= 0) return row;
      for (const std::uint32_t area : elements.lines().elementUsers(index))
        if (std::int32_t row = take(elements.areas().featureUsers(static_cast<std::int32_t>(area))); row >= 0)
          return row;
    } else if (owner & kChKindArea) {
      if (std::int32_t row = take(elements.areas().featureUsers(index)); row >= 0) return row;
    }
  }
  return -1;
}

int CtxTreeView::ExpandLinkedObjects(const QModelIndex& item) {
  const Elements elements = ElementTables();
  if (!elements.present()) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  const QModelIndex element = item.parent();
  const std::int32_t n = ElementIndexOf(element);
  std::vector<std::int32_t> rows;
  const std::uint32_t kind = elementKindOf(TagOf(ItemData(element.parent())));
  if (kind == kChKindEdge) {
    for (std::int32_t row; (row = GetEdgeUserFeature(n, static_cast<std::int32_t>(rows.size()))) >= 0;)
      rows.push_back(row);
  } else {
    const auto users = elements.featureUsers(kind, n);
    rows.assign(users.begin(), users.end());
  }
  // The last reference first.
  for (std::int32_t p = static_cast<std::int32_t>(rows.size()) - 1; p >= 0; --p)
    InsertLeafItem(GetReferencingFeatureText(rows[p]), item, Data(kReferencing, p), kImageFeatureOnly, -1);
  SetExpanded(item, true);
  return 1;
}

int CtxTreeView::ExpandFeatureObjects(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  for (int position = table->dictionaryCount - 1; position >= 0; --position)
    InsertExpandableItem(GetDictionaryText(position), item, -1, Data(kFeatureObjects, position + 1), kImageFeature);
  SetExpanded(item, true);
  return 1;
}

bool CtxTreeView::CountClasses(int position, std::vector<std::int32_t>& counts, std::vector<int>& foreign) {
  ChFeatureTable* table = GetFeatureTable();
  const DictHandle* dictionary = table ? ch_ChartDictionary(table, position) : nullptr;
  if (!dictionary) return false;
  constexpr std::size_t kCodes = 65535;
  constexpr std::size_t kMostForeignCodes = 256;
  const int classes = Dict_GetObjectCount(dictionary);
  std::vector<std::int32_t> classOf;
  try {
    classOf.assign(kCodes, -1);
    counts.assign(static_cast<std::size_t>(std::max(classes, 0)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  foreign.clear();
  std::int32_t classOfLastCode = -1;  // 0xFFFF does not fit the table
  for (int c = 0; c < classes; ++c) {
    const std::uint16_t code = Dict_GetItemCode(Dict_GetObjectItem(c, dictionary), dictionary);
    if (code < kCodes) classOf[code] = c;
    else classOfLastCode = c;
  }
  for (const ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (ch_GetFeatureDictIndex(record) != position) continue;
    const int code = ch_GetFeatureCode(record);
    const std::int32_t c = code < static_cast<int>(kCodes) ? classOf[static_cast<std::size_t>(code)] : classOfLastCode;
    if (c >= 0) ++counts[static_cast<std::size_t>(c)];
    else if (std::find(foreign.begin(), foreign.end(), code) == foreign.end() && foreign.size() < kMostForeignCodes)
      foreign.push_back(code);
  }
  std::sort(foreign.begin(), foreign.end());
  return true;
}

int CtxTreeView::ExpandDictionary(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  const int position = static_cast<int>(IndexOf(ItemData(item))) - 1;
  const DictHandle* dictionary = table ? ch_ChartDictionary(table, position) : nullptr;
  if (!dictionary) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  std::vector<std::int32_t> counts;
  std::vector<int> foreign;
  if (!CountClasses(position, counts, foreign)) {
    platform::ui::messageBox("No memory", {}, platform::ui::kIconError);
    return 1;
  }
  for (int c = 0; c < static_cast<int>(counts.size()); ++c) {
    if (counts[static_cast<std::size_t>(c)] == 0) continue;
    const std::int16_t classItem = Dict_GetObjectItem(c, dictionary);
    std::u16string text;
    if (m_descriptionMode & 0x8) {
      CUniString acronym = CUniString::CUniStringFromA(Dict_GetItemAcronym(classItem, dictionary));
      if (!Dict_IsCaseSensitive(dictionary)) acronym.MakeUpper();
      text = textOf(acronym) + u" ";
    }
    text += ansi(Dict_GetItemTitle(classItem, dictionary));
    InsertExpandableItem(text, item, -1, Data(kClass, Dict_GetItemCode(classItem, dictionary)), kImageFeature);
  }
  for (int code : foreign)
    InsertExpandableItem(u"?[code " + number(code) + u"]", item, -1, Data(kClass, static_cast<std::uint32_t>(code)),
                         kImageFeature);
  SetExpanded(item, true);
  return 1;
}

int CtxTreeView::ExpandClass(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  // A feature group lies under its class item and lists the rows of its range.
  const bool group = TagOf(ItemData(item)) == kFeatureGroup;
  const QModelIndex classItem = group ? item.parent() : item;
  const QModelIndex dictionaryItem = classItem.parent();
  const std::uint32_t dictionaryData = ItemData(dictionaryItem);
  if (dictionaryItem.isValid() && TagOf(dictionaryData) == kFeatureObjects && IndexOf(dictionaryData) > 0) {
    const int position = static_cast<int>(IndexOf(dictionaryData)) - 1;
    const DictHandle* dictionary = ch_ChartDictionary(table, position);
    const int code = static_cast<int>(IndexOf(ItemData(classItem)));
    std::int32_t lo = 0, hi = INT32_MAX;
    if (group) {
      const QString range = toQString(ItemText(item));
      lo = range.section(QLatin1String(" - "), 0, 0).toInt() - 1;
      hi = range.section(QLatin1String(" - "), 1, 1).toInt() - 1;
    }
    for (const ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      if (ch_GetFeatureDictIndex(record) != position) continue;
      const int featureCode = ch_GetFeatureCode(record);
      const bool member = code == 0 ? Dict_ObjectItemByCode(featureCode, dictionary) < 0 : featureCode == code;
      const std::int32_t row = ch_FeatureRow(table, record);
      if (!member || row < lo || row > hi) continue;
      InsertExpandableItem(GetFeatureText(row), item, -1, Data(kFeature, static_cast<std::uint32_t>(row)),
                           featureImage(record, Topology()));
    }
  }
  SetExpanded(item, true);
  return 1;
}

int CtxTreeView::InsertFeatureAttributes(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  const std::int32_t row = static_cast<std::int32_t>(IndexOf(ItemData(item)));
  if (!table || ch_IsRowFree(table, row)) return 0;
  const ChFeature* record = ch_FeatureAt(table, row);
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  const std::int16_t classItem = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
  const ChAttrList* list = ch_GetFeatureAttrList(record);
  const auto addLeaf = [&](std::int16_t code, const std::u16string& text) {
    InsertLeafItem(text, item, Data(kAttribute, static_cast<std::uint16_t>(code)), kImageAttribute, -1);
  };
  if (classItem < 0) {
    const int count = ch_GetFeatureAttrCount(record);
    const std::uint8_t* value = ch_FirstRecordAttrValue(record);
    for (int i = 0; i < count && value; ++i) {
      std::int16_t code = 0;
      const std::uint8_t* data = nullptr;
      std::uint32_t length = 0;
      std::uint8_t type = 0;
      value = ch_ReadAttrValue(value, &code, &data, &length, &type);
      const std::int16_t attribute = Dict_AttrItemByCode(code, dictionary);
      if (attribute >= 0) {
        addLeaf(code, ansi(Dict_GetItemTitle(attribute, dictionary)) + u": " +
                          textOf(m_text.FormatAttrValue(attribute, dictionary, data, 1)));
      } else {
        addLeaf(code, u"?<code " + number(code) + u">: " + textOf(m_text.FormatValue(type, data)));
      }
    }
    return 1;
  }
  for (int n = 0; n < Dict_GetObjectAttrCount(classItem, dictionary); ++n) {
    const std::int16_t attribute = Dict_GetObjectAttr(n, classItem, dictionary);
    const auto code = static_cast<std::int16_t>(Dict_GetItemCode(attribute, dictionary));
    std::uint8_t type = 0;
    const std::uint8_t* data = list ? ch_FindAttrValue(list, code, &type) : nullptr;
    if (!data) continue;
    addLeaf(code, ansi(Dict_GetItemTitle(attribute, dictionary)) + u": " +
                      textOf(m_text.FormatAttrValue(attribute, dictionary, data, 1)));
  }
  return 1;
}

int CtxTreeView::ExpandFeatureItem(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  if (!InsertFeatureAttributes(item)) return 0;
  ChFeature* record = ch_FeatureAt(table, static_cast<std::int32_t>(IndexOf(ItemData(item))));
  if (const ChElementRef* ref = ch_GetFeatureGeomRef(record)) {
    const std::uint32_t kind = chRefBits(*ref);
    const std::int32_t index = chRefIndex(*ref);
    int image = -1;
    switch (kind & 0xF) {
      case kChKindNode: image = kImageNode; break;
      case kChKindEdge: image = is3DEdge(ElementTables(), index) ? kImageEdge3D : kImageEdge; break;
      case kChKindLine: image = kImageLine; break;
      case kChKindArea: image = kImageArea; break;
      default: break;
    }
    if (image >= 0 && index > 0) {
      CUniString name;
      FormatElementName(name, kind, index, Topology(), GetNameStyle());
      InsertLeafItem(u"Geometry: " + textOf(name), item, Data(kGeometry, kSummary), image, -1);
    } else {
      InsertLeafItem(u"Geometry: ???", item, Data(kGeometry, kSummary), kImageAttribute, -1);
    }
  }
  if (const std::uint32_t links = chart::model::FeatureRow(record).linkCount(); links > 0)
    InsertExpandableItem(u"Linked objects: " + number(links), item, -1, Data(kLinks, kSummary), kImageFeature);
  SetExpanded(item, true);
  return 1;
}

int CtxTreeView::ExpandFeatureLinks(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return 0;
  platform::ui::WaitCursor wait;
  if (CollapseIfExpanded(item)) return 1;
  const std::int32_t row = ElementIndexOf(item.parent());
  const chart::model::FeatureRows rows(table);
  const auto links = rows.isLive(row) ? rows.links(row) : std::span<const std::uint32_t>();
  for (std::size_t p = 0; p < links.size(); ++p)
    InsertLeafItem(GetLinkText(row, static_cast<std::int32_t>(p)), item, Data(kLinks, links[p] >> 8),
                   kImageFeatureOnly, -1);
  SetExpanded(item, true);
  return 1;
}

int CtxTreeView::ExpandDescription(const QModelIndex&) { return 0; }

int CtxTreeView::ExpandGeometry(const QModelIndex&) { return 0; }

// ---- The dispatch ----------------------------------------------------------------------------

int CtxTreeView::ExpandItem(const QModelIndex& item) {
  if (!item.isValid()) return 0;
  const std::uint32_t data = ItemData(item);
  const std::uint32_t tag = TagOf(data);
  const bool summary = IndexOf(data) == kSummary;
  if (data == Data(kFeatureObjects, 0)) return ExpandFeatureObjects(item);
  if (data == Data(kDescription, 0)) return ExpandDescription(item);
  switch (tag) {
    case kNodes: return IndexOf(data) ? ExpandNodeItem(item) : ExpandNodes(item);
    case kEdges: return IndexOf(data) ? ExpandEdgeItem(item) : ExpandEdges(item);
    case kContours: return IndexOf(data) ? ExpandContourItem(item) : ExpandContours(item);
    case kAreas: return IndexOf(data) ? ExpandAreaItem(item) : ExpandAreas(item);
    case kNodeGroup: return ExpandNodes(item);
    case kEdgeGroup: return ExpandEdges(item);
    case kContourGroup: return ExpandContours(item);
    case kAreaGroup: return ExpandAreas(item);
    case kFeatureObjects: return ExpandDictionary(item);
    case kClass: case kFeatureGroup: return ExpandClass(item);
    case kFeature: return ExpandFeatureItem(item);
    case kGeometry:
      if (summary && HasChildItems(item)) return ExpandGeometry(item);
      return LocateGeometry(item, data);
    case kLinks:
      if (summary) return ExpandFeatureLinks(item);
      RequestLocateFeature(static_cast<std::int32_t>(IndexOf(data)));
      return 1;
    case kReferencing: return summary ? ExpandLinkedObjects(item) : LocateMember(item, data);
    case kNodeEdges: return summary ? ExpandNodeEdges(item) : LocateMember(item, data);
    case kVertices: return summary ? ExpandVertices(item) : LocateMember(item, data);
    case kEdgeOwners: return summary ? ExpandEdgeOwners(item) : LocateMember(item, data);
    case kContourEdges: return summary ? ExpandContourEdges(item) : LocateMember(item, data);
    case kContourAreas: return summary ? ExpandContourAreas(item) : LocateMember(item, data);
    case kAreaRings: return summary ? ExpandAreaRings(item) : LocateMember(item, data);
    default: return 0;
  }
}

namespace {

// The reference at position p of a line's edges or an area's rings; 0 past the end.
ChElementRef refAt(std::span<const ChElementRef> refs, std::int32_t p) {
  return p >= 0 && p < std::ssize(refs) ? refs[static_cast<std::size_t>(p)] : 0;
}

}  // namespace

int CtxTreeView::LocateMember(const QModelIndex& item, std::uint32_t data) {
  const Elements elements = ElementTables();
  const QModelIndex element = GetGrandparentItem(item);
  if (!elements.present() || !element.isValid()) return 0;
  const std::int32_t n = ElementIndexOf(element);
  const auto p = static_cast<std::int32_t>(IndexOf(data));
  switch (TagOf(data)) {
    case kReferencing: {
      const std::uint32_t kind = elementKindOf(TagOf(ItemData(element.parent())));
      if (!kind) return 0;
      const std::int32_t row = kind == kChKindEdge ? GetEdgeUserFeature(n, p) : memberAt(elements.featureUsers(kind, n), p);
      if (row >= 0) RequestLocateFeature(row);
      return 0;
    }
    case kNodeEdges:
      if (const std::int32_t edge = memberAt(elements.nodes().elementUsers(n), p); edge >= 0) RequestLocateEdge(edge, -1);
      return 0;
    case kVertices:
      if (elements.edges().contains(n)) {
        const auto edge = elements.edges()[n];
        if (p == 0) RequestLocateNode(edge.beginNode());
        else if (p + 1 == edge.vertexCount()) RequestLocateNode(edge.endNode());
      }
      return 0;
    case kEdgeOwners:
      if (const ChElementRef owner = refAt(elements.edges().elementUsers(n), p)) {
        if (owner & kChKindLine) RequestLocateContour(chRefIndex(owner), -1);
        else if (owner & kChKindArea) RequestLocateArea(chRefIndex(owner), -1);
      }
      return 0;
    case kContourEdges:
      if (elements.lines().contains(n) && p < elements.lines()[n].refCount())
        RequestLocateEdge(chRefIndex(refAt(elements.lines()[n].refs(), p)), -1);
      return 0;
    case kContourAreas:
      if (const std::int32_t area = memberAt(elements.lines().elementUsers(n), p); area >= 0) RequestLocateArea(area, -1);
      return 0;
    case kAreaRings:
      if (elements.areas().contains(n) && p < elements.areas()[n].refCount()) {
        const ChElementRef ring = refAt(elements.areas()[n].refs(), p);
        if (ring & 0x02) RequestLocateEdge(chRefIndex(ring), -1);
        else RequestLocateContour(chRefIndex(ring), -1);
      }
      return 0;
    default: return 0;
  }
}

int CtxTreeView::LocateGeometry(const QModelIndex& item, std::uint32_t data) {
  ChFeatureTable* table = GetFeatureTable();
  const Elements elements = ElementTables();
  // The feature is the parent of the "Geometry: " item (of a member: its grandparent).
  const bool member = IndexOf(data) != kSummary;
  const QModelIndex feature = member ? GetGrandparentItem(item) : item.parent();
  const std::int32_t row = ElementIndexOf(feature);
  if (!table || !elements.present() || !feature.isValid() || ch_IsRowFree(table, row)) return 1;
  const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(table, row));
  if (!ref) return 1;
  const std::int32_t index = chRefIndex(*ref);
  const auto p = static_cast<std::int32_t>(IndexOf(data));
  switch (chRefBits(*ref) & 0xF) {
    case kChKindNode: RequestLocateNode(index); break;
    case kChKindEdge: RequestLocateEdge(index, -1); break;
    case kChKindLine:
      if (member && elements.lines().contains(index) && p < elements.lines()[index].refCount())
        RequestLocateEdge(chRefIndex(refAt(elements.lines()[index].refs(), p)), -1);
      else if (!member)
        RequestLocateContour(index, -1);
      break;
    case kChKindArea:
      if (member) {
        std::int32_t count = 0;
        ChElementRef* edges = ch_GetEdgeRefs(Topology(), index, -1, nullptr, &count);
        if (edges && p < count) RequestLocateEdge(chRefIndex(edges[p]), -1);
        if (edges) Tool_HeapFree(Tool_ProcessHeap(), edges);
      } else {
        RequestLocateArea(index, -1);
      }
      break;
    default: break;
  }
  return 1;
}

// ---- Requests to the views -------------------------------------------------------------------

void CtxTreeView::SendHint(std::int64_t hint, ChElementRef ref, std::int32_t sub) {
  CtxSheetDoc* document = GetDocument();
  if (!document) return;
  CtxTreeObjector objector{ref, sub, m_chart};
  document->UpdateAllViews(nullptr, hint, &objector);
}

void CtxTreeView::RequestLocateNode(std::int32_t n) { SendHint(kHintTreeLocate, chMakeRef(n, kChKindNode), -1); }
void CtxTreeView::RequestLocateEdge(std::int32_t n, std::int32_t sub) {
  SendHint(kHintTreeLocate, chMakeRef(n, kChKindEdge), sub);
}
void CtxTreeView::RequestLocateContour(std::int32_t n, std::int32_t sub) {
  SendHint(kHintTreeLocate, chMakeRef(n, kChKindLine), sub);
}
void CtxTreeView::RequestLocateArea(std::int32_t n, std::int32_t sub) {
  SendHint(kHintTreeLocate, chMakeRef(n, kChKindArea), sub);
}
void CtxTreeView::RequestLocateFeature(std::int32_t row) {
  SendHint(kHintTreeLocate, chMakeRef(row, kElemFeatureObject), -1);
}

// ---- Selection actions -----------------------------------------------------------------------

ChElementRef CtxTreeView::GetSelectedElementRef() const {
  for (QModelIndex item = m_selected; item.isValid(); item = item.parent()) {
    const std::uint32_t data = ItemData(item);
    const std::int32_t index = static_cast<std::int32_t>(IndexOf(data));
    switch (TagOf(data)) {
      case kNodes: if (index) return chMakeRef(index, kChKindNode); break;
      case kEdges: if (index) return chMakeRef(index, kChKindEdge); break;
      case kContours: if (index) return chMakeRef(index, kChKindLine); break;
      case kAreas: if (index) return chMakeRef(index, kChKindArea); break;
      case kFeature: return chMakeRef(index, kElemFeatureObject);
      default: break;
    }
  }
  return 0;
}

void CtxTreeView::ApplySelection() {
  if (CtxSheetDoc* document = GetDocument()) document->ClearSelection(1);
  if (m_action == kCmdTreeHighlight) ApplyActionToSelection(0);
  else if (m_action == kCmdTreeOverview) ApplyActionToSelection(1);
  if (!m_selected.isValid()) return;
  const std::uint32_t selectedTag = TagOf(ItemData(m_selected));
  const std::uint32_t selectedIndex = IndexOf(ItemData(m_selected));
  const ChElementRef ref = GetSelectedElementRef();
  const auto index = static_cast<std::uint32_t>(chRefIndex(ref));
  const auto member = [&](std::uint32_t memberTag, std::uint32_t elementTag) {
    if (selectedTag == memberTag) PushHistory(memberTag << 24, index, static_cast<std::int32_t>(selectedIndex), 0);
    else PushHistory(elementTag << 24, index, -1, 0);
  };
  switch (chRefBits(ref)) {
    case kChKindNode: PushHistory(kNodes << 24, index, -1, 0); break;
    case kChKindEdge: member(kVertices, kEdges); break;
    case kChKindLine: member(kContourEdges, kContours); break;
    case kChKindArea: member(kAreaRings, kAreas); break;
    case kElemFeatureObject: PushHistory(kFeature << 24, index, -1, 0); break;
    default: PushHistory(selectedTag << 24, selectedIndex, -1, 0); break;
  }
}

void CtxTreeView::ApplyActionToSelection(int show) {
  const Elements elements = ElementTables();
  ChFeatureTable* table = GetFeatureTable();
  if (!m_selected.isValid() || !elements.present()) return;
  const std::uint32_t data = ItemData(m_selected);
  const auto index = static_cast<std::int32_t>(IndexOf(data));
  const bool summary = IndexOf(data) == kSummary;
  const QModelIndex element = GetGrandparentItem(m_selected);
  const std::int32_t n = ElementIndexOf(element);
  const auto apply = [&](int kind, std::int32_t i, std::int32_t sub = 0) { ApplyActionToElement(kind, i, sub, show); };
  switch (TagOf(data)) {
    case kNodes: if (index) apply(kChKindNode, index); return;
    case kEdges: if (index) apply(kChKindEdge, index); return;
    case kContours: if (index) apply(kChKindLine, index); return;
    case kAreas: if (index) apply(kChKindArea, index); return;
    case kFeature: apply(kElemFeature, index); return;
    case kGeometry: {
      const QModelIndex feature = summary ? m_selected.parent() : element;
      const std::int32_t row = ElementIndexOf(feature);
      if (!table || !feature.isValid() || ch_IsRowFree(table, row)) return;
      const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(table, row));
      if (!ref) return;
      const std::int32_t geometry = chRefIndex(*ref);
      const std::uint32_t kind = chRefBits(*ref) & 0xF;
      if (summary || kind == kChKindNode || kind == kChKindEdge) {
        apply(static_cast<int>(kind), geometry);
      } else if (kind == kChKindLine && elements.lines().contains(geometry) &&
                 index < elements.lines()[geometry].refCount()) {
        apply(kChKindEdge, chRefIndex(refAt(elements.lines()[geometry].refs(), index)));
      } else if (kind == kChKindArea) {
        std::int32_t count = 0;
        ChElementRef* edges = ch_GetEdgeRefs(Topology(), geometry, -1, nullptr, &count);
        if (edges && index < count) apply(kChKindEdge, chRefIndex(edges[index]));
        if (edges) Tool_HeapFree(Tool_ProcessHeap(), edges);
      }
      return;
    }
    default: break;
  }
  if (summary || !element.isValid() || n <= 0) return;
  switch (TagOf(data)) {
    case kLinks: apply(kElemFeature, index); return;
    case kReferencing: {
      const std::uint32_t kind = elementKindOf(TagOf(ItemData(element.parent())));
      const std::int32_t row = kind == kChKindEdge ? GetEdgeUserFeature(n, index)
                                                   : memberAt(elements.featureUsers(kind, n), index);
      if (row >= 0) apply(kElemFeature, row);
      return;
    }
    case kNodeEdges:
      if (const std::int32_t edge = memberAt(elements.nodes().elementUsers(n), index); edge >= 0)
        apply(kChKindEdge, edge);
      return;
    case kVertices: apply(kElemEdgeVertex, n, index); return;
    case kEdgeOwners:
      if (IsLiveElement(kChKindEdge, n)) {
        if (const ChElementRef owner = refAt(elements.edges().elementUsers(n), index))
          apply((owner & kChKindArea) ? kChKindArea : kChKindLine, chRefIndex(owner));
      }
      return;
    case kContourEdges:
      if (IsLiveElement(kChKindLine, n) && index < elements.lines()[n].refCount())
        apply(kChKindEdge, chRefIndex(refAt(elements.lines()[n].refs(), index)));
      return;
    case kContourAreas:
      if (IsLiveElement(kChKindLine, n)) {
        if (const std::int32_t area = memberAt(elements.lines().elementUsers(n), index); area >= 0)
          apply(kChKindArea, area);
      }
      return;
    case kAreaRings:
      if (IsLiveElement(kChKindArea, n) && index < elements.areas()[n].refCount()) {
        const ChElementRef ring = refAt(elements.areas()[n].refs(), index);
        apply((ring & 0x02) ? kChKindEdge : kChKindLine, chRefIndex(ring));
      }
      return;
    default: return;
  }
}

bool CtxTreeView::IsLiveElement(std::uint32_t kind, std::int32_t n) const {
  return chart::model::isLiveElement(Topology(), kind, n);
}

// ---- Locating (hint 101) ---------------------------------------------------------------------

QModelIndex CtxTreeView::OpenElementItem(std::uint32_t rootTag, std::uint32_t groupTag, Expander expand,
                                         std::int32_t n) {
  const QModelIndex root = FindChildItem(rootTag, 0, {});
  if (!root.isValid()) return {};
  if (!HasChildItems(root)) (this->*expand)(root);
  QModelIndex parent = root;
  const QModelIndex group = FindChildItem(groupTag, static_cast<std::uint32_t>((n - 1) / kGroupSize + 1), root);
  if (group.isValid()) {
    if (!HasChildItems(group)) (this->*expand)(group);
    parent = group;
  }
  return FindChildItem(rootTag, static_cast<std::uint32_t>(n), parent);
}

QModelIndex CtxTreeView::OpenMemberItem(const QModelIndex& element, Expander expandElement, std::uint32_t summaryTag,
                                        Expander expandSummary, std::int32_t sub) {
  if (!element.isValid()) return {};
  if (!HasChildItems(element)) (this->*expandElement)(element);
  QModelIndex summary;
  for (int row = 0; row < m_model->rowCount(element) && !summary.isValid(); ++row)
    if (TagOf(ItemData(m_model->index(row, 0, element))) == summaryTag) summary = m_model->index(row, 0, element);
  if (!summary.isValid()) return {};
  if (!HasChildItems(summary)) (this->*expandSummary)(summary);
  return m_model->index(sub, 0, summary);
}

void CtxTreeView::ShowLocated(const QModelIndex& item) {
  SelectItem(item);
  ApplySelection();
  ActivateSplitterPane();
}

void CtxTreeView::ShowLocatedMember(const QModelIndex& element, Expander expandElement, std::uint32_t summaryTag,
                                    Expander expandSummary, std::int32_t sub) {
  if (sub < 0) {
    ShowLocated(element);
    return;
  }
  const QModelIndex member = OpenMemberItem(element, expandElement, summaryTag, expandSummary, sub);
  if (member.isValid()) ShowLocated(member);
}

void CtxTreeView::LocateNode(std::int32_t n) {
  if (!IsLiveElement(kChKindNode, n)) return;
  ShowLocated(OpenElementItem(kNodes, kNodeGroup, &CtxTreeView::ExpandNodes, n));
}

void CtxTreeView::LocateEdge(std::int32_t n, std::int32_t sub) {
  if (!IsLiveElement(kChKindEdge, n)) return;
  ShowLocatedMember(OpenElementItem(kEdges, kEdgeGroup, &CtxTreeView::ExpandEdges, n), &CtxTreeView::ExpandEdgeItem,
                    kVertices, &CtxTreeView::ExpandVertices, sub);
}

void CtxTreeView::LocateContour(std::int32_t n, std::int32_t sub) {
  if (!IsLiveElement(kChKindLine, n)) return;
  ShowLocatedMember(OpenElementItem(kContours, kContourGroup, &CtxTreeView::ExpandContours, n),
                    &CtxTreeView::ExpandContourItem, kContourEdges, &CtxTreeView::ExpandContourEdges, sub);
}

void CtxTreeView::LocateArea(std::int32_t n, std::int32_t sub) {
  if (!IsLiveElement(kChKindArea, n)) return;
  ShowLocatedMember(OpenElementItem(kAreas, kAreaGroup, &CtxTreeView::ExpandAreas, n), &CtxTreeView::ExpandAreaItem,
                    kAreaRings, &CtxTreeView::ExpandAreaRings, sub);
}

void CtxTreeView::ShowFeatureItem(std::int32_t row) {
  ChFeatureTable* table = GetFeatureTable();
  if (!table || ch_IsRowFree(table, row)) return;
  const ChFeature* record = ch_FeatureAt(table, row);
  const std::int32_t identifier = Dict_GetVersion(ch_ChartDictionary(table, ch_GetFeatureDictIndex(record)));
  const QModelIndex features = FindFeatureObjectsRoot();
  if (features.isValid() && !HasChildItems(features)) ExpandFeatureObjects(features);
  const QModelIndex dictionary = FindDictionaryItem(identifier);
  if (dictionary.isValid() && !HasChildItems(dictionary)) ExpandDictionary(dictionary);
  const auto code = static_cast<std::uint32_t>(ch_GetFeatureCode(record));
  const QModelIndex cls = FindClassItem(code, identifier);
  if (cls.isValid() && !HasChildItems(cls)) ExpandClass(cls);
  QModelIndex item = FindFeatureItem(row);
  for (int r = 0; !item.isValid() && cls.isValid() && r < m_model->rowCount(cls); ++r) {
    // Derived trees list long classes in groups "lo - hi" of rows counted from 1.
    const QModelIndex group = m_model->index(r, 0, cls);
    if (TagOf(ItemData(group)) != kFeatureGroup) continue;
    const QStringList bounds = toQString(ItemText(group)).split(QLatin1String(" - "));
    if (bounds.size() != 2 || row < bounds[0].toInt() - 1 || row > bounds[1].toInt() - 1) continue;
    if (!HasChildItems(group)) ExpandClass(group);
    item = FindFeatureItem(row);
    break;
  }
  ShowLocated(item);
}

// ---- Changes (hint 102) ----------------------------------------------------------------------

void CtxTreeView::RefreshElement(std::int32_t n, bool valid, std::uint32_t rootTag, std::uint32_t groupTag,
                                 Expander expand, std::u16string (CtxTreeView::*text)(std::int32_t)) {
  const QPersistentModelIndex item = FindItemByData(Data(rootTag, static_cast<std::uint32_t>(n)));
  if (item.isValid()) {
    if (!valid) {
      m_model->removeRow(item.row(), item.parent());
      return;
    }
    CollapseItem(item);
    SetItemText(item, (this->*text)(n));
    SelectItem(item);
    return;
  }
  const QModelIndex root = FindChildItem(rootTag, 0, {});
  if (!valid || !HasChildItems(root)) return;
  const QModelIndex group = FindChildItem(groupTag, static_cast<std::uint32_t>((n - 1) / kGroupSize + 1), root);
  if (group.isValid() && !HasChildItems(group)) return;
  const QPersistentModelIndex target = group.isValid() ? group : root;
  CollapseItem(target);
  (this->*expand)(target);
  const QModelIndex created = FindItemByData(Data(rootTag, static_cast<std::uint32_t>(n)));
  if (created.isValid()) SelectItem(created);
}

void CtxTreeView::RefreshNode(std::int32_t n) {
  RefreshElement(n, IsLiveElement(kChKindNode, n), kNodes, kNodeGroup, &CtxTreeView::ExpandNodes, &CtxTreeView::GetNodeText);
}

void CtxTreeView::RefreshEdge(std::int32_t n) {
  RefreshElement(n, IsLiveElement(kChKindEdge, n), kEdges, kEdgeGroup, &CtxTreeView::ExpandEdges, &CtxTreeView::GetEdgeText);
}

void CtxTreeView::RefreshContour(std::int32_t n) {
  RefreshElement(n, IsLiveElement(kChKindLine, n), kContours, kContourGroup, &CtxTreeView::ExpandContours,
                 &CtxTreeView::GetContourText);
}

void CtxTreeView::RefreshArea(std::int32_t n) {
  RefreshElement(n, IsLiveElement(kChKindArea, n), kAreas, kAreaGroup, &CtxTreeView::ExpandAreas, &CtxTreeView::GetAreaText);
}

void CtxTreeView::RefreshFeature(std::int32_t row) {
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return;
  const bool live = !ch_IsRowFree(table, row);
  const QPersistentModelIndex item = FindFeatureItem(row);
  if (item.isValid() && !live) {
    const QPersistentModelIndex parent = item.parent();
    m_model->removeRow(item.row(), parent);
    if (parent.isValid() && !HasChildItems(parent)) m_model->removeRow(parent.row(), parent.parent());
    return;
  }
  if (!live) return;
  ChFeature* record = ch_FeatureAt(table, row);
  if (item.isValid()) {
    CollapseItem(item);
    SetItemText(item, GetFeatureText(row));
    SelectItem(item);
    int image = kImageFeatureOnly;
    if (const ChElementRef* ref = ch_GetFeatureGeomRef(record)) {
      switch (chRefBits(*ref) & 0xF) {
        case kChKindNode: image = kImageNode; break;
        case kChKindEdge: case kChKindLine: image = kImageLine; break;
        case kChKindArea: image = kImageArea; break;
        default: break;
      }
    }
    m_model->setData(item, image, UniTreeModel::ImageRole);
    m_model->setData(item, image, UniTreeModel::SelectedImageRole);
    return;
  }
  const QPersistentModelIndex cls = FindItemByData(Data(kClass, static_cast<std::uint32_t>(ch_GetFeatureCode(record))));
  if (!cls.isValid() || !HasChildItems(cls)) return;
  CollapseItem(cls);
  ExpandClass(cls);
  const QModelIndex created = FindFeatureItem(row);
  if (created.isValid()) SelectItem(created);
}

void CtxTreeView::NotifyNodeChanged(std::int32_t n) { SendHint(kHintTreeChanged, chMakeRef(n, kChKindNode), -1); }
void CtxTreeView::NotifyEdgeChanged(std::int32_t n) { SendHint(kHintTreeChanged, chMakeRef(n, kChKindEdge), -1); }
void CtxTreeView::NotifyContourChanged(std::int32_t n) { SendHint(kHintTreeChanged, chMakeRef(n, kChKindLine), -1); }
void CtxTreeView::NotifyAreaChanged(std::int32_t n) { SendHint(kHintTreeChanged, chMakeRef(n, kChKindArea), -1); }
void CtxTreeView::NotifyFeatureChanged(std::int32_t row) {
  SendHint(kHintTreeChanged, chMakeRef(row, kElemFeatureObject), -1);
}

void CtxTreeView::NotifyElementsChanged(int count, const ChElementRef* references) {
  if (count <= 0 || !references) return;
  std::vector<ChElementRef> sorted(references, references + count);
  const auto key = [](ChElementRef ref) { return std::pair(ref & 0xF, chRefIndex(ref)); };
  std::sort(sorted.begin(), sorted.end(), [&](ChElementRef a, ChElementRef b) { return key(a) < key(b); });
  sorted.erase(std::unique(sorted.begin(), sorted.end(), [&](ChElementRef a, ChElementRef b) { return key(a) == key(b); }),
               sorted.end());
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    const std::int32_t index = chRefIndex(*it);
    switch (*it & 0xF) {
      case 0: NotifyFeatureChanged(index); break;
      case kChKindNode: NotifyNodeChanged(index); break;
      case kChKindEdge: NotifyEdgeChanged(index); break;
      case kChKindLine: NotifyContourChanged(index); break;
      case kChKindArea: NotifyAreaChanged(index); break;
      default: break;
    }
  }
}

void CtxTreeView::NotifyChangeLog() {
  const Elements elements = ElementTables();
  if (!elements.present()) return;
  const auto log = elements.changeLog();
  NotifyElementsChanged(static_cast<std::int32_t>(log.size()), log.data());
}


void CtxTreeView::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  if (hint != kHintTreeLocate && hint != kHintTreeChanged) {
    View::OnUpdate(sender, hint, object);
    return;
  }
  const auto* objector = static_cast<const CtxTreeObjector*>(object);
  if (!objector) return;
  // The index is taken in the tree's own chart, whichever chart sent it.
  const std::int32_t index = chRefIndex(objector->ref);
  const bool locate = hint == kHintTreeLocate;
  switch (chRefBits(objector->ref)) {
    case kChKindNode: locate ? LocateNode(index) : RefreshNode(index); break;
    case kChKindEdge: case kElemConnectedEdge: case kElemEdge3D:
      locate ? LocateEdge(index, objector->subPosition) : RefreshEdge(index);
      break;
    case kChKindLine: locate ? LocateContour(index, objector->subPosition) : RefreshContour(index); break;
    case kChKindArea: locate ? LocateArea(index, objector->subPosition) : RefreshArea(index); break;
    case kElemFeatureObject: locate ? ShowFeatureItem(index) : RefreshFeature(index); break;
    default: break;
  }
}

// ---- History ---------------------------------------------------------------------------------

void CtxTreeView::PushHistory(std::uint32_t tag, std::uint32_t index, std::int32_t sub, std::uint32_t extra) {
  HistoryEntry& newest = m_history[0];
  if (newest.tag == tag && newest.index == index) {
    newest.subPosition = sub;
    return;
  }
  std::move_backward(m_history.begin(), m_history.end() - 1, m_history.end());
  m_history[0] = {tag, index, sub, extra};
}

void CtxTreeView::GoTo(std::uint32_t tag, std::uint32_t index, std::int32_t sub, std::uint32_t) {
  const auto n = static_cast<std::int32_t>(index);
  switch (tag >> 24) {
    case kFeature: RequestLocateFeature(n); break;
    case kNodes: RequestLocateNode(n); break;
    case kEdges: RequestLocateEdge(n, -1); break;
    case kVertices: RequestLocateEdge(n, sub); break;
    case kContours: RequestLocateContour(n, -1); break;
    case kContourEdges: RequestLocateContour(n, sub); break;
    case kAreas: RequestLocateArea(n, -1); break;
    case kAreaRings: RequestLocateArea(n, sub); break;
    default: return;
  }
  // A step back leaves its target on top once.
  if (m_history[0].tag == m_history[2].tag && m_history[0].index == m_history[2].index) {
    std::move(m_history.begin() + 2, m_history.end(), m_history.begin());
    m_history[kHistorySize - 2] = m_history[kHistorySize - 1] = HistoryEntry{};
  }
}

void CtxTreeView::GoToHistoryEntry(int i) {
  if (i < 0 || i >= kHistorySize) return;
  const HistoryEntry entry = m_history[static_cast<std::size_t>(i)];
  GoTo(entry.tag, entry.index, entry.subPosition, entry.extra);
}

void CtxTreeView::OnPreviousObject() {
  static constexpr std::uint32_t kVisited[] = {kNodes, kEdges, kVertices, kContours, kContourEdges, kAreas,
                                               kAreaRings, kFeature};
  for (int i = 1; i < kHistorySize; ++i) {
    const std::uint32_t tag = m_history[static_cast<std::size_t>(i)].tag >> 24;
    if (std::find(std::begin(kVisited), std::end(kVisited), tag) == std::end(kVisited)) continue;
    // The entries between entry 1 and the one found are dropped.
    std::move(m_history.begin() + i, m_history.end(), m_history.begin() + 1);
    std::fill(m_history.end() - (i - 1), m_history.end(), HistoryEntry{});
    GoToHistoryEntry(1);
    return;
  }
}

void CtxTreeView::ApplyActionToElement(int kind, std::int32_t index, std::int32_t sub, int show) {
  CtxSheetDoc* document = GetDocument();
  if (!document || !m_chart || !document->ElementExists(kind, index, sub, m_chart)) return;
  document->ClearSelection(1);
  document->AddSelection(kind, index, sub, &m_chart->topology, m_chart);
  if (show && document->ShowElement(kind, index, sub, m_chart)) document->UpdateViews(1);
}

// ---- The data set description ----------------------------------------------------------------

namespace {

using tool::printfText;

std::string textOr(const char* text) { return text ? text : "..."; }

std::string dateText(std::uint32_t date) {
  if (date == 0) return "...";
  return printfText("%02u-%02u-%04u", date % 100, date / 100 % 100, date / 10000);
}

std::string fixedText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// A coded value by its table, else its number.
std::string coded(unsigned value, std::initializer_list<std::pair<unsigned, const char*>> names) {
  for (const auto& [code, name] : names)
    if (code == value) return name;
  return printfText("%u", value);
}

// A byte value as the dictionary's attribute of that acronym names it; empty when the dictionary lacks it.
std::optional<std::string> dictionaryValue(const DictHandle* dictionary, const char* acronym, std::uint8_t value) {
  const std::int16_t item = Dict_FindAttrByAcronym(acronym, dictionary);
  if (item < 0) return std::nullopt;
  char text[512] = "";
  Dict_FormatValue(text, item, dictionary, &value, sizeof text);
  return std::string(text);
}

}  // namespace

std::vector<std::string> DatasetDsidLines(const ChDatasetParams& p) {
  return {
      "Exchange Purpose [EXPP]: " + coded(p.expp, {{1, "N - New"}, {2, "R - Revision"}}),
      printfText("Intended usage [INTU]: %u", p.intu),
      "Data set name [DSNM]: " + textOr(p.dsnm),
      "Edition number [EDTN]: " + textOr(p.edtn),
      "Update number [UPDN]: " + textOr(p.updn),
      "Update application date [UADT]: " + dateText(p.uadt),
      "Issue date [ISDT]: " + dateText(p.isdt),
      "Edition number of S-57 [STED]: " + fixedText(p.sted.data(), p.sted.size()),
      "Product specification [PRSP]: " + fixedText(p.prsp.data(), p.prsp.size()),
      "Product specification description [PSDN]: " + textOr(p.psdn),
      "Product specification edition number [PRED]: " + textOr(p.pred),
      "Application profile identification [PROF]: " +
          coded(p.prof, {{1, "EN - ENC New"}, {2, "ER - ENC Revision"}, {3, "DD - IHO Data dictionary"}}),
      std::string("Producing agency [AGEN]: ") + ch_AgencyAcronym(p.agen),
      "Comment [COMT]: " + textOr(p.comt),
  };
}

std::vector<std::string> DatasetDssiLines(const ChDatasetParams& p) {
  const auto& n = p.recordCounts;
  return {
      "Data structure [DSTR]: " + coded(p.dstr, {{1, "CS - Cartographic spaghetti"}, {2, "CN - Chain-node"},
                                                 {3, "PG - Planar graph"}, {4, "FT - Full topology"},
                                                 {255, "NO - Topology is not relevant"}}),
      printfText("ATTF lexical level [AALL]: %u", p.aall),
      printfText("NATF lexical level [NALL]: %u", p.nall),
      printfText("Number of meta records [NOMR]: %d", static_cast<int>(n[0])),
      printfText("Number of cartographic records [NOCR]: %d", static_cast<int>(n[1])),
      printfText("Number of geo records [NOGR]: %d", static_cast<int>(n[2])),
      printfText("Number of collection records [NOLR]: %d", static_cast<int>(n[3])),
      printfText("Number of isolated node records [NOIN]: %d", static_cast<int>(n[4])),
      printfText("Number of connected node records [NOCN]: %d", static_cast<int>(n[5])),
      printfText("Number of edge records [NOED]: %d", static_cast<int>(n[6])),
      printfText("Number of face records [NOFA]: %d", static_cast<int>(n[7])),
  };
}

std::vector<std::string> DatasetDspmLines(const ChDatasetParams& p, const DictHandle* dictionary, bool report) {
  std::vector<std::string> lines;
  const auto add = [&](const char* label, const char* acronym, std::uint8_t value) {
    if (const auto text = dictionaryValue(dictionary, acronym, value)) lines.push_back(label + *text);
  };
  add("Horizontal geodetic datum [HDAT]: ", "HORDAT", p.hdat);
  add("Vertical datum [VDAT]: ", "VERDAT", p.vdat);
  add("Sounding datum [SDAT]: ", "VERDAT", p.sdat);
  lines.push_back(printfText("Compilation scale of data [CSCL]: 1:%d", static_cast<int>(p.cscl)));
  add("Units of depth measurement [DUNI]: ", "DUNITS", p.duni);
  add("Units of height measurement [HUNI]: ", "HUNITS", p.huni);
  add("Units of positional accuracy [PUNI]: ", "PUNITS", p.puni);
  lines.push_back("Coordinate units [COUN]: " + coded(p.coun, {{1, "LL - Latitude / Longitude"},
                                                                {2, "EN - Easting /Northing"},
                                                                {3, "UC - Units on chart / map"}}));
  if (report) lines.push_back(printfText("Coordinate multiplication factor [COMF]: %d", static_cast<int>(p.comf)));
  else lines.push_back("Coordinate multiplication factor [COMF]: " + (p.comf ? printfText("%u", p.comf) : std::string("<empty>")));
  lines.push_back(printfText("3-D (sounding) multiplication factor [SOMF]: %d", static_cast<int>(p.somf)));
  lines.push_back("Comment [COMT]: " + textOr(p.dspmComment));
  return lines;
}

const DictHandle* CtxTreeView::DescriptionDictionary() const {
  const DictHandle* newest = NewestDictionary();
  if (newest) {
    const int kind = Dict_GetVersion(newest) % 10;
    if (kind == 2 || kind == 3) return newest;
  }
  return ch_DictionaryById(3);
}

std::vector<std::string> CtxTreeView::GeodeticContextLines() {
  std::vector<std::string> lines;
  const GeodProjection* projection = m_chart ? m_chart->projection : nullptr;
  if (!projection) return lines;
  const GeodProjection& p = *projection;
  const auto& b = p.geoBounds;
  lines.push_back("Internal datum: " + std::string(geodDatumText(p)));
  lines.push_back("North border: " + FormatLatitudeText(std::max(b[0], b[2]), -1, -1));
  lines.push_back("West border: " + FormatLongitudeText(b[1], -1, -1));
  lines.push_back("South border: " + FormatLatitudeText(std::min(b[0], b[2]), -1, -1));
  lines.push_back("East border: " + FormatLongitudeText(b[3], -1, -1));
  if (p.code != kGeodCodeSd && p.code != kGeodCodeMc && p.unitsPerMm != 0) {
    const ChTopology& topology = m_chart->topology;
    lines.push_back(printfText("Paper size [mm]: %g x %g", (topology.width - 1) / p.unitsPerMm,
                               (topology.height - 1) / p.unitsPerMm));
  }
  const auto projectionName = [&](const char* name) { lines.push_back(std::string("Projection: ") + name); };
  switch (p.code) {
    case kGeodCodeBl: projectionName("Lambert"); break;
    case kGeodCodeCp: projectionName("Polyconic"); break;
    case kGeodCodeMU: projectionName("UTM"); break;
    case kGeodCodeTs: projectionName("Stereographic"); break;
    case kGeodCodeSc: projectionName("Cassini - Zoldner"); break;
    case kGeodCodeRm:
      projectionName("Mercator");
      lines.push_back(printfText("Relate [pix/mm]: %.2lf", p.unitsPerMm));
      lines.push_back("Main latitude: " + FormatLatitudeText(p.params.f64(geod_slot::kMercatorMainLatitude), -1, -1));
      lines.push_back(printfText("Chart unit [mm/rad]: %.2lf", p.params.f64(geod_slot::kMercatorUnitsPerRadian)));
      lines.push_back(printfText("Center X [m]: %lf", p.originA));
      lines.push_back(printfText("Center Y [m]: %lf", p.originB));
      break;
    case kGeodCodeSg:
      projectionName("Gauss - Krueger");
      lines.push_back("Central meridian: " + FormatLongitudeText(p.params.f64(geod_slot::kTmCentralMeridian), -1, -1));
      lines.push_back(printfText("Zone width: %i", static_cast<int>(p.params.u32(geod_slot::kTmZoneWidth))));
      lines.push_back(printfText("Offset: %.1lf", p.params.f64(geod_slot::kTmFalseEasting)));
      break;
    case kGeodCodeSd: {
      // Geographic records keep the latitude's factor in the initial scale, as
      // the cell reader and writer do; the longitude's width and factor are the
      // values Mercator shows as its centre.
      const double latWidth = p.unitsPerMm, latFactor = p.initScale;
      const double lonWidth = p.originB, lonFactor = p.originA;
      if (const ChDatasetParams* params = GetFeatureTable() ? GetFeatureTable()->datasetParams : nullptr) {
        const double comf = params->comf;
        const bool plain = comf == latFactor && comf == lonFactor && latWidth == 1 && lonWidth == 1;
        projectionName(plain ? "No projection" : "dscu?");
      }
      lines.push_back(printfText("DSCU width (Lat): %.2lf", latWidth));
      lines.push_back(printfText("DSCU mul.factor (Lat): %.2lf", latFactor));
      lines.push_back(printfText("DSCU width (Lon): %.2lf", lonWidth));
      lines.push_back(printfText("DSCU mul.factor (Lon): %.2lf", lonFactor));
      break;
    }
    default: projectionName("unknown"); break;
  }
  return lines;
}

void CtxTreeView::InsertDescriptionLines(const QModelIndex& parent, const std::vector<std::string>& lines,
                                         std::uint32_t data, int image) {
  for (const std::string& line : lines) InsertLeafItem(ansi(line.c_str()), parent, data, image, -1);
}

void CtxTreeView::InsertDsidItems(const QModelIndex& parent, const ChDatasetParams& params, std::uint32_t data,
                                  int image) {
  InsertDescriptionLines(parent, DatasetDsidLines(params), data, image);
}

void CtxTreeView::InsertDssiItems(const QModelIndex& parent, const ChDatasetParams& params, std::uint32_t data,
                                  int image) {
  InsertDescriptionLines(parent, DatasetDssiLines(params), data, image);
}

void CtxTreeView::FillDatasetDescription(const QModelIndex& parent) {
  const std::uint32_t data = Data(kDescription, 0);
  ChFeatureTable* table = GetFeatureTable();
  if (const ChDatasetParams* params = table ? table->datasetParams : nullptr) {
    const auto branch = [&](const std::string& text) {
      return InsertLeafItem(ansi(text.c_str()), parent, data, kImageAttribute, -1);
    };
    InsertDsidItems(branch(printfText("[DS-%010u] DSID", params->recordId)), *params, data, kImageAttribute);
    InsertDssiItems(branch("DSSI"), *params, data, kImageAttribute);
    InsertDescriptionLines(branch(printfText("[DP-%010u] DSPM", params->dspmRecordId)),
                           DatasetDspmLines(*params, DescriptionDictionary(), false), data, kImageAttribute);
  }
  const QModelIndex geodetic = InsertLeafItem(u"Geodetic Context", parent, data, kImageAttribute, -1);
  InsertDescriptionLines(geodetic, GeodeticContextLines(), data, kImageAttribute);
}

void CtxTreeView::AddDatasetDescription() {
  ChFeatureTable* table = GetFeatureTable();
  if ((table && (table->flags & kChFormatTypeMask) == kFormatWithoutDescription) || !DescriptionDictionary()) return;
  const QModelIndex first = m_model->index(0, 0);
  if (first.isValid() && ItemData(first) == Data(kDescription, 0)) m_model->removeRow(0);
  const QModelIndex root = InsertLeafItem(u"Data set description", {}, Data(kDescription, 0), kImageAttribute, 0);
  FillDatasetDescription(root);
}

void CtxTreeView::RefreshDatasetDescription() {
  const QModelIndex first = m_model->index(0, 0);
  if (first.isValid() && ItemImage(first) == kImageAttribute) m_model->removeRow(0);
  AddDatasetDescription();
}

// ---- Branch export ---------------------------------------------------------------------------

void AppendTreeBranchText(const UniTreeModel& model, std::u16string& text, const QModelIndex& item, int level) {
  text += std::u16string(static_cast<std::size_t>(2 * level), u' ') + model.ItemText(item) + u"\r\n";
  for (int row = 0; row < model.rowCount(item); ++row) AppendTreeBranchText(model, text, model.index(row, 0, item), level + 1);
}

void CtxTreeView::AppendBranchText(std::u16string& text, const QModelIndex& item, int level) const {
  AppendTreeBranchText(*m_model, text, item, level);
}

std::string CtxTreeView::ProposedBranchFileName(const _chart_* chart, const std::u16string& branch) {
  std::string name = chart && chart->name ? chart->name : "";
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  if (const std::size_t separator = name.find_last_of("\\/"); separator != std::string::npos)
    name.erase(0, separator + 1);
  if (!branch.empty()) {
    const std::u16string firstLine = branch.substr(0, branch.find(u'\r'));
    name += " - " + platform::win::utf16ToUtf8(firstLine);
  }
  return name.substr(0, name.find_first_of("/\\\":*?<>|"));
}

void CtxTreeView::SaveBranchToFile(_chart_* chart) { SaveTreeBranchToFile(*m_model, m_selected, chart); }

void SaveTreeBranchToFile(const UniTreeModel& model, const QModelIndex& selected, _chart_* chart) {
  if (!selected.isValid() || !model.hasChildren(selected)) return;
  if (model.rowCount(selected) == 0 &&
      platform::ui::messageBox("Branch is closed...\r\nDo you really want to save title?", {},
                               platform::ui::kYesNo | platform::ui::kIconQuestion) != platform::ui::kIdYes)
    return;
  std::u16string branch;
  {
    platform::ui::WaitCursor wait;
    AppendTreeBranchText(model, branch, selected, 0);
  }
  platform::ui::CFileDialogEx dialog(false, "txt", CtxTreeView::ProposedBranchFileName(chart, branch),
                                     "Text files (*.txt)|*.txt|All files (*.*)|*.*||");
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  const std::string path = dialog.GetPathName();
  const std::uint32_t page = platform::win::ansiCodePage();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "Dataset " << (chart && chart->name ? chart->name : "") << "\r\n\r\n" << platform::win::fromUtf16(branch, page);
  out.close();
  if (!out) platform::ui::messageBox(path + " could not be written.", {}, platform::ui::kIconError);
}

// ---- The dataset report ----------------------------------------------------------------------

namespace {

// Lines of narrow text in the ANSI page, indented by tabs, each ended by "\r\n".
class ReportWriter {
 public:
  explicit ReportWriter(std::ostream& out) : m_out(out), m_page(platform::win::ansiCodePage()) {}
  void Line(int tabs, const std::string& text) { m_out << std::string(static_cast<std::size_t>(tabs), '\t') << text << "\r\n"; }
  void Line(int tabs, const std::u16string& text) { Line(tabs, platform::win::fromUtf16(text, m_page)); }

 private:
  std::ostream& m_out;
  std::uint32_t m_page;
};

}  // namespace

void CtxTreeView::WriteDatasetReport(std::ostream& out) {
  ReportWriter report(out);
  ChFeatureTable* table = GetFeatureTable();
  const Elements elements = ElementTables();
  const ChTopology* topology = Topology();
  const DictHandle* edition3 = ch_DictionaryById(3);
  const std::uint32_t style = GetNameStyle();
  if (const ChDatasetParams* params = table ? table->datasetParams : nullptr) {
    report.Line(0, std::string("Data set description"));
    const auto section = [&](const std::string& title, const std::vector<std::string>& lines) {
      report.Line(1, title);
      for (const std::string& line : lines) report.Line(2, line);
    };
    section(printfText("[DS-%010u] DSID", params->recordId), DatasetDsidLines(*params));
    section("DSSI", DatasetDssiLines(*params));
    section(printfText("[DP-%010u] DSPM", params->dspmRecordId), DatasetDspmLines(*params, edition3, true));
  }
  const auto attributes = [&](std::uint32_t kind, std::int32_t index) {
    std::uint32_t code = 0, length = 0;
    for (const std::uint8_t* cursor = nullptr;
         (cursor = ch_NextElementAttr(topology, kind, index, cursor, &code, &length, nullptr));) {
      std::vector<std::uint8_t> data(length + 4, 0);
      const auto attribute = static_cast<std::uint16_t>(code);
      if (ch_GetElementAttr(topology, kind, index, attribute, data.data()) != 0) continue;
      report.Line(2, ansi(Dict_GetItemTitle(Dict_AttrItemByCode(attribute, edition3), edition3)) + u":  " +
                         FormatAttribute(attribute, data.data(), edition3));
    }
  };
  // Phantom and deleted elements are left out.
  report.Line(0, std::string("Nodes"));
  for (const std::int32_t n : elements.nodes().liveIndices()) {
    if (elements.nodes()[n].flags() & kChNodeMarked) continue;
    report.Line(1, GetNodeText(n));
    attributes(kChKindNode, n);
  }
  report.Line(0, std::string("Edges"));
  for (const std::int32_t n : elements.edges().liveIndices()) {
    if (elements.edges()[n].flags() & kChElemMarked) continue;
    report.Line(1, GetEdgeText(n));
    attributes(kChKindEdge, n);
    report.Line(2, GetVertexText(n, -1));
    for (std::int32_t i = 0; i < elements.edges()[n].vertexCount(); ++i) report.Line(3, GetVertexText(n, i));
  }
  report.Line(0, std::string("Feature objects"));
  if (!table) return;
  const auto edgeName = [&](std::int32_t edge) {
    return textOf(is3DEdge(elements, edge) ? Format3DEdgeName(m_text, edge, topology, style)
                                           : FormatEdgeName(m_text, edge, topology, style));
  };
  const auto refBits = [](ChElementRef ref, std::u16string text) {
    if (ref & 0x10) text += u", reversed";
    if (ref & 0x40) text += u", masked";
    if (ref & 0x20) text += u", truncated boundary";
    return text;
  };
  const auto geometry = [&](const ChFeature* record) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(const_cast<ChFeature*>(record));
    if (!ref || !(chRefBits(*ref) & 0xF) || chRefIndex(*ref) < 1 || !elements.present()) return;
    static const char* const kKinds[] = {"Unknown geometry", "Point geometry", "Line geometry", "Area geometry"};
    const int kind = ch_GetFeatureGeomKind(record);
    report.Line(4, std::string(kKinds[kind >= 1 && kind <= 3 ? kind : 0]));
    const std::int32_t index = chRefIndex(*ref);
    const auto contourEdges = [&](std::int32_t line, bool marked) {
      if (!elements.lines().contains(line)) return;
      const auto refs = elements.lines()[line].refs();
      for (std::size_t e = 0; e < refs.size(); ++e) {
        std::u16string text = edgeName(chRefIndex(refs[e]));
        if (marked && (refs[e] & 0x80)) text += u", internal";
        if (marked && e == 0) text += u" contour begins";
        report.Line(5, refBits(refs[e], text));
      }
    };
    switch (chRefBits(*ref) & 0xF) {
      case kChKindNode: report.Line(5, textOf(FormatNodeName(m_text, index, topology, style))); break;
      case kChKindEdge: {
        const bool is3D = is3DEdge(elements, index);
        std::u16string text = edgeName(index);
        if (*ref & 0x10) text += u", reverse";
        if (*ref & 0x40) text += u", masked";
        if (!is3D && (*ref & 0x20)) text += u", truncated boundary";
        report.Line(5, text);
        break;
      }
      case kChKindLine: contourEdges(index, false); break;
      case kChKindArea: {
        if (!elements.areas().contains(index)) break;
        const auto rings = elements.areas()[index].refs();
        for (std::size_t r = 0; r < rings.size(); ++r) {
          const ChElementRef ring = rings[r];
          if (!(ring & 0x02)) {
            contourEdges(chRefIndex(ring), true);
            continue;
          }
          std::u16string text = edgeName(chRefIndex(ring));
          if (r > 0) text += u", internal";
          report.Line(5, refBits(ring, text + u" contour begins"));
        }
        break;
      }
      default: break;
    }
  };
  for (int position = table->dictionaryCount - 1; position >= 0; --position) {
    const DictHandle* dictionary = ch_ChartDictionary(table, position);
    if (!dictionary) continue;
    report.Line(1, GetDictionaryText(position));
    std::vector<std::int32_t> counts;
    std::vector<int> foreign;
    if (!CountClasses(position, counts, foreign)) {
      report.Line(0, std::string("*** Error: No memory ***"));
      return;
    }
    for (int c = 0; c < static_cast<int>(counts.size()); ++c) {
      if (counts[static_cast<std::size_t>(c)] == 0) continue;
      const std::int16_t classItem = Dict_GetObjectItem(c, dictionary);
      const int code = Dict_GetItemCode(classItem, dictionary);
      CUniString acronym = CUniString::CUniStringFromA(Dict_GetItemAcronym(classItem, dictionary));
      acronym.MakeUpper();
      report.Line(2, textOf(acronym) + u" " + ansi(Dict_GetItemTitle(classItem, dictionary)));
      for (const ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
        if (ch_GetFeatureDictIndex(record) != position || ch_GetFeatureCode(record) != code) continue;
        const std::int32_t row = ch_FeatureRow(table, record);
        report.Line(3, GetFeatureText(row));
        const ChAttrList* list = ch_GetFeatureAttrList(record);
        for (int n = 0; list && n < Dict_GetObjectAttrCount(classItem, dictionary); ++n) {
          const std::int16_t attribute = Dict_GetObjectAttr(n, classItem, dictionary);
          std::uint8_t type = 0;
          const std::uint8_t* data =
              ch_FindAttrValue(list, static_cast<std::int16_t>(Dict_GetItemCode(attribute, dictionary)), &type);
          if (data)
            report.Line(4, ansi(Dict_GetItemTitle(attribute, dictionary)) + u": " +
                               textOf(m_text.FormatAttrValue(attribute, dictionary, data, 1)));
        }
        geometry(record);
        if (const std::uint32_t links = chart::model::FeatureRow(record).linkCount(); links > 0) {
          report.Line(4, u"Linked objects: " + number(links));
          for (std::uint32_t p = 0; p < links; ++p) report.Line(5, GetLinkText(row, static_cast<std::int32_t>(p)));
        }

      }
    }
  }
}
