#pragma once
// The main window's commands in one table, a row a command, in the order of
// the menu bar: the command's number, the texts the window shows (the menu
// text with its key after a tab, the status-bar prompt, the tooltip), its
// button image, the link of the route that handles it and, when that link is
// the window's own, its handler and its update rule. Rows of the document's
// classes (the editor's modes, undo, the display switches, the sheet's view
// commands) name no handler: those classes register their own, with their
// rules. The menu bar, the toolbars, the user-toolbar dialog and the route
// are built from the table, so a command is added by adding its row.

#include <QIcon>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/command_routing.h"

class QStyle;

namespace app {

class MainWindow;
class WindowedSession;

// What the window's handlers work on. A frame made without a session has
// its frame commands alone.
struct MainCommandContext {
  MainWindow* window = nullptr;
  WindowedSession* session = nullptr;
};

using MainCommandHandler = void (*)(MainCommandContext& context, int id);
using MainCommandRule = void (*)(MainCommandContext& context, int id, CommandState& state);

// A small drawing of what a button draws on the chart.
enum class ButtonFigure : std::uint8_t { kNone, kDiagonal, kRectangle, kCircle, kArc, kCutHole, kCutMargins };

// The small image of a command's button: a standard image of the style,
// letters on a square tinted by the kind of command, or a figure.
struct ButtonImage {
  enum class Kind : std::uint8_t { kNone, kStandard, kCommand, kEditMode, kPaperMode, kPane, kFigure };
  Kind kind = Kind::kNone;
  const char* letters = nullptr;
  int standard = 0;  // a QStyle::StandardPixmap
  ButtonFigure figure = ButtonFigure::kNone;
};

struct CommandTexts {
  const char* text = nullptr;  // null: none of its own ("Command <id>"), not offered for user toolbars
  const char* prompt = nullptr;
  const char* tip = nullptr;
};

struct MainCommand {
  // A command, or the menu bar's structure around the commands that follow.
  enum class Kind : std::uint8_t {
    kCommand,
    kMenu,          // a menu of the bar, up to the next one
    kSubMenu,       // up to its kEndSubMenu
    kEndSubMenu,
    kDocumentMenu,  // a sub-menu the document fills as it opens; the command greys its placeholder
    kSeparator,
    kOutsideMenus,  // the rows after it stand in no menu
  };
  Kind kind = Kind::kCommand;
  int first = 0;
  int last = 0;  // the last of a range of commands sharing the row; first otherwise
  CommandTexts texts;  // a menu's title in text; "%d" in a range's text stands for its place from 1
  ButtonImage image;
  CommandLink link = CommandLink::kDocumentClasses;
  MainCommandHandler handler = nullptr;
  MainCommandRule rule = nullptr;
};

// The table, in the order of the menu bar.
std::span<const MainCommand> MainCommands();
// The command row of the id (a range row for its ids); null when none.
const MainCommand* FindMainCommand(int id);

// Adds the handlers and rules of the link's rows to the target; they run on
// the context, which must outlive the target.
void AddMainCommands(CommandLink link, MainCommandContext& context, CommandTable& target);

// The toolbars of the frame: control id, title and buttons (0: a separator;
// the scale command's place holds the scale box).
struct MainToolBar {
  int controlId;
  const char* title;
  std::span<const int> buttons;
  bool startsRow = false;  // below the bars before it rather than beside them
};
inline constexpr int kToolBarSeparator = 0;
std::span<const MainToolBar> MainToolBars();

// The menu text ("&Open...\tCtrl+O"); "Command <id>" for an id without text.
std::string FrameCommandText(int id);
// The status-bar prompt and the tooltip; empty when the command has none.
std::string FrameCommandPrompt(int id);
std::string FrameCommandToolTip(int id);
// The 16-pixel image of a button; null for commands without one.
QIcon FrameCommandIcon(int id, const QStyle* style);
// The commands a user toolbar may hold, in the dialog's order.
std::vector<int> CustomizableCommands();

}  // namespace app
