// The attribute exchange file: what copying writes and what pasting does.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor/attr_exchange.h"
#include "platform/win/files.h"
#include "tests/editor/attr_fixture.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using editor::AttrRow;

// Sends the exchange file of each test to a temporary folder named after the process. The base
// SetUp runs first and the base TearDown last, because rows() needs the dictionary that the base
// opens and closes.
class AttrExchange : public AttrFixture {
 protected:
  void SetUp() override {
    AttrFixture::SetUp();
    m_folder = fs::temp_directory_path() / ("attr_exchange_" + std::to_string(::getpid()));
    // The name depends on the process id alone, so tests run in one process share the folder.
    // Emptying it keeps a file left by one test from being read by the next; FileErrors relies on
    // finding no file at its start.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    platform::win::setProgramFolderForTesting(m_folder);
  }
  void TearDown() override {
    // The override is dropped before the folder is deleted, so the program folder does not point
    // at a directory that is gone.
    platform::win::setProgramFolderForTesting({});
    fs::remove_all(m_folder);
    AttrFixture::TearDown();
  }
  // Makes absent rows without an editor, in the order given. The tests address them by index, and
  // the order also decides the order of the copied lines.
  std::vector<AttrRow> rows(std::initializer_list<const char*> attrs) {
    std::vector<AttrRow> made;
    for (const char* attr : attrs) made.push_back(row(attr));
    return made;
  }
  fs::path m_folder;
};

TEST_F(AttrExchange, CopyWritesCheckedPresentValuesFromTheLastRow) {
  auto sheet = rows({"ENUM", "LIST", "LIST16", "INT", "UINT", "SMALL", "REAL", "REAL1", "DATE", "TEXT", "SHORT",
                     "EXTOBJ", "MSKPOL", "USHORT", "CODE"});
  sheet[0].SetValue(Bytes{3}.data());
  sheet[1].SetValue(Bytes{2, 1, 3}.data());
  // The 16-bit list has a two-byte count and two-byte entries: count 1, entry 2. It comes out as
  // "2" without a separator, while the two entries of LIST come out as "1;3;".
  sheet[2].SetValue(Bytes{1, 0, 2, 0}.data());
  sheet[3].SetValue(le(static_cast<std::uint32_t>(-7), 4).data());
  sheet[4].SetValue(le(4000000000u, 4).data());
  sheet[5].SetValue(Bytes{127}.data());  // null
  sheet[6].SetValue(f64(2.5).data());
  sheet[7].SetValue(f64(0.25).data());
  sheet[8].SetValue(le(20070305, 4).data());
  sheet[9].SetValue(text("A:\xe9").data());
  sheet[10].SetValue(le(5, 2).data());
  sheet[10].checked = 0;
  sheet[11].SetValue(le(1, 4).data());
  sheet[12].SetValue(text("mask").data());
  // USHORT stays absent; CODE is checked and present.
  sheet[14].SetValue(Bytes{'N', 'O'}.data());
  // The rows are walked from index 14 down to 0. SHORT is missing because it is unchecked and
  // USHORT because it is absent; EXTOBJ and MSKPOL are checked and present but still get no line.
  // The type decides the number format: 2.5 in REAL has six decimals, 0.25 in REAL1 has one and
  // becomes 0.2.
  EXPECT_EQ(editor::FormatExchangeText(1651, sheet),
            "1651\r\n"
            "10:NO\r\n"
            "8:\\u0041\\u003a\\u00e9\r\n"
            "9:05.03.2007\r\n"
            "11:0.2\r\n"
            "3:2.500000\r\n"
            "4:<empty>\r\n"
            "250:4000000000\r\n"
            "6:-7\r\n"
            "22:2\r\n"
            "2:1;3;\r\n"
            "1:3\r\n");
}

