/*
 * Shows an options record on five tabbed pages and copies the controls back into it on Apply or
 * OK. Each page is built from the record, with controls named by their numbers so that StorePage
 * can find them again. User changes enable Apply through SetModified. ApplyShownPages then stores
 * each page that has been shown and hands it to ApplyOptionsPage with the writer; pages never
 * opened leave their fields as they were. Cancel does not undo what Apply has already stored.
 */
#include "workspace/widgets/ctx_options_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdint>

#include "chart/model/chart_dictionaries.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_tree.h"

namespace {

using Field = int CtxOptionsRecord::*;

// The check boxes of each page and the record fields they show.
struct CheckField {
  int control;
  const char* text;
  Field field;
};

// AddChecks and StoreChecks both walk these tables, so a new check box needs only a row here with
// an unused control number and its record field.
const CheckField kGeneralChecks[] = {{1142, "Process indicator", &CtxOptionsRecord::processIndicator}};
const CheckField kLoaderChecks[] = {{1153, "Ignore CATALOG.030", &CtxOptionsRecord::ignoreCatalogue},
                                    {1152, "Check CRC", &CtxOptionsRecord::checkCrc},
                                    {1154, "Look for meta objects before loading", &CtxOptionsRecord::metaObjectsFirst}};
const CheckField kConverterChecks[] = {
    {1161, "Keep both version together", &CtxOptionsRecord::keepBothVersions},
    {1162, "Use heuristics", &CtxOptionsRecord::useHeuristics},
    {1163, "Change DEPARE limits", &CtxOptionsRecord::changeDepareLimits},
    {1164, "Create composite objects if necessary", &CtxOptionsRecord::compositeObjects}};
const CheckField kSaverChecks[] = {{1171, "Create CATALOG.030", &CtxOptionsRecord::createCatalogue},
                                   {1172, "Create README.TXT", &CtxOptionsRecord::createReadme},
                                   {1173, "Write cartographic objects", &CtxOptionsRecord::cartographicObjects}};
const CheckField kTestsChecks[] = {
    {1185, "Fix problems automatically", &CtxOptionsRecord::fixProblems},
    {1186, "Create empty values for mandatory attributes", &CtxOptionsRecord::emptyMandatoryValues},
    {1187, "Detailed TG1 completeness test", &CtxOptionsRecord::detailedTg1Test},
    {1188, "Use geometry search", &CtxOptionsRecord::geometrySearch}};

// The record keeps the position in this list, "night filtered" being 5, so reordering it changes
// the meaning of stored values.
const char* const kPalettes[] = {"default", "day bright", "day whiteback", "day blackback",
                                 "dusk blackback", "night filtered", "night unfiltered"};
// The position is the stored value here too: "coastal" is 2.
const char* const kPurposes[] = {"overview", "general", "coastal", "approach", "harbour", "berthing"};
const char* const kVerbosityLabels[] = {"No", "Low", "High"};

// A control's number in decimal is its object name, the only link between building a page and
// reading it back.
QString Name(int control) { return QString::number(control); }

template <std::size_t N>
void AddChecks(QWidget* page, QVBoxLayout* layout, const CheckField (&checks)[N], const CtxOptionsRecord& record,
               const std::function<void()>& changed) {
  for (const CheckField& c : checks) {
    auto* box = new QCheckBox(c.text, page);
    box->setObjectName(Name(c.control));
    box->setChecked(record.*c.field != 0);
    // Uses clicked, which setChecked does not emit, so showing the record's value does not count
    // as a change.
    QObject::connect(box, &QCheckBox::clicked, page, changed);
    layout->addWidget(box);
  }
}

template <std::size_t N>
void StoreChecks(QWidget* page, const CheckField (&checks)[N], CtxOptionsRecord& record) {
  // Writes plain 1 or 0, so another nonzero value, shown as checked, comes back as 1. A box that
  // is not found leaves its field alone.
  for (const CheckField& c : checks)
    if (auto* box = page->findChild<QCheckBox*>(Name(c.control))) record.*c.field = box->isChecked() ? 1 : 0;
}

QComboBox* AddCombo(QWidget* page, QVBoxLayout* layout, int control, const char* label) {
  auto* row = new QHBoxLayout;
  if (label) row->addWidget(new QLabel(label, page));
  auto* box = new QComboBox(page);
  box->setObjectName(Name(control));
  row->addWidget(box, 1);
  layout->addLayout(row);
  return box;
}

// Dictionary texts are single-byte text of the ANSI page.
QString AnsiText(const char* text) {
  return text ? QString::fromStdU16String(platform::win::toUtf16(text, platform::win::ansiCodePage())) : QString();
}

}  // namespace

