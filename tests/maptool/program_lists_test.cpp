// Runs the list importers "Towns", "TownsA" and "ChinaPoi" of the KWMapTool
// program on folders of lists written here, reads their files back from the
// layout with this test's own checksum and loads them with the old town
// search loader.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/search/search_fixture.h"

using kwlib::maptool::KwStreamBinFile;
using kwlib::maptool::str_ToAngle;

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// A file as written, with the arrays its header places.
struct ListFileView {
  // The whole file in memory; every offset used below counts from its first byte.
  std::vector<std::uint8_t> bytes;
  explicit ListFileView(const std::filesystem::path& path) {
    const std::string text = kwtest::readFile(path);
    bytes.assign(text.begin(), text.end());
  }
  // Like f64, this has no bounds check, so the caller must know that the field lies inside the
  // file.
  std::uint32_t u32(std::size_t at) const { return loadU32le(bytes.data() + at); }
  double f64(std::size_t at) const { return platform::bytes::loadF64le(bytes.data() + at); }
  // Reads a header pair, the array's offset at "at" and its item count four bytes later, and
  // returns a copy of the items. An array reaching past the end of the file comes back empty, just
  // like one with a count of zero.
  std::vector<std::uint8_t> array(std::size_t at, std::uint32_t itemSize) const {
    const std::size_t offset = u32(at), size = std::size_t(u32(at + 4)) * itemSize;
    if (offset + size > bytes.size()) return {};
    return std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size);
  }
  // The checksum from its definition: Crc32 of the eight arrays, the records twice.
  std::uint32_t expectedChecksum() const {
    // Pairs of header position and item size. The pair at 80 is not among them; checkHead expects
    // it to be zero.
    const std::pair<std::size_t, std::uint32_t> arrays[] = {{72, 12}, {88, 1},  {96, 2},  {104, 8},
                                                            {112, 9}, {120, 1}, {128, 2}, {136, 1}};
    std::uint32_t sum = 0;
    for (const auto& [at, itemSize] : arrays) {
      const std::vector<std::uint8_t> items = array(at, itemSize);
      // The sum is unsigned 32-bit and wraps on overflow, so the order of the arrays does not
      // affect it.
      sum += searchfixture::crc(items.data(), items.size()) * (at == 136 ? 2 : 1);
    }
    return sum;
  }
};

// Reads 16-bit characters up to a zero or the end of the bytes; a single odd byte at the end is
// ignored. The position is in bytes, so an index counted in characters has to be doubled by the
// caller.
std::u16string wideAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::u16string text;
  for (; at + 1 < bytes.size() && loadU16le(bytes.data() + at) != 0; at += 2) text.push_back(loadU16le(bytes.data() + at));
  return text;
}

// The single-byte counterpart of wideAt, with the same stop at a zero or at the end.
std::string narrowAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::string text;
  for (; at < bytes.size() && bytes[at] != 0; ++at) text.push_back(static_cast<char>(bytes[at]));
  return text;
}

// Every index entry as "<word>/<region>" with the word read from its record.
std::vector<std::string> indexOf(const ListFileView& file, bool wide) {
  // An index entry has 9 bytes: a 32-bit offset, the 16-bit region number at 4 and a one-byte
  // distance at 8.
  const std::vector<std::uint8_t> index = file.array(112, 9), records = file.array(136, 1);
  std::vector<std::string> words;
  for (std::size_t at = 0; at + 9 <= index.size(); at += 9) {
    // Offset and distance add up to the word's byte position in the records. In a wide name such
    // as "р-н Vyborg", the word Vyborg starts 4 characters, or 8 bytes, after the start of the
    // name. The text read from there runs to the end of the name, not of the word, which is why
    // "Tver Old" and "Old" both appear as entries.
    const std::size_t word = loadU32le(index.data() + at) + std::size_t(index[at + 8]);
    std::string text;
    if (wide) {
      // Characters outside ASCII become '?', so the expected lists can be plain strings: "2-я
      // Rechka" reads as "2-? Rechka".
      for (char16_t c : wideAt(records, word)) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    } else {
      text = narrowAt(records, word);
    }
    words.push_back(text + "/" + std::to_string(loadU16le(index.data() + at + 4)));
  }
  return words;
}

