// The "Options" sheet as a user works it: its openings, every page with the
// stored values, applying only what changed with the hints the views need,
// refused values keeping the sheet on their page, and the pages grabbed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QMenu>
#include <QToolButton>

#include <filesystem>

#include "appcore/shell/settings_store.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "support/tool/options.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "tests/workspace/geometry_sheet_fixture.h"
#include "workspace/widgets/geometry_sheet_page.h"
#include "workspace/widgets/geometry_sheet_view.h"
#include "workspace/widgets/options_pages.h"
#include "workspace/widgets/options_sheet.h"

namespace {

using geometry_sheet_test::FakePort;

// A view that records the hints of the document.
class HintView : public platform::ui::View {
 public:
  platform::ui::Rect GetClientRect() const override { return {0, 0, 10, 10}; }
  void OnUpdate(platform::ui::View*, std::int64_t hint, void*) override { hints.push_back(hint); }
  std::vector<std::int64_t> hints;
};

class OptionsSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_options");
  }
  void SetUp() override {
    m_ini = std::filesystem::temp_directory_path() / "options_sheet_test.ini";
    std::filesystem::remove(m_ini);
    m_previousStore = appcore::SetAppSettings(appcore::SettingsStore::openIniFile(m_ini.string()));
    m_format = Tool_GetOption(TOOL_OPT_COORD_FORMAT) & ~0x400;
    m_decimals = Tool_GetOption(TOOL_OPT_COORD_DECIMALS);
    m_previousBoxes = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return platform::ui::kIdOk;
    });
    m_hints.SetDocument(&m_document);
    velgrid::SheetSettings() = {};
    m_port.values = {{DocSetting::kSpatialColor, 0x0080FF}, {DocSetting::kBackColor, 0xFFFFFF},
                     {DocSetting::kGridColor, 0x808080},    {DocSetting::kEdiColor, 0x0000FF},
                     {DocSetting::kSelColor, 0x00FF00},     {DocSetting::kTransparency, 30},
                     {DocSetting::kDrawStreetNames, 1},     {DocSetting::kStrictLasso, 1},
                     {DocSetting::kBackupMaxNum, 16},       {DocSetting::kReversedWheel, 0}};
  }
  void TearDown() override {
    m_hints.SetDocument(nullptr);
    ColourButton::SetChooser({});
    platform::ui::setMessageBoxPresenter(m_previousBoxes);
    Tool_SetOption(TOOL_OPT_COORD_FORMAT, m_format);
    Tool_SetOption(TOOL_OPT_COORD_DECIMALS, m_decimals);
    velgrid::SheetSettings() = {};
    appcore::SetAppSettings(std::move(m_previousStore));
    std::filesystem::remove(m_ini);
  }
  std::unique_ptr<COptionsPropertySheet> Open(COptionsPropertySheet::Pages pages) {
    auto sheet = std::make_unique<COptionsPropertySheet>(&m_document, &m_port, pages);
    sheet->show();
    QCoreApplication::processEvents();
    return sheet;
  }
  static void Show(COptionsPropertySheet& sheet, const char* dialog) {
    sheet.Tabs()->setCurrentWidget(sheet.findChild<QWidget*>(dialog));
  }
  template <typename T>
  static T* Control(COptionsPropertySheet& sheet, const char* dialog, const char* id) {
    return sheet.findChild<QWidget*>(dialog)->findChild<T*>(id);
  }
  static void Apply(COptionsPropertySheet& sheet) { sheet.findChild<QPushButton*>("12321")->click(); }
  int Count(std::int64_t hint) const { return static_cast<int>(std::count(m_hints.hints.begin(), m_hints.hints.end(), hint)); }

  std::filesystem::path m_ini;
  std::unique_ptr<appcore::SettingsStore> m_previousStore;
  platform::ui::MessageBoxPresenter m_previousBoxes;
  int m_format = 0, m_decimals = 0;
  std::vector<std::string> boxes;
  CtxSheetDoc m_document;
  FakePort m_port{m_document};
  HintView m_hints;
};

