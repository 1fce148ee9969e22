#include "workspace/ctx_insp_doc.h"

void CtxInspDoc::ShowMessages() {
  for (const CtxResultMessager& message : m_messages.messages) PrintMessage(message.text);
}

void CtxInspDoc::ShowMessageReport() {
  ShowMessages();
  m_messages.messages.clear();
}

void CtxInspDoc::AppendToMessageList(void* messageList, int code, const char* text, int refA, int refB, int extra) {
  if (messageList && text)
    static_cast<CtxMessageList*>(messageList)->messages.push_back({refA, refB, extra, 0, 0, text, code});
}
