#include "workspace/widgets/options_pages.h"

#include <QButtonGroup>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ui/file_dialog.h"
#include "support/tool/options.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/resource.h"

namespace {

QString idName(int id) { return QString::number(id); }

// An edit with a spin box beside it that writes its value into the edit.
QLineEdit* numberField(QWidget* parent, QLayout* into, int editId, int spinId, int low, int high, int value) {
  auto* edit = new QLineEdit(QString::number(value), parent);
  edit->setObjectName(idName(editId));
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(idName(spinId));
  spin->setRange(low, high);
  spin->setValue(value);
  spin->setMaximumWidth(20);
  QObject::connect(spin, &QSpinBox::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
  into->addWidget(edit);
  into->addWidget(spin);
  return edit;
}

QCheckBox* checkBox(QWidget* parent, int id, const char* text, bool checked) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(idName(id));
  box->setChecked(checked);
  return box;
}

}  // namespace

std::string UserEditDisplayName(const std::string& path) {
  std::string name = path;
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t hashes = name.find("##", fileStart);
  if (hashes != std::string::npos && hashes > 0) {
    name.resize(hashes);
  } else if (hashes == std::string::npos && name.size() >= 2 && name[name.size() - 2] == '.' &&
             (name.back() == 'd' || name.back() == 'D')) {
    name.resize(name.size() - 2);
  }
  std::string shown;
  for (const char c : name) {
    if (c == '\\' || c == '/') shown += " > ";
    else shown += c == '_' ? ' ' : c;
  }
  return shown;
}

// ---- "Draw" --------------------------------------------------------------------------------

namespace {

struct DrawColour {
  int id;
  const char* label;
  DocSetting setting;
  std::uint32_t byDefault;
};
// In the order the page applies them.
constexpr DrawColour kDrawColours[] = {
    {1043, "&Nodes && Edges Colour:", DocSetting::kSpatialColor, 0x0080FF},
    {1046, "&Background Colour:", DocSetting::kBackColor, 0xB2BEB2},
    {1047, "&Grid Colour:", DocSetting::kGridColor, 0x808080},
    {1045, "&Editing Colour:", DocSetting::kEdiColor, 0x0000FF},
    {1044, "Highlight C&olour:", DocSetting::kSelColor, 0x00FF00},
};
constexpr int kCtlHairCross = 1037;
constexpr int kCtlHairCrossWidth = 1038;
constexpr int kCtlHairCrossColour = 1040;

}  // namespace

COptionsDraw::COptionsDraw(COptionsPropertySheet& sheet)
    : OptionsPage(kDlgOptionsDraw, "Draw"), m_port(sheet.Port()), m_document(sheet.Document()) {
  auto* layout = new QVBoxLayout(this);
  auto* colours = new QFormLayout;
  for (const DrawColour& c : kDrawColours) {
    auto* button = new ColourButton(c.id, c.byDefault, this);
    button->SetColour(static_cast<std::uint32_t>(m_port->SettingValue(c.setting)));
    button->onPicked = [this] { SetModified(); };
    colours->addRow(QString::fromUtf8(c.label), button);
  }
  layout->addLayout(colours);

  auto* transparency = new QHBoxLayout;
  transparency->addWidget(new QLabel("Percentage transparency:", this));
  m_transparency = numberField(this, transparency, kCtlTransparencyEdit, kCtlTransparencySpin, 1, 100,
                               m_port->SettingValue(DocSetting::kTransparency));
  connect(m_transparency, &QLineEdit::textChanged, this, [this] { SetModified(); });
  layout->addLayout(transparency);

  m_streetNames = checkBox(this, 1254, "Draw Street Names", m_port->SettingValue(DocSetting::kDrawStreetNames) != 0);
  connect(m_streetNames, &QCheckBox::toggled, this, [this] { SetModified(); });
  layout->addWidget(m_streetNames);

  const HairCrossSetting hair = m_port->HairCrossValues();
  m_hairCross = checkBox(this, kCtlHairCross, "&Haircross cursor", hair.enable != 0);
  layout->addWidget(m_hairCross);
  auto* hairRow = new QHBoxLayout;
  auto* widthLabel = new QLabel("&Width:", this);
  widthLabel->setObjectName("1041");
  hairRow->addWidget(widthLabel);
  m_width = numberField(this, hairRow, kCtlHairCrossWidth, 1039, 1, 16, hair.width);
  auto* colourLabel = new QLabel("&Color:", this);
  colourLabel->setObjectName("1042");
  hairRow->addWidget(colourLabel);
  auto* hairColour = new ColourButton(kCtlHairCrossColour, 0x000000, this);
  hairColour->SetColour(static_cast<std::uint32_t>(hair.colour));
  hairColour->onPicked = [this] { SetModified(); };
  hairRow->addWidget(hairColour);
  widthLabel->setBuddy(m_width);
  colourLabel->setBuddy(hairColour);
  layout->addLayout(hairRow);
  layout->addStretch();
  connect(m_width, &QLineEdit::textChanged, this, [this] { SetModified(); });
  connect(m_hairCross, &QCheckBox::toggled, this, [this] {
    EnableHairCross();
    SetModified();
  });
  EnableHairCross();
}

