/*
 * Keeps handlers by command id and walks a fixed chain of targets until one answers. A
 * CommandTable looks an id up by range, a LayerCommandTarget passes the question on to the
 * view/document layer, and CommandRoute asks its targets in link order. The update question takes
 * the same path as the command itself.
 */
#include "app/command_routing.h"

#include "platform/ui/doc_view.h"

namespace app {

void CommandTable::Add(int first, int last, Handler handler, Updater updater) {
  m_entries[first] = Entry{last, std::move(handler), std::move(updater)};
}

const CommandTable::Entry* CommandTable::Find(int id) const {
  // The entry before the upper bound has the greatest first id not above the id. With ranges 100
  // to 109 and 200, id 105 finds 100 and fits, while id 150 finds 100 and fails the test of last.
  auto it = m_entries.upper_bound(id);
  if (it == m_entries.begin()) return nullptr;
  --it;
  return id <= it->second.last ? &it->second : nullptr;
}

bool CommandTable::OnCommand(int id) {
  const Entry* entry = Find(id);
  if (!entry) return false;
  if (entry->updater) {
    // A disabled command does nothing, even when its key still reaches us.
    CommandState state;
    entry->updater(id, state);
    // Counts as handled, so the command is not offered to later targets.
    if (!state.enabled) return true;
  }
  entry->handler(id);
  return true;
}

bool CommandTable::OnUpdateCommand(int id, CommandState& state) {
  const Entry* entry = Find(id);
  if (!entry) return false;
  if (entry->updater) entry->updater(id, state);
  return true;
}

bool LayerCommandTarget::OnCommand(int id) { return m_target && m_target->OnCommand(id); }

bool LayerCommandTarget::OnUpdateCommand(int id, CommandState& state) {
  platform::ui::CommandState layerState;
  if (!m_target || !m_target->OnUpdateCommand(id, layerState)) return false;
  // Only enabled and checked cross over; no text is taken from the layer.
  state.enabled = layerState.enabled;
  // The layer knows no check-less commands: an unchecked one shows no mark.
  if (layerState.checked) state.checked = true;
  return true;
}

bool CommandRoute::Execute(int id) {
  for (CommandTarget* target : m_targets)
    if (target && target->OnCommand(id)) return true;
  return false;
}

std::optional<CommandState> CommandRoute::Update(int id) {
  for (CommandTarget* target : m_targets) {
    CommandState state;
    if (target && target->OnUpdateCommand(id, state)) return state;
  }
  return std::nullopt;
}

std::optional<CommandLink> CommandRoute::HandlingLink(int id) {
  for (std::size_t link = 0; link < m_targets.size(); ++link) {
    CommandState state;
    if (m_targets[link] && m_targets[link]->OnUpdateCommand(id, state)) return static_cast<CommandLink>(link);
  }
  return std::nullopt;
}

}  // namespace app
