#include "editor/editor_settings.h"

namespace editor {

EditorSettings& Settings() {
  static EditorSettings settings;
  return settings;
}

void ResetSettings() { Settings() = EditorSettings{}; }

}  // namespace editor
