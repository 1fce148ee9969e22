#pragma once
// "Execute": the choice of the function a compiled script runs when it has
// several '$' functions and no main.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace app {

class ExecuteDialog : public QDialog {
 public:
  ExecuteDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);
  const std::string& Chosen() const { return m_chosen; }
  QListWidget* List() const { return m_list; }
  void accept() override;

 private:
  QListWidget* m_list = nullptr;
  std::string m_chosen;
};

// Shows the dialog modally over the parent: the chosen name, or nothing.
std::optional<std::string> ChooseScriptFunction(const std::vector<std::string>& names, QWidget* parent);

}  // namespace app