TEST_F(OptionsSheet, ThreeOpeningsGiveTheirPagesInOrder) {
  const struct {
    COptionsPropertySheet::Pages pages;
    QStringList captions;
  } cases[] = {
      {COptionsPropertySheet::Pages::kAll,
       {"Draw", "External resources", "Coordinate table", "Format", "User Edit", "Misc."}},
      {COptionsPropertySheet::Pages::kCoordinateTable, {"Coordinate table", "Format"}},
      {COptionsPropertySheet::Pages::kUserEdit, {"User Edit"}},
  };
  for (const auto& c : cases) {
    COptionsPropertySheet sheet(&m_document, &m_port, c.pages);
    QStringList captions;
    for (int i = 0; i < sheet.Tabs()->count(); ++i) captions << sheet.Tabs()->tabText(i);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(sheet.windowTitle(), "Options");
    EXPECT_FALSE(sheet.findChild<QPushButton*>("12321")->isEnabled());
  }
}

TEST_F(OptionsSheet, FormatRadiosSetBothOptionsAndHintOnlyOnAChange) {
  const struct {
    const char* radio;
    int format;
    int decimals;  // with the middle decimals radio (choice 1)
    QStringList labels;
  } cases[] = {
      {"1055", 0x10, 3, {"2", "3", "4"}},    {"1056", 0x08, 5, {"4", "5", "6"}},
      {"1057", 0x100, 7, {"6", "7", "8"}},   {"1077", 0x800, 7, {"6", "7", "8"}},
      {"1061", 0x200, 2, {"2", "3", "4"}},
  };
  Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0x10);
  Tool_SetOption(TOOL_OPT_COORD_DECIMALS, 2);
  auto sheet = Open(COptionsPropertySheet::Pages::kCoordinateTable);
  Show(*sheet, "106");
  QCoreApplication::processEvents();
  // The grabbed page shows the stored format's radio checked and another not.
  {
    const QImage page = sheet->findChild<QWidget*>("106")->grab().toImage();
    page.save(QString::fromStdString((kwtest::grabFolder("workspace") / "options_format_page.png").string()));
    const auto indicator = [&](const char* id) {
      QWidget* radio = Control<QRadioButton>(*sheet, "106", id);
      const QPoint at = radio->mapTo(sheet->findChild<QWidget*>("106"), QPoint(0, 0));
      return page.copy(QRect(at, QSize(radio->height(), radio->height())));
    };
    EXPECT_NE(indicator("1055"), indicator("1056"));
    EXPECT_EQ(indicator("1056"), indicator("1057"));
  }
  for (const auto& c : cases) {
    Control<QRadioButton>(*sheet, "106", c.radio)->click();
    QRadioButton* middle = Control<QRadioButton>(*sheet, "106", "1059");
    const bool basePoints = std::string(c.radio) == "1061";
    EXPECT_EQ(middle->isVisible(), !basePoints) << c.radio;
    if (!basePoints) middle->click();
    QStringList labels;
    for (const char* id : {"1058", "1059", "1060"}) labels << Control<QRadioButton>(*sheet, "106", id)->text();
    EXPECT_EQ(labels, c.labels) << c.radio;
    Apply(*sheet);
    EXPECT_EQ(Tool_GetOption(TOOL_OPT_COORD_FORMAT) & ~0x400, c.format) << c.radio;
    EXPECT_EQ(Tool_GetOption(TOOL_OPT_COORD_DECIMALS), c.decimals) << c.radio;
  }
  EXPECT_EQ(Count(kHintCoordinateFormat), 5);
  // Apply again without a change: no hint.
  sheet->accept();
  EXPECT_EQ(Count(kHintCoordinateFormat), 5);
  // A new page reads the options back: "Base Points" with the decimals hidden.
  auto again = Open(COptionsPropertySheet::Pages::kCoordinateTable);
  EXPECT_TRUE(Control<QRadioButton>(*again, "106", "1061")->isChecked());
}