ColourButton* COptionsDraw::Colour(int id) const { return findChild<ColourButton*>(idName(id)); }

void COptionsDraw::EnableHairCross() {
  const bool on = m_hairCross->isChecked();
  for (const int id : {1038, 1039, 1040, 1041, 1042})
    if (QWidget* w = findChild<QWidget*>(idName(id))) w->setEnabled(on);
}

bool COptionsDraw::Validate() {
  const std::optional<int> transparency = ReadInteger(m_transparency, 0, 100);
  if (!transparency) return false;
  const std::optional<int> width = ReadInteger(m_width, 1, 16);
  if (!width) return false;
  m_checkedTransparency = *transparency;
  m_checkedWidth = *width;
  return true;
}

void COptionsDraw::Apply() {
  if (!IsModified()) return;
  const auto tell = [this](std::int64_t hint) {
    if (!m_document) return;
    if (hint) m_document->UpdateAllViews(nullptr, hint, nullptr);
    m_document->UpdateViews(1);
  };
  const HairCrossSetting hair{m_hairCross->isChecked() ? 1 : 0, m_checkedWidth,
                              static_cast<std::int32_t>(Colour(kCtlHairCrossColour)->Colour())};
  if (hair != m_port->HairCrossValues()) m_port->SetHairCrossValues(hair);
  const std::int32_t streetNames = m_streetNames->isChecked() ? 1 : 0;
  if (streetNames != m_port->SettingValue(DocSetting::kDrawStreetNames)) {
    m_port->SetSettingValue(DocSetting::kDrawStreetNames, streetNames);
    tell(0);
  }
  if (m_checkedTransparency != m_port->SettingValue(DocSetting::kTransparency)) {
    m_port->SetSettingValue(DocSetting::kTransparency, m_checkedTransparency);
    tell(kHintTransparency);
  }
  for (const DrawColour& c : kDrawColours) {
    const auto colour = static_cast<std::int32_t>(Colour(c.id)->Colour());
    if (colour == m_port->SettingValue(c.setting)) continue;
    m_port->SetSettingValue(c.setting, colour);
    tell(kHintDocumentColour);
  }
}

// ---- "External resources" ----------------------------------------------------------------

const std::array<COptionsConnections::Group, 4>& COptionsConnections::Groups() {
  // "JVMPath" names the Java VM's shared library here, so the runtime's filter looks for ".so".
  static const std::array<Group, 4> groups = {{
      {1028, 1029, DocText::kGraphLibName, "shm", "Dictionary file (*.shm)|*.shm|All Files  (*.*)|*.*||"},
      {1073, 1074, DocText::kJvmPath, "so", "JRE file (*.so)|*.so|All Files  (*.*)|*.*||"},
      {1039, 1040, DocText::kStartScript, "d", "Script file (*.d)|*.d|All Files  (*.*)|*.*||"},
      {1071, 1072, DocText::kUserDraw, "da",
       "Script precompiled file (*.da)|*.da|Script file (*.d)|*.d|All Files  (*.*)|*.*||"},
  }};
  return groups;
}

