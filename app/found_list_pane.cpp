#include "app/found_list_pane.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/list_columns.h"
#include "app/torvane_doc.h"
#include "appcore/shell/settings_store.h"
#include "appcore/uni_string.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "editor/editor_settings.h"
#include "editor/editor_tree.h"
#include "editor/object_label.h"
#include "editor/queried_filter.h"
#include "support/dictionary/dict_handle.h"
#include "platform/ui/qt_support.h"
#include "support/tool/options.h"
#include "workspace/chart_list_texts.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/unicode_list.h"

namespace app {
namespace {

using platform::ui::UniTreeItem;
using platform::ui::UniTreeModel;

constexpr int kFeatureSelection = 0x40;
constexpr std::uint16_t kPaperDictionaryCode = paper_chart::kDictionaryId;

bool IsFeature(std::uint32_t reference) { return (reference & 0xFF) == 0 || (reference & 0xFF) == 0x40; }
int SelectionType(std::uint32_t reference) {
  return IsFeature(reference) ? kFeatureSelection : static_cast<int>(reference & 0xFF);
}
std::int32_t IndexOf(std::uint32_t reference) { return static_cast<std::int32_t>(reference >> 8); }

std::string ClassAcronym(_chart_* chart, std::int32_t row) {
  const ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record));
  const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
  return item >= 0 ? Dict_GetItemAcronym(item, dictionary) : "";
}

FoundMenuItem FromEntry(const MenuEntry& entry, bool enabled) {
  FoundMenuItem item{entry.id, entry.text, enabled};
  for (const MenuEntry& child : entry.children) item.children.push_back(FromEntry(child, enabled));
  return item;
}

}  // namespace

CFoundList::CFoundList(QWidget* parent) : FoundList(parent) {
  SetCommandSink([this](int command) {
    if (command == kCmdLeftDoubleClick) OnFoundCommand(kCmdOverviewIt);
  });
}

CFoundList::~CFoundList() {
  SaveLayout();
  SetDocument(nullptr);
}

TorvaneDoc* CFoundList::Doc() const { return m_doc; }

int CFoundList::Create(QWidget* parent, TorvaneDoc* document) {
  m_doc = document;
  SetDocument(document);
  if (!CreatePane(parent)) return 0;
  const int treeWidth = appcore::AppSettings().readInt(std::string(appcore::kWorkspaceSection) + "\\" + kSection,
                                                       kTreeWidthKey, 150);
  Splitter()->setSizes({treeWidth, std::max(50, width() - treeWidth)});
  RestoreListColumns(GetAttributeList()->GetListCtrl().header(), kSection, kListColumnWidth);
  GetTreeView()->installEventFilter(this);
  GetTreeView()->viewport()->installEventFilter(this);
  if (platform::gdi::HFONT font = document ? document->GetTextFont() : platform::gdi::HFONT{}) {
    GetTreeView()->setFont(FontOfTextHandle(font));
    GetAttributeList()->GetListCtrl().setFont(FontOfTextHandle(font));
  }
  return 1;
}

void CFoundList::showEvent(QShowEvent* event) {
  FoundList::showEvent(event);
  // After the layout has given the pane its size.
  QTimer::singleShot(0, this, [this] { FitObjectColumn(); });
}

void CFoundList::resizeEvent(QResizeEvent* event) {
  FoundList::resizeEvent(event);
  if (event->size().width() > event->oldSize().width()) FitObjectColumn();
}

void CFoundList::SaveLayout() {
  if (m_saved || !Splitter()) return;
  m_saved = true;
  const QList<int> sizes = Splitter()->sizes();
  if (!sizes.isEmpty())
    appcore::AppSettings().writeInt(std::string(appcore::kWorkspaceSection) + "\\" + kSection, kTreeWidthKey,
                                    sizes.front());
  SaveListColumns(GetAttributeList()->GetListCtrl().header(), kSection, kListColumnWidth);
}

