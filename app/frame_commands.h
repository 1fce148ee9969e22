#pragma once
// What the frame shows of its commands: menu texts, status-bar prompts,
// tooltips and the small button images; and the user toolbars, kept with the
// layout and made in the customisation dialog.

#include <string>
#include <vector>

#include <QIcon>

class QStyle;

namespace appcore {
class SettingsStore;
}

namespace app {

class MainWindow;
struct UserToolBarLayout;

// The menu text ("&Open...\tCtrl+O"); "Command <id>" for an unknown id.
std::string FrameCommandText(int id);
// The status-bar prompt and the tooltip (the two lines of the command's
// string); empty when it has none.
std::string FrameCommandPrompt(int id);
std::string FrameCommandToolTip(int id);
// The 16-pixel image of a button; null for commands without one.
QIcon FrameCommandIcon(int id, const QStyle* style);
QIcon FramePaneIcon(int paneId);
// The commands a user toolbar may hold, in the dialog's order.
std::vector<int> CustomizableCommands();

// The scale indicator: "1 : ?" below 0.5 or from 4294967294 on, else the
// scale rounded, in groups of three digits.
std::string ScalePaneText(double scale);

// User toolbars under "AdvancedControls": "UserToolbarCount" and
// "UserToolbar<n>" (n from 1) as the name, a tab, and the command numbers
// separated by commas (0 a separator). Damaged entries are passed over.
std::vector<UserToolBarLayout> LoadUserToolBars(const appcore::SettingsStore& settings);
void SaveUserToolBars(appcore::SettingsStore& settings, const std::vector<UserToolBarLayout>& toolBarLayouts);

// The customisation dialog: creates, names, fills and deletes user toolbars.
void RunUserToolBarDialog(MainWindow& window);

}  // namespace app
