// The checker's member reads on archives made with minizip: every member
// tested once, the wanted ones handed over as read, in any order, and
// nothing lost when no reader runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kwlib/workbench/data_reader.h"
#include "qc/member_reads.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

using qc::MemberBytes;
using qc::MemberReads;
using qc::MemberTest;
using Members = std::vector<std::pair<std::string, std::string>>;

std::string text(const std::shared_ptr<const MemberBytes>& bytes) {
  if (!bytes) return "<none>";
  const auto span = bytes->bytes();
  return {reinterpret_cast<const char*>(span.data()), span.size()};
}

std::vector<std::string> namesOf(const Members& members) {
  std::vector<std::string> names;
  for (const auto& member : members) names.push_back(member.first);
  return names;
}

// What the map's own reader finds reading each member whole.
std::vector<MemberTest> testedOneByOne(const std::string& path, const std::vector<std::string>& names) {
  kwlib::workbench::KwDataReaderZip reader;
  EXPECT_TRUE(reader.Open(path.c_str()));
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  std::vector<MemberTest> tests;
  for (const std::string& name : names) tests.push_back(qc::testMember(reader, bytes, name.c_str()));
  cArray_Free(&bytes);
  return tests;
}

class MemberReadsTest : public ::testing::Test {
 protected:
  std::string archive(const Members& members, const std::vector<std::string>& damaged = {}) {
    const std::string path = (folder.path() / "map.qnm").string();
    EXPECT_TRUE(kwtest::makeZip(path, members));
    std::string bytes = kwtest::readFile(path);
    for (const std::string& name : damaged) bytes = kwtest::withWrongCrc(bytes, name);
    folder.write("map.qnm", bytes);
    return path;
  }

  kwtest::TempFolder folder;
};

// A member wanted twice is handed over twice, then no more; a damaged one,
// one nobody wants and one the archive lacks never. The tests come in the
// members' order, each as the map's own reader finds it.
TEST_F(MemberReadsTest, WantedMembersAreHandedOverAsOftenAsWantedAndEveryMemberIsTested) {
  const Members members = {{"a.qnm", kwtest::textBytes(5000)},
                           {"b.qnm", kwtest::noiseBytes(3000)},
                           {"c.qnm", kwtest::textBytes(100000)},
                           {"d.bin", kwtest::noiseBytes((2u << 20) + 7)},
                           {"e.txt", ""}};
  const std::string path = archive(members, {"b.qnm", "d.bin"});
  MemberReads reads(path, namesOf(members), {"C.QNM", "a.qnm", "b.qnm", "a.qnm", "e.txt", "gone.qnm"}, 3);
  EXPECT_EQ(text(reads.take("c.qnm")), members[2].second) << "ASCII letters in either case";
  EXPECT_EQ(text(reads.take("a.qnm")), members[0].second);
  EXPECT_EQ(text(reads.take("A.qnm")), members[0].second);
  EXPECT_EQ(text(reads.take("a.qnm")), "<none>") << "wanted twice only";
  EXPECT_EQ(text(reads.take("b.qnm")), "<none>") << "fails its CRC-32";
  EXPECT_EQ(text(reads.take("d.bin")), "<none>") << "not wanted";
  EXPECT_EQ(text(reads.take("e.txt")), "");
  EXPECT_EQ(text(reads.take("gone.qnm")), "<none>");
  EXPECT_TRUE(reads.sameMember("C.qnm", "c.QNM"));
  EXPECT_FALSE(reads.sameMember("c.qnm", "a.qnm"));
  EXPECT_FALSE(reads.sameMember("gone.qnm", "gone.qnm"));

  const std::vector<MemberTest> tests = reads.tests();
  const std::vector<MemberTest> expected = testedOneByOne(path, namesOf(members));
  ASSERT_EQ(tests.size(), members.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    EXPECT_TRUE(tests[k].done) << members[k].first;
    EXPECT_EQ(tests[k].damage, expected[k].damage) << members[k].first;
  }
  EXPECT_TRUE(tests[1].damage && tests[3].damage);
  EXPECT_FALSE(tests[0].damage || tests[2].damage || tests[4].damage);
}

// More is wanted than may be read ahead: sections that take in the reverse
// order still get every member (each asked for is read next), and a run
// whose sections take nothing still tests every member.
TEST_F(MemberReadsTest, TakingInAnyOrderOrNotAtAllNeverStallsTheReads) {
  Members members;
  const std::size_t each = MemberReads::kAheadBytes / 4;
  for (int k = 0; k < 12; ++k) members.emplace_back("cell" + std::to_string(k) + ".qnm", kwtest::noiseBytes(each, k + 1));
  const std::string path = archive(members);
  {
    MemberReads reads(path, namesOf(members), namesOf(members), 2);
    for (std::size_t k = members.size(); k-- > 0;)
      EXPECT_EQ(text(reads.take(members[k].first)), members[k].second) << members[k].first;
    for (const MemberTest& test : reads.tests()) EXPECT_TRUE(test.done && !test.damage);
  }
  MemberReads untaken(path, namesOf(members), namesOf(members), 2);
  const std::vector<MemberTest> tests = untaken.tests();
  EXPECT_TRUE(std::all_of(tests.begin(), tests.end(), [](const MemberTest& test) { return test.done; }));
  EXPECT_EQ(text(untaken.take("cell0.qnm")), "<none>") << "no section takes once the tests are in";
}

// Without a reader (none started, or none that opens the archive) nothing is
// handed over and no member is done: the caller reads them itself.
TEST_F(MemberReadsTest, WithoutReadersNothingIsHandedOverOrDone) {
  const Members members = {{"a.qnm", "first"}, {"b.qnm", "second"}};
  const std::string path = archive(members);
  const struct {
    const char* name;
    std::string path;
    unsigned threads;
  } cases[] = {{"no thread", path, 0}, {"an archive that does not open", path + ".missing", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemberReads reads(c.path, namesOf(members), {"a.qnm"}, c.threads);
    EXPECT_EQ(reads.take("a.qnm"), nullptr);
    const std::vector<MemberTest> tests = reads.tests();
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_FALSE(tests[0].done || tests[1].done);
  }
}

}  // namespace
