#pragma once
// CtxInspDoc: the inspection document between the base document and the
// editor document. So far it keeps the message list that chart opening
// fills (the S-57 log reaches it through the tool library's message slot)
// and shows it as a report.

#include <string>
#include <vector>

#include "workspace/ctx_sheet_doc.h"

// One message of a test, a loader or a converter, its fields in the order the
// message lists keep them: the element it is about (kind -1 none, 0 or 64
// feature object, 1 node, 2 edge, 4 line, 8 area, 128 update record — index
// holds the update number high and the record number low — 258 vertex of an
// edge), the element's index, the vertex (kept for kind 258 only), two
// reserved words, the text (a first byte 1: shown without the element) and
// the code (positive an error, negative a warning, 0 a plain line).
struct CtxResultMessager {
  int kind = 0;
  int index = -1;
  int extra = 0;
  int reserved1 = 0;
  int reserved2 = 0;
  std::string text;
  int code = 0;
};

// The messages a run reported; passed to the opener and the geometry test
// as their message list.
struct CtxMessageList {
  std::vector<CtxResultMessager> messages;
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