// Opens the file and runs it through the old town loader. If the file cannot be opened, the stream
// is deleted here and *records is left alone, so callers set it to 0 first.
bool loadsAsOldTowns(const std::filesystem::path& path, std::uint32_t* records) {
  auto* stream = new KwStreamBinFile;
  if (!cStdFile_OpenRead(stream->file(), path.string().c_str())) {
    delete stream;
    return false;
  }
  SearchData data;
  SearchData_Init(&data);
  const bool loaded = SearchData_LoadTownsOld(&data, stream);
  *records = data.records.count;
  // The count has to be copied out before this call, since it belongs to data.
  SearchData_Destroy(&data);
  return loaded;
}

// Checks what all list files share. largestRecord is the expected size of the longest record,
// worked out by each test from its longest name.
void checkHead(const ListFileView& file, std::uint32_t largestRecord) {
  // The checks below read fields up to byte 192 without bounds checks, so the size has to be
  // established first.
  ASSERT_GE(file.bytes.size(), 368u);
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.begin() + 4), "ESWK");
  EXPECT_EQ(loadU16le(file.bytes.data() + 4), 6);
  EXPECT_EQ(loadU16le(file.bytes.data() + 8), 0);
  EXPECT_EQ(file.u32(20), 368u);
  EXPECT_EQ(file.u32(24), 2u) << "a town search";
  EXPECT_EQ(file.u32(28), largestRecord);
  EXPECT_EQ(file.u32(68), 0u) << "no flags";
  EXPECT_EQ(file.u32(80) | file.u32(84), 0u) << "no class codes";
  // The stamp changes from run to run, so it can only be tested for being set.
  EXPECT_NE(file.u32(188), 0u) << "the minute stamp";
  EXPECT_EQ(file.u32(16), file.expectedChecksum());
  EXPECT_EQ(file.u32(120 + 4) + file.u32(128 + 4), 0u) << "the extra arrays are empty";
  // The arrays follow the header in their order, the records last.
  std::uint32_t at = 368;
  // An empty array still has to carry the running offset. With two regions of 12 bytes at 368, the
  // next field must hold 392, and if that array is empty the one after it must hold 392 too.
  const std::pair<std::size_t, std::uint32_t> order[] = {{72, 12}, {88, 1},  {96, 2},  {104, 8},
                                                         {112, 9}, {120, 1}, {128, 2}, {136, 1}};
  for (const auto& [field, itemSize] : order) {
    EXPECT_EQ(file.u32(field), at) << field;
    at += file.u32(field + 4) * itemSize;
  }
  // Ending on the file size proves that no bytes follow the records.
  EXPECT_EQ(at, file.bytes.size());
}

