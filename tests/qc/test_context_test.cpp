/*
 * Checks how a test context keeps its member list and builds its report. Members are added, sorted
 * and then looked up without regard to letter case; a lookup marks the member it finds, and later
 * lookups and members() see that mark. Lines and sections are appended to one report string, so a
 * test can measure each from where the last one ended. Name comparison, output names and code page
 * conversion are tested without that state.
 */
#include "qc/test_context.h"

#include <gtest/gtest.h>

#include "platform/win/codepage.h"

namespace {

TEST(QcTestContext, MemberNamesIgnoreLetterCaseOfLatinAndCyrillic) {
  qc::TestContext context("QNM_QC");
  for (const char* name : {"Router.ndx", "address", "\xE0\xE1.qnm", "b.qnm", "Catalog"}) context.addMember(name);
  context.sortMembers();
  bool unreferenced = false;
  EXPECT_TRUE(context.findMember("ROUTER.NDX", &unreferenced));
  EXPECT_TRUE(unreferenced);
  EXPECT_TRUE(context.findMember("router.ndx", &unreferenced));
  EXPECT_FALSE(unreferenced) << "the first lookup marked it";
  EXPECT_TRUE(context.findMember("\xC0\xC1.QNM", &unreferenced)) << "Cyrillic letters fold too";
  EXPECT_TRUE(context.hasMember("CATALOG"));
  EXPECT_FALSE(context.findMember("Catalo"));
  EXPECT_FALSE(context.findMember("Catalogs"));
  // Catalog was found through hasMember alone, which must not mark it, so it stays unreferenced
  // along with the two names nobody asked for.
  for (const auto& member : context.members()) EXPECT_EQ(member.referenced, member.name != "address" && member.name != "b.qnm" && member.name != "Catalog") << member.name;
}

TEST(QcTestContext, PrefixSortsFirst) {
  EXPECT_LT(qc::compareMemberNames("cell", "cell1"), 0);
  EXPECT_GT(qc::compareMemberNames("CELL1", "cell"), 0);
  EXPECT_EQ(qc::compareMemberNames("Address", "aDDRESS"), 0);
}

TEST(QcTestContext, OutputNamesReplaceOnlyTheLastExtensionOfTheFileName) {
  const struct {
    const char* map;
    const char* log;
  } cases[] = {
      {"maps/Kit.qnm", "maps/Kit.log"},
      {"maps/Kit", "maps/Kit.log"},
      {"maps/Kit.v2.qnm", "maps/Kit.v2.log"},
      {"maps.d/Kit", "maps.d/Kit.log"},
      {"c:\\maps.d\\Kit.qnm", "c:\\maps.d\\Kit.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(qc::withExtension(c.map, ".log"), c.log) << c.map;
}

TEST(QcTestContext, LinesAreCutToTheLineBuffer) {
  qc::TestContext context("QNM_QC");
  const std::u16string longText(20000, u'x');
  context.line(u"\t\tError! %s\r\n", longText.c_str());
  // One unit of the buffer goes to the terminator; the cut also drops the line's own "\r\n".
  EXPECT_EQ(context.report().size(), qc::kLineUnits - 1);
  context.openSection(u"Title");
  EXPECT_EQ(context.report().substr(qc::kLineUnits - 1), u"\tTitle ->\r\n");
}

TEST(QcTestContext, NamesConvertFromTheirCodePage) {
  EXPECT_EQ(qc::TestContext::nameToWide("\xC0\xE1\xB8"), u"\u0410\u0431\u0451");
  EXPECT_EQ(qc::TestContext::toWide(1252, "\xE9"), u"\u00E9");
}

}  // namespace
