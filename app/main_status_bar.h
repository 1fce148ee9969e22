#pragma once
// The main window's status bar: the message pane (menu and command prompts),
// the memory, scale and cursor-position indicators and the last pane, which
// holds the editor prompt or the progress of long work.

#include <QLabel>
#include <QStatusBar>
#include <array>

#include "app/status_progress.h"

namespace app {

class MainStatusBar : public QStatusBar, public StatusDisplay {
 public:
  explicit MainStatusBar(QWidget* parent = nullptr);
  ~MainStatusBar() override;

  // Pane 0 to 4.
  QLabel* Pane(int index) const { return m_panes.at(static_cast<std::size_t>(index)); }
  void SetPaneText(int pane, const std::string& text) override;
  void RefreshMemoryPane() override;
  void KeepAliveWithoutInput() override;
  void ProgressEnded() override;
  bool InputBlocked() const { return m_inputFilter != nullptr; }

 private:
  std::array<QLabel*, 5> m_panes{};
  QObject* m_inputFilter = nullptr;
};

}  // namespace app
