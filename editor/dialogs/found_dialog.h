#pragma once
// DraskEdiFoundDlg: the chooser among the objects a click hit. Without a
// caption it pops up at the cursor as a frameless list that holds the
// mouse: the line under the pointer is highlighted on the chart, a click
// chooses, a right click closes. With a caption it is the "Select" (or
// "Select or create new") dialog with zoom and pan buttons.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

class DraskEditorDoc;
class QListWidget;
class QPushButton;
struct _chart_;
struct ChTopology;

inline constexpr int kFoundPopupId = 141;
inline constexpr int kFoundSelectId = 937;
inline constexpr int kFoundSelectOrCreateId = 938;
inline constexpr int kFoundListId = 932;
inline constexpr int kFoundCreateNewId = 935;
inline constexpr int kFoundDefaultCursor = 181;

// Where the chooser opens: the popup right of the cursor (+ 50), else left
// of it, else at 0, and 50 above it; the dialog left of the cursor (- 20),
// else right of it, else at 0, and 20 above; moved up to end above the
// desktop's bottom.
QPoint PlaceFoundChooser(const QPoint& cursor, const QSize& size, const QRect& desktop, bool popup);

class DraskEdiFoundDlg : public QDialog {
 public:
  struct Entry {
    std::uint32_t kind;
    std::int32_t index;
    std::int32_t subIndex;
    _chart_* chart;
    ChTopology* topology;
  };

  // The popup (caption null) with an optional extra last line, or the
  // captioned dialog (with "&Create new" when createNew). Elements are
  // index << 8 | kind of the active chart; with the protection filter the
  // protected ones are left out. Cursor 0 is the default cursor.
  DraskEdiFoundDlg(DraskEditorDoc* document, const char* caption, const std::vector<std::uint32_t>& elements,
                   int cursor, const char* extraItem, bool createNew, bool protectionFilter, QWidget* parent = nullptr);
  ~DraskEdiFoundDlg() override;

  // Appends entries of one kind (also kinds beyond a reference's byte, such
  // as 258, an edge vertex split) and shows the lines anew.
  void AppendEntries(std::uint32_t kind, const std::vector<std::int32_t>& indexes, bool protectionFilter);
  // 1 (a line chosen), 2 (cancelled), 0 (the extra line or "&Create new").
  int exec() override;
  int ChosenPosition() const { return m_chosen; }
  std::uint32_t ChosenReference() const;
  std::uint32_t ChosenGeometry() const;
  const std::vector<Entry>& Entries() const { return m_entries; }
  QListWidget* List() const { return m_list; }
  std::vector<std::string> Lines() const;

  // The desktop the chooser is kept in (empty: the primary screen's).
  static void SetDesktopForTesting(const QRect& desktop);

  void OnOK();
  void OnCancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override { OnCancel(); }

 private:
  void fillLines();
  void place();
  void highlightLine(int line);
  void finish(int result);
  QString lineText(const Entry& entry) const;
  void navigate(int command);

  DraskEditorDoc* m_document;
  std::vector<Entry> m_entries;
  bool m_popup;
  QString m_extra;
  int m_cursor;
  int m_previousCursor = 0;
  std::string m_previousPrompt;
  int m_chosen = 0;
  QListWidget* m_list = nullptr;
  QPushButton* m_ok = nullptr;
  bool m_finished = false;
};
