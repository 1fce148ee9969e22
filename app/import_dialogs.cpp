#include "app/import_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numbers>

#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"
#include "appcore/uni_string.h"
#include "chart/model/chart_dictionaries.h"
#include "codes/city_plan_codes.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"

#include "workspace/widgets/raster_def_dialog.h"

namespace app {
namespace {

using namespace import_ids;

constexpr const char* kSettingsSection = "Settings";
constexpr const char* kRulesFilter = "Dictionary Scheme (*.shm)|*.shm|All Files  (*.*)|*.*||";
constexpr int kRoadClassDictionary = city_plan::kDictionaryId;
constexpr int kRoadClassAttribute = city_plan::kAttrRoadClass;

constexpr FlagBox kPolishBoxes[] = {
    {29552, "Load base scale level only", 0x2000},
    {29529, "Load addresses according to the converting rules", 0x80},
    {29546, "Load linear addresses", 0x1000},
    {29544, "Ignore route parameters (RouteParam)", 0x200},
    {29553, "Ignore buildings", 0x4000},
    {29543, "Fill intermediate scale levels", 0x800},
    {29530, "Fill RECIND with line number and object type (e.g. [12345] Type=0x1)", 0x4},
    {29531, "Fill SORIND with all object attributes (e.g. Label=...; RoadID=...; etc.)", 0x8},
    {29532, "Load unknown objects as invisible graphic primitives", 0x10},
};

constexpr FlagBox kOsmBoxes[] = {
    {29556, "Adm. borders", 0x200}, {29557, "Roads", 0x1000},  {29575, "Addresses", 0x4000},
    {29558, "Buildings", 0x2000},   {29577, "Waters", 0x4},    {29559, "POI", 0x400},
    {29560, "Others", 0x800},       {29532, "Unknowns", 0x10},
    {29531, "Fill SORIND with all attributes (e.g. admin_level=...;boundary=...;etc.)", 0x8},
};

constexpr const char* kLevelLabels[7] = {"Town:", "...or town:", "... or town:", "... or town:",
                                         "Region:", "District:", "Territory:"};

QString IdName(int id) { return QString::number(id); }

QString Text(const std::string& text) { return QString::fromStdString(text); }

std::string Text(const QString& text) { return text.toStdString(); }

QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

template <typename Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(IdName(id));
  return widget;
}

std::vector<QCheckBox*> MakeBoxes(const FlagBox* boxes, std::size_t count, QWidget* parent, QLayout* layout,
                                  std::uint32_t flags) {
  std::vector<QCheckBox*> made;
  for (std::size_t i = 0; i < count; ++i) {
    auto* box = Named(new QCheckBox(boxes[i].text, parent), boxes[i].id);
    box->setChecked((flags & boxes[i].bit) != 0);
    layout->addWidget(box);
    made.push_back(box);
  }
  return made;
}

std::uint32_t FlagsOf(const FlagBox* boxes, const std::vector<QCheckBox*>& made) {
  std::uint32_t flags = 0;
  for (std::size_t i = 0; i < made.size(); ++i)
    if (made[i]->isChecked()) flags |= boxes[i].bit;
  return flags;
}

QComboBox* ScaleList(QWidget* parent) {
  auto* list = Named(new QComboBox(parent), kScaleList);
  for (const CompilationScale& entry : kCompilationScales) list->addItem(entry.text, entry.scale);
  return list;
}

// The rules path line with its browse button; the button's folder is kept
// for the run, per dialog.
QLayout* RulesRow(QWidget* parent, QLineEdit*& edit, std::string& folder) {
  auto* row = new QHBoxLayout;
  edit = Named(new QLineEdit(parent), kRulesEdit);
  auto* browse = Named(new QPushButton("...", parent), kBrowseRules);
  browse->setFixedWidth(30);
  row->addWidget(edit);
  row->addWidget(browse);
  QObject::connect(browse, &QPushButton::clicked, parent, [edit, &folder] {
    platform::ui::CFileDialogEx dialog(true, "shm", "", kRulesFilter);
    if (folder.empty()) folder = appcore::GetProgramFolder();
    dialog.Request().folder = folder;
    if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
    const std::string path = dialog.GetPathName();
    edit->setText(Text(path));
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) folder = path.substr(0, slash);
  });
  return row;
}

QString Shown(const CUniString& text) {
  return QString::fromUtf16(text.Text().data(), static_cast<qsizetype>(text.Text().size()));
}

QString LatitudeText(double degrees) {
  CUniString text;
  text.FormatLatitude(degrees * std::numbers::pi / 180.0, -1, -1);
  return Shown(text);
}

