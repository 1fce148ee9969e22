// The "address" member walk: counts, shared blocks, the InfRouter's object
// count as the key bound, and damaged members.

#include <gtest/gtest.h>

#include "qc/sections.h"
#include "tests/qc/qc_fixture.h"

namespace {

using qctest::addressMember;
using qctest::KitMap;

std::string addressLines(const KitMap& map, std::int32_t routerObjects) {
  kwtest::TempFolder folder;
  qctest::OpenedMap opened(map.write(folder.path()));
  qc::TestAddressFile(opened.context(), routerObjects);
  return opened.report();
}

std::string addressCounts(int streets, int buildings) {
  return "\t\t'address' file has " + std::to_string(streets) + " streets with " + std::to_string(buildings) +
         " building numbers\r\n";
}

TEST(QcAddress, StreetsAndBuildingNumbers) {
  const std::string warning = "\t\tWarning! 'address' file has incorrect records\r\n";
  const std::string withCutRecords = addressMember({{1, {"1"}}, {2, {"2"}}, {3, {"3"}}}).substr(0, 6 + 12 + 5);
  std::string blockPastTheEnd = addressMember({{1, {"1", "3"}}, {2, {"5"}}});
  blockPastTheEnd[6 + 12 + 4] = 100;  // the second record's offset
  std::string shortBlock = addressMember({{1, {"1"}}, {2, {"5"}}});
  shortBlock[6 + 8] = 2;  // the first record's length: less than its float
  // Offset + length past 2^32: a 32-bit sum would wrap into the member.
  std::string wrapping = addressMember({{1, {"1"}}});
  wrapping.replace(10, 8, std::string("\xF0\xFF\xFF\xFF\x20\x00\x00\x00", 8));
  const struct {
    const char* name;
    std::string member;
    std::int32_t routerObjects;
    std::string lines;
  } cases[] = {
      {"no streets", addressMember({}), 5, addressCounts(0, 0)},
      {"two streets", addressMember({{1, {"1", "3", "5"}}, {4, {"2a"}}}), 5, addressCounts(2, 4)},
      {"two records sharing a block", addressMember({{1, {"1", "3"}}, {2, {}, 0}}), 5, addressCounts(1, 2)},
      {"a key equal to the object count ends the walk", addressMember({{1, {"1"}}, {5, {"2"}}, {2, {"3"}}}), 5,
       warning + addressCounts(1, 1)},
      {"no InfRouter: every key passes", addressMember({{1, {"1"}}, {70000, {"2"}}}), -1, addressCounts(2, 2)},
      {"more records than objects", addressMember({{1, {"1"}}, {2, {"2"}}}), 1,
       "\t\tError! 'address' file header is not correct\r\n"},
      {"another first word", "\x71\x03" + addressMember({}).substr(2), 5,
       "\t\tError! 'address' file header is not correct\r\n"},
      {"shorter than its head", "\x70\x03\x00", 5, "\t\tError! 'address' file is not correct\r\n"},
      // Blocks begin after all n records: the one whole record's block is gone too.
      {"records cut short", withCutRecords, 5, warning + addressCounts(0, 0)},
      {"a block past the end", blockPastTheEnd, 5, warning + addressCounts(1, 2)},
      {"a block shorter than its float", shortBlock, 5, warning + addressCounts(1, 1)},
      {"a block whose end wraps in 32 bits", wrapping, 5, warning + addressCounts(0, 0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(addressLines(KitMap().member("address", c.member), c.routerObjects), c.lines) << c.name;
  EXPECT_EQ(addressLines(KitMap().dropMember("address"), 5), "\t\tError! 'address' file is not open\r\n");
}

// In the whole run the bound is the InfRouter cell's object count; the
// section runs only for maps holding "address".
TEST(QcAddress, RunsWithTheInfRouterOfTheMap) {
  kwtest::TempFolder folder;
  const auto clean = qctest::check(KitMap().write(folder.path() / "a"));
  EXPECT_EQ(qctest::section(clean.report, "Address file testing"), addressCounts(2, 3));
  const auto noRouter = qctest::check(KitMap().dropMember("router.qnm").write(folder.path() / "b"));
  EXPECT_EQ(qctest::section(noRouter.report, "Address file testing"), addressCounts(2, 3));
  const auto noAddress = qctest::check(KitMap().dropMember("address").write(folder.path() / "c"));
  EXPECT_EQ(noAddress.report.find("Address file testing"), std::string::npos);
}

}  // namespace