TEST_F(AttrExchange, CopyThenPasteGivesTheSameValues) {
  auto source = rows({"ENUM", "LIST", "LIST16", "INT", "UINT", "SMALL", "REAL", "DATE", "TEXT", "TIME", "CODE", "WIDE"});
  source[0].SetValue(Bytes{2}.data());
  // Three entries with a zero in the middle: the zero has to keep its place through the text form.
  source[1].SetValue(Bytes{3, 1, 0, 3}.data());
  source[2].SetValue(Bytes{2, 0, 3, 0, 1, 0}.data());
  source[3].SetValue(le(123456, 4).data());
  source[4].SetValue(le(4000000000u, 4).data());
  // 127 is the null of this type. It travels as "<empty>" and must come back as a present null,
  // not as an absent value.
  source[5].SetValue(Bytes{127}.data());
  source[6].SetValue(f64(-1.25).data());
  source[7].SetValue(le(20240229, 4).data());
  // A type 8 text survives any character: separators, line ends, other scripts.
  const Bytes wide{27, 2, ':', 0, '\r', 0, '\n', 0, '|', 0, 0x3B, 0x04, 0x00, 0x4E, 0, 0};
  // Units are stored low byte first, so 0x3B 0x04 is U+043B. Zero bytes occur inside units, which
  // means the text ends at the first whole zero unit and not at the first zero byte.
  source[8].SetValue(wide.data());
  source[9].SetValue(le(3600 * 13 + 60 * 45, 4).data());
  source[10].SetValue(Bytes{'D', 'E'}.data());
  source[11].SetValue(Bytes{'h', 0, ':', 0, 0x3B, 0x04, 0, 0}.data());  // wide text travels escaped too
  ASSERT_TRUE(editor::CopyAttributesToFile(1651, source));
  EXPECT_NE(editor::FormatExchangeText(1651, source).find("12:\\u0068\\u003a\\u043b\r\n"), std::string::npos);

  auto target = rows({"ENUM", "LIST", "LIST16", "INT", "UINT", "SMALL", "REAL", "DATE", "TEXT", "TIME", "CODE", "WIDE"});
  // With false as the last argument unchecked rows are pasted too. Clearing the marks first shows
  // that the paste itself sets checked to 1.
  for (auto& r : target) r.checked = 0;
  editor::PasteAttributesFromFile(target, false);
  for (std::size_t i = 0; i < source.size(); ++i) {
    bool present = false;
    EXPECT_EQ(stored(target[i], &present), stored(source[i])) << i;
    EXPECT_TRUE(present) << i;
    EXPECT_EQ(target[i].modified, 1) << i;
    EXPECT_EQ(target[i].checked, 1) << i;
  }
  std::ifstream in(editor::ExchangeFilePath(), std::ios::binary);
  std::string first;
  std::getline(in, first);
  // getline removes the line feed only, so the remaining "\r" proves that the file itself has CR
  // LF ends and begins with the class number.
  EXPECT_EQ(first, "1651\r");
}

TEST_F(AttrExchange, NothingCheckedPresentWritesTheClassLineAndPastingItRemoves) {
  auto source = rows({"INT", "TEXT"});
  source[1].SetValue(text("unchecked").data());
  source[1].checked = 0;
  EXPECT_EQ(editor::FormatExchangeText(0, source), "0\r\n");

  auto target = rows({"INT", "TEXT", "REAL"});
  target[0].SetValue(le(5, 4).data());
  target[1].SetValue(text("kept").data());
  target[1].checked = 0;
  target[2].SetValue(f64(1).data());
  // With true, only checked rows take part, and a checked row whose code has no line loses its
  // value. INT and REAL become absent and INT counts as modified; TEXT is unchecked and stays as
  // it was.
  editor::PasteExchangeText("0\r\n", target, true);
  bool present = true;
  stored(target[0], &present);
  EXPECT_FALSE(present);
  stored(target[2], &present);
  EXPECT_FALSE(present);
  EXPECT_EQ(target[0].modified, 1);
  EXPECT_EQ(stored(target[1]), text("kept"));
  EXPECT_EQ(target[1].modified, 0);

  // Pasting every row leaves rows without a line alone.
  auto all = rows({"INT"});
  all[0].SetValue(le(5, 4).data());
  editor::PasteExchangeText("0\r\n", all, false);
  EXPECT_EQ(stored(all[0]), le(5, 4));
  EXPECT_EQ(all[0].modified, 0);
}