// The record is held by reference and must outlive the dialog. The Build methods read it at once,
// so later changes made to it elsewhere do not appear in the controls.
CtxOptionsDlg::CtxOptionsDlg(CtxOptionsRecord& record, QWidget* parent, CtxOptionWriter writer)
    : QDialog(parent), m_record(record), m_writer(std::move(writer)) {
  setWindowTitle("Options");
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  // The tabs must be added in the order of the CtxOptionsPage values, because StorePage uses the
  // page value as the tab index.
  m_tabs->addTab(BuildGeneralPage(), " General ");
  m_tabs->addTab(BuildLoaderPage(), " S57 Loader ");
  m_tabs->addTab(BuildConverterPage(), " S57 Converter ");
  m_tabs->addTab(BuildSaverPage(), " S57 ed.3 Saver ");
  m_tabs->addTab(BuildTestsPage(), " Tests ");
  layout->addWidget(m_tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
  m_apply = buttons->button(QDialogButtonBox::Apply);
  m_apply->setObjectName("12321");
  m_apply->setEnabled(false);
  layout->addWidget(buttons);
  // The first page is current before the handler below is connected, so no signal will report it
  // and it is marked by hand.
  m_shown[0] = true;
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
    if (page >= 0 && page < kOptionsPages) m_shown[static_cast<std::size_t>(page)] = true;
  });
  connect(m_apply, &QPushButton::clicked, this, [this] { ApplyShownPages(); });
  // OK stores the shown pages even when Apply is disabled.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    ApplyShownPages();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QWidget* CtxOptionsDlg::BuildGeneralPage() {
  // Made without a parent; addTab in the constructor gives the page to the tab widget, which then
  // owns it.
  auto* page = new QWidget;
  page->setObjectName("1140");
  auto* layout = new QVBoxLayout(page);
  QComboBox* palette = AddCombo(page, layout, 1141, "Palette:");
  for (const char* name : kPalettes) palette->addItem(name);
  palette->setCurrentIndex(m_record.palette);
  // Connected only after the initial index is set. The pages are built before m_apply is assigned,
  // so a change signal during building would make SetModified use a button that does not exist
  // yet.
  connect(palette, &QComboBox::currentIndexChanged, this, [this] { SetModified(kOptionsGeneral); });
  AddChecks(page, layout, kGeneralChecks, m_record, [this] { SetModified(kOptionsGeneral); });
  auto* group = new QGroupBox("Verbosity", page);
  auto* groupLayout = new QVBoxLayout(group);
  m_verbosity = new QSlider(Qt::Horizontal, group);
  m_verbosity->setObjectName("1143");
  m_verbosity->setRange(0, 2);
  m_verbosity->setPageStep(1);
  m_verbosity->setTickPosition(QSlider::TicksBelow);
  // The slider limits the value to its range: a record value of 5 is shown as 2, and 2 is what
  // gets stored.
  m_verbosity->setValue(m_record.verbosity);
  groupLayout->addWidget(m_verbosity);
  auto* labels = new QHBoxLayout;
  for (const char* text : kVerbosityLabels) {
    labels->addWidget(new QLabel(text, group));
    // Compares pointers to find the last label. A stretch after the first two puts them at the
    // left, the middle and the right under the slider.
    if (text != kVerbosityLabels[2]) labels->addStretch(1);
  }
  groupLayout->addLayout(labels);
  layout->addWidget(group);
  layout->addStretch(1);
  // A move enables Apply, but not while the thumb is dragged: on release.
  connect(m_verbosity, &QSlider::valueChanged, this, [this] {
    if (!m_verbosity->isSliderDown()) SetModified(kOptionsGeneral);
  });
  connect(m_verbosity, &QSlider::sliderReleased, this, [this] { SetModified(kOptionsGeneral); });
  return page;
}

QWidget* CtxOptionsDlg::BuildLoaderPage() {
  auto* page = new QWidget;
  page->setObjectName("1150");
  auto* layout = new QVBoxLayout(page);
  AddChecks(page, layout, kLoaderChecks, m_record, [this] { SetModified(kOptionsLoader); });
  layout->addStretch(1);
  return page;
}

QWidget* CtxOptionsDlg::BuildConverterPage() {
  auto* page = new QWidget;
  page->setObjectName("1160");
  auto* layout = new QVBoxLayout(page);
  AddChecks(page, layout, kConverterChecks, m_record, [this] { SetModified(kOptionsConverter); });
  layout->addStretch(1);
  return page;
}

QWidget* CtxOptionsDlg::BuildSaverPage() {
  auto* page = new QWidget;
  page->setObjectName("1170");
  auto* layout = new QVBoxLayout(page);
  AddChecks(page, layout, kSaverChecks, m_record, [this] { SetModified(kOptionsSaver); });
  QComboBox* agencies = AddCombo(page, layout, 1174, "Agency:");
  // The list is filled and its row chosen before the connection below, for the same reason as the
  // palette.
  FillAgencies(agencies);
  QComboBox* purpose = AddCombo(page, layout, 1175, "Navigational purpose:");
  for (const char* name : kPurposes) purpose->addItem(name);
  purpose->setCurrentIndex(m_record.navigationalPurpose);
  for (QComboBox* box : {agencies, purpose})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { SetModified(kOptionsSaver); });
  layout->addStretch(1);
  return page;
}

