#include "workspace/ctx_insp_doc.h"

#include <cstdio>

void CtxInspDoc::ShowMessageReport() {
  for (const std::string& line : m_messages.lines) PrintMessage(line);
  m_messages.lines.clear();
}

void CtxInspDoc::PrintMessage(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

void CtxInspDoc::AppendToMessageList(void* messageList, int, const char* text, int, int, int) {
  if (messageList && text) static_cast<CtxMessageList*>(messageList)->lines.emplace_back(text);
}
