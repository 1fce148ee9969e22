/*
 * Saves the order and widths of a table header's columns to a scratch settings file, restores them
 * into other headers, and checks that a header with another column count is left as it was.
 */
#include "app/list_columns.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "appcore/shell/settings_store.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

TEST(ListColumns, OrderAndWidthsComeBackOnlyForTheSameColumnCount) {
  int argc = 1;
  char name[] = "test_app_gui";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  app_test::TempFolder folder;
  // The call hands back the store it replaces. It is put back at the end, since the settings are
  // shared by the whole process.
  auto previous = appcore::SetAppSettings(appcore::SettingsStore::openIniFile(folder.file("lists.ini")));

  QTableWidget saved(0, 3);
  saved.horizontalHeader()->moveSection(2, 0);  // visual order: 2, 0, 1
  saved.horizontalHeader()->resizeSection(0, 40);
  saved.horizontalHeader()->resizeSection(1, 50);
  saved.horizontalHeader()->resizeSection(2, 60);
  EXPECT_TRUE(SaveListColumns(saved.horizontalHeader(), "ChartList", kListColumnOrder | kListColumnWidth));
  // Each width takes four bytes, lowest first, in the visual order 2, 0, 1: section 2 is 60 wide,
  // section 0 is 40 and section 1 is 50.
  EXPECT_EQ(appcore::AppSettings().findBytes("AdvancedControls\\ChartList", "ColumnWidth"),
            (std::vector<std::uint8_t>{60, 0, 0, 0, 40, 0, 0, 0, 50, 0, 0, 0}));  // in column order

  QTableWidget restored(0, 3);
  EXPECT_TRUE(RestoreListColumns(restored.horizontalHeader(), "ChartList", kListColumnOrder | kListColumnWidth));
  EXPECT_EQ(restored.horizontalHeader()->logicalIndex(0), 2);
  EXPECT_EQ(restored.horizontalHeader()->sectionSize(2), 60);
  EXPECT_EQ(restored.horizontalHeader()->sectionSize(0), 40);

  QTableWidget wider(0, 4);
  const int width = wider.horizontalHeader()->sectionSize(0);
  EXPECT_FALSE(RestoreListColumns(wider.horizontalHeader(), "ChartList", kListColumnWidth));
  EXPECT_EQ(wider.horizontalHeader()->sectionSize(0), width);  // a stored size of another length is ignored
  EXPECT_FALSE(RestoreListColumns(wider.horizontalHeader(), "Missing", kListColumnOrder));
  // A header without sections has nothing to store, and the call reports that with false.
  QTableWidget empty(0, 0);
  EXPECT_FALSE(SaveListColumns(empty.horizontalHeader(), "ChartList", kListColumnOrder));
  appcore::SetAppSettings(std::move(previous));
}

}  // namespace
}  // namespace app
