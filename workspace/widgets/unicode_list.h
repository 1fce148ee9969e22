#pragma once
// CUnicodeListCtrl: the report list of the found-object panes. Its cells hold
// single-byte texts; a cell may instead carry a national text (any script)
// in a data role, which the list draws itself: in the first column byte by
// byte, as the list always showed it, in the other columns decoded to UTF-16
// when it has the escape prefix. Texts wider than their column end in "...".
// Only the first column shows the selection, and only while the list has the
// focus or always shows its selection.
// CUnicodeListView: the list as a view of a document.

#include <QStyledItemDelegate>
#include <QTreeView>

#include <string>

#include "platform/ui/doc_view.h"

class QStandardItemModel;
class CUnicodeListView;

// Cuts text from its end until the rest and "..." fit into width (measured by
// metrics) or one character is left; text that fits is returned unchanged.
QString ShortenToWidth(const QString& text, const QFontMetrics& metrics, int width);

class CUnicodeListCtrl : public QTreeView {
 public:
  // The cell's single-byte text and the national text carried beside it.
  enum Role { NarrowTextRole = Qt::UserRole + 1, NationalTextRole };
  // A national text this long (bytes) or longer is not drawn.
  static constexpr int kLongestNationalText = 32764;
  static constexpr const char* kTooLongText = "~~~ too long string...";

  explicit CUnicodeListCtrl(QWidget* parent = nullptr);

  CUnicodeListView* OwnerView() const { return m_owner; }
  void SetOwnerView(CUnicodeListView* owner) { m_owner = owner; }

  // Report columns, rows and cell texts. Rows and columns count from 0; an
  // insert past the end appends. Texts are single-byte in the ANSI page.
  int InsertColumn(int column, const QString& heading, int width);
  int InsertItem(int row, const std::string& text);
  bool SetItemText(int row, int column, const std::string& text);
  // The national text the cell shows instead of its single-byte text.
  bool SetItemNationalText(int row, int column, const std::string& national);
  std::string GetItemText(int row, int column) const;
  int GetItemCount() const;
  void DeleteAllItems();

  // Whether a selected row stays highlighted while the list has no focus.
  void SetShowSelectionAlways(bool always);
  bool ShowsSelectionAlways() const { return m_showSelectionAlways; }

  // The whole text the cell shows, before it is cut to its column.
  QString CellText(const QModelIndex& index) const;
  // True when the cell's row is drawn highlighted.
  bool IsHighlighted(const QModelIndex& index) const;
  // How often the focus redraw asked for rows to be painted again.
  int FocusRedraws() const { return m_focusRedraws; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QStandardItemModel* ListModel() const;
  void RedrawSelection();

  CUnicodeListView* m_owner = nullptr;
  bool m_showSelectionAlways = false;
  int m_focusRedraws = 0;
};

// Paints one cell as the list's owner drawing does.
class UnicodeListDelegate : public QStyledItemDelegate {
 public:
  explicit UnicodeListDelegate(CUnicodeListCtrl* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CUnicodeListCtrl* m_list;
};

// A document's view whose window is a CUnicodeListCtrl.
class CUnicodeListView : public QWidget, public platform::ui::View {
 public:
  explicit CUnicodeListView(QWidget* parent = nullptr);

  CUnicodeListCtrl& GetListCtrl() { return m_list; }
  platform::ui::Rect GetClientRect() const override { return {0, 0, width(), height()}; }
  void RepaintNow() override { m_list.viewport()->repaint(); }

 private:
  CUnicodeListCtrl m_list;
};
