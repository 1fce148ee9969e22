#pragma once
// How a command of a menu, toolbar or shortcut finds its handler: it is
// offered to the targets of a chain in order (the active view, the document,
// the frame, the application) and the first that handles it wins. The same
// chain answers the update question: enabled, checked and the item's text.
// A command no target handles is disabled.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform::ui {
class CommandTarget;
}

namespace app {

struct CommandState {
  bool enabled = true;
  // Set by commands that show a check mark; nothing: the item never has one.
  std::optional<bool> checked;
  // A text that replaces the item's own (recent files, user toolbars).
  std::optional<std::string> text;
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // True when the target handled the command.
  virtual bool OnCommand(int id) = 0;
  // True when the target handles the command; state then says how it shows.
  virtual bool OnUpdateCommand(int id, CommandState& state) = 0;
};

// A target made of handler functions, one a command or a range of commands.
class CommandTable : public CommandTarget {
 public:
  using Handler = std::function<void(int id)>;
  using Updater = std::function<void(int id, CommandState& state)>;

  // Handles the commands first to last (inclusive); without an updater the
  // commands are always enabled. A later entry for the same id replaces the earlier.
  void Add(int first, int last, Handler handler, Updater updater = {});
  void Add(int id, Handler handler, Updater updater = {}) { Add(id, id, std::move(handler), std::move(updater)); }

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 private:
  struct Entry {
    int last;
    Handler handler;
    Updater updater;
  };
  const Entry* Find(int id) const;
  std::map<int, Entry> m_entries;  // by first id
};

// A target of the document/view layer (a view, a document) in the frame's chain.
class LayerCommandTarget : public CommandTarget {
 public:
  explicit LayerCommandTarget(platform::ui::CommandTarget* target = nullptr) : m_target(target) {}
  void SetTarget(platform::ui::CommandTarget* target) { m_target = target; }
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 private:
  platform::ui::CommandTarget* m_target;
};

// The links of the chain, in the order a command is offered to them. The
// document answers through two: the window's handlers of document commands
// (those that need the window's dialogs) before the document's own classes,
// as a derived class's handler wins over its base's.
enum class CommandLink : std::uint8_t { kView, kDocument, kDocumentClasses, kFrame, kApplication };
inline constexpr std::size_t kCommandLinkCount = 5;

// The chain of targets, one a link; links without a target are passed over.
class CommandRoute {
 public:
  void SetTarget(CommandLink link, CommandTarget* target) { m_targets[static_cast<std::size_t>(link)] = target; }
  bool Execute(int id);
  // The state of the first target that handles the id; nothing when none does.
  std::optional<CommandState> Update(int id);
  // The link whose target handles the id first; nothing when none does.
  std::optional<CommandLink> HandlingLink(int id);

 private:
  std::array<CommandTarget*, kCommandLinkCount> m_targets{};
};

}  // namespace app
