#include "app/frame_commands.h"

#include "app/frame_ids.h"
#include "app/main_window.h"
#include "appcore/scale_text.h"
#include "appcore/shell/settings_store.h"

namespace app {

std::string ScalePaneText(double scale) {
  if (!(scale >= 0.5) || scale >= 4294967294.0) return "1 : ?";
  return FormatScaleNumber(static_cast<std::uint32_t>(scale + 0.5));
}

std::vector<UserToolBarLayout> LoadUserToolBars(const appcore::SettingsStore& settings) {
  std::vector<UserToolBarLayout> toolBarLayouts;
  const int count = settings.readInt(appcore::kWorkspaceSection, "UserToolbarCount", 0);
  for (int index = 1; index <= count && index <= 10; ++index) {
    const auto value = settings.findString(appcore::kWorkspaceSection, "UserToolbar" + std::to_string(index));
    if (!value) continue;
    const std::size_t tab = value->find('\t');
    UserToolBarLayout definition;
    definition.name = value->substr(0, tab);
    if (definition.name.empty()) continue;
    if (tab != std::string::npos) {
      std::size_t start = tab + 1;
      while (start < value->size()) {
        std::size_t comma = value->find(',', start);
        if (comma == std::string::npos) comma = value->size();
        try {
          definition.commands.push_back(std::stoi(value->substr(start, comma - start)));
        } catch (const std::exception&) {
          // A damaged number is passed over; the rest of the toolbar stays.
        }
        start = comma + 1;
      }
    }
    toolBarLayouts.push_back(std::move(definition));
  }
  return toolBarLayouts;
}

void SaveUserToolBars(appcore::SettingsStore& settings, const std::vector<UserToolBarLayout>& toolBarLayouts) {
  const int previous = settings.readInt(appcore::kWorkspaceSection, "UserToolbarCount", 0);
  for (int index = static_cast<int>(toolBarLayouts.size()) + 1; index <= previous; ++index)
    settings.remove(appcore::kWorkspaceSection, "UserToolbar" + std::to_string(index));
  settings.writeInt(appcore::kWorkspaceSection, "UserToolbarCount", static_cast<int>(toolBarLayouts.size()));
  for (std::size_t index = 0; index < toolBarLayouts.size(); ++index) {
    std::string value = toolBarLayouts[index].name + "\t";
    for (std::size_t i = 0; i < toolBarLayouts[index].commands.size(); ++i)
      value += (i ? "," : "") + std::to_string(toolBarLayouts[index].commands[i]);
    settings.writeString(appcore::kWorkspaceSection, "UserToolbar" + std::to_string(index + 1), value);
  }
}

}  // namespace app
