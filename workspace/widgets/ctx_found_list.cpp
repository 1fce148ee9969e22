#include "workspace/widgets/ctx_found_list.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "appcore/uni_string.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "platform/ui/qt_support.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/options.h"
#include "support/tool/printf_text.h"
#include "support/tool/tool_heap.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/unicode_list.h"

namespace {

using platform::ui::UniTreeItem;
using platform::ui::UniTreeModel;

constexpr int kTextType = 8;

using tool::printfText;

std::u16string Wide(const std::string& text) { return QString::fromLatin1(text.c_str()).toStdU16String(); }

std::string Coded(unsigned value, std::initializer_list<std::pair<unsigned, const char*>> names, const char* other) {
  for (const auto& [code, name] : names)
    if (code == value) return name;
  return printfText(other, value);
}

std::string DateText(std::uint32_t date) {
  return printfText("%02d-%02d-%04d", static_cast<int>(date % 100), static_cast<int>(date / 100 % 100),
                    static_cast<int>(date / 10000));
}

// The bytes a text cell keeps: escape 27, 2 and the UTF-16 text, zero-ended.
CtxAttrText NationalRecord(const std::u16string& text) {
  CtxAttrText record;
  record.bytes.push_back(27);
  record.bytes.push_back(2);
  for (char16_t unit : text) {
    record.bytes.push_back(static_cast<char>(unit & 0xFF));
    record.bytes.push_back(static_cast<char>(unit >> 8));
  }
  record.bytes.push_back(0);
  record.bytes.push_back(0);
  return record;
}

// The found list's chart of a top-level item.
_chart_* ChartOfItem(const QModelIndex& item) {
  return static_cast<_chart_*>(item.data(CtxFoundList::kChartRole).value<void*>());
}

std::uint32_t DataOf(const QModelIndex& item) { return item.data(UniTreeModel::DataWordRole).toUInt(); }

}  // namespace

std::vector<std::u16string> SplitAttributeText(std::u16string text, int width) {
  if (width > 0 && static_cast<int>(text.size()) > width && text.find(u'|') == std::u16string::npos) {
    std::size_t lastBreak = 0;
    std::size_t previousSpace = std::u16string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != u' ') continue;
      if (static_cast<int>(i - lastBreak) >= width) {
        const std::size_t at = previousSpace != std::u16string::npos ? previousSpace : i;
        text[at] = u'|';
        lastBreak = at + 1;
        previousSpace = at == i ? std::u16string::npos : i;
      } else {
        previousSpace = i;
      }
    }
  }
  std::vector<std::u16string> lines;
  std::u16string line;
  for (char16_t c : text) {
    if (c == u'|' || c == u'\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != u'\r') {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// --- The tree ------------------------------------------------------------------------

CtxFoundTreeView::CtxFoundTreeView(CtxFoundList* owner, QWidget* parent) : CUniTreeView(parent), m_owner(owner) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setRootIsDecorated(true);
}

std::int32_t CtxFoundTreeView::OnSelectionChanged(const QModelIndex& item) {
  m_owner->OnSelectionChanged(item);
  return 0;
}

void CtxFoundTreeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_owner->Post(CtxFoundList::kCmdLeftDown);
  if (event->button() == Qt::RightButton) m_owner->Post(CtxFoundList::kCmdRightDown);
  CUniTreeView::mousePressEvent(event);
}

void CtxFoundTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_owner->Post(CtxFoundList::kCmdLeftUp);
  if (event->button() == Qt::RightButton) m_owner->Post(CtxFoundList::kCmdRightUp);
  CUniTreeView::mouseReleaseEvent(event);
}

void CtxFoundTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_owner->Post(CtxFoundList::kCmdLeftDoubleClick);
  if (event->button() == Qt::RightButton) m_owner->Post(CtxFoundList::kCmdRightDoubleClick);
  CUniTreeView::mouseDoubleClickEvent(event);
}

// --- The frame -----------------------------------------------------------------------

CtxFoundList::CtxFoundList(QWidget* parent) : QWidget(parent) {}