int CFoundList::SetSearch(TorvaneDoc* document, double latitude, double longitude) {
  m_doc = document;
  if (GetDocument() != document) SetDocument(document);
  return CtxFoundList::SetSearch(document, GeodGeoPoint{latitude, longitude});
}

void CFoundList::ClearAll() {
  if (m_doc) m_doc->ClearSelection(1);
  CtxFoundList::ClearAll();
}

void CFoundList::FillTree() {
  platform::ui::WaitCursor wait;
  UniTreeModel& model = *GetTreeView()->Model();
  model.DeleteItem(QModelIndex());
  TorvaneDoc* doc = m_doc;
  if (!doc) return;
  _xy_ view{};
  GeodGeoPoint point = SearchPoint();
  const bool inView = doc->GeoToView(point, view) != 0;
  {
    // The selection is announced once, for the first chart, below.
    const QSignalBlocker quiet(GetTreeView()->selectionModel());
    for (_chart_* chart = doc->GetNextChart(nullptr); inView && chart; chart = doc->GetNextChart(chart)) {
      if (chart->name && std::string(chart->name) == kEditChartName) continue;
      doc->PushChartTransform(chart);
      _xy_ at{};
      if (doc->UnprojectPointInt(view, at)) {
        UniTreeItem item;
        item.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM;
        item.text = QString::fromStdString(ChartFileNameText(chart)).toUpper().toStdU16String();
        const QModelIndex chartItem = model.InsertItem(QModelIndex(), QModelIndex(), item);
        model.setData(chartItem, QVariant::fromValue(static_cast<void*>(chart)), kChartRole);
        if (editor::Settings().foundHierarchy) {
          const DraskEditorDoc::FoundListBusyMark busy(*doc);
          AddChartObjects(chartItem, chart, at, 0);
        } else {
          // Flat: the objects of other classes first, then the source zones (class 1659).
          std::vector<std::uint32_t> objects;
          doc->FindObjectsAtPoint(chart, at, objects);
          for (const bool zones : {false, true})
            for (std::uint32_t reference : objects) {
              if (!IsFeature(reference)) continue;
              const ChFeature* record = ch_FeatureAt(chart->featureTable, IndexOf(reference));
              if ((ch_GetFeatureCode(record) == 1659) == zones) AddObjectItem(chartItem, chart, 0, IndexOf(reference));
            }
        }
        std::vector<std::uint32_t> elements;
        doc->FindElementsAtPoint(chart, at, elements);
        for (std::uint32_t reference : elements)
          AddObjectItem(chartItem, chart, reference & 0xFF, static_cast<std::int32_t>(reference >> 8));
        GetTreeView()->expand(chartItem);
      }
      doc->PopChartTransform();
    }
    const QModelIndex first = model.index(0, 0);
    if (first.isValid()) GetTreeView()->setCurrentIndex(first);
  }
  if (model.index(0, 0).isValid()) OnSelectionChanged(model.index(0, 0));
  UpdateAttributeList();
  // The coordinate item heads the tree.
  CUniString latitude, longitude;
  int format = Tool_GetOption(24);
  if (format & 0x200) format = 0x10 | (format & 0x400);
  latitude.FormatLatitude(point.lat, format, Tool_GetOption(25));
  longitude.FormatLongitude(point.lon, format, Tool_GetOption(25), false);
  UniTreeItem coordinates;
  coordinates.mask = platform::ui::TVIF_TEXT;
  coordinates.text = std::u16string(latitude.Text()) + u" : " + std::u16string(longitude.Text());
  const QSignalBlocker quiet(GetTreeView()->selectionModel());
  model.InsertItemAt(QModelIndex(), 0, coordinates);
  FitObjectColumn();
}

