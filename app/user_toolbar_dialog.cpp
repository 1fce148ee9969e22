#include "app/user_toolbar_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/frame_commands.h"
#include "app/main_commands.h"
#include "app/frame_ids.h"

namespace app {
namespace {

constexpr int kMaxToolBars = 10;
constexpr int kImageSize = 16;
constexpr int kCommandRole = Qt::UserRole + 1;

QPushButton* MakeButton(const char* text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

std::vector<QPixmap> LoadUserImages(const std::string& path) {
  QImage strip;
  if (!strip.load(QString::fromStdString(path), "BMP")) return {};
  if (strip.height() != kImageSize || strip.width() < kImageSize || strip.width() % kImageSize != 0) return {};
  std::vector<QPixmap> images;
  for (int x = 0; x < strip.width(); x += kImageSize)
    images.push_back(QPixmap::fromImage(strip.copy(x, 0, kImageSize, kImageSize)));
  return images;
}

UserToolBarDialog::UserToolBarDialog(std::vector<UserToolBarLayout> toolbars, QWidget* parent)
    : QDialog(parent), m_toolbars(std::move(toolbars)) {
  setObjectName(QString::number(ids::kCmdCustomize));
  setWindowTitle("Customize");
  m_toolbarList = new QListWidget(this);
  m_toolbarList->setObjectName("toolbars");
  m_name = new QLineEdit(this);
  m_name->setObjectName("name");
  m_commandList = new QListWidget(this);
  m_commandList->setObjectName("commands");
  m_buttonList = new QListWidget(this);
  m_buttonList->setObjectName("buttons");
  for (const int id : CustomizableCommands()) {
    QString text = QString::fromStdString(FrameCommandText(id)).section('\t', 0, 0).remove('&');
    auto* item = new QListWidgetItem(FrameCommandIcon(id, style()), text, m_commandList);
    item->setData(kCommandRole, id);
  }
  const std::vector<QPixmap> userImages = LoadUserImages("UserImages.bmp");
  m_userImageCount = static_cast<int>(userImages.size());

  QPushButton* newBar = MakeButton("&New", "new", this);
  QPushButton* rename = MakeButton("&Rename", "rename", this);
  QPushButton* remove = MakeButton("&Delete", "delete", this);
  QPushButton* add = MakeButton("Add >", "add", this);
  QPushButton* take = MakeButton("< Remove", "remove", this);
  connect(newBar, &QPushButton::clicked, this, [this] { NewToolBar(m_name->text().toStdString()); });
  connect(rename, &QPushButton::clicked, this, [this] { RenameToolBar(m_name->text().toStdString()); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteToolBar(); });
  connect(add, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* item = m_commandList->currentItem()) AddCommand(item->data(kCommandRole).toInt());
  });
  connect(take, &QPushButton::clicked, this, [this] { RemoveCommand(); });
  connect(m_toolbarList, &QListWidget::currentRowChanged, this, [this](int) { RefillButtons(); });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Toolbars:"), 0, 0);
  grid->addWidget(m_toolbarList, 1, 0, 4, 1);
  grid->addWidget(new QLabel("Toolbar name:"), 0, 1);
  grid->addWidget(m_name, 1, 1);
  grid->addWidget(newBar, 2, 1);
  grid->addWidget(rename, 3, 1);
  grid->addWidget(remove, 4, 1);
  grid->addWidget(new QLabel("Commands:"), 5, 0);
  grid->addWidget(m_commandList, 6, 0, 2, 1);
  grid->addWidget(add, 6, 1);
  grid->addWidget(take, 7, 1);
  grid->addWidget(new QLabel("Buttons:"), 5, 2);
  grid->addWidget(m_buttonList, 6, 2, 2, 1);
  if (!userImages.empty()) {
    auto* images = new QListWidget(this);
    images->setObjectName("userImages");
    images->setViewMode(QListView::IconMode);
    images->setMaximumHeight(48);
    for (const QPixmap& image : userImages) new QListWidgetItem(QIcon(image), QString(), images);
    grid->addWidget(new QLabel("User images:"), 8, 0);
    grid->addWidget(images, 9, 0, 1, 3);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(ids::kIdOk));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  Refill();
}

int UserToolBarDialog::CurrentToolBar() const {
  const int row = m_toolbarList->currentRow();
  return row >= 0 && row < static_cast<int>(m_toolbars.size()) ? row : -1;
}

void UserToolBarDialog::Refill() {
  const int row = CurrentToolBar();
  m_toolbarList->clear();
  for (const UserToolBarLayout& definition : m_toolbars) m_toolbarList->addItem(QString::fromStdString(definition.name));
  if (!m_toolbars.empty()) m_toolbarList->setCurrentRow(row >= 0 ? std::min(row, static_cast<int>(m_toolbars.size()) - 1) : 0);
  RefillButtons();
}

void UserToolBarDialog::RefillButtons() {
  m_buttonList->clear();
  const int row = CurrentToolBar();
  if (row < 0) return;
  for (const int id : m_toolbars[static_cast<std::size_t>(row)].commands) {
    QString text = QString::fromStdString(FrameCommandText(id)).section('\t', 0, 0).remove('&');
    new QListWidgetItem(FrameCommandIcon(id, style()), text, m_buttonList);
  }
}

bool UserToolBarDialog::NewToolBar(const std::string& name) {
  if (name.empty() || m_toolbars.size() >= static_cast<std::size_t>(kMaxToolBars)) return false;
  m_toolbars.push_back({name, {}});
  Refill();
  m_toolbarList->setCurrentRow(static_cast<int>(m_toolbars.size()) - 1);
  return true;
}

bool UserToolBarDialog::RenameToolBar(const std::string& name) {
  const int row = CurrentToolBar();
  if (row < 0 || name.empty()) return false;
  m_toolbars[static_cast<std::size_t>(row)].name = name;
  Refill();
  return true;
}

bool UserToolBarDialog::DeleteToolBar() {
  const int row = CurrentToolBar();
  if (row < 0) return false;
  m_toolbars.erase(m_toolbars.begin() + row);
  Refill();
  return true;
}

bool UserToolBarDialog::AddCommand(int id) {
  const int row = CurrentToolBar();
  if (row < 0) return false;
  m_toolbars[static_cast<std::size_t>(row)].commands.push_back(id);
  RefillButtons();
  return true;
}

bool UserToolBarDialog::RemoveCommand() {
  const int row = CurrentToolBar();
  const int button = m_buttonList->currentRow();
  if (row < 0 || button < 0) return false;
  auto& commands = m_toolbars[static_cast<std::size_t>(row)].commands;
  if (button >= static_cast<int>(commands.size())) return false;
  commands.erase(commands.begin() + button);
  RefillButtons();
  return true;
}

void RunUserToolBarDialog(MainWindow& window) {
  UserToolBarDialog dialog(window.UserToolBars(), &window);
  if (dialog.exec() != QDialog::Accepted) return;
  window.SetUserToolBars(dialog.ToolBars());
  window.SaveLayout();
}

}  // namespace app