CtxFoundList::~CtxFoundList() {
  if (m_list) m_list->SetDocument(nullptr);
}

void CtxFoundList::Post(int command) {
  if (!m_sink) return;
  QPointer<CtxFoundList> self(this);
  QMetaObject::invokeMethod(
      this, [self, command] { if (self && self->m_sink) self->m_sink(command); }, Qt::QueuedConnection);
}

int CtxFoundList::CreatePane(QWidget* parent) {
  if (m_splitter) return 0;
  setParent(parent);
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setObjectName("FoundListSplitter");
  m_splitter->setChildrenCollapsible(false);
  m_tree = new CtxFoundTreeView(this, m_splitter);
  m_tree->setObjectName("FoundTree");
  m_tree->setMinimumWidth(50);
  m_list = new CUnicodeListView(m_splitter);
  m_list->setObjectName("FoundAttributes");
  m_list->setMinimumWidth(50);
  CUnicodeListCtrl& list = m_list->GetListCtrl();
  list.SetShowSelectionAlways(true);
  // Widths below 10 are the settings' own rule.
  list.header()->setMinimumSectionSize(1);
  list.InsertColumn(0, "Attribute", 75);
  list.InsertColumn(1, "Value", 100);
  // The tree keeps its width when the frame is resized; the list takes the rest.
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setSizes({125, 100});
  if (m_document)
    if (platform::gdi::HFONT font = m_document->GetTextFont()) {
      m_tree->setFont(FontOfTextHandle(font));
      m_list->GetListCtrl().setFont(FontOfTextHandle(font));
    }
  m_splitter->setGeometry(rect());
  show();
  return 1;
}

void CtxFoundList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_splitter) m_splitter->setGeometry(rect());
}

int CtxFoundList::CreateInDialog(QWidget* parent, CtxSheetDoc* document, double latitude, double longitude,
                                 int splitterWidth, int nameWidth, int valueWidth, std::uint32_t featureFlags,
                                 std::uint32_t elementFlags) {
  m_document = document;
  m_point = {latitude, longitude};
  SetDescriptionFlags(featureFlags, elementFlags);
  if (!CreatePane(parent)) return 0;
  m_splitter->setSizes({splitterWidth, std::max(50, width() - splitterWidth)});
  m_list->GetListCtrl().setColumnWidth(0, nameWidth);
  m_list->GetListCtrl().setColumnWidth(1, valueWidth);
  return 1;
}

int CtxFoundList::SetSearch(CtxSheetDoc* document, const GeodGeoPoint& point) {
  ClearAll();
  m_document = document;
  m_point = point;
  FillTree();
  return 1;
}

void CtxFoundList::ClearAll() {
  if (m_tree) m_tree->Model()->DeleteItem(QModelIndex());
  if (m_list) m_list->GetListCtrl().DeleteAllItems();
  m_texts.clear();
}

void CtxFoundList::FillTree() {
  if (!m_document || !m_tree) return;
  platform::ui::WaitCursor wait;
  CtxSheetDoc& doc = *m_document;
  UniTreeModel& model = *m_tree->Model();
  _xy_ view{};
  GeodGeoPoint point = m_point;
  if (!doc.GeoToView(point, view)) return;
  // The tree's own notice is held back: the first chart is announced once, below.
  const QSignalBlocker quiet(m_tree->selectionModel());
  for (_chart_* chart = doc.GetNextChart(nullptr); chart; chart = doc.GetNextChart(chart)) {
    doc.PushChartTransform(chart);
    _xy_ at{};
    if (doc.UnprojectPointInt(view, at)) {
      std::string name;
      doc.GetChartFileName(chart, name);
      UniTreeItem item;
      item.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM;
      item.text = Wide(name);
      const QModelIndex chartItem = model.InsertItemAt(QModelIndex(), 0, item);
      model.setData(chartItem, QVariant::fromValue(static_cast<void*>(chart)), kChartRole);
      AddChartObjects(chartItem, chart, at, 0);
      m_tree->expand(chartItem);
    }
    doc.PopChartTransform();
  }
  const QModelIndex first = model.index(0, 0);
  if (!first.isValid()) return;
  m_tree->setCurrentIndex(first);
  OnSelectionChanged(first);
}