// The object column widens to show its longest label whole, leaving the
// attribute list at least a third of the pane; a column the user made
// wider stays so. A pane behind another tab, or one the window has not
// laid out yet, has no width to share: it is fitted again when it is shown
// and when it grows.
void CFoundList::FitObjectColumn() {
  QSplitter* splitter = Splitter();
  CtxFoundTreeView* tree = GetTreeView();
  if (!splitter || !tree || !splitter->isVisible()) return;
  const QList<int> sizes = splitter->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  const int needed = tree->LabelsWidth() + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width();
  const int width = std::min(std::max(sizes[0], needed), total * 2 / 3);
  if (width > sizes[0]) splitter->setSizes({width, total - width});
}

void CFoundList::OnSelectionChanged(const QModelIndex& item) {
  UpdateAttributeList();
  TorvaneDoc* doc = m_doc;
  if (!doc) return;
  _chart_* chart = nullptr;
  std::uint32_t reference = 0;
  if (!GetSelection(&chart, &reference, item)) {
    doc->ClearSelection(1);
    return;
  }
  const int type = SelectionType(reference);
  if (doc->FindSelection(type, IndexOf(reference), 0, &chart->topology, chart) >= 0) return;
  platform::ui::WaitCursor wait;
  doc->ClearSelection(1);
  doc->AddSelection(type, IndexOf(reference), 0, &chart->topology, chart);
  std::vector<CtxObjSelection> selected{{type, IndexOf(reference), 0, chart, &chart->topology}};
  doc->UpdateAllViews(nullptr, kHintSelectionChanged, &selected);
}

bool CFoundList::IsCoordinateItem(const QModelIndex& item) const {
  return item.isValid() && !item.parent().isValid() && !item.data(kChartRole).value<void*>();
}

bool CFoundList::IsReady(_chart_* chart) const {
  return m_doc && chart && chart == m_doc->GetActiveChart() && !m_doc->IsEditModeActive() && !m_doc->IsEditorBusy() &&
         !m_doc->IsJavaBusy();
}

// ---- The pane's commands ---------------------------------------------------------------------------

// What a command of the pane works on: an item of the tree and where it stands.
struct CFoundList::Target {
  TorvaneDoc* doc = nullptr;
  bool coordinate = false;  // the coordinate item heading the tree
  _chart_* chart = nullptr;
  std::uint32_t reference = 0;
  bool object = false;         // an object or element, not a chart's item
  bool inActiveChart = false;  // the item's chart is the active chart
  bool java = false;           // a Java program is running

  std::int32_t Index() const { return IndexOf(reference); }
  bool Feature() const { return object && IsFeature(reference); }
};

CFoundList::Target CFoundList::TargetOf(const QModelIndex& item) {
  Target target;
  target.doc = m_doc;
  if (!m_doc) return target;
  target.coordinate = IsCoordinateItem(item);
  target.object = GetSelection(&target.chart, &target.reference, item) != 0;
  target.inActiveChart = target.chart && target.chart == m_doc->GetActiveChart();
  target.java = m_doc->IsJavaBusy();
  return target;
}

// The pane's commands, a row each in the order of the context menu, with the
// separators between them: the command's number (a range for the scripts),
// its menu text, when the menu of an item offers it, when the offered item is
// enabled (null: always) and the default, the items it shows when they depend
// on the item (null: its text alone) and its handler, which runs on the caret
// item and refuses what that item cannot take. A separator has no number.
struct CFoundList::Command {
  int first;
  int last;
  const char* text;
  bool (*offered)(const Target& target);
  bool (*enabled)(const Target& target);
  bool (*isDefault)(const Target& target);
  void (*items)(const Target& target, const Command& command, std::vector<FoundMenuItem>& menu);
  void (*run)(CFoundList& pane, const Target& target, int id);
};

