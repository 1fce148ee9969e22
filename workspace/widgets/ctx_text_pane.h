#pragma once
// CtxTextPane: the window of the message view (CtxTextView): the read-only
// pane of message lists (loader, update, test and converter messages).
// Every message is one line — a description of the
// element it is about, a code prefix and the text — and the view remembers
// each line's element, so a double click finds the element in the tree,
// highlights it and marks the position the line names with an inverting
// circle on the chart view. It saves its text and prints it.

#include <QPlainTextEdit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/doc_view.h"
#include "support/geodesy/geod_types.h"
#include "workspace/ctx_text_view.h"

class CtxSheetDoc;
class CtxTreeView;

// What one line is about: the first five fields of a message record.
struct CtxLineReference {
  int kind = 0;
  int index = -1;
  int extra = 0;
  int reserved1 = 0;
  int reserved2 = 0;
  bool operator==(const CtxLineReference&) const = default;
};

class CtxTextPane : public QPlainTextEdit, public CtxTextView, public platform::ui::View {
 public:
  // The text the view holds at most (the control has no limit of its own),
  // and the room kept for the notice that ends a full view.
  static constexpr int kTextLimit = 8 * 1024 * 1024;
  static constexpr int kNoticeReserve = 7168;
  static constexpr const char* kFullNotice = "\r\n\r\n*** Too many messages... No memory to show the rest... ***\r\n";
  // The inverting circle around a line's position.
  static constexpr int kMarkRadius = 10;
  static constexpr int kMarkPenWidth = 3;
  // A longer selection is read only this far for a position.
  static constexpr int kLongestPositionText = 495;

  explicit CtxTextPane(QWidget* parent = nullptr);

  // The document's font; the text emptied and the limit set.
  virtual void OnInitialUpdate();
  // 1. The line under the client point, selected and scrolled into view; -1
  // on the last line or a line without a reference.
  virtual int LineFromPoint(int x, int y);
  // 2. 1 with the position the selected text names (" -- lat : lon"), else 0.
  virtual int GetSelectedGeoPoint(GeodGeoPoint& point);
  // 3. Text, references and the full state emptied.
  void Clear() override;
  // 4. One message line.
  void AddMessage(int code, const std::string& text, int kind, int index, int extra) override;
  // 5. The text as shown (lines end in "\r\n"), UTF-8, then one zero byte.
  // 1, or 0 after "Error writing file: " and the system's reason.
  bool SaveToFile(const std::string& path) override;

  // The whole text in the form the lists write it ("\r\n" line ends).
  std::string Text() const { return m_text; }
  const std::vector<CtxLineReference>& References() const { return m_references; }
  bool IsFull() const { return m_full; }
  // Tests set a small limit (the fill limit is the limit less kNoticeReserve).
  void SetTextLimit(int limit);
  // The description of the element (as the line starts) with the document's
  // active chart and tree; empty for kind -1.
  std::string DescribeElement(int kind, int index, int extra);
  // " ERROR LG0200: ", " Warning TG5001: " or empty.
  static std::string CodePrefix(int code);
  // Prints the text into a PDF file; asks first when there are no references
  // (Cancel: 0 and nothing printed).
  int PrintToPdf(const std::string& path);
  // The double click's handling of a line.
  void OnLineDoubleClick(int line);
  // The first tree view of the document, or null.
  CtxTreeView* GetTreeView() const;

  platform::ui::Rect GetClientRect() const override { return {0, 0, viewport()->width(), viewport()->height()}; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CtxSheetDoc* Document() const;
  void Append(const std::string& text);
  // Inverts a circle around the point in the chart view (again: removed).
  void MarkPosition(const GeodGeoPoint& point);

  std::string m_text;
  std::vector<CtxLineReference> m_references;
  bool m_full = false;
  int m_textLimit = kTextLimit;
  int m_fillLimit = kTextLimit - kNoticeReserve;
};