QString LongitudeText(double degrees) {
  CUniString text;
  text.FormatLongitude(degrees * std::numbers::pi / 180.0, -1, -1, false);
  return Shown(text);
}

void Refuse(const std::string& message, QWidget* control) {
  platform::ui::messageBox(message, {}, platform::ui::kIconError);
  if (control) control->setFocus();
}

std::string& PolishFolder() {
  static std::string folder;
  return folder;
}

std::string& QnmFolder() {
  static std::string folder;
  return folder;
}

// Builds the temporary dictionary of the road classes and lets the user
// tick the excluded ones.
bool ChooseLoadedRoadClasses(QWidget* box, std::vector<std::int32_t>& classes);

}  // namespace

// --- Load Polish Format ----------------------------------------------------------------------

DraskLoadPolishDlg::DraskLoadPolishDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(IdName(kLoadPolishDialog));
  setWindowTitle("Load Polish Format");
  m_choice = ReadLoadPolishSettings(appcore::AppSettings());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Converting rules", this));
  layout->addLayout(RulesRow(this, m_rules, PolishFolder()));
  m_rules->setText(Text(m_choice.rulesPath));
  auto* scaleRow = new QFormLayout;
  m_scales = ScaleList(this);
  m_scales->setCurrentIndex(CompilationScaleIndex(m_choice.scale));
  scaleRow->addRow("Compilation Scale", m_scales);
  layout->addLayout(scaleRow);
  m_boxes = MakeBoxes(kPolishBoxes, std::size(kPolishBoxes), this, layout, m_choice.options);
  layout->addWidget(OkCancel(this));
}

void DraskLoadPolishDlg::accept() {
  const bool scaleSelected = m_scales->currentIndex() >= 0;
  if (scaleSelected) m_choice.scale = m_scales->currentData().toInt();
  m_choice.rulesPath = Text(m_rules->text());
  m_choice.options = FlagsOf(kPolishBoxes, m_boxes);
  StoreLoadPolishSettings(appcore::AppSettings(), m_choice, scaleSelected);
  QDialog::accept();
}

// --- Load OSM --------------------------------------------------------------------------------

DraskLoadOSMDlg::DraskLoadOSMDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(IdName(kLoadOsmDialog));
  setWindowTitle("Load OSM");
  m_choice = ParseLoadOsmParams(
      appcore::AppSettings().readString(kSettingsSection, "LoadOSMParams", kDefaultLoadOsmParams));
  auto* layout = new QVBoxLayout(this);
  auto* scaleRow = new QFormLayout;
  m_scales = ScaleList(this);
  m_scales->setCurrentIndex(2);
  if (const int index = CompilationScaleIndex(m_choice.scale); index >= 0) m_scales->setCurrentIndex(index);
  scaleRow->addRow("Compilation Scale", m_scales);
  layout->addLayout(scaleRow);

  auto* borders = new QGroupBox(this);
  auto* grid = new QGridLayout(borders);
  m_inBorders = Named(new QCheckBox("In borders", borders), kInBorders);
  grid->addWidget(m_inBorders, 0, 0, 1, 4);
  const char* labels[4] = {"North:", "West:", "South:", "East:"};
  const int ids[4] = {kOsmNorthEdit, kOsmWestEdit, kOsmSouthEdit, kOsmEastEdit};
  const QString texts[4] = {LatitudeText(m_choice.north), LongitudeText(m_choice.west),
                            LatitudeText(m_choice.south), LongitudeText(m_choice.east)};
  for (int i = 0; i < 4; ++i) {
    m_borders[i] = Named(new QLineEdit(texts[i], borders), ids[i]);
    grid->addWidget(new QLabel(labels[i], borders), 1 + i / 2, (i % 2) * 2);
    grid->addWidget(m_borders[i], 1 + i / 2, (i % 2) * 2 + 1);
  }
  m_inBorders->setChecked(m_choice.inBorders);
  EnableBorders(m_choice.inBorders);
  connect(m_inBorders, &QCheckBox::toggled, this, [this](bool on) {
    m_choice.inBorders = on;
    EnableBorders(on);
  });
  layout->addWidget(borders);

  m_boxes = MakeBoxes(kOsmBoxes, std::size(kOsmBoxes), this, layout, m_choice.objectFlags);
  auto* languageRow = new QFormLayout;
  m_language = Named(new QComboBox(this), kLanguage);
  m_language->setEditable(true);
  m_language->setInsertPolicy(QComboBox::NoInsert);
  m_language->addItems({"en", "ru"});
  m_language->setEditText(Text(m_choice.languagePrefix));
  languageRow->addRow("Preffered language:", m_language);
  layout->addLayout(languageRow);
  layout->addWidget(OkCancel(this));
}

