// The town search written beside a package after its address search: from
// the address search (here its loose file, which stays) and the town lists,
// the failure messages, and the kept router's name.

#include "export/addresses/town_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "export/addresses/address_search.h"
#include "tests/export/search_package_kit.h"
#include "tests/kwlib/test_support.h"

namespace {

using searchkit::LoadedSearch;
using searchkit::Package;
using searchkit::Road;

// The match is exact: ".QNM" is no extension here, so the suffix goes behind the whole name. A
// bare "qnm" has no dot and is kept too, while ".qnm" is all extension and leaves only
// "--InfRouter.dcf".
TEST(InfRouterPath, OnlyALowerCaseQnmExtensionIsReplaced) {
  const std::pair<std::string, std::string> cases[] = {
      {"/maps/Alps.qnm", "/maps/Alps--InfRouter.dcf"},
      {"/maps/X.QNM", "/maps/X.QNM--InfRouter.dcf"},
      {"/maps/X", "/maps/X--InfRouter.dcf"},
      {"qnm", "qnm--InfRouter.dcf"},
      {".qnm", "--InfRouter.dcf"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(InfRouterChartPath(in), out) << in;
}

class TownSearchTest : public ::testing::Test {
 protected:
  std::filesystem::path at(const char* name) const { return folder.path() / name; }
  kwtest::TempFolder folder;
};

TEST_F(TownSearchTest, TownsOfTheLooseAddressSearchAndTheLists) {
  Package package;
  package.roads = {Road(u"Lindenweg", {{{0, 0}, {1000, 0}}}), Road(u"Ahornweg (Dorf)", {{{0, 0}, {0, 1000}}})};
  package.extraMembers = {{"Towns.txt", "1|list|1252\r\nVaduz|47.14|9.52\r\n"}};
  const std::string path = package.write(at("m.qnm").string());
  std::string message;
  // Must come first: it leaves m.ist loose beside the package, and the town search takes its towns
  // from there.
  ASSERT_EQ(BuildAddressSearch(path.c_str(), &message), 1) << message;
  ASSERT_TRUE(std::filesystem::exists(at("m.ist")));
  EXPECT_EQ(BuildTownSearch(path.c_str(), &message), 1);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(std::filesystem::exists(at("m.ist"))) << "the package's finishing adds it afterwards";
  LoadedSearch towns(kwtest::readFile(at("m.tnm")));
  ASSERT_TRUE(towns.loaded);
  // Dorf is the bracketed part of a road name and Vaduz comes from Towns.txt. Stadt arrives
  // through the address search: the next test builds none and does not get it.
  EXPECT_EQ(towns.names(u""), (std::vector<std::u16string>{u"Dorf", u"Stadt", u"Vaduz"}));
}

TEST_F(TownSearchTest, WithoutAddressSearchTheListsStillGiveTowns) {
  Package package;
  package.roads = {Road(u"Lindenweg", {{{0, 0}, {1000, 0}}})};
  package.extraMembers = {{"Towns.txt", "1|list|1252\r\nVaduz|47.14|9.52\r\nSchaan|47.17|9.51\r\n"}};
  const std::string path = package.write(at("m.qnm").string());
  std::string message;
  EXPECT_EQ(BuildTownSearch(path.c_str(), &message), 1);
  LoadedSearch towns(kwtest::readFile(at("m.tnm")));
  ASSERT_TRUE(towns.loaded);
  EXPECT_EQ(towns.names(u""), (std::vector<std::u16string>{u"Schaan", u"Vaduz"}));
}

TEST_F(TownSearchTest, FailuresAreAppended) {
  Package package;
  package.roads = {Road(u"Lindenweg", {{{0, 0}, {1000, 0}}})};
  const std::string path = package.write(at("m.qnm").string());
  // A folder holding the name of the output makes creating the file fail.
  std::filesystem::create_directory(at("m.tnm"));
  // Text already in the message stays, and the failure follows on a new line. With an empty
  // message, as in the second half, no newline is put in front.
  std::string message = "address search: warned";
  EXPECT_EQ(BuildTownSearch(path.c_str(), &message), 0);
  EXPECT_EQ(message, "address search: warned\ntown search corrupted: cannot create " + at("m.tnm").string());
  message.clear();
  // No package is written under this name, so loading fails before any output is tried.
  const std::string missing = at("none.qnm").string();
  EXPECT_EQ(BuildTownSearch(missing.c_str(), &message), 0);
  EXPECT_EQ(message, "town search corrupted: cannot load " + missing);
}

}  // namespace
