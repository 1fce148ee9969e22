/*
 * Checks how document settings pass between an ini store and the settings struct. Each test opens
 * a store in a temporary folder, reads it into a struct, writes the struct back and queries the
 * store by key. The read works on a struct that already holds values, so what stays untouched is
 * tested along with what gets replaced.
 */
#include "app/document_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "appcore/shell/settings_store.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

using app_test::TempFolder;

TEST(DocumentSettings, AFreshStoreGivesTheDefaultsAndClosingWritesAllButTheReadOnlyOnes) {
  TempFolder folder;
  auto store = appcore::SettingsStore::openIniFile(folder.file("fresh.ini"));
  DocumentSettings settings;
  ReadDocumentSettings(*store, settings);
  const DocumentSettings defaults;
  EXPECT_EQ(settings.appId, defaults.appId);
  // Spelled out as numbers, so a changed default in the struct fails here; comparing with a
  // default-built struct would not show it.
  EXPECT_EQ(settings.crosshair, -1);
  EXPECT_EQ(settings.spatialColor, 0x0080FF);
  EXPECT_TRUE(settings.strictLasso);
  EXPECT_EQ(settings.cooFormat, 0x410);

  WriteDocumentSettings(*store, settings);
  EXPECT_FALSE(store->contains("Settings", "S57IDAttrs"));
  EXPECT_FALSE(store->contains("Settings", "BackupSaveNum"));
  EXPECT_FALSE(store->contains("Settings", "EditAll"));  // 1, as a missing value counts
  // Off is stored explicitly for these two, while EditAll above, being on, leaves no entry.
  EXPECT_EQ(store->findInt("Settings", "WYSIWYG"), 0);
  EXPECT_EQ(store->findInt("Settings", "EditPCOnly"), 0);
  for (const char* name : {"AppID", "Crosshair", "Magnify", "TextGen", "ShowS57_2", "Transparency", "BackColor",
                           "PCShowMode", "StrictLasso", "PromptCursor", "SyncTreeOnEdit", "UserEdiObj1",
                           "DisabledAcros", "MasquerTextX", "CooFormat", "CooPrecis", "UseCRTDAT"})
    EXPECT_TRUE(store->contains("Settings", name)) << name;
}

TEST(DocumentSettings, FlagKindsMissingValuesAndWrittenOnlyWhenChanged) {
  TempFolder folder;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // store opens it.
  std::ofstream(folder.file("stored.ini")) << "[Settings]\nFullTopology=2\nStrictLasso=2\nWYSIWYG=1\nEditAll=0\n"
                                              "MapGrid=1\nGridStep=zz\n";
  auto store = appcore::SettingsStore::openIniFile(folder.file("stored.ini"));
  DocumentSettings settings;
  // Set beforehand, so that false after the read proves the stored 2 was taken as off and not
  // skipped.
  settings.fullTopology = true;
  settings.gridStep = 25;        // a value of the wrong type keeps the current one
  settings.backupMaxNum = 99;    // so does a missing one
  ReadDocumentSettings(*store, settings);
  EXPECT_FALSE(settings.fullTopology);  // flag 1: only 1 is on
  EXPECT_TRUE(settings.strictLasso);    // flag ≠0
  EXPECT_TRUE(settings.mapGrid);
  EXPECT_EQ(settings.gridStep, 25);
  EXPECT_EQ(settings.backupMaxNum, 99);

  settings.wysiwyg = true;   // unchanged: not written
  settings.editAll = true;   // changed: written
  WriteDocumentSettings(*store, settings);
  store->sync();
  EXPECT_EQ(store->findInt("Settings", "EditAll"), 1);
  // The stored 2 was read as off and goes back as 0; StrictLasso's 2 was read as on and goes back
  // as 1.
  EXPECT_EQ(store->findInt("Settings", "FullTopology"), 0);  // flags are written as 0 or 1
  EXPECT_EQ(store->findInt("Settings", "StrictLasso"), 1);
}

}  // namespace
}  // namespace app
