/*
 * Checks how an S-57 catalogue is found, read and searched. S57Cat_Read takes the path of a cell
 * or of a catalogue and returns a catalogue that the caller owns; for a cell with no catalogue
 * near it, one with a single entry is made. The find functions then work on the file list and
 * return pointers into it, or null. Messages are captured as they are reported, while a failed
 * search for an update leaves its error pending in the log, so the tests look at both.
 */
#include <gtest/gtest.h>

#include "formats/s57catalog/s57_catalog.h"
#include "support/tool/options.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57catalog/catalog_fixtures.h"

namespace {

using namespace catalog_test;
using formats_test::MessageCapture;
using iso8211_test::TempFolder;

// Four empty subfields, one for each limit of the cell, each ended by its own UT.
const Bytes kNoBounds(4, UT);

TEST(S57CatalogRead, ACellWithoutCatalogGetsOneMadeForIt) {
  TempFolder folder;
  const std::string cell = folder.file("cell.000");
  writeFile(cell, "cell");
  // Option 21 set to 1 makes the reader ignore catalogues. The catalogue made is the same for both
  // values; only the message about the missing file goes away.
  for (int ignoreCatalogs : {0, 1}) {
    SCOPED_TRACE(ignoreCatalogs);
    OptionScope option(21, ignoreCatalogs);
    MessageCapture capture;
    CatalogPtr catalog(S57Cat_Read(cell.c_str()));
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->files.size(), 1u);
    EXPECT_EQ(catalog->files[0].file, "cell.000");
    EXPECT_EQ(catalog->files[0].volm, "V01X01");
    EXPECT_EQ(catalog->files[0].impl, "BIN");
    EXPECT_EQ(catalog->files[0].comt, "Created without catalog");
    EXPECT_EQ(catalog->folder, folder.path().string() + "/");
    if (ignoreCatalogs) {
      EXPECT_TRUE(capture.all().empty());
    } else {
      ASSERT_EQ(capture.all().size(), 2u);
      // Two lines are captured but only one code, because the second line is a detail with the
      // path and has no code of its own.
      EXPECT_EQ(capture.codes(), std::vector<int>{88});
      EXPECT_NE(capture.texts()[0].find(" : ERROR LL0088 (T0528): No catalog file detected, cannot check CRC"),
                std::string::npos);
      EXPECT_EQ(capture.texts()[1], "   " + folder.file("CATALOG.031"));
    }
    // Nothing to update from: such a catalogue leaves no message pending.
    EXPECT_EQ(S57Cat_FindDataFile(1, cell.c_str(), catalog.get()), nullptr);
    EXPECT_EQ(S57Log_GetError(), 0);
  }
  // A catalogue is made only for a cell that exists; a missing file gives null.
  EXPECT_EQ(S57Cat_Read(folder.file("missing.000").c_str()), nullptr);
}

TEST(S57CatalogRead, CatalogueIsFoundBesideTheCellOrInEncRoot) {
  struct Case {
    const char* catalog;
    const char* cell;
  };
  // The name may end in .030 or .031 and be in either case. For a cell in a subfolder the
  // catalogue is looked for in ENC_ROOT above it.
  const Case cases[] = {
      {"CATALOG.030", "CELL.000"},
      {"catalog.031", "CELL.000"},
      {"ENC_ROOT/CATALOG.030", "ENC_ROOT/GB/CELL.000"},
      {"ENC_ROOT/CATALOG.031", "ENC_ROOT/GB/CELL.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalog);
    TempFolder folder;
    // Made for every case, since opening an output file does not create missing folders.
    std::filesystem::create_directories(folder.path() / "ENC_ROOT" / "GB");
    writeFile(folder.file(c.cell), "cell");
    // The entry names GB\CELL.000 even where the cell lies directly in the folder; reading the
    // catalogue does not depend on the cell being listed in it.
    writeCatalogFile(folder.file(c.catalog), {catd(1, "CATALOG.031", "ASC", kNoBounds, "", ""),
                                              catd(2, "GB\\CELL.000", "BIN", kNoBounds, "1A2B", "")});
    MessageCapture capture;
    CatalogPtr catalog(S57Cat_Read(folder.file(c.cell).c_str()));
    ASSERT_TRUE(catalog);
    EXPECT_TRUE(capture.all().empty());
    ASSERT_EQ(catalog->files.size(), 2u);
    // The CRC is stored as hexadecimal text and read as a number.
    EXPECT_EQ(catalog->files[1].crcs, 0x1A2Bu);
    // The catalogue can be read through its own path too.
    CatalogPtr direct(S57Cat_Read(folder.file(c.catalog).c_str()));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->files.size(), 2u);
  }
}

