// The import dialogs' remembered settings and the checks of "Load OSM".

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "app/import_options.h"
#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"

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

TEST(CompilationScales, TheFirstEqualEntryIsSelectedAndAnUnlistedScaleNone) {
  EXPECT_EQ(CompilationScaleIndex(10000), 0);
  EXPECT_EQ(CompilationScaleIndex(20000), 1);
  EXPECT_EQ(CompilationScaleIndex(1000000), 5);
  EXPECT_EQ(CompilationScaleIndex(50000), -1);
}

TEST(FinalizeOsmParams, LevelsAndCountryReadBackAndMissingNumbersAreZero) {
  const FinalizeOsmChoice stored = ParseFinalizeOsmParams("0 8 9 0 0 4 6 2  Liechtenstein ");
  EXPECT_EQ(stored.levels, (AdminLevels{8, 9, 0, 0, 4, 6, 2}));
  EXPECT_EQ(stored.country, "Liechtenstein");
  EXPECT_EQ(FormatFinalizeOsmParams(stored), "0 8 9 0 0 4 6 2 Liechtenstein");
  EXPECT_EQ(ParseFinalizeOsmParams(FormatFinalizeOsmParams(stored)).levels, stored.levels);

  const FinalizeOsmChoice shortText = ParseFinalizeOsmParams("7 8 9");
  EXPECT_EQ(shortText.levels, (AdminLevels{8, 9, 0, 0, 0, 0, 0})) << "the first number is skipped";
  EXPECT_EQ(shortText.country, "");
  EXPECT_EQ(FormatFinalizeOsmParams(FinalizeOsmChoice{}), "0 0 0 0 0 0 0 0 ");
}