void CtxFoundList::AddChartObjects(const QModelIndex& chartItem, _chart_* chart, const _xy_& point, int areaValue) {
  std::vector<std::uint32_t> found;
  if (areaValue == 0) {
    m_document->FindObjectsAtPoint(chart, point, found);
  } else {
    const CtxChartRect rect{point.x, point.y, point.x, point.y};
    m_document->FindObjectsInRect(chart, rect, areaValue, found);
  }
  std::vector<std::int32_t> rows;
  for (std::uint32_t reference : found)
    if ((reference & 0xFF) == 0 || (reference & 0xFF) == 0x40) rows.push_back(static_cast<std::int32_t>(reference >> 8));
  if (rows.empty() || !chart->featureTable) return;
  std::int32_t count = static_cast<std::int32_t>(rows.size());
  std::int32_t* levels = nullptr;
  ChFeature** listing = ch_LinkHierarchy(rows.data(), &count, &levels, chart->featureTable);
  if (!listing) return;
  std::vector<std::int32_t> entries, depths;
  for (std::int32_t i = 0; i < count; ++i) {
    entries.push_back(ch_FeatureRow(chart->featureTable, listing[i]));
    depths.push_back(levels[i]);
  }
  Tool_HeapFree(Tool_ProcessHeap(), listing);
  Tool_HeapFree(Tool_ProcessHeap(), levels);
  const bool tooMany = count > kMostObjects;
  if (tooMany) {
    entries.resize(kShownObjects);
    depths.resize(kShownObjects);
  }
  for (std::size_t position = 0; position < entries.size();)
    position = AddObjectLevel(chartItem, chart, entries, depths, position, depths[position]);
  if (tooMany) {
    UniTreeItem rest;
    rest.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM;
    rest.text = Wide(printfText("... the rest of %d objects are not shown", count));
    m_tree->Model()->InsertItem(chartItem, QModelIndex(), rest);
  }
}

std::size_t CtxFoundList::AddObjectLevel(const QModelIndex& parent, _chart_* chart, const std::vector<std::int32_t>& rows,
                                         const std::vector<std::int32_t>& depths, std::size_t position,
                                         std::int32_t depth) {
  QModelIndex last;
  while (position < rows.size()) {
    if (depths[position] < depth) break;
    if (depths[position] > depth && last.isValid()) {
      position = AddObjectLevel(last, chart, rows, depths, position, depths[position]);
      continue;
    }
    last = AddObjectItem(parent, chart, 0, rows[position]);
    ++position;
  }
  return position;
}

QModelIndex CtxFoundList::AddObjectItem(const QModelIndex& parent, _chart_* chart, std::uint32_t kind,
                                        std::int32_t number) {
  CUniString name;
  std::uint32_t data = 0;
  if (kind == 0 || kind == 0x40) {
    name.FormatFeatureName(chart->featureTable, number, m_featureFlags);
    data = kind | static_cast<std::uint32_t>(number + 1) << 8;
  } else {
    const std::uint32_t flags = (kind & 0x0C) ? 0 : m_elementFlags;
    FormatElementName(name, kind, number, &chart->topology, flags);
    data = kind | static_cast<std::uint32_t>(number) << 8;
  }
  UniTreeItem item;
  item.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM;
  item.text = std::u16string(name.Text());
  item.data = data;
  return m_tree->Model()->InsertItem(parent, QModelIndex(), item);
}

int CtxFoundList::GetSelection(_chart_** chart, std::uint32_t* reference, const QModelIndex& item) {
  QModelIndex at = item.isValid() || !m_tree ? item : m_tree->currentIndex();
  if (chart) *chart = nullptr;
  if (!at.isValid()) return 0;
  QModelIndex top = at;
  while (top.parent().isValid()) top = top.parent();
  _chart_* owner = ChartOfItem(top);
  if (!m_document || !m_document->HasChart(owner)) owner = nullptr;
  if (chart) *chart = owner;
  const std::uint32_t data = at == top ? 0 : DataOf(at);
  if (data == 0 || !owner) return 0;
  std::uint32_t packed = data;
  // A feature's item keeps its row plus one.
  if ((data & 0xFF) == 0 || (data & 0xFF) == 0x40) packed = (data & 0xFF) | ((data >> 8) - 1) << 8;
  if (reference) *reference = packed;
  return 1;
}

