#pragma once
// CtxInspDoc: the inspection document between the base document and the
// editor document. So far it keeps the message list that chart opening
// fills (the S-57 log reaches it through the tool library's message slot)
// and shows it as a report.

#include <string>
#include <vector>

#include "workspace/ctx_sheet_doc.h"

// The lines a chart-opening run reported; passed to the opener as its
// message list.
struct CtxMessageList {
  std::vector<std::string> lines;
};

class CtxInspDoc : public CtxSheetDoc {
 public:
  CtxMessageList* GetMessageList() { return &m_messages; }
  // Shows the collected lines (through PrintMessage) and empties the list.
  virtual void ShowMessageReport();

  // The tool library's message slot for charts opened with a CtxMessageList.
  static void AppendToMessageList(void* messageList, int code, const char* text, int refA, int refB, int extra);

 private:
  CtxMessageList m_messages;
};
