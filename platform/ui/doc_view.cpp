#include "platform/ui/doc_view.h"

#include <algorithm>

namespace platform::ui {

namespace {
CommandTarget* g_application = nullptr;
}  // namespace

const CommandTarget::Entry* CommandTarget::Find(int command) const {
  // Searched from the newest registration, so a derived class's handler wins.
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    if (command >= it->first && command <= it->last) return &*it;
  return nullptr;
}

bool CommandTarget::OnCommand(int command) {
  const Entry* entry = Find(command);
  if (!entry) return false;
  if (entry->handler) entry->handler(command);
  return true;
}

bool CommandTarget::OnUpdateCommand(int command, CommandState& state) {
  const Entry* entry = Find(command);
  if (!entry) return false;
  state = CommandState{};
  if (entry->update) entry->update(command, state);
  return true;
}

void CommandTarget::AddCommandRange(int first, int last, Handler handler, UpdateHandler update) {
  m_entries.push_back({first, last, std::move(handler), std::move(update)});
}

View::~View() { SetDocument(nullptr); }

void View::SetDocument(Document* document) {
  if (m_document == document) return;
  if (m_document) m_document->RemoveView(this);
  m_document = document;
  if (m_document) m_document->AddView(this);
}

Document::~Document() {
  for (View* view : m_views) view->m_document = nullptr;
}

void Document::AddView(View* view) { m_views.push_back(view); }

void Document::RemoveView(View* view) { std::erase(m_views, view); }

void Document::UpdateAllViews(View* sender, std::int64_t hint, void* object) {
  // A view may leave the document while it is told; the copy keeps the walk safe.
  const std::vector<View*> views = m_views;
  for (View* view : views)
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) view->OnUpdate(sender, hint, object);
}

void setApplicationCommandTarget(CommandTarget* application) { g_application = application; }

CommandTarget* applicationCommandTarget() { return g_application; }

namespace {

// The targets in routing order; absent ones are left out.
std::vector<CommandTarget*> routeOf(View* view, CommandTarget* frame) {
  std::vector<CommandTarget*> targets;
  if (view) targets.push_back(view);
  if (view && view->GetDocument()) targets.push_back(view->GetDocument());
  if (frame) targets.push_back(frame);
  if (g_application) targets.push_back(g_application);
  return targets;
}

}  // namespace

bool routeCommand(int command, View* view, CommandTarget* frame) {
  for (CommandTarget* target : routeOf(view, frame))
    if (target->OnCommand(command)) return true;
  return false;
}

CommandState routeUpdateCommand(int command, View* view, CommandTarget* frame) {
  CommandState state;
  for (CommandTarget* target : routeOf(view, frame))
    if (target->OnUpdateCommand(command, state)) return state;
  return CommandState{false, false};
}

}  // namespace platform::ui