void CtxFoundList::OnSelectionChanged(const QModelIndex& item) {
  (void)item;
  Post(kCmdSelectionChanged);
  UpdateAttributeList();
}

bool CtxFoundList::IsLiveElement(_chart_* chart, std::uint32_t reference) {
  const std::uint32_t kind = reference & 0xFF;
  const std::int32_t index = static_cast<std::int32_t>(reference >> 8);
  if (kind == 0 || kind == 0x40) return chart->featureTable && !ch_IsRowFree(chart->featureTable, index);
  return m_document->ElementExists(static_cast<int>(kind & 0x2F), index, 0, chart) != 0;
}

void CtxFoundList::AddNodePosition(CUnicodeListCtrl& list, _chart_* chart, std::int32_t node) {
  const auto nodes = chart::model::Elements(&chart->topology).nodes();
  if (!nodes.contains(node)) return;
  GeodGeoPoint geo{};
  if (m_document->ChartToGeo(nodes[node].position(), geo, chart) == 0) AddCoordinateRows(list, geo);

}

void CtxFoundList::UpdateAttributeList() {
  if (!m_list) return;
  CUnicodeListCtrl& list = m_list->GetListCtrl();
  list.DeleteAllItems();
  m_texts.clear();
  _chart_* chart = nullptr;
  std::uint32_t reference = 0;
  const int object = GetSelection(&chart, &reference);
  if (object && IsLiveElement(chart, reference)) {
    const std::uint32_t kind = reference & 0xFF;
    const std::int32_t index = static_cast<std::int32_t>(reference >> 8);
    const bool nodeSwitch = m_document->GetFoundNodeCoordinates() != 0;
    if ((kind & ~0xF0u) != 0) {
      if (nodeSwitch && (kind & 0x0F) == 1) AddNodePosition(list, chart, index);
      AddElementAttributes(list, chart, kind, index);
    } else {
      if (nodeSwitch)
        if (const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, index)))
          if ((chRefBits(*geometry) & 0x0F) == 1) AddNodePosition(list, chart, chRefIndex(*geometry));
      AddFeatureAttributes(list, chart, index);
    }
  } else if (!object && chart) {
    AddChartProperties(list, chart);
  } else if (!object) {
    OnNoSelection(list);
  }
  // Both columns fit their contents and headings (national texts are measured as shown).
  const QFontMetrics metrics(list.font());
  for (int column = 0; column < 2; ++column) {
    int width = metrics.horizontalAdvance(list.model()->headerData(column, Qt::Horizontal).toString()) + 16;
    for (int row = 0; row < list.GetItemCount(); ++row)
      width = std::max(width, metrics.horizontalAdvance(list.CellText(list.model()->index(row, column))) + 12);
    list.setColumnWidth(column, width);
  }
}

void CtxFoundList::AddPlainRow(CUnicodeListCtrl& list, const std::string& name, const std::string& value) {
  const int row = list.InsertItem(list.GetItemCount(), name);
  list.SetItemText(row, 1, value);
}

void CtxFoundList::AddTextRow(CUnicodeListCtrl& list, const std::string& name, const std::u16string& text) {
  const int row = list.InsertItem(list.GetItemCount(), name);
  m_texts.push_back(NationalRecord(text));
  list.SetItemNationalText(row, 1, m_texts.back().bytes);
}

void CtxFoundList::AddCoordinateRows(CUnicodeListCtrl& list, const GeodGeoPoint& point) {
  CUniString latitude, longitude;
  latitude.FormatLatitude(point.lat, Tool_GetOption(24), Tool_GetOption(25));
  longitude.FormatLongitude(point.lon, Tool_GetOption(24), Tool_GetOption(25), false);
  AddTextRow(list, "Latitude", std::u16string(latitude.Text()));
  AddTextRow(list, "Longitude", std::u16string(longitude.Text()));
}