void DraskLoadOSMDlg::EnableBorders(bool enable) {
  for (QLineEdit* edit : m_borders) edit->setEnabled(enable);
}

void DraskLoadOSMDlg::accept() {
  if (m_scales->currentIndex() >= 0) m_choice.scale = m_scales->currentData().toInt();
  const OsmBorderTexts texts{Text(m_borders[0]->text()), Text(m_borders[1]->text()), Text(m_borders[2]->text()),
                             Text(m_borders[3]->text())};
  if (const auto refusal = CheckOsmBorders(texts, m_choice)) {
    Refuse(refusal->message, findChild<QWidget*>(IdName(refusal->control)));
    return;
  }
  const std::string prefix = Text(m_language->currentText().trimmed());
  if (IsSuspiciousLanguagePrefix(prefix) &&
      platform::ui::messageBox("Preffered language prefix looks suspicious... Are you sure?", {},
                               platform::ui::kIconWarning | platform::ui::kYesNo) == platform::ui::kIdNo) {
    m_language->setFocus();
    return;
  }
  m_choice.languagePrefix = prefix;
  m_choice.objectFlags = FlagsOf(kOsmBoxes, m_boxes);
  m_choice.extraFlags = 0;
  m_choice.inBorders = m_inBorders->isChecked();
  appcore::AppSettings().writeString(kSettingsSection, "LoadOSMParams", FormatLoadOsmParams(m_choice));
  QDialog::accept();
}

// --- Finalize OSM ----------------------------------------------------------------------------

DraskFinalizeOSMDlg::DraskFinalizeOSMDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(IdName(kFinalizeOsmDialog));
  setWindowTitle("Finalize OSM");
  m_choice = ParseFinalizeOsmParams(
      appcore::AppSettings().readString(kSettingsSection, "FinalizeOSMParams", kDefaultFinalizeOsmParams));
  auto* form = new QFormLayout(this);
  for (int i = 0; i < 7; ++i) {
    m_levels[i] = Named(new QComboBox(this), kLevelLists[i]);
    m_levels[i]->addItem("None");
    for (int level = 1; level <= 11; ++level) m_levels[i]->addItem(QString::number(level));
    form->addRow(kLevelLabels[i], m_levels[i]);
  }
  ShowLevels(m_choice.levels);
  m_countryLines = ReadOsmCountryFile(appcore::FindAppDataFile("OSMCountries.txt"));
  m_countries = Named(new QComboBox(this), kCountryList);
  for (const std::string& name : OsmCountryNames(m_countryLines)) m_countries->addItem(Text(name));
  m_countries->setEnabled(!m_countryLines.empty());
  m_countries->setCurrentIndex(m_choice.country.empty() ? -1 : m_countries->findText(Text(m_choice.country),
                                                                                      Qt::MatchExactly | Qt::MatchCaseSensitive));
  connect(m_countries, &QComboBox::activated, this, [this](int index) { OnCountryChosen(index); });
  form->addRow("Set level by country:", m_countries);
  form->addRow(OkCancel(this));
}

void DraskFinalizeOSMDlg::ShowLevels(const AdminLevels& levels) {
  for (int i = 0; i < 7; ++i) m_levels[i]->setCurrentIndex(levels[i] >= 0 && levels[i] <= 11 ? levels[i] : -1);
}

void DraskFinalizeOSMDlg::OnCountryChosen(int index) {
  if (index < 0) return;
  if (const auto levels = LookUpCountry(m_countryLines, Text(m_countries->itemText(index)))) {
    m_choice.levels = *levels;
    ShowLevels(*levels);
  }
}

void DraskFinalizeOSMDlg::accept() {
  for (int i = 0; i < 7; ++i) m_choice.levels[i] = std::max(0, m_levels[i]->currentIndex());
  const std::string chosen = m_countries->currentIndex() >= 0 ? Text(m_countries->currentText()) : std::string();
  m_choice.country = CountryKeptWithLevels(m_countryLines, chosen, m_choice.levels);
  appcore::AppSettings().writeString(kSettingsSection, "FinalizeOSMParams", FormatFinalizeOsmParams(m_choice));
  QDialog::accept();
}

// --- Save to mobile format -------------------------------------------------------------------