TEST(S57CatalogRead, BrokenRecordsNameTheirMissingSubfield) {
  // The head stops right after IMPL, which has a fixed width of three characters, so the first
  // limit follows without a separator.
  const Bytes head = "CD0000000002CELL.000" + Bytes{UT, UT} + "V01X01" + UT + "BIN";
  struct Case {
    const char* name;
    Bytes field;
    const char* message;
    bool unterminated;  // the record is also reported as damaged first
  };
  // FT ends the last subfield given, and the message names the one that should have come next:
  // after three limits that is ELON, after four CRCS. The record without FILE has no terminator at
  // all, so its structure is reported before its content.
  const Case cases[] = {
      {"nine subfields", head + "1" + UT + "2" + UT + "3" + FT, "bad ELON", false},
      {"no CRC", head + "1" + UT + "2" + UT + "3" + UT + "4" + FT, "bad CRCS", false},
      {"no FILE", Bytes("CD0000000002CELL.000"), "bad FILE", true},
      {"RCID zero", catd(0, "CELL.000", "BIN", kNoBounds, "", ""), "bad RCID", false},
      {"RCID not digits", Bytes("CD00000000x2CELL.000") + UT + FT, "bad RCID", false},
      {"short RCID", Bytes("CD0002") + FT, "bad RCID", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // The first record is good, so a null result shows that one broken record discards the whole
    // catalogue.
    writeCatalogFile(folder.file("CATALOG.031"), {catd(1, "CATALOG.031", "ASC", kNoBounds, "", ""), c.field});
    MessageCapture capture;
    EXPECT_EQ(S57Cat_Read(folder.file("CATALOG.031").c_str()), nullptr);
    const std::vector<std::string> texts = capture.texts();
    ASSERT_EQ(texts.size(), c.unterminated ? 4u : 2u);
    if (c.unterminated) {
      EXPECT_NE(texts[0].find("ERROR LL0031: Bad structure of DR directory"), std::string::npos);
    }
    // The last two lines are the message and its detail; an unterminated record puts two further
    // lines in front of them.
    const std::size_t at = texts.size() - 2;
    EXPECT_NE(texts[at].find("CATALOG.031, DR starting at hex"), std::string::npos);
    EXPECT_NE(texts[at].find("ERROR LL0073: Bad format of CATD record"), std::string::npos);
    EXPECT_EQ(texts[at + 1], std::string("   ") + c.message);
  }
}

TEST(S57CatalogRead, UnexpectedDataAfterTheCommentIsReportedAndTheEntryKept) {
  TempFolder folder;
  writeCatalogFile(folder.file("CATALOG.031"),
                   {catd(1, "CATALOG.031", "ASC", kNoBounds, "", ""),
                    Bytes("CD0000000002CELL.000") + UT + UT + "V01X01" + UT + "BIN" + kNoBounds + UT + "c" + UT + "more" + FT});
  MessageCapture capture;
  // Code 73 also stands for the broken records that end a read, but here every subfield was
  // complete before the surplus began, so the catalogue is still returned.
  CatalogPtr catalog(S57Cat_Read(folder.file("CATALOG.031").c_str()));
  ASSERT_TRUE(catalog);
  ASSERT_EQ(catalog->files.size(), 2u);
  EXPECT_EQ(catalog->files[1].comt, "c");
  EXPECT_EQ(capture.codes(), std::vector<int>{73});
  EXPECT_EQ(capture.texts().back(), "   record contains unexpected data");
}

TEST(S57CatalogRead, ARecordThatIsNoCatalogueRecordEndsTheReadSilently) {
  TempFolder folder;
  writeCatalogFile(folder.file("CATALOG.031"), {catd(1, "CATALOG.031", "ASC", kNoBounds, "", ""), "XX0000000002\x1e"});
  writeFile(folder.file("CELL.000"), "cell");
  MessageCapture capture;
  // The cell exists, yet no catalogue is made for it: that happens only when none is found, not
  // when one is found and cannot be read.
  EXPECT_EQ(S57Cat_Read(folder.file("CELL.000").c_str()), nullptr);
  EXPECT_TRUE(capture.all().empty());
}

TEST(S57CatalogFind, FilesAreFoundByNameCodeAndUpdateNumber) {
  S57Catalog catalog;
  catalog.kind = S57CAT_KIND_EDITION3;
  // The separators are mixed on purpose, since the searches below must treat both kinds of slash
  // alike.
  for (const char* file : {"CATALOG.031", "GB\\GB5X01SW.000", "GB/GB5X01SW.001", "GB\\GB5X01SW.002", "README.TXT"}) {
    S57CatalogEntry entry;
    entry.file = file;
    catalog.files.push_back(entry);
  }
  // The path matches when it ends in the entry's own path, ignoring case. The folder counts too:
  // the same file name under XX is not found.
  EXPECT_EQ(S57Cat_FindFile(&catalog, "/data/ENC_ROOT/gb/gb5x01sw.000"), &catalog.files[1]);
  EXPECT_EQ(S57Cat_FindFile(&catalog, "C:\\ENC_ROOT\\GB\\GB5X01SW.001"), &catalog.files[2]);
  EXPECT_EQ(S57Cat_FindFile(&catalog, "/data/XX/GB5X01SW.000"), nullptr);
  // A null path gives the first entry of the list.
  EXPECT_EQ(S57Cat_FindFile(&catalog, nullptr), &catalog.files[0]);
  EXPECT_STREQ(S57Cat_FindByCode(&catalog, "readme"), "README.TXT");
  EXPECT_EQ(S57Cat_FindByCode(&catalog, "XX"), nullptr);

  MessageCapture capture;
  // Here the folder is ignored and only the cell's name counts; update number 2 selects the
  // extension .002.
  EXPECT_STREQ(S57Cat_FindDataFile(2, "/other/folder/gb5x01sw.000", &catalog), "GB\\GB5X01SW.002");
  EXPECT_STREQ(S57Cat_FindDataFile(1, "GB5X01SW.000", &catalog), "GB/GB5X01SW.001");
  EXPECT_EQ(S57Log_GetError(), 0);
  // Update 0 gives null without an error, whereas update 3, which is not listed, leaves 428
  // pending.
  EXPECT_EQ(S57Cat_FindDataFile(0, "GB5X01SW.000", &catalog), nullptr);
  EXPECT_EQ(S57Log_GetError(), 0);
  EXPECT_EQ(S57Cat_FindDataFile(3, "GB5X01SW.000", &catalog), nullptr);
  EXPECT_EQ(S57Log_GetError(), 428);
  // Cleared here so that the 0 expected in the next block comes from that call alone.
  S57Log_ClearError();
  {
    // With catalogues ignored, a missing update is no longer an error, though the result is still
    // null.
    OptionScope ignore(21, 1);
    EXPECT_EQ(S57Cat_FindDataFile(3, "GB5X01SW.000", &catalog), nullptr);
    EXPECT_EQ(S57Log_GetError(), 0);
  }
  EXPECT_TRUE(capture.all().empty());
}

}  // namespace