TEST_F(OptionsSheet, DrawAppliesOnlyChangedValuesWithTheirHints) {
  m_port.values[DocSetting::kBackColor] = 0xB2BEB2;  // equal to the button's default
  m_port.hairCross = {1, 3, 0x0000FF};
  auto sheet = Open(COptionsPropertySheet::Pages::kAll);
  auto* back = Control<ColourButton>(*sheet, "102", "1046");
  auto* grid = Control<ColourButton>(*sheet, "102", "1047");
  EXPECT_TRUE(back->IsAutomatic());
  EXPECT_EQ(back->text(), "Default");
  EXPECT_TRUE(grid->IsAutomatic());
  EXPECT_FALSE(Control<ColourButton>(*sheet, "102", "1040")->IsAutomatic());

  // The grabbed page shows each swatch in its colour.
  const QImage page = sheet->findChild<QWidget*>("102")->grab().toImage();
  page.save(QString::fromStdString((kwtest::grabFolder("workspace") / "options_draw_page.png").string()));
  const auto swatch = [&](ColourButton* button) {
    const QPoint at = button->mapTo(sheet->findChild<QWidget*>("102"), QPoint(10, button->height() / 2));
    return page.pixelColor(at);
  };
  EXPECT_EQ(swatch(back), ColourFromRef(0xB2BEB2));
  EXPECT_EQ(swatch(Control<ColourButton>(*sheet, "102", "1040")), ColourFromRef(0x0000FF));

  // Nothing changed: OK stores nothing.
  sheet->accept();
  EXPECT_TRUE(m_port.stored.empty());
  EXPECT_TRUE(m_hints.hints.empty());

  sheet = Open(COptionsPropertySheet::Pages::kAll);
  ColourButton::SetChooser([](std::uint32_t) { return std::optional<std::uint32_t>(0x123456); });
  Control<ColourButton>(*sheet, "102", "1044")->ChooseOther();  // highlight
  Control<ColourButton>(*sheet, "102", "1043")->ChooseOther();  // nodes and edges
  ColourButton::SetChooser([](std::uint32_t) { return std::optional<std::uint32_t>(0x808080); });
  Control<ColourButton>(*sheet, "102", "1047")->ChooseOther();  // the grid's own default: stays automatic
  EXPECT_TRUE(Control<ColourButton>(*sheet, "102", "1047")->IsAutomatic());
  // The palette: black for the editing colour, then its own default red turns it back to "Default".
  auto* editing = Control<ColourButton>(*sheet, "102", "1045");
  editing->menu()->findChild<QToolButton*>("000000")->click();
  EXPECT_FALSE(editing->IsAutomatic());
  EXPECT_EQ(editing->Colour(), 0x000000u);
  editing->menu()->findChild<QToolButton*>("0000FF")->click();
  EXPECT_TRUE(editing->IsAutomatic());
  EXPECT_EQ(editing->menu()->findChild<QWidget*>("Palette")->findChildren<QToolButton*>().size(), 20);
  Control<QLineEdit>(*sheet, "102", "1252")->setText("45");
  Control<QCheckBox>(*sheet, "102", "1254")->setChecked(false);
  ASSERT_TRUE(sheet->findChild<QPushButton*>("12321")->isEnabled());
  Apply(*sheet);
  const std::vector<int> order{static_cast<int>(DocSetting::kDrawStreetNames), static_cast<int>(DocSetting::kTransparency),
                               static_cast<int>(DocSetting::kSpatialColor), static_cast<int>(DocSetting::kSelColor)};
  EXPECT_EQ(m_port.stored, order);
  EXPECT_EQ(m_port.values[DocSetting::kSelColor], 0x123456);
  EXPECT_EQ(m_port.values[DocSetting::kTransparency], 45);
  EXPECT_EQ(Count(kHintTransparency), 1);
  EXPECT_EQ(Count(kHintDocumentColour), 2);
  EXPECT_EQ(Count(kHintHairCrossChanged), 0);
}

TEST_F(OptionsSheet, TheHairCrossGreysItsValuesAndIsHandedOverTogether) {
  auto sheet = Open(COptionsPropertySheet::Pages::kAll);
  auto* enable = Control<QCheckBox>(*sheet, "102", "1037");
  EXPECT_FALSE(enable->isChecked());
  for (const char* id : {"1038", "1039", "1040", "1041", "1042"})
    EXPECT_FALSE(Control<QWidget>(*sheet, "102", id)->isEnabled()) << id;
  enable->setChecked(true);
  for (const char* id : {"1038", "1039", "1040", "1041", "1042"})
    EXPECT_TRUE(Control<QWidget>(*sheet, "102", id)->isEnabled()) << id;
  Control<QLineEdit>(*sheet, "102", "1038")->setText("17");
  sheet->accept();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Enter an integer between 1 and 16.");
  EXPECT_EQ(sheet->Tabs()->currentWidget()->objectName(), "102");
  EXPECT_TRUE(sheet->isVisible());
  Control<QLineEdit>(*sheet, "102", "1038")->setText("4");
  sheet->accept();
  EXPECT_EQ(m_port.hairCross, (HairCrossSetting{1, 4, 0}));
  EXPECT_EQ(Count(kHintHairCrossChanged), 1);
}