COptionsConnections::COptionsConnections(COptionsPropertySheet& sheet)
    : OptionsPage(kDlgOptionsConnections, "External resources"), m_port(sheet.Port()) {
  static const char* const kTitles[] = {"Default Graphic Library", "Java Runtime", "Start-Up Script",
                                        "User Draw Script"};
  auto* layout = new QVBoxLayout(this);
  for (std::size_t i = 0; i < Groups().size(); ++i) {
    const Group& group = Groups()[i];
    auto* box = new QGroupBox(kTitles[i], this);
    auto* row = new QHBoxLayout(box);
    auto* edit = new QLineEdit(QString::fromStdString(m_port->SettingText(group.setting)), box);
    edit->setObjectName(idName(group.edit));
    auto* browse = new QPushButton("...", box);
    browse->setObjectName(idName(group.button));
    browse->setMaximumWidth(30);
    row->addWidget(edit);
    row->addWidget(browse);
    layout->addWidget(box);
    connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(browse, &QPushButton::clicked, this, [this, i] { Browse(Groups()[i]); });
  }
  layout->addStretch();
}

void COptionsConnections::Browse(const Group& group) {
  auto* edit = findChild<QLineEdit*>(idName(group.edit));
  platform::ui::CFileDialogEx dialog(true, group.extension, edit->text().toStdString(), group.filter);
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  edit->setText(QString::fromStdString(dialog.GetPathName()));
}

void COptionsConnections::Apply() {
  for (const Group& group : Groups())
    m_port->SetSettingText(group.setting, findChild<QLineEdit*>(idName(group.edit))->text().toStdString());
}

// ---- "Format" -------------------------------------------------------------------------------

namespace {

struct FormatRow {
  int id;
  const char* text;
  int option;
  int baseDecimals;
};
constexpr FormatRow kFormats[] = {
    {1055, "GGG\u00B0MM'SS.SS\"", 0x10, 2},
    {1056, "GGG\u00B0MM.MMMM'", 0x08, 4},
    {1057, "GGG.GGGGGG\u00B0", 0x100, 6},
    {1077, "\u00B1GGG.GGGGGG", 0x800, 6},
    {1061, "Base Points", 0x200, 2},
};
constexpr int kBasePointsRow = 4;
constexpr int kDecimalIds[] = {1058, 1059, 1060};
constexpr int kReadBackBit = 0x400;

}  // namespace

COptionsFormat::COptionsFormat(COptionsPropertySheet& sheet)
    : OptionsPage(kDlgOptionsFormat, "Format"), m_document(sheet.Document()) {
  auto* layout = new QVBoxLayout(this);
  auto* coordinates = new QGroupBox("Coordinates", this);
  auto* formats = new QVBoxLayout(coordinates);
  for (std::size_t i = 0; i < m_formats.size(); ++i) {
    m_formats[i] = new QRadioButton(QString::fromUtf8(kFormats[i].text), coordinates);
    m_formats[i]->setObjectName(idName(kFormats[i].id));
    formats->addWidget(m_formats[i]);
    connect(m_formats[i], &QRadioButton::clicked, this, [this] {
      Relabel();
      SetModified();
    });
  }
  auto* decimals = new QGroupBox("Numbers after comma:", this);
  auto* row = new QHBoxLayout(decimals);
  for (std::size_t i = 0; i < m_decimals.size(); ++i) {
    m_decimals[i] = new QRadioButton(decimals);
    m_decimals[i]->setObjectName(idName(kDecimalIds[i]));
    row->addWidget(m_decimals[i]);
    connect(m_decimals[i], &QRadioButton::clicked, this, [this] { SetModified(); });
  }
  layout->addWidget(coordinates);
  layout->addWidget(decimals);
  layout->addStretch();

  const int format = Tool_GetOption(TOOL_OPT_COORD_FORMAT);
  const int decimalsNow = Tool_GetOption(TOOL_OPT_COORD_DECIMALS);
  int selected = kBasePointsRow;
  if (format & 0x10) selected = 0;
  else if (format & 0x08) selected = 1;
  else if (format & 0x100) selected = 2;
  else if (format & 0x800) selected = 3;
  const int choice = selected == kBasePointsRow ? 0 : std::clamp(decimalsNow - kFormats[selected].baseDecimals, 0, 2);
  m_formats[static_cast<std::size_t>(selected)]->setChecked(true);
  m_decimals[static_cast<std::size_t>(choice)]->setChecked(true);
  Relabel();
}

