#pragma once
// CtxTextPane: the window of the message view (CtxTextView): the read-only
// pane of message lists (loader, update, test and converter messages).
// Every message is one line — a description of the
// element it is about, a code prefix and the text — and the view remembers
// each line's element, so a double click finds the element in the tree,
// highlights it and marks the position the line names with an inverting
// circle on the chart view. It saves its text and prints it.

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/doc_view.h"
#include "support/geodesy/geod_types.h"
#include "workspace/ctx_message_text.h"
#include "workspace/ctx_text_view.h"

class CtxSheetDoc;
class CtxTreeView;
struct _chart_;

class CtxTextPane : public QPlainTextEdit, public CtxTextView, public platform::ui::View {
 public:
  static constexpr int kTextLimit = CtxMessageText::kTextLimit;
  static constexpr int kNoticeReserve = CtxMessageText::kNoticeReserve;
  static constexpr const char* kFullNotice = CtxMessageText::kFullNotice;
  // The inverting circle around a line's position.
  static constexpr int kMarkRadius = 10;
  static constexpr int kMarkPenWidth = 3;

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
  const std::string& Text() const { return m_lines.Text(); }
  const std::vector<CtxLineReference>& References() const { return m_lines.References(); }
  bool IsFull() const { return m_lines.IsFull(); }
  // Tests set a small limit (the fill limit is the limit less kNoticeReserve).
  void SetTextLimit(int limit);
  // The description of the element (as the line starts) with the document's
  // active chart and tree; empty for kind -1.
  std::string DescribeElement(int kind, int index, int extra);
  static std::string CodePrefix(int code) { return CtxMessageText::CodePrefix(code); }
  // The double click's handling of a line.
  void OnLineDoubleClick(int line);
  // The standard print (57607) and print preview (57609) commands: the text
  // through the platform's print dialog; asks first when there are no
  // references. False when nothing was printed.
  bool PrintText(bool preview);
  // The first tree view of the document, or null.
  CtxTreeView* GetTreeView() const;
  // Lines added while a batch is open (batches nest) are shown together
  // when the outermost ends, and at most every kBatchShowInterval in
  // between, so long work still shows its progress: each line shown on its
  // own costs the text layout's work for a burst of hundreds of lines.
  void BeginBatch() { ++m_batchDepth; }
  void EndBatch();
  bool InBatch() const { return m_batchDepth > 0; }
  static constexpr int kBatchShowIntervalMs = 100;

  platform::ui::Rect GetClientRect() const override { return {0, 0, viewport()->width(), viewport()->height()}; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Lines added before the pane had its size stay in view at the end.
  void resizeEvent(QResizeEvent* event) override;
  // Lines added while the pane was hidden are scrolled to now.
  void showEvent(QShowEvent* event) override;
  // The text of a live feature row at the start of its lines: its display
  // text with the tree's description flags.
  virtual std::string FeatureDescription(_chart_* chart, std::int32_t row);
  // The first feature using a line or an area, also through the areas a
  // line makes; -1 when none does.
  static std::int32_t FirstFeatureUsing(_chart_* chart, std::uint32_t kind, std::int32_t index);
  // Inverts a circle around the point in the chart view (again: removed).
  void MarkPosition(const GeodGeoPoint& point);
  // Shows the text (already in the "\r\n" form) at the end and scrolls to it
  // once the events of the moment are handled: scrolling lays out the last
  // line, which thousands of lines of an update's report (written before the
  // window is even shown) would otherwise each pay for.
  void ShowAppended(const std::string& text);

 private:
  CtxSheetDoc* Document() const;
  // False when the user stops printing a view without results.
  bool AskPrintingWithoutResults() const;

  // Moves the cursor to the end and the end into view; a hidden pane does
  // so when it is shown (the report of a chart's updates is written before
  // the window shows, and each scroll lays out the last line).
  void ScrollToEnd();
  // The text at the end; the scroll to it waits for the events of the moment.
  void InsertAtEnd(const QString& text);
  // Inserts the text held back by a batch, paints it and notes the time.
  void ShowHeld();

  CtxMessageText m_lines;
  int m_textLimit = kTextLimit;
  bool m_scrollPending = false;
  bool m_scrollOnShow = false;
  int m_batchDepth = 0;
  QString m_heldText;
  QElapsedTimer m_sinceShown;
};
