#include "app/editor_ui.h"

#include <QColorDialog>

#include "app/main_commands.h"
#include "app/main_status_bar.h"
#include "workspace/widgets/ctx_insp_dialogs.h"

namespace app {

namespace {

// The frame's last pane shows progress and the modified mark: the prompt
// shares the message pane with the mode's status text and wins over it.
constexpr int kMessagePane = 0;

// Colours are kept in blue-green-red order.
QColor fromBgr(std::uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

std::uint32_t toBgr(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
         static_cast<std::uint32_t>(colour.blue()) << 16;
}

bool systemColourDialog(QWidget* parent, std::uint32_t& colour) {
  const QColor chosen = QColorDialog::getColor(fromBgr(colour), parent);
  if (!chosen.isValid()) return false;
  colour = toBgr(chosen);
  return true;
}

}  // namespace

WorkbenchEditorUi::WorkbenchEditorUi(MainStatusBar* statusBar, QWidget* dialogParent)
    : m_statusBar(statusBar), m_dialogParent(dialogParent), m_chooser(systemColourDialog) {}

void WorkbenchEditorUi::ShowPrompt(const std::string& text) {
  m_prompt = text;
  if (m_statusBar) m_statusBar->SetPaneText(kMessagePane, m_prompt.empty() ? m_status : m_prompt);
}

void WorkbenchEditorUi::ShowStatusText(const std::string& text) {
  m_status = text;
  if (m_statusBar && m_prompt.empty()) m_statusBar->SetPaneText(kMessagePane, m_status);
}

bool WorkbenchEditorUi::CommandMessageText(int id, std::string& text) {
  text = FrameCommandPrompt(id);
  return !text.empty();
}

bool WorkbenchEditorUi::ChooseColour(std::uint32_t& colour) { return m_chooser && m_chooser(m_dialogParent, colour); }

bool WorkbenchEditorUi::EditObjectLabelFlags(std::uint32_t& flags) {
  CtxObjDescrDlg dialog(m_dialogParent);
  dialog.SetFlags(flags);
  if (dialog.exec() != QDialog::Accepted) return false;
  flags = dialog.Flags();
  return true;
}

}  // namespace app
