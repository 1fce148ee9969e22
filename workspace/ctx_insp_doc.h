#pragma once
// CtxInspDoc: the inspection document between the base document and the
// editor document. So far it keeps the message list that chart opening
// fills (the S-57 log reaches it through the tool library's message slot)
// and shows it as a report.

#include <string>
#include <vector>

#include "workspace/ctx_sheet_doc.h"

// One message of a test or of a chart-opening run: its code (positive an
// error, negative a warning, 0 a plain line), its text and the element it is
// about (kind, index, extra; -1 for none).
struct CtxResultMessage {
  int code = 0;
  std::string text;
  int kind = -1;
  int index = -1;
  int extra = 0;
};

// The messages a run reported; passed to the opener and the geometry test
// as their message list.
struct CtxMessageList {
  std::vector<CtxResultMessage> messages;
};

class CtxInspDoc : public CtxSheetDoc {
 public:
  CtxMessageList* GetMessageList() { return &m_messages; }
  // Shows the collected lines (through PrintMessage) and empties the list.
  virtual void ShowMessageReport();
  // Shows the collected lines and keeps them.
  void ShowMessages();

  // The tool library's message slot for charts opened with a CtxMessageList.
  static void AppendToMessageList(void* messageList, int code, const char* text, int refA, int refB, int extra);

 private:
  CtxMessageList m_messages;
};
