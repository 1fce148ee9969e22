// Runs "MakeLangXml" and "CrtSymbTbl" of the KWMapTool program on files
// written here.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kwlib/test_support.h"
#include "tests/kwlib/xml/xml_test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/resources_fixture.h"

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;

// Both commands end with this same text, without a line end, when they fail after their keywords
// were accepted.
constexpr char kLanguageFailure[] = "Error! Language xml for language is not created.";

TEST(MapToolLanguage, MakeLangXmlWritesTheLanguageXmlAndItsLog) {
  kwtest::TempFolder folder;
  folder.write("d/eng.xml", kwtest::utf16File(u"<Strings>\r\n  <string id=\"IDS_OK\" value=\"OK\"/>\r\n</Strings>\r\n"));
  const std::string xml = (folder.path() / "d/eng.xml").string();
  // The table is tab-separated, and its lines end in a bare "\n". The broken table below has the
  // same cells but "\r\n" ends, and that alone makes the run fail.
  const std::string table = folder.write("t.txt", kwtest::utf16File(u"type\tacronim\tru\nid IDS_OK\tOK\tDa\n")).string();
  Result result = runMapTool({"Type=MakeLangXml", "InXml=" + xml, "InLangTbl=" + table, "InLangName=ru"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  // The output goes beside InXml= and takes its name from InLangName=, as does the log.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "d/ru.xml"));
  EXPECT_EQ(kwtest::readFile(folder.path() / "d/ru.log"), "");

  const std::string broken = folder.write("b.txt", kwtest::utf16File(u"type\tacronim\tru\r\nid IDS_OK\tOK\tDa\r\n")).string();
  result = runMapTool({"Type=MakeLangXml", "InXml=" + xml, "InLangTbl=" + broken, "InLangName=ru"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, kLanguageFailure);
  // The first run had created ru.xml, so its absence now shows that a failed run also removes an
  // earlier result.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "d/ru.xml"));

  // Uses the table that worked before, which leaves the missing keyword as the one cause of
  // failure.
  result = runMapTool({"Type=MakeLangXml", "InXml=" + xml, "InLangTbl=" + table});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "No 'InLangName=' keyword in command line\r\n");
}

TEST(MapToolLanguage, CrtSymbTblReadsTheResourcesBesideTheProgram) {
  kwtest::TempFolder folder;
  // The program run from a folder that holds a resource catalogue.
  ASSERT_TRUE(maptooltest::writeResources(folder.path()));
  const std::string symbols = folder.write("s/symbols.txt", kwtest::utf16File(u"\u0001z")).string();
  const Result beside = maptooltest::runMapToolFrom(folder.path(), {"Type=CrtSymbTbl", "InFontSymb=" + symbols});
  EXPECT_EQ(beside.exitCode, 0) << beside.output;
  // A missing OutFolder= is reported but not fatal: the exit code stays 0 and the files appear
  // beside the symbols file.
  EXPECT_EQ(beside.output, "No 'OutFolder=' keyword in command line\r\n") << "and it goes on";
  const std::string table = kwtest::readFile(folder.path() / "s/symbols.cfs.new");
  // The length 12 is explicit because the literal contains zero bytes and would otherwise end
  // after the first byte. It is a 32-bit 4 followed by four 16-bit characters: 4 + 4 * 2 = 12.
  EXPECT_EQ(table, std::string("\x04\x00\x00\x00Q\x00Z\x00q\x00z\x00", 12));
  EXPECT_EQ(kwtest::readFile(folder.path() / "s/navi.cfs").size(), 54u);

  // A program folder without a catalogue (the build's own folder now holds one).
  kwtest::TempFolder bare;
  // OutFolder= is given this time, so the output holds the failure text alone.
  const Result result = maptooltest::runMapToolFrom(
      bare.path(), {"Type=CrtSymbTbl", "InFontSymb=" + symbols, "OutFolder=" + folder.path().string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, kLanguageFailure);
  EXPECT_EQ(runMapTool({"Type=CrtSymbTbl"}).output, "No 'InFontSymb=' keyword in command line\r\n");
}

}  // namespace
