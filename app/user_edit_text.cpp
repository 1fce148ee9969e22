#include "app/user_edit_text.h"

#include "editor/edit_modes.h"
#include "appcore/app_paths.h"

namespace app {

std::string UserEditScriptTitle(const std::string& scriptName) {
  const std::size_t lastSeparator = scriptName.find_last_of("\\/");
  const std::size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
  std::string name = scriptName;
  if (const std::size_t filter = name.find("##", nameStart); filter != std::string::npos)
    name.resize(filter);
  else
    name = appcore::WithoutEnding(name, ".d");
  std::string title;
  for (const char c : name) {
    if (c == '\\' || c == '/')
      title += " > ";
    else
      title += c == '_' ? ' ' : c;
  }
  return title;
}

bool UserEditCommandText(int id, const DocumentSettings& settings, std::string& text) {
  const std::string* script = nullptr;
  switch (id) {
    case editor::kModeUserEdit1: script = &settings.userEdiObj1; break;
    case editor::kModeUserEdit2: script = &settings.userEdiObj2; break;
    case editor::kModeUserEdit3: script = &settings.userEdiObj3; break;
    case editor::kModeBatchUserEdit: script = &settings.userEdiBatch; break;
    default: return false;
  }
  if (script->empty()) return false;
  text = UserEditScriptTitle(*script);
  return true;
}

}  // namespace app