// The road-class list opens the chooser instead of its own list.
class RoadClassBox : public QComboBox {
 public:
  RoadClassBox(DraskSave2QNMDlg* dialog, QWidget* parent) : QComboBox(parent), m_dialog(dialog) {}
  void showPopup() override { m_dialog->ChooseRoadClasses(); }

 private:
  DraskSave2QNMDlg* m_dialog;
};

DraskSave2QNMDlg::DraskSave2QNMDlg(const Save2QNMChoice& given, QWidget* parent) : QDialog(parent), m_choice(given) {
  setObjectName(IdName(kSave2QnmDialog));
  setWindowTitle("Save to mobile format");
  m_chooser = [this](std::vector<std::int32_t>& classes) { return ChooseLoadedRoadClasses(m_roadClasses, classes); };
  const Save2QnmStart start = ReadSave2QnmSettings(appcore::AppSettings());
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_destination = Named(new QLineEdit(Text(SuggestQnmDestination(given.destination)), this), kDestination);
  form->addRow("Destination file", m_destination);
  layout->addLayout(form);
  layout->addWidget(new QLabel("Converting rules", this));
  layout->addLayout(RulesRow(this, m_rules, QnmFolder()));
  m_rules->setText(Text(start.rulesPath));

  m_ignoreNegative = Named(new QCheckBox("Ignore negative road level", this), kIgnoreNegativeLevel);
  m_keepDcf = Named(new QCheckBox("Keep DCF files", this), kKeepDcf);
  m_oldCompatibility = Named(new QCheckBox("Old KWMap compatibility", this), kOldCompatibility);
  m_multilevels = Named(new QCheckBox("Multilevels (make overview scale levels)", this), kMultilevels);
  m_ignoreNegative->setChecked(start.flags & kQnmIgnoreNegativeLevel);
  m_keepDcf->setChecked(start.flags & kQnmKeepDcf);
  m_oldCompatibility->setChecked(!(start.flags & 0x4000));
  m_multilevels->setChecked(start.flags & kQnmMultilevels);
  for (QCheckBox* box : {m_ignoreNegative, m_keepDcf, m_oldCompatibility, m_multilevels}) layout->addWidget(box);

  auto* options = new QFormLayout;
  m_language = Named(new QComboBox(this), kLanguage);
  m_language->setEditable(true);
  m_language->setInsertPolicy(QComboBox::NoInsert);
  for (const char* language : kQnmLanguages) m_language->addItem(language);
  m_language->setEditText(Text(start.language));
  options->addRow("Language:", m_language);
  m_codePages = Named(new QComboBox(this), kCodePage);
  for (const CodePageEntry& entry : kQnmCodePages) m_codePages->addItem(entry.text, entry.codePage);
  m_codePages->setCurrentIndex(QnmCodePageIndex(given.codePage));
  options->addRow("Codepage:", m_codePages);
  m_uniqueId = Named(new QLineEdit(this), kUniqueId);
  m_uniqueId->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_uniqueId));
  if (given.uniqueId != 0) m_uniqueId->setText(QString::number(given.uniqueId));
  options->addRow("Unique ID:", m_uniqueId);
  m_roadClasses = Named(new RoadClassBox(this, this), kRoadClasses);
  const int classCount = static_cast<int>(LoadedRoadClassNames().size());
  for (int count = 0; count <= std::max(1, classCount); ++count)
    m_roadClasses->addItem(Text(RoadClassCountText(count)));
  m_roadClasses->setCurrentIndex(0);
  options->addRow("Excluded road classes", m_roadClasses);
  layout->addLayout(options);
  m_secondaryRouter = Named(new QCheckBox("Make secondary router of excluded roads", this), kSecondaryRouter);
  layout->addWidget(m_secondaryRouter);
  layout->addWidget(new QLabel("Warning: saving to mobile format may take a lot of time", this));
  layout->addWidget(OkCancel(this));
  m_choice.excludedClasses.clear();
}

void DraskSave2QNMDlg::ChooseRoadClasses() {
  std::vector<std::int32_t> classes = m_choice.excludedClasses;
  if (m_chooser && m_chooser(classes)) m_choice.excludedClasses = std::move(classes);
  activateWindow();
  ShowClassCount();
}

void DraskSave2QNMDlg::ShowClassCount() {
  const int count = static_cast<int>(m_choice.excludedClasses.size());
  if (count < m_roadClasses->count())
    m_roadClasses->setCurrentIndex(count);
  else
    m_roadClasses->setCurrentIndex(-1);
}