int COptionsFormat::SelectedFormat() const {
  for (std::size_t i = 0; i < m_formats.size(); ++i)
    if (m_formats[i]->isChecked()) return static_cast<int>(i);
  return kBasePointsRow;
}

void COptionsFormat::Relabel() {
  const int selected = SelectedFormat();
  const bool basePoints = selected == kBasePointsRow;
  for (std::size_t i = 0; i < m_decimals.size(); ++i) {
    m_decimals[i]->setVisible(!basePoints);
    m_decimals[i]->setText(QString::number(kFormats[selected].baseDecimals + static_cast<int>(i)));
  }
  if (basePoints) m_decimals[0]->setChecked(true);
}

void COptionsFormat::Apply() {
  const int selected = SelectedFormat();
  int choice = 0;
  for (std::size_t i = 0; i < m_decimals.size(); ++i)
    if (m_decimals[i]->isChecked()) choice = static_cast<int>(i);
  const int format = kFormats[selected].option;
  const int decimals = selected == kBasePointsRow ? 2 : kFormats[selected].baseDecimals + choice;
  const bool changed = (Tool_GetOption(TOOL_OPT_COORD_FORMAT) & ~kReadBackBit) != format ||
                       Tool_GetOption(TOOL_OPT_COORD_DECIMALS) != decimals;
  Tool_SetOption(TOOL_OPT_COORD_FORMAT, format);
  Tool_SetOption(TOOL_OPT_COORD_DECIMALS, decimals);
  if (changed && m_document) m_document->UpdateAllViews(nullptr, kHintCoordinateFormat, nullptr);
}

// ---- "User Edit" ---------------------------------------------------------------------------

namespace {
constexpr std::array<DocText, 4> kUserEditSettings = {DocText::kUserEdit1, DocText::kUserEdit2, DocText::kUserEdit3,
                                                      DocText::kUserEditBatch};
}  // namespace

COptionsUserEdi::COptionsUserEdi(COptionsPropertySheet& sheet)
    : OptionsPage(kDlgOptionsUserEdit, "User Edit"), m_port(sheet.Port()) {
  static const char* const kLabels[] = {"User Edit #1", "User Edit #2", "User Edit #3", "Batch User Edit"};
  auto* layout = new QFormLayout(this);
  for (std::size_t i = 0; i < m_combos.size(); ++i) {
    m_combos[i] = new QComboBox(this);
    m_combos[i]->setObjectName(idName(1059 + static_cast<int>(i)));
    layout->addRow(kLabels[i], m_combos[i]);
    connect(m_combos[i], &QComboBox::activated, this, [this] { SetModified(); });
  }
}

void COptionsUserEdi::OnFirstShow() {
  const std::vector<std::string> single = m_port->UserEditScripts(false);
  const std::vector<std::string> batch = m_port->UserEditScripts(true);
  for (std::size_t i = 0; i < m_combos.size(); ++i) {
    QComboBox* combo = m_combos[i];
    combo->clear();
    for (const std::string& path : i == 3 ? batch : single)
      combo->addItem(QString::fromStdString(UserEditDisplayName(path)), QString::fromStdString(path));
    const QString current = QString::fromStdString(UserEditDisplayName(m_port->SettingText(kUserEditSettings[i])));
    combo->setCurrentIndex(-1);
    for (int n = 0; n < combo->count(); ++n)
      if (combo->itemText(n).compare(current, Qt::CaseInsensitive) == 0) {
        combo->setCurrentIndex(n);
        break;
      }
  }
}

