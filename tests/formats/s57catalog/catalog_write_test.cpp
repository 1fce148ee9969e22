/*
 * Writes S-57 exchange set catalogues through the S57Cat calls and checks them by reading back, by
 * searching the raw bytes and by asking for things that must be refused. A catalogue is made from
 * the path of a file in the target folder; entries come from S57Cat_AddFile or are pushed into its
 * file list, and S57Cat_Write then puts CATALOG.031 or CATALOG.030 in that folder. Entry 0
 * describes the catalogue itself, so added files start at index 1.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

#include "formats/s57catalog/s57_catalog.h"
#include "support/tool/options.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57catalog/catalog_fixtures.h"

namespace {

using namespace catalog_test;
using formats_test::MessageCapture;
using iso8211_test::TempFolder;

// The reference for the entries' crcs: zlib's CRC-32, started from 0, over the whole file as it
// lies on disk.
std::uint32_t zlibCrc(const std::string& path) {
  const Bytes bytes = readFile(path);
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(S57CatalogWrite, AnExchangeSetReadsBackWithItsEntriesAndCrcs) {
  TempFolder folder;
  writeFile(folder.file("GB5X01SW.000"), Bytes(5000, 'c'));
  writeFile(folder.file("GB5X01SW.001"), "an update");
  // South, west, north, east in radians: 0.8 is about 45.8 degrees north.
  const double bounds[4] = {0.8, -0.1, 0.81, -0.09};
  MessageCapture capture;
  CatalogPtr catalog(S57Cat_CreateExchangeSet31(folder.file("GB5X01SW.000").c_str()));
  ASSERT_TRUE(catalog);
  EXPECT_EQ(S57Cat_AddFile(catalog.get(), folder.file("GB5X01SW.000").c_str(), S57CAT_FILE_CELL, ".Cell file.", bounds), 0);
  EXPECT_EQ(S57Cat_AddFile(catalog.get(), folder.file("GB5X01SW.001").c_str(), S57CAT_FILE_DATA, ".Update file.", nullptr), 0);
  // README.TXT does not exist yet: adding it as a text file creates it, and its entry keeps a crc
  // of 0.
  EXPECT_EQ(S57Cat_AddFile(catalog.get(), folder.file("README.TXT").c_str(), S57CAT_FILE_TEXT, "", nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.file("README.TXT")));
  EXPECT_EQ(S57Cat_Write(catalog.get()), 0);
  ASSERT_TRUE(std::filesystem::exists(folder.file("CATALOG.031")));

  // The path is the cell's, not the catalogue's: the reader finds CATALOG.031 in the same folder.
  CatalogPtr read(S57Cat_Read(folder.file("GB5X01SW.000").c_str()));
  ASSERT_TRUE(read);
  // The message is evaluated on failure alone, so front() is not called on an empty list.
  EXPECT_TRUE(capture.all().empty()) << capture.texts().front();
  EXPECT_EQ(read->kind, S57CAT_KIND_EDITION3);
  EXPECT_EQ(read->folder, folder.path().string() + "/");
  // Must stop the test on a mismatch, since the loop below indexes the four expected rows by the
  // same i.
  ASSERT_EQ(read->files.size(), 4u);
  struct Expected {
    const char* file;
    const char* impl;
    const char* comment;
    std::uint32_t crc;
  };
  const Expected expected[] = {
      {"CATALOG.031", "ASC", "Exchange Set Catalog file...", 0},
      {"GB5X01SW.000", "BIN", ".Cell file.", zlibCrc(folder.file("GB5X01SW.000"))},
      {"GB5X01SW.001", "BIN", ".Update file.", zlibCrc(folder.file("GB5X01SW.001"))},
      {"README.TXT", "TXT", "", 0},
  };
  for (std::size_t i = 0; i < read->files.size(); ++i) {
    const S57CatalogEntry& entry = read->files[i];
    SCOPED_TRACE(entry.file);
    EXPECT_EQ(entry.file, expected[i].file);
    EXPECT_EQ(entry.impl, expected[i].impl);
    EXPECT_EQ(entry.volm, "V01X01");
    EXPECT_EQ(entry.comt, expected[i].comment);
    EXPECT_EQ(entry.crcs, expected[i].crc);
    // The entry in memory must agree with the one read from the file.
    EXPECT_EQ(entry.crcs, catalog->files[i].crcs);
  }
  // Twelve decimals of a degree, as the next test finds in CATALOG.030, round by at most 5e-13
  // degrees or about 9e-15 radians, well inside 1e-13.
  EXPECT_NEAR(read->files[1].slat, bounds[0], 1e-13);
  EXPECT_NEAR(read->files[1].wlon, bounds[1], 1e-13);
  EXPECT_NEAR(read->files[1].nlat, bounds[2], 1e-13);
  EXPECT_NEAR(read->files[1].elon, bounds[3], 1e-13);
  EXPECT_EQ(read->files[2].slat, 0.0);
  // Keeps the crc comparison meaningful: with a reference of 0, an entry left unset would match
  // too.
  EXPECT_NE(zlibCrc(folder.file("GB5X01SW.000")), 0u);
}

TEST(S57CatalogWrite, CatdFieldsAreWrittenAsTheFormatSays) {
  TempFolder folder;
  CatalogPtr catalog(S57Cat_CreateExchangeSet30(folder.file("x").c_str()));
  ASSERT_TRUE(catalog);
  // Pushed straight into the list, so no CELL.000 has to exist and the crc can be a recognisable
  // value. The bounds left unset come out as 0.000000000000.
  S57CatalogEntry cell;
  cell.file = "CELL.000";
  cell.impl = "BIN";
  cell.volm = "V01X01";
  cell.slat = -M_PI / 4;
  cell.elon = M_PI;
  cell.crcs = 0x12345678;
  cell.comt = "c";
  catalog->files.push_back(cell);
  for (int option : {1, 0}) {
    OptionScope crcOrder(23, option);
    EXPECT_EQ(S57Cat_Write(catalog.get()), 0);
    const Bytes bytes = readFile(folder.file("CATALOG.030"));
    const Bytes crc = option ? "12345678" : "78563412";
    // Empty texts still get their 0x1F: five follow ASC, for four bounds and the crc. The literals
    // are split because a hex escape would swallow a following A, B, E, c or digit.
    EXPECT_NE(bytes.find("CD0000000001CATALOG.030\x1f\x1fV01X01\x1f" "ASC\x1f\x1f\x1f\x1f\x1f" "Exchange Set Catalog file...\x1f\x1e"),
              Bytes::npos);
    EXPECT_NE(bytes.find("CD0000000002CELL.000\x1f\x1fV01X01\x1f" "BIN-45.000000000000\x1f" "0.000000000000\x1f"
                         "0.000000000000\x1f" "180.000000000000\x1f" + crc + "\x1f" "c\x1f\x1e"),
              Bytes::npos)
        << option;
    EXPECT_EQ(bytes.substr(bytes.find("00001\x1e"), 6), "00001\x1e");
  }
}

TEST(S57CatalogWrite, WritingAndAddingRefuseWhatTheyCannotDo) {
  TempFolder folder;
  writeFile(folder.file("DATA.GIF"), "gif");
  writeFile(folder.file("DATA.GZ"), "gz");
  const double bounds[4] = {};
  CatalogPtr catalog(S57Cat_CreateExchangeSet31(folder.file("CELL.000").c_str()));
  ASSERT_TRUE(catalog);
  struct Case {
    const char* name;
    const char* file;
    int kind;
    const double* bounds;
    int result;
  };
  // DATA.GIF and DATA.GZ exist, so their refusals come from the null bounds (-1) and the
  // two-letter extension (1), not from a missing file.
  const Case cases[] = {
      {"cell without bounds", "DATA.GIF", S57CAT_FILE_CELL, nullptr, -1},
      {"missing cell", "MISSING.000", S57CAT_FILE_CELL, bounds, 1},
      {"missing data file", "MISSING.001", S57CAT_FILE_DATA, nullptr, 1},
      {"other kind with a short extension", "DATA.GZ", 9, nullptr, 1},
      {"other kind", "DATA.GIF", 9, nullptr, 0},
      {"text file in a missing folder", "NO/README.TXT", S57CAT_FILE_TEXT, nullptr, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S57Cat_AddFile(catalog.get(), folder.file(c.file).c_str(), c.kind, nullptr, c.bounds), c.result) << c.name;
  }
  // The failed text file came after DATA.GIF, so a refused file leaves no entry at the end of the
  // list.
  EXPECT_EQ(catalog->files.back().impl, "GIF");
  EXPECT_EQ(catalog->files.back().crcs, zlibCrc(folder.file("DATA.GIF")));
  EXPECT_EQ(S57Cat_AddFile(nullptr, "x", S57CAT_FILE_DATA, nullptr, nullptr), -1);
  EXPECT_EQ(S57Cat_AddFile(catalog.get(), nullptr, S57CAT_FILE_DATA, nullptr, nullptr), -1);

  EXPECT_EQ(S57Cat_Write(nullptr), 1);
  // Without the catalogue's own entry in front, writing gives 2 and leaves no file behind.
  catalog->files.erase(catalog->files.begin());
  EXPECT_EQ(S57Cat_Write(catalog.get()), 2);
  EXPECT_FALSE(std::filesystem::exists(folder.file("CATALOG.031")));
  EXPECT_EQ(S57Cat_CreateExchangeSet31(nullptr), nullptr);

  // Creating succeeds for a folder that does not exist; the failure shows when the file is
  // written.
  CatalogPtr unwritable(S57Cat_CreateExchangeSet31("/nonexistent/folder/CELL.000"));
  ASSERT_TRUE(unwritable);
  EXPECT_EQ(S57Cat_Write(unwritable.get()), -1);
}

}  // namespace
