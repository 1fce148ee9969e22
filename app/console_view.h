#pragma once
// The console pane ("Output"): every line the workbench prints, shown at once
// even while long work runs on the user-interface thread. Read-only; it
// takes no more text once full, until it is cleared. Each line remembers the
// chart element it is about; a double click finds that element again.

#include <QPlainTextEdit>
#include <cstdint>
#include <optional>
#include <string>

#include "app/console_text.h"
#include "workspace/ctx_text_view.h"

struct _chart_;

namespace app {

class TorvaneDoc;

// "Step Back" of the view.
inline constexpr int kCmdStepBack = 1605;

// Source tags of features copied from source charts.
inline constexpr std::int16_t kSourceTagsAttribute = 148;

// The element a console line is about: its kind (-1 none, 0 or 64 feature
// row, 1 node, 2 edge, 4 contour, 8 area, 128 update record, 258 vertex of
// an edge), index and sub-index, in the active chart.
struct ConsoleMessage {
  int kind = -1;
  std::uint32_t reference = 0xFFFFFFFF;
  std::int32_t subIndex = 0;
};

class ConsoleView : public QPlainTextEdit, public CtxTextView {
 public:
  // The text limit: the edit's largest text less a reserve.
  static constexpr std::size_t kTextLimit = 0x7FFFFFFE - 7168;

  explicit ConsoleView(QWidget* parent = nullptr, std::size_t limit = kTextLimit);
  // The document whose charts the lines name (not owned; null: none).
  void SetDocument(TorvaneDoc* document) { m_document = document; }
  // Appends a plain line and paints it at once.
  int Print(const std::string& text);
  // Appends a message about an element: its description (unless the text
  // starts with byte 1, which is dropped), the prefix of its code, the text.
  void AppendMessage(std::int32_t code, const std::string& text, int kind = -1, std::uint32_t reference = 0xFFFFFFFF,
                     std::int32_t subIndex = 0);
  void ClearConsole();
  // The document's message lists arrive here.
  void Clear() override { ClearConsole(); }
  void AddMessage(int code, const std::string& text, int kind, int index, int extra) override {
    AppendMessage(code, text, kind, static_cast<std::uint32_t>(index), extra);
  }
  bool SaveToFile(const std::string& path) override;
  // The element of a line (from 0); none for plain lines and past the end.
  std::optional<ConsoleMessage> MessageAt(int line) const;
  // What a double click on the line does: the element it names is shown and
  // selected, inside an update log in the updated chart.
  void OnLineDoubleClicked(int line);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void AppendText(const std::string& text, const ConsoleMessage& message);
  std::string ElementDescription(const ConsoleMessage& message) const;
  static std::int32_t OwningFeature(_chart_* chart, std::uint32_t kind, std::int32_t index);
  static std::string UpdateRecordDescription(_chart_* chart, std::uint32_t reference);
  // The updated feature's source objects in the active chart: the features
  // whose source tags (148) begin with the source's folder and end with the
  // feature's identity are selected; the first visual-table rule class
  // feature (1659) whose 1655 reads so is the link object (the tree moves
  // to it when asked). Its row, or -1.
  std::int32_t HighlightSourceLinks(_chart_* updated, std::int32_t row, const std::string& sourceName, bool moveTree);
  bool HandleUpdateLine(int line);
  void HandlePlainLine(int line);
  void LocateInTree(const ConsoleMessage& message, _chart_* chart);
  void SelectLine(int line);

  ConsoleText m_text;
  TorvaneDoc* m_document = nullptr;
};

}  // namespace app