void COptionsUserEdi::Apply() {
  for (std::size_t i = 0; i < m_combos.size(); ++i)
    if (m_combos[i]->currentIndex() >= 0)
      m_port->SetSettingText(kUserEditSettings[i], m_combos[i]->currentData().toString().toStdString());
}

// ---- "Misc." -------------------------------------------------------------------------------

namespace {
constexpr int kCreationDateOn = 17999;
constexpr int kOptionCreationDate = 30;  // the automatic creation date of new features
}  // namespace

COptionsMisc::COptionsMisc(COptionsPropertySheet& sheet) : OptionsPage(kDlgOptionsMisc, "Misc."), m_port(sheet.Port()) {
  auto* layout = new QVBoxLayout(this);
  auto* query = new QGroupBox("Query selection mode", this);
  auto* queryRow = new QHBoxLayout(query);
  m_entire = new QRadioButton("Entire object", query);
  m_entire->setObjectName("1064");
  m_part = new QRadioButton("Part of object", query);
  m_part->setObjectName("1065");
  queryRow->addWidget(m_entire);
  queryRow->addWidget(m_part);
  (m_port->SettingValue(DocSetting::kStrictLasso) ? m_entire : m_part)->setChecked(true);
  layout->addWidget(query);
  for (QRadioButton* radio : {m_entire, m_part}) connect(radio, &QRadioButton::clicked, this, [this] { SetModified(); });

  auto* fontBox = new QGroupBox("Pane font", this);
  auto* fontRow = new QHBoxLayout(fontBox);
  auto* setFont = new QPushButton("Set font", fontBox);
  setFont->setObjectName("32805");
  m_font = new QLabel(fontBox);
  m_font->setObjectName("32806");
  fontRow->addWidget(setFont);
  fontRow->addWidget(m_font, 1);
  layout->addWidget(fontBox);
  connect(setFont, &QPushButton::clicked, this, [this] {
    if (m_port->ChoosePaneFont()) ShowFont();
  });
  ShowFont();

  auto* undoRow = new QHBoxLayout;
  undoRow->addWidget(new QLabel("Undo steps:", this));
  m_undoSteps = numberField(this, undoRow, 1258, 1259, 0, 16, m_port->SettingValue(DocSetting::kBackupMaxNum));
  const bool steps = m_port->HasUndoOrRedo();
  m_undoSteps->setEnabled(!steps);
  findChild<QSpinBox*>("1259")->setEnabled(!steps);
  layout->addLayout(undoRow);

  m_reversedWheel =
      checkBox(this, 1075, "Reversed mouse wheel for scaling", m_port->SettingValue(DocSetting::kReversedWheel) != 0);
  m_creationDate = checkBox(this, 1076, "Create date (CRTDAT) automatically", Tool_GetOption(kOptionCreationDate) == kCreationDateOn);
  for (QCheckBox* box : {m_reversedWheel, m_creationDate})
    connect(box, &QCheckBox::toggled, this, [this] { SetModified(); });
  layout->addWidget(m_reversedWheel);
  layout->addWidget(m_creationDate);
  layout->addStretch();
}

void COptionsMisc::ShowFont() {
  std::string face;
  int points = 0;
  m_font->setText(m_port->PaneFont(face, points) ? QString("%1 -- %2").arg(QString::fromStdString(face)).arg(points)
                                                 : QString());
}

bool COptionsMisc::Validate() {
  if (!m_undoSteps->isEnabled()) return true;
  const std::optional<int> steps = ReadInteger(m_undoSteps, 0, 16);
  if (steps) m_checkedUndoSteps = *steps;
  return steps.has_value();
}

void COptionsMisc::Apply() {
  m_port->SetSettingValue(DocSetting::kStrictLasso, m_entire->isChecked() ? 1 : 0);
  if (m_undoSteps->isEnabled()) m_port->SetSettingValue(DocSetting::kBackupMaxNum, m_checkedUndoSteps);
  m_port->SetSettingValue(DocSetting::kReversedWheel, m_reversedWheel->isChecked() ? 1 : 0);
  Tool_SetOption(kOptionCreationDate, m_creationDate->isChecked() ? kCreationDateOn : 0);
}
