// The catalogue sections on kit maps: the text of "Catalog" and its copy,
// the catalogue records and the mandatory members.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/kwlib/zip_fixture.h"
#include "tests/qc/qc_fixture.h"

namespace {

using qctest::check;
using qctest::KitMap;
using qctest::section;

// Kit maps with a planted defect or a borderline value are written to a temporary folder, run
// through the checker and judged by the report text that comes back. The text table pairs a clean
// map with a tested one through checkReplaced, while the record and mandatory member tests hand a
// single map to check. Whole sections are compared where an extra line must fail too, and
// fragments are searched for where other sections add lines of their own. Damaged archives are
// made in two steps: the map is written first, then its file is replaced by bytes with a wrong CRC
// for the chosen member.
const char kCatalogSection[] = "General catalog records testing";

// The text test's lines for a "Catalog" member (the map itself opens with a
// clean catalogue, so the record tests add nothing).
struct TextCase {
  const char* name;
  // A std::string rather than a C string, because one case carries a zero byte and text after it.
  std::string text;
  // The whole expected section in report order; empty means the text must give no line at all.
  std::string lines;
};

TEST(QcCatalogText, LinesAreCheckedCharacterByCharacter) {
  const std::string ok = "#abcdefgh\r\n";  // 10 bytes with its CR LF
  // Strings are numbered from 1, so a defect placed after one good line is reported on string 2. A
  // line is flagged for one reason only: " ab" with its CR LF is even shorter than the six bytes
  // of "#abc", yet it gives just the blank-start line. The zero byte case passes its length, 16,
  // because a plain literal would end at its first byte. The name checks give nothing for a last
  // line without CR LF or for a name of over 520 bytes.
  const TextCase cases[] = {
      {"ten bytes pass", ok + ok, ""},
      {"six bytes are too short", ok + "#abc\r\n", "\t\tError! The string 2 in catalog looks too short.\r\n"},
      {"CR LF alone is not short", ok + "\r\n" + ok, ""},
      {"bare CR", "#abcdefgh\r" + ok, "\t\tError! The string 1 in catalog has incorrect termination.\r\n"},
      {"blank before CR LF", ok + "#abcdefg \r\n",
       "\t\tError! The string 2 in catalog file terminates with space symbol.\r\n"},
      {"blank start", ok + " abcdefgh\r\n" + "\tabcdefgh\r\n",
       "\t\tError! The string 2 in catalog file starts with space symbol.\r\n"
       "\t\tError! The string 3 in catalog file starts with space symbol.\r\n"},
      {"short blank-led line is not short", ok + " ab\r\n",
       "\t\tError! The string 2 in catalog file starts with space symbol.\r\n"},
      {"text before the first #", " x" + ok,
       "\t\tError! The catalog file must be ASCII file and start with '#' symbol.\r\n"},
      {"blank inside a member name", ok + "my cell.qnm 47.3 9.4\r\n",
       "\t\tError! QNM file 'my cell.qnm' in catalog on the string '2' has spaces in the name\r\n"},
      {"tab inside a member name", ok + "my\tcell.qnm 47.3 9.4\r\n",
       "\t\tError! QNM file 'my\tcell.qnm' in catalog on the string '2' has spaces in the name\r\n"},
      {"blank after the member name", ok + "cell.qnm 47.3 9.4\r\n", ""},
      {"last line without CR LF", ok + "my cell.qnm", ""},
      {"member name past the line buffer", ok + std::string(520, 'x') + " y.qnm 1\r\n", ""},
      {"text ends at a zero byte", ok + std::string("\0my cell.qnm 1\r\n", 16), ""},
      {"Cyrillic member name", ok + "\xEA\xE0 \xF0\xF2\xE0.qnm 1\r\n",
       "\t\tError! QNM file '\xD0\xBA\xD0\xB0 \xD1\x80\xD1\x82\xD0\xB0.qnm' in catalog on the string '2' has spaces "
       "in the name\r\n"},
  };
  for (const TextCase& c : cases) {
    kwtest::TempFolder folder;
    const auto opened = KitMap().write(folder.path() / "open");
    const auto tested = KitMap().member("Catalog", c.text).write(folder.path() / "test");
    // The clean map is passed as the opened one and the planted map as the tested one; swapping
    // them would leave the planted text out of the role this test is about.
    const auto result = qctest::checkReplaced(opened, tested);
    ASSERT_TRUE(result.produced) << c.name;
    // Equality on the whole section catches a surplus line as well as a missing one, which a
    // search for the expected text would let through.
    EXPECT_EQ(section(result.report, kCatalogSection), c.lines) << c.name;
  }
}

// Text before the first '#' only costs an error line in the table above, and its run still
// produces a report. With no '#' anywhere the run ends as not produced, but the report text must
// still hold the reason.
TEST(QcCatalogText, TextWithoutHashStopsTheTest) {
  kwtest::TempFolder folder;
  const auto opened = KitMap().write(folder.path() / "open");
  const auto tested = KitMap().member("Catalog", "no key here\r\n").write(folder.path() / "test");
  const auto result = qctest::checkReplaced(opened, tested);
  EXPECT_FALSE(result.produced);
  // The two literals join into one string, so the second error has to follow the first directly,
  // with no other line between them.
  EXPECT_NE(result.report.find("\t\tError! The catalog file must be ASCII file and start with '#' symbol.\r\n"
                               "\t\tError! The catalog file is not parsable.\r\n"),
            std::string::npos);
}

TEST(QcCatalogText, CopyHoldsExactlyTheMemberBytes) {
  kwtest::TempFolder folder;
  KitMap map;
  // The explicit length 17 counts the leading zero byte, the 14 characters of text and CR LF.
  // Without it the literal would add nothing, and the test could not tell a full copy from one cut
  // at the zero.
  const std::string bytes = map.catalogText() + std::string("\0after the zero\r\n", 17);
  const auto path = map.member("Catalog", bytes).write(folder.path());
  ASSERT_TRUE(check(path).produced);
  // The copy appears in the map's own folder. Comparing std::string values covers the length and
  // the bytes behind the zero.
  EXPECT_EQ(kwtest::readFile(folder.path() / "Kit.ctlg"), bytes);
}

struct RecordCase {
  const char* name;
  KitMap map;
  // Fragments that must occur in the report; their order and number of occurrences are not
  // checked.
  std::vector<std::string> present;
  // Fragments that must not occur anywhere in the report. The default lets a case leave the list
  // out.
  std::vector<std::string> absent = {};
};

TEST(QcCatalogRecords, RecordsAreReportedByKindAndValue) {
  // Exactly the permitted length: 32 bytes pass and one more is reported. The local title is
  // measured in its code page, where 32 letters and the byte E9 make 33, while the report shows
  // that last letter as the two UTF-8 bytes C3 A9.
  const std::string title32(32, 'T');
  // The unchanged kit names an overview map and no atlas towns. Adding '#searchGlobalTowns:'
  // therefore gives the "both" error, dropping '#overviewMap:' gives the "neither" error, and
  // doing both gives a map with atlas towns alone, for which the address and street search
  // sections must stay away. Expected texts are matched letter for letter, so they have to change
  // together with the report's wording.
  const RecordCase cases[] = {
      // A map of a region without points of interest has no POI search.
      {"detailed map without #mapPoi", KitMap().dropKey("#mapPoi:"),
       {"\t\tWarning! Catalog does not contain the record '#mapPoi'\r\n", "\t\tMap contains no POI search.\r\n"},
       {"Error! Catalog does not contain the record '#mapPoi:'", "Poi container is not initialized"}},
      {"#mapPoi naming a missing member", KitMap().dropMember("Kit.poi"),
       {"\t\tError! Map does not contain 'Kit.poi' referenced in catalog record '#mapPoi:'\r\n"}},
      {"road classification 0", KitMap().key("#roadClassified:", "0"),
       {"\t\tError! Catalog has a record with empty value '#roadClassified:'\r\n"}},
      {"title of 32 bytes", KitMap().key("#title:", title32), {}, {"longer than 32"}},
      {"title of 33 bytes", KitMap().key("#title:", title32 + "X"),
       {"\t\tError! '#title:' has record '" + title32 + "X' longer than 32.\r\n"}},
      {"local title in its code page", KitMap().key("#codepage:", "1252").key("#loctitle:", title32 + "\xE9"),
       {"\t\tError! '#loctitle:' has record '" + title32 + "\xC3\xA9' longer than 32.\r\n"}},
      {"missing number", KitMap().dropKey("#uniqueid:"),
       {"\t\tError! Catalog does not contain the record '#uniqueid:'\r\n"}},
      {"overview and atlas towns", KitMap().key("#searchGlobalTowns:", "Atlas.tnm").member("Atlas.tnm", "x"),
       {"\t\tError! Catalog contains both '#overviewMap:' and '#searchGlobalTowns:'\r\n",
        "\tAltas town search testing ->\r\n"}},
      {"region map", KitMap().key("#regionMap:", "1"),
       {"\t\tError! Map is region map, but does not contain record '#searchGlobalTowns:'\r\n"},
       {"'#roads:'"}},
      {"neither overview nor atlas towns", KitMap().dropKey("#overviewMap:"),
       {"\t\tError! Catalog does not contain neither '#overviewMap:' nor '#searchGlobalTowns:'\r\n"}},
      {"overview map without its atlas towns", KitMap().dropKey("#overviewMap:").key("#searchGlobalTowns:", "Atlas.tnm"),
       {"\t\tError! Map does not contain 'Atlas.tnm' referenced in catalog record '#searchGlobalTowns:'\r\n"},
       {"\tAddress file testing", "\tTesting of street search system"}},
      {"overview map with the searches its catalogue names",
       KitMap().dropKey("#overviewMap:").key("#searchGlobalTowns:", "Atlas.tnm").member("Atlas.tnm", "x"),
       {"\tAltas town search testing ->\r\n"},
       {"is not referenced in catalog"}},
      {"road search of another map", KitMap().key("#roads:", "Other.ist").member("Other.ist", "x"),
       {"\t\tError! In '#roads:' record 'Other' does not coinside with map name 'Kit'\r\n"}},
      {"missing traffic signs", KitMap().dropMember("Kit.tsg"),
       {"\t\tError! Map does not contain 'Kit.tsg' referenced in catalog record '#traffSigns'\r\n"}},
      {"missing jam statistics", KitMap().dropKey("#jamStatData:"),
       {"\t\tWarning! Catalog does not contain the record '#jamStatData:'\r\n"}},
      {"missing InfRouter member", KitMap().dropMember("router.qnm"), {"\t\tError! No InfRouter file in map\r\n"}},
  };
  for (const RecordCase& c : cases) {
    kwtest::TempFolder folder;
    const auto result = check(c.map.write(folder.path()));
    // Checked first because a missing fragment proves nothing about a run that stopped early. A
    // failure here leaves the test, so later cases do not run.
    ASSERT_TRUE(result.produced) << c.name;
    for (const std::string& text : c.present) EXPECT_NE(result.report.find(text), std::string::npos) << c.name << ": " << text;
    for (const std::string& text : c.absent) EXPECT_EQ(result.report.find(text), std::string::npos) << c.name << ": " << text;
  }
}

TEST(QcMandatoryFiles, MissingMembersAreReportedAndLetterCaseIsIgnored) {
  // The fragment "Router.ndx' file" keeps its closing quote on purpose: it occurs both in the
  // mandatory member error and in the route section's "not loaded" line, so the case with other
  // letters rules out both. The last case shows that 'address' is demanded only while the
  // catalogue has '#overviewMap:'.
  const RecordCase cases[] = {
      // The streets are searched all the same.
      {"no address", KitMap().dropMember("address"),
       {"\t\tError! Map does not contain 'address' file that contain buildings number.\r\n",
        "\tTesting of street search system"},
       {"\tAddress file testing"}},
      {"no route index", KitMap().dropMember("Router.ndx"),
       {"\t\tError! Map does not contain 'Router.ndx' file or or letter mix\r\n"}},
      {"route index in other letters", KitMap().dropMember("Router.ndx").member("ROUTER.ndx", "x"), {}, {"Router.ndx' file"}},
      {"address only with an overview map", KitMap().dropKey("#overviewMap:").dropMember("address"), {},
       {"'address' file", "\tAddress file testing"}},
  };
  for (const RecordCase& c : cases) {
    kwtest::TempFolder folder;
    const auto result = check(c.map.write(folder.path()));
    ASSERT_TRUE(result.produced) << c.name;
    // The full report is appended because some expected texts, such as the street search heading,
    // stand outside the mandatory files section.
    const std::string lines = section(result.report, "Mandatory files presence testing") + result.report;
    for (const std::string& text : c.present) EXPECT_NE(lines.find(text), std::string::npos) << c.name << ": " << text;
    for (const std::string& text : c.absent) EXPECT_EQ(result.report.find(text), std::string::npos) << c.name << ": " << text;
  }
}

// A member that fails its CRC-32 is named, whichever it is; the run still
// produces its report.
TEST(QcMandatoryFiles, DamagedMembersAreNamedWithTheirFault) {
  for (const char* member : {"Router.ndx", "address", "Kit.ist"}) {
    kwtest::TempFolder folder;
    const std::string path = KitMap().write(folder.path());
    // Written under the same file name, so the path already held now leads to the damaged archive.
    folder.write(std::filesystem::path(path).filename().string(), kwtest::withWrongCrc(kwtest::readFile(path), member));
    const auto result = check(path);
    ASSERT_TRUE(result.produced) << member;
    const std::string lines = section(result.report, "Mandatory files presence testing");
    EXPECT_NE(lines.find(std::string("\t\tError! File '") + member + "' is damaged: "), std::string::npos)
        << member << ": " << lines;
    EXPECT_NE(lines.find("checksum mismatch"), std::string::npos) << lines;
  }
}

// The members are tested on several readers at once; the report still names
// each damaged one once, in the archive's order.
TEST(QcMandatoryFiles, SeveralDamagedMembersAreNamedOnceEachInTheArchiveOrder) {
  kwtest::TempFolder folder;
  const std::string path = KitMap().write(folder.path());
  const std::vector<std::string> damaged = {"Kit.ist", "Router.ndx", "address", "router.qnm"};
  std::string bytes = kwtest::readFile(path);
  // Every pass works on the result of the one before, so the wrong checksums add up in a single
  // archive.
  for (const std::string& member : damaged) bytes = kwtest::withWrongCrc(bytes, member);
  folder.write(std::filesystem::path(path).filename().string(), bytes);
  const auto result = check(path);
  ASSERT_TRUE(result.produced);
  const std::string lines = section(result.report, "Mandatory files presence testing");
  // This is the ZIP signature of a central directory entry. Searching from here skips the local
  // headers, which hold the same names.
  const std::size_t directory = bytes.find("PK\x01\x02");
  std::vector<std::string> expected = damaged, named;
  // Sorts by where a name first occurs in the directory. A name added to the damaged list must
  // therefore not be part of another entry's name, or its position would be taken from the wrong
  // entry.
  std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
    return bytes.find(a, directory) < bytes.find(b, directory);
  });
  const std::string lead = "\t\tError! File '";
  for (std::size_t at = lines.find(lead); at != std::string::npos; at = lines.find(lead, at + 1)) {
    const std::size_t from = at + lead.size(), end = lines.find('\'', from);
    // Other errors can share the same lead, so the 14 characters from the closing quote on decide
    // whether the name counts.
    if (lines.compare(end, 14, "' is damaged: ") == 0) named.push_back(lines.substr(from, end - from));
  }
  // One comparison covers names, order and number: a member reported twice would make the list
  // longer than expected.
  EXPECT_EQ(named, expected) << lines;
}

}  // namespace