TEST(OsmCountries, TheFileIsReadOnlyAfterAOneAndItsCountriesLookedUpFromTheEnd) {
  std::istringstream badFirst("2\nLiechtenstein|8 0 0 0 0 0 0\n");
  EXPECT_TRUE(ReadOsmCountryLines(badFirst).empty());
  std::istringstream empty("");
  EXPECT_TRUE(ReadOsmCountryLines(empty).empty());

  const std::string longName(500, 'x');
  std::istringstream file("1\r\n# town levels, region, district, territory\r\n\r\nAlpha|8 0 0 0 4 6 2\r\n"
                          "Beta|8 9\r\nNo bar line\r\nalpha|1 1 1 1 1 1 1\r\n" +
                          longName + "|7 0 0 0 0 0 0\r\nBeta|9 10 0 0 3 5 2\r\nBeta|1 2\r\n");
  const std::vector<std::string> lines = ReadOsmCountryLines(file);
  EXPECT_EQ(OsmCountryNames(lines), (std::vector<std::string>{"Alpha", "Beta", "alpha", longName, "Beta", "Beta"}))
      << "comments and empty lines skipped, CR and LF trimmed";
  const struct {
    std::string name;
    std::optional<AdminLevels> levels;
  } cases[] = {
      {"Alpha", AdminLevels{8, 0, 0, 0, 4, 6, 2}},
      {"alpha", AdminLevels{1, 1, 1, 1, 1, 1, 1}},  // letter case counts
      {"Beta", AdminLevels{9, 10, 0, 0, 3, 5, 2}},  // the short last line is passed over
      {longName, AdminLevels{7, 0, 0, 0, 0, 0, 0}},
      {"Gamma", std::nullopt},
      {"Alph", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LookUpCountry(lines, c.name), c.levels) << c.name.substr(0, 10);

  EXPECT_EQ(CountryKeptWithLevels(lines, "Alpha", {8, 0, 0, 0, 4, 6, 2}), "Alpha");
  EXPECT_EQ(CountryKeptWithLevels(lines, "Alpha", {8, 0, 0, 0, 4, 6, 3}), "") << "a level changed after choosing";
  EXPECT_EQ(CountryKeptWithLevels(lines, "", {0, 0, 0, 0, 0, 0, 0}), "");
}

TEST(Save2QnmOptions, DestinationCodePageAndRememberedSwitches) {
  const struct {
    const char* given;
    const char* offered;
  } destinations[] = {{"/maps/city.mp.dcf", "/maps/city.qnm"}, {"/maps/city.DCF", "/maps/city.qnm"},
                      {"/maps/city.osm", "/maps/city.osm.qnm"}, {"/maps/city.kwmap", "/maps/city.kwmap"},
                      {"/maps/city.QNM", "/maps/city.QNM"},     {"", ".qnm"}};
  for (const auto& d : destinations) EXPECT_EQ(SuggestQnmDestination(d.given), d.offered) << d.given;

  EXPECT_EQ(kQnmCodePages[QnmCodePageIndex(1252)].text, std::string("Western Europe"));
  EXPECT_EQ(kQnmCodePages[QnmCodePageIndex(65001)].text, std::string("UTF-8"));
  EXPECT_EQ(QnmCodePageIndex(866), 0);
  EXPECT_EQ(QnmCodePageIndex(0), 0);

  const auto file = std::filesystem::temp_directory_path() / ("qnm_settings_" + std::to_string(::getpid()) + ".ini");
  auto settings = appcore::SettingsStore::openIniFile(file.string());
  const Save2QnmStart fresh = ReadSave2QnmSettings(*settings);
  EXPECT_EQ(fresh.language, "RU");
  EXPECT_EQ(fresh.rulesPath, appcore::MakeAppFilePath("POICategories.shm"));
  EXPECT_EQ(fresh.flags, 0x4010U);
  settings->writeInt("Settings", "Save2QNMOptions", 0);
  EXPECT_EQ(ReadSave2QnmSettings(*settings).flags, kQnmIgnoreNegativeLevel)
      << "negative road levels always start ignored, the classic format ticked";
  settings->writeInt("Settings", "Save2QNMOptions", 0x1A4);
  EXPECT_EQ(ReadSave2QnmSettings(*settings).flags, 0x14U);

  Save2QnmTicks ticks;
  ticks.ignoreNegativeLevel = true;
  ticks.secondaryRouter = true;
  EXPECT_EQ(Save2QnmFlags(ticks, false), 0x10U | kQnmNewFormat) << "no router bits without excluded classes";
  Save2QNMChoice choice;
  choice.flags = Save2QnmFlags(ticks, true);
  EXPECT_EQ(choice.flags, 0x10U | kQnmNewFormat | 0x180U);
  choice.language = "lv";
  choice.rulesPath = "/rules/poi.shm";
  StoreSave2QnmSettings(*settings, choice);
  EXPECT_EQ(settings->readString("Settings", "Save2QNMLang", ""), "LV");
  EXPECT_EQ(settings->readString("Settings", "Save2QNMRules", ""), "/rules/poi.shm");
  EXPECT_EQ(settings->readInt("Settings", "Save2QNMOptions", -1), 0x4010) << "without 0x20, 0x80 and 0x100";
  settings.reset();
  std::filesystem::remove(file);
}

TEST(RoadClasses, CountTextsAndTheDictionaryTextThatLists) {
  EXPECT_EQ(RoadClassCountText(0), "-- none --");
  EXPECT_EQ(RoadClassCountText(1), "1 road class");
  EXPECT_EQ(RoadClassCountText(5), "5 road classes");

  const std::string text = RoadClassDictionarySource({"Motorway", "Trunk"});
  EXPECT_EQ(text,
            "idcode ListOfAllObjects { roacls } idcode ListOfAllAttributes { roacls } roacls { uint2 dx90code=17508 "
            "byte type=22 string values={ \"Motorway\"\"Trunk\"}}\n");
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(text.c_str(), message, sizeof message);
  ASSERT_NE(tree, nullptr) << message;
  int error = 0;
  DictHandle* dictionary = Dict_OpenTree(tree, &error);
  ASSERT_NE(dictionary, nullptr) << error;
  const std::int16_t attribute = Dict_AttrItemByCode(17508, dictionary);
  EXPECT_STREQ(Dict_GetValueName(0, attribute, dictionary), "Motorway");
  EXPECT_STREQ(Dict_GetValueName(1, attribute, dictionary), "Trunk");
  Dict_Close(dictionary);

  const std::vector<std::string> many(40, std::string(20, 'r'));
  const std::string cut = RoadClassDictionarySource(many);
  EXPECT_LE(cut.size(), 507U + 3U) << "names stop before passing 507 characters";
  EXPECT_GT(cut.size(), 507U - 22U + 3U);
}

}  // namespace
}  // namespace app
