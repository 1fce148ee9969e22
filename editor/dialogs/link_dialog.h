#pragma once
// EdiLinkDlg: the links of one feature of the active chart to other
// features and their roles (peer, slave, master, as the other object is
// seen from this one). The list is a two-column sheet (TVLink); the objects
// that can be added are offered in a tree grouped by class. OK and Apply
// write the changes as one undo step.

#include <QDialog>

#include <cstdint>
#include <vector>

#include "platform/ui/tab_view.h"

class DraskEditorDoc;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
struct _chart_;

inline constexpr int kLinkDialogId = 950;
inline constexpr int kLinkListId = 914;
inline constexpr int kLinkTreeId = 951;

// The link list: one row per link word (other row << 8 | role).
class TVLink : public platform::ui::TabView {
 public:
  TVLink(DraskEditorDoc* document, _chart_* chart);
  // Builds the control inside the group box with one row per link.
  void Create(const std::vector<std::uint32_t>& links, QGroupBox* box, int rowHeight);
  // A link to a row not listed yet is appended and made current.
  void AddLink(std::int32_t row, std::uint8_t role);
  void DeleteCurrentLink();
  // The role combo's choice goes into the current link (never refused).
  void CommitRole();
  const std::vector<std::uint32_t>& Links() const { return m_links; }
  QComboBox* RoleCombo() const { return m_roles; }
  static QString RoleText(std::uint8_t role);

 protected:
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawRowHeader(QPainter& painter, int row, const QRect& cell) override;
  bool CanLeaveCell(int newColumn, int newRow) override;
  void OnCurrentCellChanged(int oldColumn, int oldRow) override;

 private:
  DraskEditorDoc* m_document;
  _chart_* m_chart;
  std::vector<std::uint32_t> m_links;
  int m_rowHeight = 16;
  QComboBox* m_roles = nullptr;
};

class EdiLinkDlg : public QDialog {
 public:
  EdiLinkDlg(DraskEditorDoc* document, std::int32_t row, QWidget* parent = nullptr);
  // 1 when the chart holds the dialog's links (also when nothing changed),
  // 0 after an engine failure (shown; this feature's pending changes dropped).
  int ApplyLinks();
  void OnAdd();
  void OnDelete();
  void OnOK();

  TVLink* List() const { return m_list; }
  QTreeWidget* Tree() const { return m_tree; }

 private:
  void fillTree();
  void updateButtons();
  int writeLinks(const std::vector<std::uint32_t>& removed, const std::vector<std::uint32_t>& added);

  DraskEditorDoc* m_document;
  std::int32_t m_row;
  _chart_* m_chart;
  TVLink* m_list = nullptr;
  QTreeWidget* m_tree = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_delete = nullptr;
};
