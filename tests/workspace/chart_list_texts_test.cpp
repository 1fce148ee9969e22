// The chart lists' texts and the dialog's settings, without widgets.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "appcore/shell/settings_store.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "workspace/chart_list_texts.h"

namespace {

DictHandle* TitledDictionary(const char* title) {
  std::string text = "int4 version 3; string title \"";
  text.append(title).append("\"; idcode ListOfAllObjects { }; idcode ListOfAllAttributes { };");
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(text.c_str(), error);
  EXPECT_NE(tree, nullptr) << error;
  if (!tree) return nullptr;
  std::snprintf(tree->title, sizeof tree->title, "%s", title);
  int code = 0;
  return Dict_OpenTree(tree, &code);
}

TEST(ChartListTexts, SourceKindsByFormatInEachList) {
  DictHandle* rules = TitledDictionary("Rules");
  ASSERT_NE(rules, nullptr);
  ChFeatureTable* table = ch_CreateFeatureTable();
  _chart_ chart{};
  const struct {
    int format;  // -1: no feature table
    bool dictionary;
    bool paper;
    const char* dialog;
    const char* pane;
  } cases[] = {
      {-1, false, false, "Raster", "Raster"},
      {2, true, false, "S-57/2", "S-57/2"},
      {3, false, false, "S-57/3", "S-57/3"},
      {3, true, false, "Rules", "S-57/3"},
      {4, false, false, "Vector DOS", "Vector DOS"},
      {6, false, false, "DXF", "DXF"},
      {7, false, false, "ASCII", "ASCII"},
      {8, false, false, "MTX", "MTX (Geometry Only)"},
      {9, false, false, "Text File", "Text File"},
      {10, true, false, "Vector: Rules", "Rules (DCF)"},
      {10, true, true, "Vector: Rules", "Rules"},
      {10, false, false, "Vector", "Vector"},
      {0, true, false, "User: Rules", "Rules"},
      {12, false, false, "User", "Unknown"},
  };
  for (const auto& c : cases) {
    chart.featureTable = c.format < 0 ? nullptr : table;
    table->flags = c.format < 0 ? 0 : static_cast<std::uint32_t>(c.format);
    const DictHandle* newest = c.dictionary ? rules : nullptr;
    EXPECT_EQ(ChartSourceText(&chart, newest, c.paper, ChartListStyle::kDialog), c.dialog) << c.format;
    EXPECT_EQ(ChartSourceText(&chart, newest, c.paper, ChartListStyle::kPane), c.pane) << c.format;
  }
  ch_DestroyFeatureTable(table);
  Dict_Close(rules);
}

TEST(ChartListTexts, NamesFoldersScalesAndChanges) {
  const struct {
    const char* path;
    const char* name;
    const char* folder;
  } paths[] = {
      {"C:\\charts\\US5WA22M.000", "US5WA22M.000", "C:\\charts\\"},
      {"/home/ann/charts/US5WA22M.000", "US5WA22M.000", "/home/ann/charts/"},
      {"/home/ann/mixed\\harbour.dcf", "harbour.dcf", "/home/ann/mixed\\"},
      {"plain.dcf", "plain.dcf", ""},
      {"ends\\", "", "ends\\"},
  };
  for (const auto& c : paths) {
    _chart_ chart{};
    chart.name = const_cast<char*>(c.path);
    EXPECT_EQ(ChartFileNameText(&chart), c.name);
    EXPECT_EQ(ChartFolderText(&chart), c.folder);
  }
  EXPECT_EQ(ChartScaleText(22000.4), "22000");
  EXPECT_EQ(ChartScaleText(22000.5), "22000");  // printf rounds halves to even
  EXPECT_EQ(ChartScaleText(0), "0");

  _chart_ chart{};
  EXPECT_FALSE(ChartHasUnsavedChanges(&chart));
  ChFeatureTable* table = ch_CreateFeatureTable();
  chart.featureTable = table;
  EXPECT_TRUE(ChartHasUnsavedChanges(&chart));  // a new table counts one change
  table->changeCounter = 0;
  EXPECT_FALSE(ChartHasUnsavedChanges(&chart));
  ch_DestroyFeatureTable(table);
}

TEST(ChartListTexts, PropertyWordsInEachListsOrder) {
  ChartStateWords all;
  all.readOnly = all.changed = all.invisible = all.active = all.transparent = true;
  EXPECT_EQ(ChartDialogProperties(all, 0x1C0), "Changed; Active; Transparent; ");
  EXPECT_EQ(ChartDialogProperties(all, 0x0C0), "Active; Transparent; ");
  EXPECT_EQ(ChartDialogProperties(all, 31), "");
  EXPECT_EQ(ChartPaneProperties(all), "Read Only; Invisible; Active; Transparent; ");
  ChartStateWords changed;
  changed.changed = true;
  EXPECT_EQ(ChartPaneProperties(changed), "Changed; ");
  EXPECT_EQ(ChartPaneProperties({}), "");
}

TEST(ChartListTexts, LimitsFollowTheCoordinateFormat) {
  // The default format writes degrees and minutes with the hemisphere.
  const std::string north = LatitudeText(59.5 * 0.017453292519943295);
  const std::string west = LongitudeText(-10.25 * 0.017453292519943295);
  EXPECT_NE(north.find("59"), std::string::npos);
  EXPECT_NE(north.find('N'), std::string::npos);
  EXPECT_NE(west.find("10"), std::string::npos);
  EXPECT_NE(west.find('W'), std::string::npos);
}

class ChartListSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = appcore::SetAppSettings(appcore::SettingsStore::openIniFile((m_folder.path() + "/lists.ini").toStdString()));
    ChartListSettingsInUse() = {};
  }
  void TearDown() override {
    ChartListSettingsInUse() = {};
    appcore::SetAppSettings(std::move(m_previous));
  }
  QTemporaryDir m_folder;
  std::unique_ptr<appcore::SettingsStore> m_previous;
};

TEST_F(ChartListSettingsTest, DefaultsSmallWidthsAndTheRoundTrip) {
  appcore::SettingsStore& store = appcore::AppSettings();
  store.writeInt("Settings\\ChartList", "WidName", 3);
  store.writeInt("Settings\\ChartList", "WidPath", 300);
  LoadChartListSettings(nullptr);
  const ChartListSettings& loaded = ChartListSettingsInUse();
  EXPECT_EQ(loaded.widName, 10);  // never below 10
  EXPECT_EQ(loaded.widPath, 300);
  EXPECT_EQ(loaded.widSource, 80);
  EXPECT_EQ(loaded.widEllips, 50);
  EXPECT_EQ(loaded.widPrior, 50);
  EXPECT_EQ(loaded.sizeX, 0);  // nothing remembered

  ChartListSettingsInUse().sizeX = 420;
  ChartListSettingsInUse().startY = 33;
  SaveChartListSettings("Other\\Section");
  EXPECT_EQ(store.readInt("Other\\Section", "SizeX", -1), 420);
  EXPECT_EQ(store.readInt("Other\\Section", "StartY", -1), 33);
  EXPECT_EQ(store.readInt("Other\\Section", "WidName", -1), 10);
  EXPECT_EQ(store.readInt("Other\\Section", "WidEast", -1), 100);
  EXPECT_FALSE(store.contains("Settings\\ChartList", "SizeX"));
}

}  // namespace