void CtxFoundList::AddFeatureAttributes(CUnicodeListCtrl& list, _chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart->featureTable;
  const ChFeature* record = ch_FeatureAt(table, row);
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  const std::int16_t classItem = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
  if (classItem >= 0) {
    // A code the class lists twice (own list and group) is one attribute: one row.
    std::vector<std::int16_t> shown;
    for (std::int16_t code : ch_ClassAttributeCodes(static_cast<std::uint16_t>(ch_GetFeatureCode(record)), dictionary)) {
      if (std::find(shown.begin(), shown.end(), code) != shown.end()) continue;
      shown.push_back(code);
      AddFeatureAttribute(list, chart, record, code);
    }
    return;
  }
  const int count = ch_GetFeatureAttrCount(record);
  const std::uint8_t* value = ch_FirstRecordAttrValue(record);
  for (int i = 0; i < count && value; ++i) {
    std::int16_t code = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint8_t type = 0;
    value = ch_ReadAttrValue(value, &code, &data, &length, &type);
    if (Dict_AttrItemByCode(code, dictionary) >= 0) {
      AddFeatureAttribute(list, chart, record, code);
    } else {
      CUniString text;
      text.FormatValue(type, data);
      AddPlainRow(list, printfText("?<code %d>", code), text.ToCString());
    }
  }
}

void CtxFoundList::AddFeatureAttribute(CUnicodeListCtrl& list, _chart_* chart, const ChFeature* feature,
                                       std::int16_t code) {
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(feature));
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_GetFeatureAttr(feature, code, dictionary, &type, nullptr);
  if (data) AddAttributeRow(list, code, dictionary, data);
}

void CtxFoundList::AddElementAttributes(CUnicodeListCtrl& list, _chart_* chart, std::uint32_t kind,
                                        std::int32_t index) {
  const DictHandle* dictionary = m_document->GetNewestDictionary(chart);
  const std::uint32_t elementKind = kind & 0x2F;
  const std::uint8_t* cursor = nullptr;
  std::vector<std::uint8_t> buffer(1024);
  while (true) {
    std::uint32_t code = 0, length = 0;
    const std::uint8_t* next = ch_NextElementAttr(&chart->topology, elementKind, index, cursor, &code, &length, nullptr);
    if (!next) break;
    if (length + 2 > buffer.size()) buffer.resize(length + 2);
    std::fill(buffer.begin(), buffer.end(), 0);
    ch_NextElementAttr(&chart->topology, elementKind, index, cursor, &code, &length, buffer.data());
    AddAttributeRow(list, static_cast<std::int16_t>(code), dictionary, buffer.data());
    cursor = next;
  }
}

void CtxFoundList::AddAttributeRow(CUnicodeListCtrl& list, std::int16_t code, const DictHandle* dictionary,
                                   const std::uint8_t* value) {
  const std::int16_t item = Dict_AttrItemByCode(code, dictionary);
  if (item < 0 || !value) return;
  const std::string name = Dict_GetItemTitle(item, dictionary);
  const int type = Dict_GetAttrType(item, dictionary);
  if (type == kTextType) {
    if (value[0] == 0) {
      AddPlainRow(list, name, "<empty>");
      return;
    }
    // The text as its lines, worked on a copy: the chart's value stays as it is.
    CUniString text;
    text.FormatAttrValue(item, dictionary, value, 0);
    const std::vector<std::u16string> lines = SplitAttributeText(std::u16string(text.Text()), m_document->GetFoundWrapWidth());
    if (lines.empty()) {
      AddPlainRow(list, name, value[0] == 27 ? "<empty>" : "");
      return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) AddTextRow(list, i == 0 ? name : "", lines[i]);
    return;
  }
  const bool byteList = type == 2 && value[0] > 1;
  const int wideCount = type == 22 ? value[0] | value[1] << 8 : 0;
  if (byteList || wideCount > 1) {
    const int count = byteList ? value[0] : wideCount;
    for (int i = 0; i < count; ++i) {
      const int number = byteList ? value[1 + i] : value[2 + 2 * i] | value[3 + 2 * i] << 8;
      const char* text = number >= 1 ? Dict_GetValueName(number - 1, item, dictionary) : nullptr;
      AddPlainRow(list, i == 0 ? name : "", text ? text : printfText("Error: Code %d", number));
    }
    return;
  }
  char text[4096] = "";
  Dict_FormatValue(text, item, dictionary, value, sizeof text);
  AddPlainRow(list, name, text);
}