TEST(MapToolLists, TownsFilesListsUnderRegionsAndIndexesTheirWords) {
  kwtest::TempFolder folder;
  // "Moscow_1": main town given in other letter case, region flag 1; the
  // names in code page 1251.
  folder.write("in/Moscow_1.txt", "1|Moscow region|1251|moscow|1\r\nMoscow|55.75|37.5\r\n"
                                  "\xF0-\xED Vyborg|60,75|28.75\r\n2-\xFF Rechka|43.25|132\r\nOzero B|56|38\r\n");
  folder.write("in/Moscow.txt", "1|x|1251\r\nMOSCOW|56|37\r\n");
  folder.write("in/Tver_2.txt", "1|Tver|1252|Tver\r\nTver \"Old\"|56.75|35.75\r\n");
  // Neither this file nor the hidden one may add a region or a word. The hidden town at 1|1 would
  // also pull the rectangle's lower corner down to 1.
  folder.write("in/notes.txt", "Not a list|1|2\r\n");
  folder.write("in/.hidden.txt", "1|x|1251\r\nHidden|1|1\r\n");
  const std::string out = (folder.path() / "t.tnm").string();
  const Result result = runMapTool({"Type=Towns", "InFolder=" + (folder.path() / "in").string(), "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");

  const ListFileView file(out);
  checkHead(file, 2 * 10 + 14);  // "р-н Vyborg" and "2-я Rechka" have 10 characters
  // Regions: Moscow (both lists, the flag of the first listed), Tver.
  const std::vector<std::uint8_t> regions = file.array(72, 12), names = file.array(96, 2);
  // Two regions of 12 bytes each; an assertion, because the lines below index into both.
  ASSERT_EQ(regions.size(), 24u);
  EXPECT_EQ(loadU32le(regions.data()), 0xFFFFFFFFu);
  EXPECT_EQ(loadU16le(regions.data() + 4), 0) << "Moscow.txt comes first, without the flag";
  // A region keeps the start of its name at byte 8 as a count of characters, hence the doubling.
  EXPECT_EQ(wideAt(names, 2 * loadU32le(regions.data() + 8)), u"Moscow");
  EXPECT_EQ(wideAt(names, 2 * loadU32le(regions.data() + 12 + 8)), u"Tver");
  EXPECT_EQ(file.u32(88 + 4), 0u) << "no single-byte region names";
  // The main towns of each list are flagged, the other list's "MOSCOW" not.
  const std::vector<std::uint8_t> records = file.array(136, 1);
  std::vector<std::string> flagged;
  // Records have no length field, so the walk has to measure each name: 12 bytes, the characters
  // and a 16-bit zero. "Moscow" takes 12 + 2 * 7 = 26 bytes. The flag of a main town is the 32-bit
  // value at 8.
  for (std::size_t at = 0; at < records.size();) {
    const std::u16string name = wideAt(records, at + 12);
    if (loadU32le(records.data() + at + 8) == 1) flagged.push_back(std::string(name.begin(), name.end()));
    at += 12 + 2 * (name.size() + 1);
  }
  // The Tver list names "Tver" as its main town, but its entry is stored as "Tver Old", so it is
  // not flagged.
  EXPECT_EQ(flagged, (std::vector<std::string>{"Moscow"}));
  // Words sorted ignoring case, then by name, then region (equal ones in
  // list order); prefixes skipped, quotes dropped.
  EXPECT_EQ(indexOf(file, true), (std::vector<std::string>{"2-? Rechka/0", "MOSCOW/0", "Moscow/0", "Old/1",
                                                           "Ozero B/0", "Rechka/0", "Tver Old/1", "Vyborg/0"}));
  // The letter table up to "V": "M" has two entries from 1.
  const std::vector<std::uint8_t> letters = file.array(104, 8);
  // The table is indexed directly by character and stops at the highest one in use: 'V' is 86,
  // which gives 87 entries of 8 bytes. An entry holds the first index position and the number of
  // words; a letter without words has 0xFFFFFFFF as its position.
  ASSERT_EQ(letters.size(), 8u * ('V' + 1));
  EXPECT_EQ(loadU32le(letters.data() + 8 * 'M'), 1u);
  EXPECT_EQ(loadU32le(letters.data() + 8 * 'M' + 4), 2u);
  EXPECT_EQ(loadU32le(letters.data() + 8 * 'A'), 0xFFFFFFFFu);
  // The rectangle in degrees.
  EXPECT_NEAR(file.f64(32), 43.25, 1e-6);
  EXPECT_NEAR(file.f64(40), 28.75, 1e-6);
  EXPECT_NEAR(file.f64(48), 60.75, 1e-6);
  EXPECT_NEAR(file.f64(56), 132.0, 1e-6);
  std::uint32_t loaded = 0;
  EXPECT_TRUE(loadsAsOldTowns(out, &loaded));
  // The loader's count is in bytes, not in records, so it equals the array size.
  EXPECT_EQ(loaded, records.size());
}

TEST(MapToolLists, TownsAKeepsSingleByteNamesAndFilesTitlesUnderListedRegions) {
  kwtest::TempFolder folder;
  // The title line gives the main town with a capital first letter, the town line in small
  // letters, both as code page 1251 bytes. The flag checked below depends on matching them without
  // regard to case.
  folder.write("in/Moscow_1.txt", "1|x|1251|\xCC\xEE\xF1\xEA\xE2\xE0\r\n\xEC\xEE\xF1\xEA\xE2\xE0|55.75|37.5\r\n");
  folder.write("in/Moscowregion_2.txt", "1|x|1251\r\nKlin/Maidarovo|56.25|36.75\r\n");
  folder.write("in/Tver.txt", "1|x|1251\r\nTorzhok|57|35\r\n");
  const std::string out = (folder.path() / "a.tnm").string();
  const Result result = runMapTool({"Type=TownsA", "InFolder=" + (folder.path() / "in").string(), "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const ListFileView file(out);
  // "Klin/Maidarovo" has 14 characters at one byte each, and the other 14 is the same constant
  // that the wide lists add.
  checkHead(file, 14 + 14);
  EXPECT_EQ(file.u32(72 + 4), 2u) << "Moscowregion_2 is filed under Moscow";
  const std::vector<std::uint8_t> narrowNames = file.array(88, 1);
  // Names are stored back to back, each closed by a zero byte. Three lists give two names because
  // the first two share a region.
  EXPECT_EQ(std::string(narrowNames.begin(), narrowNames.end()), std::string("Moscow") + '\0' + "Tver" + '\0');
  EXPECT_EQ(file.u32(96 + 4), 0u);
  // No "/" between words: "Klin/Maidarovo" is one word.
  EXPECT_EQ(indexOf(file, false),
            (std::vector<std::string>{"Klin/Maidarovo/0", "Torzhok/1", "\xEC\xEE\xF1\xEA\xE2\xE0/0"}));
  const std::vector<std::uint8_t> records = file.array(136, 1);
  EXPECT_EQ(loadU32le(records.data() + 8), 1u) << "the main town, compared ignoring case";
  // Keys of two upper-cased bytes: "KL", "МО", "TO".
  const std::vector<std::uint8_t> letters = file.array(104, 8);
  // The key is the first byte times 256 plus the second, after upper-casing. The small "\xEC\xEE"
  // becomes 0xCCCE, or 52430, the highest key here, so the table has 52431 entries.
  ASSERT_EQ(letters.size(), 8u * ((0xCCu << 8 | 0xCEu) + 1));
  EXPECT_EQ(loadU32le(letters.data() + 8 * ('K' << 8 | 'L')), 0u);
  EXPECT_EQ(loadU32le(letters.data() + 8 * ('T' << 8 | 'O')), 1u);
  EXPECT_EQ(loadU32le(letters.data() + 8 * (0xCCu << 8 | 0xCEu)), 2u);
  std::uint32_t loaded = 0;
  EXPECT_TRUE(loadsAsOldTowns(out, &loaded));
}

// A folder without lists is a success, not an error: the file is the bare header, its offsets all
// 368 and its counts zero.
TEST(MapToolLists, AnEmptyFolderWritesEmptyArrays) {
  kwtest::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "in");
  const std::string out = (folder.path() / "e.tnm").string();
  const Result result = runMapTool({"Type=Towns", "InFolder=" + (folder.path() / "in").string(), "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const ListFileView file(out);
  checkHead(file, 0);
  EXPECT_EQ(file.bytes.size(), 368u);
  // The step of 8 visits all nine offset and count pairs, including the one at 80 that the
  // checksum leaves out.
  for (std::size_t at = 72; at <= 136; at += 8) EXPECT_EQ(file.u32(at + 4), 0u) << at;
}

TEST(MapToolLists, AListWithoutItsFirstRecordFailsWithItsMessage) {
  const struct {
    const char* type;
    const char* message;
  } cases[] = {{"Towns", "Error! In file 'Tver_2' the first record is not completted.\r\n"},
               {"TownsA", "Error!. In file 'Tver_2' the firs record is not completted.\r\n"}};
  for (const auto& c : cases) {
    // A new folder for each type keeps the log of one run from satisfying the check of the next.
    kwtest::TempFolder folder;
    // The first line has two fields, while the lists that are accepted have at least three.
    folder.write("in/Tver_2.txt", "1|x\r\nTver|56|35\r\n");
    const std::string out = (folder.path() / "t.tnm").string();
    const Result result = runMapTool({std::string("Type=") + c.type, "InFolder=" + (folder.path() / "in").string(),
                                      "OutFile=" + out});
    EXPECT_EQ(result.exitCode, 1) << c.type;
    EXPECT_EQ(result.output, "Failure to create file " + out) << c.type;
    // The reason goes to a log named after the output file; the program's own output names just
    // the file that failed.
    EXPECT_EQ(kwtest::readFile(folder.path() / "t.log"), c.message) << c.type;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.type;
  }
}

// Writes the byte order mark FF FE and then the low byte of each character before the high one, so
// 'T' becomes 54 00. The two-element list passed to append keeps the zero bytes.
std::string utf16(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
  return bytes;
}

TEST(MapToolLists, ChinaPoiReadsNumberedUtf16ListsIntoOneRegion) {
  kwtest::TempFolder folder;
  folder.write("Guangdong/POIcategories.txt", "");
  // Only the file with a nonzero number before ".txt" is read; number 0 and no number are both
  // skipped. Its lines come in pairs, a name and then latitude and longitude separated by a space.
  folder.write("Guangdong/food.12.txt", utf16(u"Dim Sum (Old)\r\n23.125 113.25\r\nTea\r\n22.5 114\r\n"));
  folder.write("Guangdong/fuel.0.txt", utf16(u"Skipped\r\n1 1\r\n"));
  folder.write("Guangdong/other.txt", utf16(u"Skipped\r\n1 1\r\n"));
  const std::string out = (folder.path() / "c.tnm").string();
  // The path ends in a slash, yet the region must still be named after the last folder.
  const std::string in = (folder.path() / "Guangdong").string() + "/";
  Result result = runMapTool({"Type=ChinaPoi", "InFolder=" + in, "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const ListFileView file(out);
  // "Dim Sum (Old)" has 13 characters of two bytes; the constant is 16 here, not the 14 of the
  // town lists.
  checkHead(file, 2 * 13 + 16);
  // The region name is single-byte although the place names are wide, so it sits in the array at
  // 88 and the index is read with wide set.
  const std::vector<std::uint8_t> names = file.array(88, 1);
  EXPECT_EQ(std::string(names.begin(), names.end()), std::string("Guangdong") + '\0');
  EXPECT_EQ(indexOf(file, true), (std::vector<std::string>{"(Old)/0", "Dim Sum (Old)/0", "Sum (Old)/0", "Tea/0"}));
  const std::vector<std::uint8_t> records = file.array(136, 1);
  // The first record is the first place of the list, so records keep list order while the index is
  // sorted. Coordinates are stored as the integers that str_ToAngle yields.
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(records.data())), str_ToAngle("23.125"));
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(records.data() + 4)), str_ToAngle("113.25"));
  std::uint32_t loaded = 0;
  EXPECT_TRUE(loadsAsOldTowns(out, &loaded));

  // The file was empty and still enough for the run above, so its presence is what counts.
  std::filesystem::remove(folder.path() / "Guangdong/POIcategories.txt");
  result = runMapTool({"Type=ChinaPoi", "InFolder=" + in, "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Failure to create file " + out) << "the categories file is needed";
}

TEST(MapToolLists, MissingKeysAreNamed) {
  // Each run leaves out exactly one keyword, so the message can only come from that one.
  for (const char* type : {"Towns", "TownsA", "ChinaPoi"}) {
    Result result = runMapTool({std::string("Type=") + type, "OutFile=x.tnm"});
    EXPECT_EQ(result.exitCode, 1) << type;
    EXPECT_EQ(result.output, "No 'InFolder=' keyword in command line\r\n") << type;
    result = runMapTool({std::string("Type=") + type, "InFolder=."});
    EXPECT_EQ(result.exitCode, 1) << type;
    EXPECT_EQ(result.output, "No 'OutFile=' keyword in command line\r\n") << type;
  }
}

}  // namespace