// Each case pastes into a fresh absent INT row, code 6, so a value can only come from the text. In
// the third case the one complete line after the class line starts with code 5 and swallows
// "6:42". Where code 6 occurs twice, the first line wins and gives 7.
TEST_F(AttrExchange, PastedLinesAreReadOnlyWithTheirLineEnd) {
  const struct {
    const char* file;
    bool present;
    std::uint32_t value;
  } cases[] = {
      {"1651\r\n6:42\r\n", true, 42},
      {"1651\r\n6:42", false, 0},       // the last line has no CR LF: not seen
      {"1651\r\n5:1\n6:42\r\n", false, 0},  // a line feed alone does not end a line
      {"1651\r\n 6x:42\r\n", true, 42},  // the code reads as "%d" reads it
      {"1651\r\n5:1\r\n6:7\r\n6:8\r\n", true, 7},
      {"6:42\r\n", false, 0},           // the first line is the class line
      {"1651\r\n6:\r\n", false, 0},
  };
  for (const auto& c : cases) {
    auto sheet = rows({"INT"});
    editor::PasteExchangeText(c.file, sheet, true);
    bool present = false;
    const Bytes value = stored(sheet[0], &present);
    EXPECT_EQ(present, c.present) << c.file;
    if (c.present) {
      EXPECT_EQ(value, le(c.value, 4)) << c.file;
    }
  }
  // A value opening a wide national form without its zero unit is read safely.
  auto prefixed = rows({"PREFIX", "WIDE"});
  // The literal is split because "a" is a hex digit and would otherwise be taken into the \x02
  // escape. The value is 27, 2 and one lone byte, half a unit; the test asks only that both rows
  // read back as present.
  editor::PasteExchangeText("1\r\n13:\x1b\x02" "a\r\n12:x\r\n", prefixed, true);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(prefixed[0].GetValue(out));
  EXPECT_TRUE(prefixed[1].GetValue(out));

  // Text without a single CR LF changes nothing, even for checked rows.
  auto sheet = rows({"INT"});
  sheet[0].SetValue(le(9, 4).data());
  // Without a CR LF there is not even a class line. That differs from "0\r\n", where a checked row
  // without a line is emptied.
  editor::PasteExchangeText("1651\n6:1\n", sheet, true);
  EXPECT_EQ(stored(sheet[0]), le(9, 4));
  EXPECT_EQ(sheet[0].modified, 0);
  // A value the dictionary refuses leaves the row as it was.
  editor::PasteExchangeText("1651\r\n6:abc\r\n", sheet, true);
  // The line for code 6 exists but cannot be read as a number, so the row keeps 9 instead of being
  // emptied as a row without a line would be.
  EXPECT_EQ(stored(sheet[0]), le(9, 4));
  EXPECT_EQ(sheet[0].modified, 0);
}

TEST_F(AttrExchange, FileErrors) {
  // Unreadable: nothing pasted, nothing said.
  auto sheet = rows({"INT"});
  sheet[0].SetValue(le(9, 4).data());
  // The folder is fresh, so the file does not exist yet.
  editor::PasteAttributesFromFile(sheet, true);
  EXPECT_EQ(stored(sheet[0]), le(9, 4));
  EXPECT_TRUE(messages.empty());
  // Unwritable: one file-error message and a failure.
  fs::create_directories(editor::ExchangeFilePath());
  // A directory now stands under the name of the exchange file, so it cannot be opened for
  // writing.
  EXPECT_FALSE(editor::CopyAttributesToFile(1651, sheet));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(editor::kExchangeFileName), std::string::npos);
  editor::PasteAttributesFromFile(sheet, true);
  EXPECT_EQ(stored(sheet[0]), le(9, 4));
}

}  // namespace
}  // namespace editor_test
