#include "workspace/ctx_insp_doc.h"

void CtxInspDoc::ShowMessageReport() {
  for (const std::string& line : m_messages.lines) PrintMessage(line);
  m_messages.lines.clear();
}

void CtxInspDoc::AppendToMessageList(void* messageList, int, const char* text, int, int, int) {
  if (messageList && text) static_cast<CtxMessageList*>(messageList)->lines.emplace_back(text);
}
