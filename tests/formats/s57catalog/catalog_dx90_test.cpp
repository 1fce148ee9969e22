/*
 * Checks S57Cat_ReadDx90, which reads the CATD field of a DX90 catalogue into a list of entries
 * and a list of distinct files. Each test writes small catalogue files into a temporary folder,
 * reads one back and compares the entries, the captured messages and the pending error. The file
 * name matters as much as the content: it decides whether a file is read as a catalogue, taken as
 * a single cell or refused, and it supplies the name of a data set file that the catalogue fails
 * to list.
 */
#include <gtest/gtest.h>

#include "formats/s57catalog/s57_catalog.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57catalog/catalog_fixtures.h"

namespace {

using namespace catalog_test;
using formats_test::MessageCapture;
using iso8211_test::TempFolder;

// One entry of a DX90 CATD field; recd "" leaves RECD and COMT out.
Bytes dx90Entry(const std::string& firstCode, const std::string& file, const std::string& recd,
                const std::string& comment, const std::string& kind = "CAT") {
  // The parts up to the volume have fixed widths and no separators; UT ends the volume, the file
  // name and the comment. RECD also has a fixed width of five characters, so the comment follows
  // it directly.
  return "CD" + kind + "00001" + firstCode + "00000" + firstCode + "00001" + "N" + "V01X01" + UT + file + UT + recd +
         (recd.empty() ? "" : comment + UT);
}

TEST(S57CatalogDx90, CatalogueEntriesAndTheirDistinctFiles) {
  TempFolder folder;
  // Two of the three entries name the same file, hence three entries but only two files below.
  const Bytes field = dx90Entry("DS_AA", "DSAA0001.DDF", "00012", "first") +
                      dx90Entry("DS_AB", "DSAA0001.DDF", "00013", "second") +
                      dx90Entry("FT_AA", "FTAA0001.DDF", "00002", "") + FT;
  writeCatalogFile(folder.file("CTAA0001.DDF"), {field});
  MessageCapture capture;
  // The path is in lower case while the file on disk is in upper case, so the reader has to find
  // it regardless of case.
  CatalogPtr catalog(S57Cat_ReadDx90(folder.file("ctaa0001.ddf").c_str()));
  ASSERT_TRUE(catalog);
  EXPECT_TRUE(capture.all().empty());
  EXPECT_EQ(catalog->kind, S57CAT_KIND_DX90);
  ASSERT_EQ(catalog->dx90.size(), 3u);
  const S57Dx90Entry& first = catalog->dx90[0];
  EXPECT_EQ(first.codes[0], "DS_AA");
  EXPECT_EQ(first.codes[1], "00000");
  EXPECT_EQ(first.codes[3], "00001");
  EXPECT_EQ(first.flag, 'N');
  EXPECT_EQ(first.volm, "V01X01");
  EXPECT_EQ(first.file, "DSAA0001.DDF");
  EXPECT_EQ(first.recd, "00012");
  EXPECT_EQ(first.comt, "first");
  ASSERT_EQ(catalog->files.size(), 2u);
  EXPECT_EQ(catalog->files[1].file, "FTAA0001.DDF");
  // A code is matched by its beginning and without regard to case: "ft_" finds the entry FT_AA.
  EXPECT_STREQ(S57Cat_FindByCode(catalog.get(), "ft_"), "FTAA0001.DDF");
  EXPECT_FALSE(S57Cat_IsSingleDx90(catalog.get()));
}

TEST(S57CatalogDx90, EntryFaults) {
  struct Case {
    const char* name;
    Bytes field;
    bool read;
    std::vector<int> codes;
    std::size_t entries;
  };
  // After a bad RECD the reader looks for the next entry by its "CD"; the kind "_CT" shows that
  // "CAT" need not follow. Without a further entry the whole read fails, with 73 after 72.
  // substr(10) cuts off "CDCAT00001", which the ten characters in front replace. The "XXentry"
  // tail is 47 bytes long, so its length is not what fails, whereas the short field has only 34
  // bytes. The last case counts two entries, one read and one assumed.
  const std::vector<Case> cases = {
      {"no RECD", dx90Entry("DS_AA", "DSAA0001.DDF", "", "") + FT, true, {72}, 1},
      {"RECD not digits, next entry found",
       dx90Entry("DS_AA", "A.DDF", "0001x", "c") + dx90Entry("DS_AB", "B.DDF", "00002", "d", "_CT") + FT, true,
       {72}, 2},
      {"RECD not digits, no next entry", dx90Entry("DS_AA", "A.DDF", "0001x", "comment") + FT, false, {72, 73}, 0},
      {"digits after CD not digits", "CDCAT0x001" + dx90Entry("DS_AA", "A.DDF", "00001", "c").substr(10) + FT, false,
       {73}, 0},
      {"entry not beginning with CD", dx90Entry("DS_AA", "A.DDF", "00001", "c") + "XXentry" + Bytes(40, ' ') + FT,
       false, {73}, 0},
      {"field shorter than 39 bytes", Bytes("CDCAT00001DS_AA00000DS_AA00001N") + UT + UT + FT, false, {73}, 0},
      {"no data set entry", dx90Entry("FT_AA", "F.DDF", "00001", "c") + FT, true, {75}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    writeCatalogFile(folder.file("CTAA0001.DDF"), {c.field});
    MessageCapture capture;
    CatalogPtr catalog(S57Cat_ReadDx90(folder.file("CTAA0001.DDF").c_str()));
    EXPECT_EQ(catalog != nullptr, c.read);
    EXPECT_EQ(capture.codes(), c.codes);
    EXPECT_EQ(S57Log_GetError(), 0);
    if (catalog) {
      EXPECT_EQ(catalog->dx90.size(), c.entries);
    }
  }
}

TEST(S57CatalogDx90, AMissingDataSetEntryIsAssumed) {
  TempFolder folder;
  writeCatalogFile(folder.file("CTAB0002.DDF"), {dx90Entry("FT_AA", "F.DDF", "00001", "c") + FT});
  MessageCapture capture;
  CatalogPtr catalog(S57Cat_ReadDx90(folder.file("CTAB0002.DDF").c_str()));
  ASSERT_TRUE(catalog);
  EXPECT_EQ(capture.texts().back(), "   Assuming file name as DS*.DDF...");
  // The assumed entry is placed after those read. Its file name is the catalogue's own with CT
  // replaced by DS: CTAB0002.DDF gives DSAB0002.DDF.
  const S57Dx90Entry& assumed = catalog->dx90.back();
  EXPECT_EQ(assumed.codes[0], "DS_AA");
  EXPECT_EQ(assumed.codes[1], "00000");
  EXPECT_EQ(assumed.codes[2], "DS_AA");
  EXPECT_EQ(assumed.codes[3], "00001");
  EXPECT_EQ(assumed.flag, 'A');
  EXPECT_EQ(assumed.volm, "V01X01");
  EXPECT_EQ(assumed.file, "DSAB0002.DDF");
  EXPECT_EQ(assumed.comt, "Created by loader, did not exist in the data set");
  EXPECT_STREQ(S57Cat_FindByCode(catalog.get(), "DS_"), "DSAB0002.DDF");
}

TEST(S57CatalogDx90, SingleCellsAndDataSetFiles) {
  TempFolder folder;
  // The content is no CATD entry at all, which shows that a single cell gets its catalogue from
  // the file name alone.
  writeCatalogFile(folder.file("AB000001.DDF"), {"anything\x1e"});
  writeCatalogFile(folder.file("DSAB0001.DDF"), {"anything\x1e"});
  MessageCapture capture;
  CatalogPtr single(S57Cat_ReadDx90(folder.file("AB000001.DDF").c_str()));
  ASSERT_TRUE(single);
  EXPECT_TRUE(S57Cat_IsSingleDx90(single.get()));
  EXPECT_EQ(single->dx90[0].file, "AB000001.DDF");
  EXPECT_EQ(single->dx90[0].comt, "Created as single cell");
  ASSERT_EQ(single->files.size(), 1u);
  EXPECT_EQ(single->folder, folder.path().string() + "/");

  EXPECT_EQ(S57Cat_ReadDx90(folder.file("DSAB0001.DDF").c_str()), nullptr);
  // The refusal is left pending and not reported. S57Log_ClearError returns the code and removes
  // it, so it cannot carry over into later checks.
  EXPECT_EQ(S57Log_ClearError(), 74);
  EXPECT_EQ(S57Cat_ReadDx90(folder.file("AB999999.DDF").c_str()), nullptr);
  EXPECT_TRUE(capture.all().empty());
}

}  // namespace
