// The import dialogs' remembered settings and the checks of "Load OSM".

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/import_options.h"
#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"

namespace app {
namespace {

TEST(LoadOsmParams, ReadBackWhatWasWrittenAndFillWhatIsMissing) {
  const LoadOsmChoice defaults = ParseLoadOsmParams(kDefaultLoadOsmParams);
  EXPECT_FALSE(defaults.inBorders);
  EXPECT_EQ(defaults.scale, 100000);
  EXPECT_EQ(defaults.objectFlags, 0x3E00U) << "adm. borders, roads, buildings, POI, others";
  EXPECT_EQ(defaults.north, 90);
  EXPECT_EQ(defaults.west, -180);
  EXPECT_EQ(defaults.south, -90);
  EXPECT_EQ(defaults.east, 180);
  EXPECT_EQ(defaults.languagePrefix, "");

  const LoadOsmChoice stored = ParseLoadOsmParams("* 20000 4096 0 0 0 0 0 0 0 0 60 10 50 20  ru |second text");
  EXPECT_TRUE(stored.inBorders);
  EXPECT_EQ(stored.scale, 20000);
  EXPECT_EQ(stored.objectFlags, 4096U);
  EXPECT_EQ(stored.north, 60);
  EXPECT_EQ(stored.east, 20);
  EXPECT_EQ(stored.languagePrefix, "ru") << "trimmed, the text after '|' dropped";

  LoadOsmChoice choice = stored;
  choice.extraFlags = 3;
  choice.west = 10.5;
  const std::string written = FormatLoadOsmParams(choice);
  EXPECT_EQ(written, "* 20000 4096 3 0 0 0 0 0 0 0 60 10.5 50 20 ru|");
  const LoadOsmChoice again = ParseLoadOsmParams(written);
  EXPECT_EQ(FormatLoadOsmParams(again), written);

  const LoadOsmChoice shortText = ParseLoadOsmParams("50000 512");
  EXPECT_EQ(shortText.scale, 50000);
  EXPECT_EQ(shortText.objectFlags, 512U);
  EXPECT_EQ(shortText.extraFlags, 0);
  EXPECT_EQ(shortText.north, 0) << "missing numbers read as 0";
  EXPECT_EQ(shortText.east, 0);
}

TEST(LoadOsmParams, BordersAreRefusedInTheDialogsOrder) {
  const struct {
    OsmBorderTexts texts;
    std::optional<OsmRefusal> refusal;
  } cases[] = {
      {{"60N", "10E", "50N", "20E"}, std::nullopt},
      {{"60N", "170E", "50N", "170W"}, std::nullopt},  // across the 180th meridian
      {{"north", "10E", "50N", "20E"}, OsmRefusal{"Wrong north latitude", kOsmNorthEdit}},
      {{"95N", "x", "y", "z"}, OsmRefusal{"Wrong north latitude", kOsmNorthEdit}},
      {{"60N", "190E", "50N", "20E"}, OsmRefusal{"Wrong west longitude", kOsmWestEdit}},
      {{"60N", "10E", "", "20E"}, OsmRefusal{"Wrong south latitude", kOsmSouthEdit}},
      {{"60N", "10E", "50N", "east"}, OsmRefusal{"Wrong east longitude", kOsmEastEdit}},
      {{"50N", "10E", "60N", "20E"}, OsmRefusal{"North and south borders mismatch", kOsmSouthEdit}},
      {{"50N", "10E", "50N", "20E"}, OsmRefusal{"North and south borders mismatch", kOsmSouthEdit}},
      {{"60N", "10E", "50N", "5E"}, OsmRefusal{"West and east borders mismatch", kOsmEastEdit}},
      {{"60N", "10W", "50N", "10W"}, OsmRefusal{"West and east borders mismatch", kOsmEastEdit}},
  };
  for (const auto& c : cases) {
    LoadOsmChoice choice;
    EXPECT_EQ(CheckOsmBorders(c.texts, choice), c.refusal) << c.texts.north << " " << c.texts.west << " "
                                                            << c.texts.south << " " << c.texts.east;
  }
  LoadOsmChoice choice;
  ASSERT_EQ(CheckOsmBorders({"60N", "170E", "50N", "170W"}, choice), std::nullopt);
  EXPECT_NEAR(choice.west, 170, 1e-9);
  EXPECT_NEAR(choice.east, -170, 1e-9);
}

TEST(LoadOsmParams, OnlyTwoLettersPassTheLanguageQuestion) {
  const struct {
    const char* prefix;
    bool asks;
  } cases[] = {{"", false}, {"  ", false}, {"EN", false}, {"ru", false}, {" de ", false},
               {"eng", true}, {"e1", true},  {"e", true}};
  for (const auto& c : cases) EXPECT_EQ(IsSuspiciousLanguagePrefix(c.prefix), c.asks) << c.prefix;
}

TEST(LoadPolishSettings, IntermediateLevelsNeverStartTickedAndAScaleOutsideTheListIsKept) {
  const auto file = std::filesystem::temp_directory_path() / ("polish_settings_" + std::to_string(::getpid()) + ".ini");
  auto settings = appcore::SettingsStore::openIniFile(file.string());
  LoadPolishChoice fresh = ReadLoadPolishSettings(*settings);
  EXPECT_EQ(fresh.scale, 10000);
  EXPECT_EQ(fresh.rulesPath, appcore::MakeAppFilePath("PolishConverter.shm"));
  EXPECT_EQ(fresh.options, 0U);

  settings->writeInt("Settings", "LoadPolishOptions", 0x800 | 0x100 | 0x1 | 0x4000 | 0x80);
  settings->writeInt("Settings", "LoadPolishScale", 50000);
  LoadPolishChoice stored = ReadLoadPolishSettings(*settings);
  EXPECT_EQ(stored.options, 0x4000U | 0x80U);
  EXPECT_EQ(stored.scale, 50000);

  stored.rulesPath = "/rules/own.shm";
  stored.scale = 20000;
  StoreLoadPolishSettings(*settings, stored, false);
  EXPECT_EQ(settings->readInt("Settings", "LoadPolishScale", 0), 50000) << "no scale selected: kept";
  EXPECT_EQ(settings->readString("Settings", "LoadPolishRules", ""), "/rules/own.shm");
  StoreLoadPolishSettings(*settings, stored, true);
  EXPECT_EQ(settings->readInt("Settings", "LoadPolishScale", 0), 20000);
  settings.reset();
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace app
