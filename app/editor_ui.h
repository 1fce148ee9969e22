#pragma once
// What the editor document shows in the workbench: the prompt, else the
// mode's status text, in the status bar's message pane; the frame's command
// prompts as the modes' status texts; and the colour dialog.

#include <functional>
#include <string>

#include "editor/editor_ui_port.h"

class QWidget;

namespace app {

class MainStatusBar;

class WorkbenchEditorUi : public editor::EditorUiPort {
 public:
  // The colour dialog's answer: true with the chosen colour (BGR) in colour.
  using ColourChooser = std::function<bool(QWidget* parent, std::uint32_t& colour)>;

  WorkbenchEditorUi(MainStatusBar* statusBar, QWidget* dialogParent);
  void ShowPrompt(const std::string& text) override;
  void ShowStatusText(const std::string& text) override;
  bool CommandMessageText(int id, std::string& text) override;
  bool ChooseColour(std::uint32_t& colour) override;
  bool EditObjectLabelFlags(std::uint32_t& flags) override;
  // Tests answer the colour dialog.
  void SetColourChooser(ColourChooser chooser) { m_chooser = std::move(chooser); }

 private:
  MainStatusBar* m_statusBar;
  QWidget* m_dialogParent;
  ColourChooser m_chooser;
  std::string m_prompt;
  std::string m_status;
};

}  // namespace app
