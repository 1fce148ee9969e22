#pragma once
// CtxFoundList: what lies at a geographic point. A tree lists one item per
// chart that can hold the point and, below it, the feature objects found
// there nested by their master/slave and collection links; beside it a
// two-column list shows the selected object's attributes, a node's
// coordinates or a chart's data-set identification. The found list dialog,
// the main window's found-object pane and the editor's found list use it;
// most steps are virtual so they can replace single ones. The frame tells
// its host what happens through commands 16000 (selection changed) to 16006
// (mouse buttons in the tree), queued as they would be posted.

#include <QSplitter>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart/model/chart_types.h"
#include "platform/ui/uni_tree_view.h"
#include "support/geodesy/geod_types.h"

class CtxSheetDoc;
class CtxFoundList;
class CUnicodeListView;
class CUnicodeListCtrl;
struct DictHandle;
struct ChFeature;
struct _chart_;

// A text shown in a value cell: a byte text and its terminating zero, or the
// escape bytes 27, 2, the UTF-16 text and a terminating zero.
struct CtxAttrText {
  std::string bytes;
};

class CtxFoundTreeView : public platform::ui::CUniTreeView {
 public:
  explicit CtxFoundTreeView(CtxFoundList* owner, QWidget* parent = nullptr);
  std::int32_t OnSelectionChanged(const QModelIndex& item) override;
  // The width that shows every expanded item's label whole, indentation included.
  int LabelsWidth() const { return sizeHintForColumn(0); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CtxFoundList* m_owner;
};

class CtxFoundList : public QWidget {
 public:
  // Commands the frame sends to its host.
  static constexpr int kCmdSelectionChanged = 16000;
  static constexpr int kCmdLeftDoubleClick = 16001;
  static constexpr int kCmdRightDoubleClick = 16002;
  static constexpr int kCmdLeftDown = 16003;
  static constexpr int kCmdRightDown = 16004;
  static constexpr int kCmdLeftUp = 16005;
  static constexpr int kCmdRightUp = 16006;
  // More entries than this in one chart show only the first kShownObjects.
  static constexpr int kMostObjects = 120;
  static constexpr int kShownObjects = 100;
  // The chart of a top-level item (its data word cannot hold an address).
  static constexpr int kChartRole = Qt::UserRole + 40;

  explicit CtxFoundList(QWidget* parent = nullptr);
  ~CtxFoundList() override;

  // Where the host hears the commands (queued); none: nobody.
  void SetCommandSink(std::function<void(int command)> sink) { m_sink = std::move(sink); }
  CtxSheetDoc* Document() const { return m_document; }
  const GeodGeoPoint& SearchPoint() const { return m_point; }
  void SetDescriptionFlags(std::uint32_t features, std::uint32_t elements) {
    m_featureFlags = features;
    m_elementFlags = elements;
  }

  // 1.
  virtual void UpdateAttributeList();
  // 2. Splitter columns 125 and 100 (minimum 50), attribute columns 75 and 100.
  virtual int CreatePane(QWidget* parent);
  // 3. to 5.
  virtual CtxFoundTreeView* GetTreeView() { return m_tree; }
  virtual CtxFoundTreeView* GetObjectTree() { return m_tree; }
  virtual CUnicodeListView* GetAttributeList() { return m_list; }
  // 6. 1 for an object item whose chart the document still has (chart and
  // reference given), else 0 with the chart alone (null when gone). An
  // invalid item means the caret item.
  virtual int GetSelection(_chart_** chart, std::uint32_t* reference, const QModelIndex& item = QModelIndex());
  // 7.
  virtual QModelIndex AddObjectItem(const QModelIndex& parent, _chart_* chart, std::uint32_t kind, std::int32_t number);
  // 8. The features at the point (areaValue 0) nested by their links.
  virtual void AddChartObjects(const QModelIndex& chartItem, _chart_* chart, const _xy_& point, int areaValue);
  // 9.
  virtual void OnSelectionChanged(const QModelIndex& item);
  // 10.
  virtual int SetSearch(CtxSheetDoc* document, const GeodGeoPoint& point);
  // 11.
  virtual void FillTree();
  // 12. to 18.
  virtual void AddFeatureAttributes(CUnicodeListCtrl& list, _chart_* chart, std::int32_t row);
  virtual void AddElementAttributes(CUnicodeListCtrl& list, _chart_* chart, std::uint32_t kind, std::int32_t index);
  virtual void AddFeatureAttribute(CUnicodeListCtrl& list, _chart_* chart, const ChFeature* feature, std::int16_t code);
  virtual void AddAttributeRow(CUnicodeListCtrl& list, std::int16_t code, const DictHandle* dictionary,
                               const std::uint8_t* value);
  virtual void AddCoordinateRows(CUnicodeListCtrl& list, const GeodGeoPoint& point);
  virtual void AddChartProperties(CUnicodeListCtrl& list, _chart_* chart);
  virtual void OnNoSelection(CUnicodeListCtrl& list) { (void)list; }
  // 19.
  virtual void ClearAll();

  // Made inside the dialog with its document, point, widths and flags. 1/0.
  int CreateInDialog(QWidget* parent, CtxSheetDoc* document, double latitude, double longitude, int splitterWidth,
                     int nameWidth, int valueWidth, std::uint32_t featureFlags, std::uint32_t elementFlags);
  // Inserts the entries from position on at the depth; the position after them.
  std::size_t AddObjectLevel(const QModelIndex& parent, _chart_* chart, const std::vector<std::int32_t>& rows,
                             const std::vector<std::int32_t>& depths, std::size_t position, std::int32_t depth);

  QSplitter* Splitter() const { return m_splitter; }
  // The texts of the attribute rows now shown, owned by the frame.
  const std::vector<CtxAttrText>& AttributeTexts() const { return m_texts; }
  // Sends the command to the host as a posted message would arrive.
  void Post(int command);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A row with the name and a shown text kept as a CtxAttrText.
  void AddTextRow(CUnicodeListCtrl& list, const std::string& name, const std::u16string& text);
  void AddPlainRow(CUnicodeListCtrl& list, const std::string& name, const std::string& value);
  void AddNodePosition(CUnicodeListCtrl& list, _chart_* chart, std::int32_t node);
  bool IsLiveElement(_chart_* chart, std::uint32_t reference);

  CtxSheetDoc* m_document = nullptr;
  GeodGeoPoint m_point{};
  QSplitter* m_splitter = nullptr;
  CtxFoundTreeView* m_tree = nullptr;
  CUnicodeListView* m_list = nullptr;
  std::vector<CtxAttrText> m_texts;
  std::uint32_t m_featureFlags = 0;
  std::uint32_t m_elementFlags = 0;
  std::function<void(int)> m_sink;
};

// Breaks a text longer than the width that has no "|" at spaces (a "|"
// replaces the last space before the width is passed), then splits it at
// "|" and line feeds.
std::vector<std::u16string> SplitAttributeText(std::u16string text, int width);
