#pragma once
// The customisation dialog of the toolbars: the user creates, names, fills
// and deletes toolbars of his own (at most 10); they are saved with the
// frame's layout. Button images of the user's "UserImages.bmp" strip are
// offered beside the commands when the file can be read.

#include <QDialog>
#include <QPixmap>
#include <string>
#include <vector>

#include "app/main_window.h"

class QLineEdit;
class QListWidget;

namespace app {

// The 16-pixel images of a BMP strip (16 pixels high, 16 wide each); none
// when the file cannot be read or is not such a strip.
std::vector<QPixmap> LoadUserImages(const std::string& path);

class UserToolBarDialog : public QDialog {
 public:
  UserToolBarDialog(std::vector<UserToolBarLayout> toolbars, QWidget* parent = nullptr);

  const std::vector<UserToolBarLayout>& ToolBars() const { return m_toolbars; }
  // What the buttons do, for the user and for tests.
  bool NewToolBar(const std::string& name);
  bool RenameToolBar(const std::string& name);
  bool DeleteToolBar();
  bool AddCommand(int id);
  bool RemoveCommand();
  int UserImageCount() const { return m_userImageCount; }

 private:
  void Refill();
  void RefillButtons();
  int CurrentToolBar() const;

  std::vector<UserToolBarLayout> m_toolbars;
  QListWidget* m_toolbarList = nullptr;
  QListWidget* m_commandList = nullptr;
  QListWidget* m_buttonList = nullptr;
  QLineEdit* m_name = nullptr;
  int m_userImageCount = 0;
};

}  // namespace app