TEST_F(OptionsSheet, ExternalResourcesStoreTheirFourPathsAndACancelledBrowseChangesNothing) {
  m_port.texts[DocText::kGraphLibName] = "/opt/GraphLibCity.shm";
  auto sheet = Open(COptionsPropertySheet::Pages::kAll);
  Show(*sheet, "29011");
  EXPECT_EQ(Control<QLineEdit>(*sheet, "29011", "1028")->text(), "/opt/GraphLibCity.shm");
  std::vector<platform::ui::FileDialogRequest> asked;
  bool answer = false;
  const auto previous = platform::ui::setFileDialogPresenter([&](const platform::ui::FileDialogRequest& r) {
    asked.push_back(r);
    platform::ui::FileDialogAnswer a;
    if (answer) {
      a.result = platform::ui::kFileDialogOk;
      a.paths = {"/usr/lib/jvm/libjvm.so"};
    }
    return a;
  });
  Control<QPushButton>(*sheet, "29011", "1074")->click();
  EXPECT_EQ(Control<QLineEdit>(*sheet, "29011", "1073")->text(), "");
  answer = true;
  Control<QPushButton>(*sheet, "29011", "1074")->click();
  platform::ui::setFileDialogPresenter(previous);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].filter, "JRE file (*.so)|*.so|All Files  (*.*)|*.*||");
  EXPECT_EQ(asked[0].defaultExtension, "so");
  EXPECT_EQ(Control<QLineEdit>(*sheet, "29011", "1073")->text(), "/usr/lib/jvm/libjvm.so");
  Control<QLineEdit>(*sheet, "29011", "1071")->setText("draw.da");
  sheet->grab().save(QString::fromStdString((kwtest::grabFolder("workspace") / "options_external_page.png").string()));
  sheet->accept();
  EXPECT_EQ(m_port.storedTexts.size(), 4u);
  EXPECT_EQ(m_port.texts[DocText::kJvmPath], "/usr/lib/jvm/libjvm.so");
  EXPECT_EQ(m_port.texts[DocText::kUserDraw], "draw.da");
  EXPECT_EQ(m_port.texts[DocText::kGraphLibName], "/opt/GraphLibCity.shm");
  EXPECT_TRUE(m_port.stored.empty());
}

TEST(UserEditNames, DisplayNamesOfScriptPaths) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Move_Node.d", "Move Node"},
      {"Roads\\Join_Ends.D", "Roads > Join Ends"},
      {"Roads\\Split##2.d", "Roads > Split"},
      {"##only.d", "##only.d"},
      {"Area_tools\\fill.da", "Area tools > fill.da"},
      {"Roads/Split##2.d", "Roads > Split"},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(UserEditDisplayName(path), shown) << path;
}

TEST_F(OptionsSheet, UserEditSelectsByNameAndStoresTheFullPath) {
  m_port.scripts = {"Move_Node.d", "Roads\\Split##2.d"};
  m_port.batchScripts = {"Batch\\All_Areas.d"};
  m_port.texts[DocText::kUserEdit1] = "roads\\split##7.d";  // another version of the same name
  auto sheet = Open(COptionsPropertySheet::Pages::kUserEdit);
  auto* first = Control<QComboBox>(*sheet, "29013", "1059");
  auto* batch = Control<QComboBox>(*sheet, "29013", "1062");
  ASSERT_EQ(first->count(), 2);
  EXPECT_EQ(first->itemText(1), "Roads > Split");
  EXPECT_EQ(first->currentIndex(), 1);
  EXPECT_EQ(Control<QComboBox>(*sheet, "29013", "1060")->currentIndex(), -1);
  ASSERT_EQ(batch->count(), 1);
  batch->setCurrentIndex(0);
  sheet->accept();
  EXPECT_EQ(m_port.texts[DocText::kUserEdit1], "Roads\\Split##2.d");
  EXPECT_EQ(m_port.texts[DocText::kUserEditBatch], "Batch\\All_Areas.d");
  EXPECT_EQ(m_port.storedTexts.size(), 2u);
}