std::span<const CFoundList::Command> CFoundList::Commands() {
  using P = CFoundList;
  using T = Target;
  // When the menu of the item offers a row.
  static constexpr auto coordinate = [](const T& t) { return t.coordinate; };
  static constexpr auto listed = [](const T& t) { return !t.coordinate && t.inActiveChart; };
  static constexpr auto object = [](const T& t) { return listed(t) && t.object; };
  static constexpr auto feature = [](const T& t) { return listed(t) && t.Feature(); };
  // Elements of kind 0x22 offer no geometry editing; objects and other elements do.
  static constexpr auto geometry = [](const T& t) {
    return object(t) && (IsFeature(t.reference) || (t.reference & 0x22) != 0x22);
  };
  static constexpr auto visualTable = [](const T& t) {
    if (!feature(t)) return false;
    const ChFeature* record = ch_FeatureAt(t.chart->featureTable, t.Index());
    const DictHandle* dictionary = ch_ChartDictionary(t.chart->featureTable, ch_GetFeatureDictIndex(record));
    return Dict_GetVersion(dictionary) != kPaperDictionaryCode && t.doc->HasVisualTableFor(dictionary);
  };
  static constexpr auto noJava = [](const T& t) { return !t.java; };
  static const Command kCommands[] = {
      {kCmdOverviewIt, kCmdOverviewIt, "Overview It", [](const T& t) { return coordinate(t) || listed(t); }, nullptr,
       listed, nullptr, [](P& p, const T& t, int) { p.OverviewIt(t); }},
      {0, 0, nullptr, coordinate, nullptr, nullptr, nullptr, nullptr},
      {kCmdCopyCoordinate, kCmdCopyCoordinate, "Copy Coordinate", coordinate, nullptr, nullptr, nullptr,
       [](P& p, const T& t, int) { t.doc->CopyCoordinateToClipboard(p.SearchPoint().lat, p.SearchPoint().lon); }},
      // An object of another chart becomes a paper chart's by a script.
      {kCmdConvertToPC, kCmdConvertToPC, "Convert to PC",
       [](const T& t) { return !t.coordinate && t.chart && !t.inActiveChart && t.Feature() && !t.java; }, nullptr,
       nullptr, nullptr,
       [](P& p, const T& t, int) {
         if (t.Feature() && !t.inActiveChart && !t.doc->IsEditModeActive()) p.ConvertToPaperChart(t.chart, t.Index());
       }},
      {kCmdShowInTree, kCmdShowInTree, "Show in Tree", listed, nullptr, nullptr, nullptr,
       [](P& p, const T& t, int) {
         if (t.object) p.ShowInTree(t.chart, t.reference);
       }},
      {kCmdEditAttributes, kCmdEditAttributes, "Edit Attributes", feature, nullptr, nullptr, nullptr,
       [](P& p, const T& t, int) {
         if (!t.Feature() || !p.IsReady(t.chart)) return;
         t.doc->ClearSelection(1);
         t.doc->EditFoundObjectAttributes(t.Index());
       }},
      {kCmdEditGeometry, kCmdEditGeometry, "Edit Geometry", geometry, nullptr, nullptr, nullptr,
       [](P& p, const T& t, int) {
         if (!t.object || !p.IsReady(t.chart)) return;
         t.doc->ClearSelection(1);
         t.doc->EditFoundElementGeometry(IsFeature(t.reference) ? editor::kFeatureReferenceKind : (t.reference & 0x0F),
                                         t.Index());
       }},
      {kCmdEditCoordinates, kCmdEditCoordinates, "Edit Coordinates", geometry, nullptr, nullptr, nullptr,
       [](P&, const T& t, int) {
         if (!t.object || !t.inActiveChart) return;
         std::vector<ChElementRef> list{chMakeRef(t.Index(), t.reference & 0xFF)};
         t.doc->UpdateAllViews(nullptr, kHintEditCoordinates, &list);
       }},
      {0, 0, nullptr, feature, nullptr, nullptr, nullptr, nullptr},
      {kCmdApplyVisualTableToObject, kCmdApplyVisualTableToObject, "Apply Visual Table", visualTable, nullptr,
       nullptr, nullptr,
       [](P& p, const T& t, int) {
         if (t.Feature() && p.IsReady(t.chart)) t.doc->ApplyVisualTableToFeature(t.chart, t.Index());
       }},
      {0, 0, nullptr, visualTable, nullptr, nullptr, nullptr, nullptr},
      // Into or out of the query set in use, when there is one.
      {kCmdQueried, kCmdQueried, "Add to Queried Objects",
       [](const T& t) { return feature(t) && t.doc->FindFreeQuerySet(false) >= 0; }, noJava, nullptr,
       [](const T& t, const Command& command, std::vector<FoundMenuItem>& menu) {
         const std::vector<std::int32_t> rows = t.doc->QueriedRows(t.doc->FindFreeQuerySet(false));
         const bool member = std::find(rows.begin(), rows.end(), t.Index()) != rows.end();
         menu.push_back({command.first, member ? "Remove from Queried Objects" : command.text, !t.java});
       },
       [](P&, const T& t, int) {
         if (!t.Feature() || !t.inActiveChart || t.doc->IsEditModeActive()) return;
         if (const int set = t.doc->FindFreeQuerySet(false); set >= 0) t.doc->AddRemoveQueried(set, {t.Index()});
       }},
      {0, 0, nullptr, object, nullptr, nullptr, nullptr, nullptr},
      // "Run Script..." and after it the scripts for the object's kind; an
      // object's by the whole acronym of its class.
      {kCmdRunScript, kCmdLastScript, "Run Script...", object, noJava, nullptr,
       [](const T& t, const Command& command, std::vector<FoundMenuItem>& menu) {
         const std::string filter =
             t.Feature() ? QString::fromStdString(ClassAcronym(t.chart, t.Index())).toLower().toStdString() : "";
         std::vector<MenuEntry> scripts{{command.text, command.first, {}}};
         t.doc->InsertElementScripts(t.Feature() ? 64 : static_cast<int>(t.reference & 0x0F), scripts,
                                     filter.empty() ? nullptr : &filter);
         for (const MenuEntry& entry : scripts) menu.push_back(FromEntry(entry, !t.java));
       },
       [](P& p, const T& t, int id) {
         if (t.object && p.IsReady(t.chart))
           t.doc->OnElementScript(id, static_cast<int>(IsFeature(t.reference) ? 64 : t.reference & 0x4F), t.Index());
       }},
  };
  return kCommands;
}