// The edition 3 dictionary's agencies, "<country>: <title>", with their
// codes; an agency of no one country (an international body, a firm) shows
// its title alone.
void CtxOptionsDlg::FillAgencies(QComboBox* box) {
  const DictHandle* dictionary = ch_DictionaryById(3);
  // The box then stays empty, and StorePage keeps the record's agency code.
  if (!dictionary) return;
  int selected = 0;
  for (int n = 0; n < Dict_GetAgencyCount(dictionary); ++n) {
    const auto* code = static_cast<const std::uint16_t*>(Dict_GetAgencyField(DICT_KEY_CODE, n, dictionary));
    const auto* title = static_cast<const char*>(Dict_GetAgencyField(DICT_KEY_TITLE, n, dictionary));
    const auto* country = static_cast<const char*>(Dict_GetAgencyField(DICT_KEY_COUNTRY, n, dictionary));
    // Agencies without a code are skipped, so a row can differ from n: if agency 0 has none,
    // agency 1 stands in row 0. The code therefore travels as the item's data.
    if (!code) continue;
    const QString name = AnsiText(title);
    box->addItem(country ? QString("%1: %2").arg(AnsiText(country), name) : name, static_cast<int>(*code));
    if (*code == m_record.agencyCode && selected == 0) selected = box->count() - 1;
  }
  // Without a match the first row is selected; an empty box gets -1, which StorePage tests for.
  box->setCurrentIndex(box->count() ? selected : -1);
}

QWidget* CtxOptionsDlg::BuildTestsPage() {
  auto* page = new QWidget;
  page->setObjectName("1180");
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox("Check application profile", page);
  auto* groupLayout = new QHBoxLayout(group);
  auto* profiles = new QButtonGroup(page);
  const char* names[] = {"No", "EN"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(names[i], group);
    // The button index is also the profile value: 1181 stands for 0 and 1182 for 1. StorePage
    // reads just 1182, so the names and the values must stay in step.
    radio->setObjectName(Name(1181 + i));
    radio->setChecked(m_record.applicationProfile == i);
    profiles->addButton(radio, i);
    groupLayout->addWidget(radio);
  }
  connect(profiles, &QButtonGroup::idClicked, this, [this] { SetModified(kOptionsTests); });
  layout->addWidget(group);
  AddChecks(page, layout, kTestsChecks, m_record, [this] { SetModified(kOptionsTests); });
  layout->addStretch(1);
  return page;
}

// The page is not recorded. Apply works from the pages shown, not from those changed.
void CtxOptionsDlg::SetModified(int page) {
  (void)page;
  m_apply->setEnabled(true);
}

void CtxOptionsDlg::StorePage(int page) {
  QWidget* widget = m_tabs->widget(page);
  switch (page) {
    case kOptionsGeneral:
      // The result of findChild is used unchecked here and below, so these names must match the
      // ones set in the Build methods.
      m_record.palette = widget->findChild<QComboBox*>("1141")->currentIndex();
      StoreChecks(widget, kGeneralChecks, m_record);
      m_record.verbosity = m_verbosity->value();
      break;
    case kOptionsLoader: StoreChecks(widget, kLoaderChecks, m_record); break;
    case kOptionsConverter: StoreChecks(widget, kConverterChecks, m_record); break;
    case kOptionsSaver: {
      StoreChecks(widget, kSaverChecks, m_record);
      const QComboBox* agencies = widget->findChild<QComboBox*>("1174");
      // Without a selected row there is no item data, and converting it would put 0 in place of
      // the existing code.
      if (agencies->currentIndex() >= 0) m_record.agencyCode = agencies->currentData().toInt();
      m_record.navigationalPurpose = widget->findChild<QComboBox*>("1175")->currentIndex();
      break;
    }
    case kOptionsTests:
      m_record.applicationProfile = widget->findChild<QRadioButton*>("1182")->isChecked() ? 1 : 0;
      StoreChecks(widget, kTestsChecks, m_record);
      break;
    default: break;
  }
}

// Works in ascending page order and stores each page before applying it, so ApplyOptionsPage sees
// the new values. The shown marks are not cleared, so a later Apply or OK handles the same pages
// again, changed or not.
void CtxOptionsDlg::ApplyShownPages() {
  for (int page = 0; page < kOptionsPages; ++page) {
    if (!m_shown[static_cast<std::size_t>(page)]) continue;
    StorePage(page);
    ApplyOptionsPage(static_cast<CtxOptionsPage>(page), m_record, m_writer);
  }
  m_apply->setEnabled(false);
}