TEST_F(OptionsSheet, MiscStoresItsValuesAndKeepsUndoStepsWhileStepsExist) {
  m_port.fontFace = "Liberation Sans";
  m_port.fontPoints = 9;
  const int creation = Tool_SetOption(30, 0);
  auto sheet = Open(COptionsPropertySheet::Pages::kAll);
  Show(*sheet, "29014");
  EXPECT_EQ(Control<QLabel>(*sheet, "29014", "32806")->text(), "Liberation Sans -- 9");
  m_port.nextFont = std::make_pair(std::string("DejaVu Sans"), 11);
  Control<QPushButton>(*sheet, "29014", "32805")->click();
  EXPECT_EQ(Control<QLabel>(*sheet, "29014", "32806")->text(), "DejaVu Sans -- 11");
  sheet->grab().save(QString::fromStdString((kwtest::grabFolder("workspace") / "options_misc_page.png").string()));
  Control<QRadioButton>(*sheet, "29014", "1065")->click();
  Control<QCheckBox>(*sheet, "29014", "1075")->setChecked(true);
  Control<QCheckBox>(*sheet, "29014", "1076")->setChecked(true);
  Control<QLineEdit>(*sheet, "29014", "1258")->setText("17");
  sheet->accept();
  EXPECT_EQ(boxes.back(), "Enter an integer between 0 and 16.");
  EXPECT_EQ(sheet->Tabs()->currentWidget()->objectName(), "29014");
  Control<QLineEdit>(*sheet, "29014", "1258")->setText("7");
  sheet->accept();
  EXPECT_EQ(m_port.values[DocSetting::kStrictLasso], 0);
  EXPECT_EQ(m_port.values[DocSetting::kReversedWheel], 1);
  EXPECT_EQ(m_port.values[DocSetting::kBackupMaxNum], 7);
  EXPECT_EQ(Tool_GetOption(30), 17999);

  m_port.undoOrRedo = true;
  auto locked = Open(COptionsPropertySheet::Pages::kAll);
  Show(*locked, "29014");
  EXPECT_FALSE(Control<QLineEdit>(*locked, "29014", "1258")->isEnabled());
  Control<QLineEdit>(*locked, "29014", "1258")->setText("3");
  locked->accept();
  EXPECT_EQ(m_port.values[DocSetting::kBackupMaxNum], 7);
  Tool_SetOption(30, creation);
}

TEST_F(OptionsSheet, APageNeverOpenedIsNotApplied) {
  auto sheet = Open(COptionsPropertySheet::Pages::kAll);
  sheet->accept();  // only "Draw" was shown, unchanged
  EXPECT_TRUE(m_port.storedTexts.empty());
  EXPECT_TRUE(m_port.stored.empty());
}

TEST_F(OptionsSheet, CoordinateTablePageKeepsDefaultsAndRefusesAPrecisionOutsideItsRange) {
  velgrid::CGeometrySheetView pane;  // its first update reads the stored settings
  pane.Attach(&m_document, &m_port);
  velgrid::SheetSettings().nodeBkColor = 0x00E8FFFF;  // the default
  velgrid::SheetSettings().endBkColor = 0x00112233;
  auto sheet = Open(COptionsPropertySheet::Pages::kCoordinateTable);
  auto* page = static_cast<velgrid::CGeometrySheetPropertyDlg*>(sheet->Page(0));
  sheet->grab().save(QString::fromStdString((kwtest::grabFolder("workspace") / "options_table_page.png").string()));
  EXPECT_TRUE(page->Button(velgrid::kCtlNodeColour)->IsAutomatic());
  EXPECT_FALSE(page->Button(velgrid::kCtlLastNodeColour)->IsAutomatic());
  EXPECT_TRUE(page->Button(velgrid::kCtlVertexColour)->IsAutomatic());
  for (const char* text : {"9", "-1", "x"}) {
    page->PrecisionEdit()->setText(text);
    sheet->accept();
    EXPECT_EQ(boxes.back(), "Enter an integer between 0 and 8.") << text;
    EXPECT_TRUE(sheet->isVisible());
  }
  page->PrecisionEdit()->setText("5");
  page->Button(velgrid::kCtlLastNodeColour)->SetAutomatic();
  sheet->accept();
  EXPECT_EQ(velgrid::SheetSettings().precisionAngle, 5);
  EXPECT_EQ(velgrid::SheetSettings().endBkColor, velgrid::GeometrySheetSettings::kDefaultEnd);
  EXPECT_EQ(velgrid::SheetSettings().vertexBkColor, velgrid::kGridDefaultColour);
}

}  // namespace