const CFoundList::Command* CFoundList::FindCommand(int id) {
  for (const Command& command : Commands())
    if (command.first != 0 && id >= command.first && id <= command.last) return &command;
  return nullptr;
}

bool CFoundList::HandlesCommand(int id) { return FindCommand(id) != nullptr; }

std::vector<FoundMenuItem> CFoundList::ContextMenuItems(const QModelIndex& item) {
  if (!m_doc || !item.isValid()) return {};
  const Target target = TargetOf(item);
  // A chart's items have no menu while the editor works or no chart is active.
  const bool editorIdle = !m_doc->IsEditModeActive() && !m_doc->IsEditorBusy() && m_doc->GetActiveChart();
  if (!target.coordinate && !(editorIdle && target.chart)) return {};
  std::vector<FoundMenuItem> menu;
  for (const Command& command : Commands()) {
    if (!command.offered(target)) continue;
    if (command.items) {
      command.items(target, command, menu);
      continue;
    }
    menu.push_back({command.first, command.text ? command.text : "", !command.enabled || command.enabled(target),
                    command.isDefault && command.isDefault(target)});
  }
  return menu;
}

QMenu* CFoundList::BuildContextMenu(const QModelIndex& item) {
  const std::vector<FoundMenuItem> items = ContextMenuItems(item);
  if (items.empty()) return nullptr;
  auto* menu = new QMenu(this);
  const std::function<void(QMenu*, const std::vector<FoundMenuItem>&)> fill = [&](QMenu* into,
                                                                                 const std::vector<FoundMenuItem>& list) {
    for (const FoundMenuItem& entry : list) {
      if (!entry.children.empty()) {
        fill(into->addMenu(QString::fromStdString(entry.text)), entry.children);
        continue;
      }
      if (entry.id == 0) {
        into->addSeparator();
        continue;
      }
      QAction* action = into->addAction(QString::fromStdString(entry.text));
      action->setObjectName(QString::number(entry.id));
      action->setEnabled(entry.enabled);
      if (entry.isDefault) into->setDefaultAction(action);
      const int id = entry.id;
      connect(action, &QAction::triggered, this, [this, id] { OnFoundCommand(id); });
    }
  };
  fill(menu, items);
  return menu;
}

