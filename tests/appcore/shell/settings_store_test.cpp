/*
 * Runs the settings store against real INI files on disk. One test writes the file's text by hand
 * and reads it through the typed getters with their defaults. The other writes through one store
 * object and reads through a second one opened on the same path, so values have to survive the
 * file itself. The fixture supplies the path and removes the file around each test, so neither
 * test sees the other's entries.
 */
#include "appcore/shell/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/common/test_paths.h"

namespace appcore {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per test process: ctest runs the tests of this fixture side by side.
    m_path = kwtest::scratchPath("settings_store").replace_extension(".ini");
    // Clears what an aborted run may have left; remove() on a missing file is no error.
    std::filesystem::remove(m_path);
  }
  void TearDown() override { std::filesystem::remove(m_path); }
  std::filesystem::path m_path;
};

TEST_F(SettingsStoreTest, TypedReadsWithDefaults) {
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and
  // closed before the store opens the file.
  std::ofstream(m_path) << "[Settings]\nFullTopology=2\nStrictLasso=2\nAppID=abc\nCrosshair=-1\nColour=0xff8000\n"
                           "Name=Fix\n[Settings/Meas]\nLeft=15\n";
  auto store = SettingsStore::openIniFile(m_path.string());
  struct Case {
    const char* name;
    bool flagOne;
    bool flagNonZero;
  };
  // "flag 1" is true only for 1; "flag ≠0" for any other number.
  EXPECT_FALSE(store->readFlagOne("Settings", "FullTopology", true));
  EXPECT_TRUE(store->readFlagNonZero("Settings", "StrictLasso", false));
  EXPECT_TRUE(store->readFlagOne("Settings", "Missing", true));  // missing: the default
  EXPECT_EQ(store->readInt("Settings", "AppID", 255), 255);     // not a number: the default
  EXPECT_FALSE(store->findInt("Settings", "AppID").has_value());
  EXPECT_EQ(store->readInt("Settings", "Crosshair", 0), -1);
  // The 0x prefix is honoured: 0xff8000 reads as 16744448, not as 0 or the default.
  EXPECT_EQ(store->readInt("Settings", "Colour", 0), 0xFF8000);
  EXPECT_EQ(store->readString("Settings", "Name", ""), "Fix");
  EXPECT_EQ(store->readInt("Settings\\Meas", "Left", 0), 15);  // '\' sections are groups
}

TEST_F(SettingsStoreTest, WritesReadBackAfterReopening) {
  {
    // The inner scope destroys the writing store before the second one opens the file, so nothing
    // can be answered from the first object's memory.
    auto store = SettingsStore::openIniFile(m_path.string());
    store->writeInt("Settings", "BackColor", 0xFFFFFF);
    store->writeString("Scripts", "StartScript", "start.d");
    store->writeFlag("Settings", "MapGrid", true);
    store->writeBytes("AdvancedControls\\ChartList", "ColumnWidth", {1, 0, 0, 0, 200, 0, 0, 0});
    store->sync();
  }
  auto store = SettingsStore::openIniFile(m_path.string());
  EXPECT_EQ(store->readInt("Settings", "BackColor", 0), 0xFFFFFF);
  EXPECT_EQ(store->readString("Scripts", "StartScript", ""), "start.d");
  EXPECT_TRUE(store->readFlagOne("Settings", "MapGrid", false));
  // Written under a '\' section and read under '/': both spellings reach the same group.
  EXPECT_EQ(store->findBytes("AdvancedControls/ChartList", "ColumnWidth"),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 200, 0, 0, 0}));
  EXPECT_FALSE(store->findBytes("Settings", "BackColor").has_value());  // an integer is no byte array
}

}  // namespace
}  // namespace appcore
