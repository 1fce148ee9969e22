#pragma once
// The scale indicator's text and the user toolbars, kept with the layout and
// made in the customisation dialog. What the frame shows of each command
// comes from its command table (main_commands.h).

#include <string>
#include <vector>

namespace appcore {
class SettingsStore;
}

namespace app {

class MainWindow;
struct UserToolBarLayout;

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