void CFoundList::ShowMenuAt(const QModelIndex& item, const QPoint& global) {
  if (QMenu* menu = BuildContextMenu(item)) {
    menu->exec(global);
    delete menu;
  }
}

bool CFoundList::eventFilter(QObject* watched, QEvent* event) {
  CtxFoundTreeView* tree = GetTreeView();
  if (event->type() == QEvent::KeyPress && watched == tree) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      OnFoundCommand(kCmdOverviewIt);
      return true;
    }
  }
  if (event->type() == QEvent::ContextMenu) {
    const auto* request = static_cast<QContextMenuEvent*>(event);
    QModelIndex item;
    QPoint at;
    if (request->reason() == QContextMenuEvent::Keyboard) {
      item = tree->currentIndex();
      if (!item.isValid()) return true;
      at = tree->viewport()->mapToGlobal(tree->visualRect(item).topLeft() + QPoint(5, 5));
    } else {
      item = tree->indexAt(tree->viewport()->mapFromGlobal(request->globalPos()));
      if (item.isValid()) tree->setCurrentIndex(item);
      at = request->globalPos();
    }
    ShowMenuAt(item, at);
    return true;
  }
  return CtxFoundList::eventFilter(watched, event);
}

void CFoundList::ShowInTree(_chart_* chart, std::uint32_t reference) {
  DraskEditorTree* tree = m_doc->GetEditorTree();
  if (!tree) return;
  m_doc->ClearSelection(1);
  const std::int32_t index = IndexOf(reference);
  switch (reference & 0x0F) {
    case 0: tree->RequestLocateFeature(index); break;
    case 1: tree->RequestLocateNode(index); break;
    case 4: tree->RequestLocateContour(index, -1); break;
    case 8: tree->RequestLocateArea(index, -1); break;
    case 2: {
      std::int32_t sub = -1;
      const auto edges = chart::model::Elements(&chart->topology).edges();
      const bool sounding = edges.contains(index) && edges[index].is3D();
      _xy_ point{};
      GeodGeoPoint search = SearchPoint();
      if (sounding && m_doc->GeoToChart(search, point, chart)) {
        // The vertex nearest to the clicked point (the first of equals).
        const auto vertices = edges[index].vertices();
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (std::int32_t v = 0; v < std::ssize(vertices); ++v) {
          const _xy_ vertex = vertices[static_cast<std::size_t>(v)];

          const std::int64_t dx = vertex.x - point.x, dy = vertex.y - point.y;
          if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            sub = v;
          }
        }
      }
      tree->RequestLocateEdge(index, sub);
      break;
    }
    default: break;
  }
}

void CFoundList::ConvertToPaperChart(_chart_* chart, std::int32_t row) {
  const ChFeatureId* found = ch_GetFeatureId(chart->featureTable, row);
  if (!found) return;
  const ChFeatureId id = *found;
  char identity[64];
  std::snprintf(identity, sizeof identity, "%.2s-%010u-%05u", ch_AgencyAcronym(id.agency), id.number, id.subdivision);
  const std::string argument = "convert " + ChartFolderText(chart) + "#" + ClassAcronym(chart, row) + "#" + identity;
  m_doc->RunScriptWithArgument("Obj2PC.d", argument);
}