void DraskSave2QNMDlg::accept() {
  m_choice.destination = Text(m_destination->text());
  m_choice.rulesPath = Text(m_rules->text());
  m_choice.language = Text(m_language->currentText().toUpper());
  bool read = false;
  const unsigned long id = m_uniqueId->text().toULong(&read);
  if (!m_uniqueId->text().isEmpty() && read) m_choice.uniqueId = static_cast<std::uint32_t>(id);
  Save2QnmTicks ticks;
  ticks.ignoreNegativeLevel = m_ignoreNegative->isChecked();
  ticks.keepDcf = m_keepDcf->isChecked();
  ticks.oldCompatibility = m_oldCompatibility->isChecked();
  ticks.multilevels = m_multilevels->isChecked();
  ticks.secondaryRouter = m_secondaryRouter->isChecked();
  m_choice.flags = Save2QnmFlags(ticks, !m_choice.excludedClasses.empty());
  if (m_codePages->currentIndex() >= 0) m_choice.codePage = m_codePages->currentData().toInt();
  StoreSave2QnmSettings(appcore::AppSettings(), m_choice);
  QDialog::accept();
}

std::vector<std::string> LoadedRoadClassNames() {
  std::vector<std::string> names;
  const DictHandle* dictionary = ch_DictionaryById(kRoadClassDictionary);
  if (!dictionary) return names;
  const std::int16_t attribute = Dict_AttrItemByCode(kRoadClassAttribute, dictionary);
  if (attribute < 0) return names;
  for (int n = 0;; ++n) {
    const char* name = Dict_GetValueName(n, attribute, dictionary);
    if (!name) break;
    names.emplace_back(name);
  }
  return names;
}

namespace {

// The values of the attribute ticked as chosen: the list under the box,
// 100 pixels wider than it.
bool TickValues(QWidget* box, const DictHandle* dictionary, std::vector<std::int32_t>& classes) {
  const std::int16_t attribute = Dict_AttrItemByCode(kRoadClassAttribute, dictionary);
  QDialog list(box->window(), Qt::Popup);
  list.setObjectName("RoadClassChooser");
  auto* layout = new QVBoxLayout(&list);
  auto* values = new QListWidget(&list);
  for (int n = 0; const char* name = Dict_GetValueName(n, attribute, dictionary); ++n) {
    auto* item = new QListWidgetItem(QString::fromUtf8(name), values);
    const bool chosen = std::find(classes.begin(), classes.end(), n + 1) != classes.end();
    item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(values);
  layout->addWidget(OkCancel(&list));
  list.setGeometry(QRect(box->mapToGlobal(QPoint(0, box->height())), QSize(box->width() + 100, 240)));
  if (list.exec() != QDialog::Accepted) return false;
  classes.clear();
  for (int row = 0; row < values->count(); ++row)
    if (values->item(row)->checkState() == Qt::Checked) classes.push_back(row + 1);
  return true;
}

bool ChooseLoadedRoadClasses(QWidget* box, std::vector<std::int32_t>& classes) {
  const std::vector<std::string> names = LoadedRoadClassNames();
  if (names.empty()) return false;
  // The classes as the values of a dictionary of their own, so the list
  // shows them as any attribute's values.
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(RoadClassDictionarySource(names).c_str(), message, sizeof message);
  int error = 0;
  DictHandle* dictionary = tree ? Dict_OpenTree(tree, &error) : nullptr;
  if (!dictionary) return false;
  const bool chosen = TickValues(box, dictionary, classes);
  Dict_Close(dictionary);
  return chosen;
}

}  // namespace

// --- The windowed run's dialogs --------------------------------------------------------------

bool WindowedDocumentDialogs::LoadPolish(LoadPolishChoice& choice) {
  DraskLoadPolishDlg dialog(m_parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice = dialog.Choice();
  return true;
}

bool WindowedDocumentDialogs::LoadOSM(LoadOsmChoice& choice) {
  DraskLoadOSMDlg dialog(m_parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice = dialog.Choice();
  return true;
}

bool WindowedDocumentDialogs::FinalizeOSM(FinalizeOsmChoice& choice) {
  DraskFinalizeOSMDlg dialog(m_parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice = dialog.Choice();
  return true;
}

bool WindowedDocumentDialogs::Save2QNM(Save2QNMChoice& choice) {
  DraskSave2QNMDlg dialog(choice, m_parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice = dialog.Choice();
  return true;
}

bool WindowedDocumentDialogs::DefineRaster(RasterDefChoice& choice) {
  CRasterDefDlg dialog(m_parent, choice.chart, m_document, choice.geoTiff);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice.dpi = dialog.m_resolution;
  choice.depth = dialog.m_depth;
  return true;
}

}  // namespace app
