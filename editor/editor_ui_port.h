#pragma once
// What the editor document shows the user, in one place: the prompt pane,
// the view's cursor, the status-bar message line and the found-object
// pane. The main frame implements it; tests record it; without one nothing
// is shown.

#include <cstdint>
#include <string>

#include "support/geodesy/geod_types.h"

namespace editor {

class EditorUiPort {
 public:
  virtual ~EditorUiPort() = default;
  virtual void ShowPrompt(const std::string& text) { (void)text; }
  // 0 the view's ordinary cursor; 162 to 210 the edit cursors; any other
  // number the default editing cursor.
  virtual void ShowCursor(int number) { (void)number; }
  virtual void ShowStatusText(const std::string& text) { (void)text; }
  // The frame's message text of a command (the status text of a mode);
  // false when it has none.
  virtual bool CommandMessageText(int id, std::string& text) {
    (void)id;
    (void)text;
    return false;
  }
  // What the message line shows when nothing else is to say.
  virtual std::string IdleText() { return "Ready"; }
  // The colour dialog opened on colour (BGR): true with the chosen one in it.
  virtual bool ChooseColour(std::uint32_t& colour) {
    (void)colour;
    return false;
  }
  // The "Object description" dialog over the object label flags: true with
  // the flags the user chose.
  virtual bool EditObjectLabelFlags(std::uint32_t& flags) {
    (void)flags;
    return false;
  }
  // Lists the objects at the point in the found-object pane and shows it.
  virtual void ShowFoundAt(const GeodGeoPoint& point) { (void)point; }
};

}  // namespace editor