void CFoundList::OverviewIt(const Target& target) {
  bool moved = false;
  if (target.object)
    moved = target.doc->ShowElement(SelectionType(target.reference), target.Index(), 0, target.chart) != 0;
  else if (target.chart)
    moved = target.doc->ZoomToChart(target.chart);
  else
    moved = target.doc->CentreOnGeoPoint(SearchPoint()) != 0;
  if (moved) target.doc->UpdateViews(0);
}

void CFoundList::OnFoundCommand(int command) {
  const Command* row = FindCommand(command);
  if (!m_doc || !row) return;
  row->run(*this, TargetOf(GetTreeView()->currentIndex()), command);
}

void CFoundList::RefreshItemLabel(const QModelIndex& item, _chart_* chart) {
  UniTreeModel& model = *GetTreeView()->Model();
  for (int row = model.rowCount(item) - 1; row >= 0; --row) {
    const QModelIndex child = model.index(row, 0, item);
    const std::uint32_t data = child.data(UniTreeModel::DataWordRole).toUInt();
    if (data == 0) continue;
    const std::uint32_t kind = data & 0xFF;
    const bool feature = kind == 0 || kind == 0x40;
    const std::int32_t index = static_cast<std::int32_t>(data >> 8) - (feature ? 1 : 0);
    const bool alive = feature ? chart->featureTable && !ch_IsRowFree(chart->featureTable, index)
                               : m_doc->ElementExists(static_cast<int>(kind & 0x2F), index, 0, chart) != 0;
    if (!alive) {
      model.DeleteItem(child);
      continue;
    }
    CUniString name;
    std::u16string text;
    if (feature) {
      editor::FormatObjectLabel(text, chart, index, editor::Settings().objectLabelFlags | editor::kLabelTitle);
    } else {
      FormatElementName(name, kind, index, &chart->topology, 0);
      text = std::u16string(name.Text());
    }
    UniTreeItem label;
    label.mask = platform::ui::TVIF_TEXT;
    label.item = child;
    label.text = text;
    model.SetItem(label);
    RefreshItemLabel(child, chart);
  }
}

void CFoundList::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  (void)sender;
  if (!m_doc || !GetTreeView()) return;
  const int event = static_cast<int>(hint & 0xFFFF);
  const int kind = static_cast<int>((hint >> 16) & 7);
  UniTreeModel& model = *GetTreeView()->Model();
  const auto dropClosedCharts = [&] {
    bool dropped = false;
    for (int row = model.rowCount() - 1; row >= 0; --row) {
      const QModelIndex top = model.index(row, 0);
      auto* chart = static_cast<_chart_*>(top.data(kChartRole).value<void*>());
      if (chart && !m_doc->HasChart(chart)) {
        model.DeleteItem(top);
        dropped = true;
      }
    }
    return dropped;
  };
  if (event == 1 && (kind == 1 || kind == 2 || kind == 4)) {
    if (dropClosedCharts()) GetAttributeList()->GetListCtrl().DeleteAllItems();
    return;
  }
  if (event == 2 && (kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 7)) {
    dropClosedCharts();
    for (int row = 0; row < model.rowCount(); ++row) {
      const QModelIndex top = model.index(row, 0);
      if (top.data(kChartRole).value<void*>() == m_doc->GetActiveChart()) RefreshItemLabel(top, m_doc->GetActiveChart());
    }
    UpdateAttributeList();
    return;
  }
  if (event == 5 && object) {
    const QFont font = FontOfTextHandle(*static_cast<platform::gdi::HFONT*>(object));
    GetTreeView()->setFont(font);
    GetAttributeList()->GetListCtrl().setFont(font);
    return;
  }
  if (event == 6) ClearAll();
}

}  // namespace app