void CtxFoundList::AddChartProperties(CUnicodeListCtrl& list, _chart_* chart) {
  const ChDatasetParams* p = chart && chart->featureTable ? chart->featureTable->datasetParams : nullptr;
  const DictHandle* s57 = ch_DictionaryById(3);
  if (!p || !s57) return;
  const auto add = [&](const char* name, const std::string& value) { AddPlainRow(list, name, value); };
  const auto optionalText = [&](const char* name, const char* text) {
    if (text && *text) add(name, text);
  };
  const auto optionalDate = [&](const char* name, std::uint32_t date) {
    if (date) add(name, DateText(date));
  };
  const auto formatted = [&](const char* name, const char* acronym, std::uint8_t value) {
    const std::int16_t item = Dict_FindAttrByAcronym(acronym, s57);
    char text[512] = "";
    if (item >= 0) Dict_FormatValue(text, item, s57, &value, sizeof text);
    add(name, text);
  };
  add("Exchange Purpose [EXPP]", Coded(p->expp, {{1, "N - New"}, {2, "R - Revision"}}, "%u"));
  add("Intended usage [INTU]", printfText("%u", p->intu));
  optionalText("Data set name [DSNM]", p->dsnm);
  optionalText("Edition number [EDTN]", p->edtn);
  optionalText("Update number [UPDN]", p->updn);
  optionalDate("Update application date [UADT]", p->uadt);
  optionalDate("Issue date [ISDT]", p->isdt);
  add("Edition number of S-57 [STED]", printfText("%.*s", 4, p->sted.data()));
  add("Product specification [PRSP]", printfText("%.*s", 3, p->prsp.data()));
  optionalText("Product specification description [PSDN]", p->psdn);
  optionalText("Product specification edition number [PRED]", p->pred);
  add("Application profile identification [PROF]",
      Coded(p->prof, {{1, "EN - ENC New"}, {2, "ER - ENC Revision"}, {3, "DD - IHO Data dictionary"}}, "%d"));
  add("Producing agency [AGEN]", ch_AgencyAcronym(p->agen));
  optionalText("Comment [COMT]", p->comt);
  add("Data structure [DSTR]", Coded(p->dstr, {{1, "CS - Cartographic spaghetti"}, {2, "CN - Chain-node"},
                                               {3, "PG - Planar graph"}, {4, "FT - Full topology"},
                                               {255, "NO - Topology is not relevant"}},
                                     "%u"));
  add("ATTF lexical level [AALL]", printfText("%u", p->aall));
  add("NATF lexical level [NALL]", printfText("%u", p->nall));
  formatted("Horizontal geodetic datum [HDAT]", "HORDAT", p->hdat);
  formatted("Vertical datum [VDAT]", "VERDAT", p->vdat);
  formatted("Sounding datum [SDAT]", "VERDAT", p->sdat);
  add("Compilation scale of data [CSCL]", printfText("1:%d", static_cast<int>(p->cscl)));
  formatted("Units of depth measurement [DUNI]", "DUNITS", p->duni);
  formatted("Units of height measurement [HUNI]", "HUNITS", p->huni);
  formatted("Units of positional accuracy [PUNI]", "PUNITS", p->puni);
  add("Coordinate units [COUN]", Coded(p->coun, {{1, "LL - Latitude / Longitude"}, {2, "EN - Easting /Northing"},
                                                 {3, "UC - Units on chart / map"}},
                                       "%u"));
}
