// File built-ins in a temporary folder: line, text and binary reads and
// writes, positions, the file-system operations and directory searches.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/core/interpreter.h"
#include "test_files.h"
#include "test_proc.h"

namespace builtins_files_test {

namespace fs = std::filesystem;
// The helpers of test_proc.h (this namespace is the file's own).
using namespace script_test;


// Runs the file built-ins against real files and compares both what they return and what reaches
// the disk. Each test gets an empty folder and an interpreter of its own. Input files are written,
// and output files read back, with the C++ library and not with the built-ins, so an error in one
// direction cannot hide one in the other. Handles come from open, and withVariable serves the
// built-ins that store into a variable, here v. A handle that was written to must be closed before
// read looks at the file, because written data may still be buffered.
class FileBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests and parallel runs apart. The folder is removed first
    // in case an earlier run with the same id left one behind.
    m_root = fs::temp_directory_path() / ("kw_files_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    m_proc.SetVariable("v", txt(u"none"));
  }
  // Some tests leave handles open at this point. POSIX lets an open file be removed, so the folder
  // still goes away.
  void TearDown() override { fs::remove_all(m_root); }

  std::string path(const std::string& name) const { return (m_root / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of
    // the statement, so the data is on file before a built-in opens it.
    std::ofstream(m_root / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return readAll(m_root / name).value_or("<none>"); }
  int open(const std::string& name, const char* mode) {
    return callBuiltin(m_proc, "fopen*2", {ansiText(path(name)), ansiText(mode)}).value.ToInt();
  }
  // A built-in whose arguments include the variable v (written "&v"): the
  // result and what v holds afterwards.
  std::string withVariable(const char* name, const std::vector<kwxVariant>& before,
                           const std::vector<kwxVariant>& after = {}) {
    // The arguments are split around v to follow the parameter order: fgets takes v first, then
    // the size and handle, while fscanf takes the handle and format before v.
    for (const kwxVariant& arg : before) m_proc.PushValue(arg);
    pushVariable(m_proc, "v");
    for (const kwxVariant& arg : after) m_proc.PushValue(arg);
    const int code = m_proc.CallBuiltin(m_proc.LookupBuiltin(name));
    if (code != 0) return "fails: " + m_proc.Message();
    // What v holds is reported even when the result is 0, so a test can see whether a failed read
    // left it alone.
    return std::to_string(m_proc.ValueStack().Pop().value.ToInt()) + " " + describe(*m_proc.VariableValue("v"));
  }
  std::string fgets(int max, int handle) { return withVariable("fgets*3", {}, {num(max), num(handle)}); }

  fs::path m_root;
  TestProc m_proc;
};

TEST_F(FileBuiltins, LinesAreReadInPiecesOfMaxMinusOne) {
  write("ten.txt", "0123456789\nnext\n");
  const int h = open("ten.txt", "r");
  // A maximum of 5 leaves 4 characters per call, so the ten digits come as 4 + 4 + 2.
  EXPECT_EQ(fgets(5, h), "1 text 0123");
  EXPECT_EQ(fgets(5, h), "1 text 4567");
  EXPECT_EQ(fgets(5, h), "1 text 89");  // the line feed is cut off
  EXPECT_EQ(fgets(100, h), "1 text next");
  EXPECT_EQ(fgets(100, h), "0 text next");  // the end: the variable unchanged
  EXPECT_EQ(outcomeOf(m_proc, "feof*1", {num(h)}), "int 1");
  EXPECT_EQ(fgets(0, h), "0 text next");
  const int big = open("ten.txt", "r");
  EXPECT_EQ(fgets(1 << 30, big), "1 text 0123456789");  // no block of max bytes is needed
}

TEST_F(FileBuiltins, TextModeTranslatesLineEnds) {
  // The same bytes are read in both modes. Text mode turns CR LF into a line feed, which fgets
  // then cuts off; binary mode keeps the CR in the line.
  write("crlf.txt", "one\r\ntwo\rthree\r\n");
  int h = open("crlf.txt", "r");
  EXPECT_EQ(fgets(100, h), "1 text one");
  EXPECT_EQ(fgets(100, h), "1 text two\rthree");  // a lone CR stays
  callBuiltin(m_proc, "fclose*1", {num(h)});
  h = open("crlf.txt", "rb");
  EXPECT_EQ(fgets(100, h), "1 text one\r");
  callBuiltin(m_proc, "fclose*1", {num(h)});

  h = open("out.txt", "w");
  EXPECT_EQ(outcomeOf(m_proc, "fputs*2", {txt(u"a\nb\n"), num(h)}), "int 1");
  // An empty text counts as success and adds nothing to the file.
  EXPECT_EQ(outcomeOf(m_proc, "fputs*2", {txt(u""), num(h)}), "int 1");
  callBuiltin(m_proc, "fclose*1", {num(h)});
  EXPECT_EQ(read("out.txt"), "a\r\nb\r\n");
  h = open("out.bin", "wb");
  callBuiltin(m_proc, "fputs*2", {txt(u"a\nb"), num(h)});
  callBuiltin(m_proc, "fclose*1", {num(h)});
  EXPECT_EQ(read("out.bin"), "a\nb");
}

TEST_F(FileBuiltins, TextIsWrittenAndReadInTheAnsiPage) {
  int h = open("page.txt", "wb");
  EXPECT_EQ(outcomeOf(m_proc, "fputs*2", {txt(u"Zürich €Ж"), num(h)}), "int 1");
  callBuiltin(m_proc, "fclose*1", {num(h)});
  // In 1252 ü is FC and € is 80. Ж has no place in that page and is written as a question mark.
  EXPECT_EQ(read("page.txt"), "Z\xFCrich \x80?");
  write("cyrillic.txt", "\xCC\xEE\xF1\xEA\xE2\xE0\n");  // code page 1251
  h = open("cyrillic.txt", "r");
  fgets(100, h);
  // Reading takes the bytes as 1252 characters without loss, so a script can still decode them in
  // their real page afterwards.
  EXPECT_EQ(outcomeOf(m_proc, "StrChar2Wide*2", {*m_proc.VariableValue("v"), num(1251)}), "text Москва");
  // Every byte comes back unchanged, undefined ones included.
  std::string all;
  // The line feed is left out because it would end the line early. With zero and CR left out too,
  // 253 bytes remain, well under the 1000 asked for below.
  for (int b = 1; b < 256; ++b)
    if (b != '\n' && b != '\r') all.push_back(static_cast<char>(b));
  write("all.bin", all + "\n");
  h = open("all.bin", "rb");
  fgets(1000, h);
  const int w = open("copy.bin", "wb");
  callBuiltin(m_proc, "fputs*2", {*m_proc.VariableValue("v"), num(w)});
  callBuiltin(m_proc, "fclose*1", {num(w)});
  // fgets drops the line feed and fputs adds none, so the copy equals the bytes without the final
  // "\n".
  EXPECT_EQ(read("copy.bin"), all);
}

TEST_F(FileBuiltins, BinaryValuesRoundTripWithTheirSizes) {
  // These narrow types are built directly, since the helpers used for the other rows make plain
  // integers and reals.
  kwxVariant i2, i1, r4, date;
  i2.InitInt(-2, VT_I2);
  i1.InitInt(-3, VT_I1);
  r4.InitFloat(1.5f);
  date.InitDate(2.5);
  struct Case {
    kwxVariant value;
    int size;
    const char* reader;
    std::string readBack;
  };
  // One file holds the values in this order, and the readers run in the same order, so a wrong
  // size in one row shifts the rows after it. The date comes back as a real because only its 8
  // bytes are stored, not its type.
  const std::vector<Case> cases = {
      {i1, 1, "freadi1*2", "int -3"},
      {i2, 2, "freadi2*2", "int -2"},
      {num(-123456), 4, "freadi4*2", "int -123456"},
      {r4, 4, "freadr4*2", "real 1.5"},
      {realValue(-0.1), 8, "freadr8*2", "real -0.1"},
      {date, 8, "freadr8*2", "real 2.5"},
  };
  int h = open("values.bin", "wb");
  for (const Case& c : cases) {
    EXPECT_EQ(outcomeOf(m_proc, "SizeOf*1", {c.value}), "int " + std::to_string(c.size)) << c.reader;
    EXPECT_EQ(outcomeOf(m_proc, "fwrite*2", {c.value, num(h)}), "int " + std::to_string(c.size)) << c.reader;
  }
  // An empty value writes no bytes, so the position stays at 1 + 2 + 4 + 4 + 8 + 8 = 27.
  EXPECT_EQ(outcomeOf(m_proc, "fwrite*2", {kwxVariant(), num(h)}), "int 0");
  EXPECT_EQ(outcomeOf(m_proc, "ftell*1", {num(h)}), "int 27");
  callBuiltin(m_proc, "fclose*1", {num(h)});
  // Little-endian bytes: -3 is FD, -2 is FE FF, and -123456 is FFFE1DC0 in hex, stored as C0 1D FE
  // FF.
  EXPECT_EQ(read("values.bin").substr(0, 7), std::string("\xFD\xFE\xFF\xC0\x1D\xFE\xFF", 7));

  h = open("values.bin", "rb");
  for (const Case& c : cases) EXPECT_EQ(withVariable(c.reader, {}, {num(h)}), "1 " + c.readBack) << c.reader;
  // Nothing is left to read, so v keeps the value of the last row.
  EXPECT_EQ(withVariable("freadi4*2", {}, {num(h)}), "0 real 2.5");  // the end: unchanged
}

TEST_F(FileBuiltins, SizesOfTextsAndArrays) {
  kwxVariant bytes;
  const std::uint8_t blob[] = {1, 2, 3};
  bytes.InitByteArray(blob);
  // A text counts its UTF-16 bytes up to the first zero byte, plus one for the end. "ab" is 61 00
  // 62 00 and stops after one byte, giving 2; Ж is 16 04, giving 3; U+0100 starts with a zero byte
  // and gives 1.
  const std::vector<std::pair<kwxVariant, int>> cases = {
      {txt(u""), 1},       {txt(u"a"), 2},  {txt(u"ab"), 2}, {txt(u"Ж"), 3},
      {txt(u"ЖЖ"), 5},     {txt(u"\u0100"), 1}, {bytes, 3},
      {kwxVariant(), 0}};
  for (const auto& [value, size] : cases)
    EXPECT_EQ(outcomeOf(m_proc, "SizeOf*1", {value}), "int " + std::to_string(size)) << describe(value);
  const int h = open("sized.bin", "wb");
  EXPECT_EQ(outcomeOf(m_proc, "fwrite*2", {txt(u"ЖЖ"), num(h)}), "int 5");
  EXPECT_EQ(outcomeOf(m_proc, "fwrite*2", {bytes, num(h)}), "int 3");
  callBuiltin(m_proc, "fclose*1", {num(h)});
  // The 5 bytes of the text, its closing zero included, are followed directly by the 3 of the
  // array. The length is passed because the string contains a zero.
  EXPECT_EQ(read("sized.bin"), std::string("\x16\x04\x16\x04\x00\x01\x02\x03", 8));
}

TEST_F(FileBuiltins, FieldReadsAndScans) {
  // Explicit lengths keep the embedded zeros: 5 single bytes, then 8 bytes that make the four
  // UTF-16 units x, y, 0, z, then plain text for the scans.
  write("fields.bin", std::string("ab\0cd", 5) + std::string("x\0y\0\0\0z\0", 8) + " 42 3.5 word");
  const int h = open("fields.bin", "rb");
  EXPECT_EQ(withVariable("freads1*3", {}, {num(5), num(h)}), "5 text ab");  // counts the bytes, ends at the zero
  // The count is in 16-bit units, so 4 takes 8 bytes although the text ends after "xy". The
  // position is then at " 42", where the scans go on.
  EXPECT_EQ(withVariable("freads2*3", {}, {num(4), num(h)}), "4 text xy");
  EXPECT_EQ(withVariable("fscanf*3", {num(h), txt(u"%d")}), "1 int 42");
  EXPECT_EQ(withVariable("fscanf*3", {num(h), txt(u"%lf")}), "1 real 3.5");
  EXPECT_EQ(withVariable("fscanf*3", {num(h), txt(u"%s")}), "1 text word");
  EXPECT_EQ(withVariable("fscanf*3", {num(h), txt(u"%d")}), "0 text word");
  m_proc.SetErrorMode(0);
  EXPECT_EQ(withVariable("fscanf*3", {num(h), txt(u"%d%d")}), "0 text word");
  EXPECT_EQ(m_proc.Message(), "cannot parse format string '%d%d'");
  // A negative count reads nothing but empties v, unlike the scans above, which leave it as it
  // was.
  EXPECT_EQ(withVariable("freads1*3", {}, {num(-5), num(h)}), "0 text ");
}

TEST_F(FileBuiltins, Positions) {
  write("pos.bin", "0123456789");
  const int h = open("pos.bin", "rb");
  // The third argument is the origin: 0 the start, 1 the current position, 2 the end. Three back
  // from the end of ten bytes is 7.
  EXPECT_EQ(outcomeOf(m_proc, "fseek*3", {num(h), num(-3), num(2)}), "int 1");
  EXPECT_EQ(outcomeOf(m_proc, "ftell*1", {num(h)}), "int 7");
  EXPECT_EQ(withVariable("fgetpos*2", {num(h)}), "1 int 7");
  EXPECT_EQ(outcomeOf(m_proc, "fsetpos*2", {num(h), num(2)}), "int 1");
  EXPECT_EQ(outcomeOf(m_proc, "fseek*3", {num(h), num(1), num(1)}), "int 1");
  // Position 2 plus 1 is 3, so the next two bytes are "34".
  EXPECT_EQ(withVariable("freads1*3", {}, {num(2), num(h)}), "2 text 34");
  EXPECT_EQ(outcomeOf(m_proc, "fseek*3", {num(h), num(0), num(3)}), "int 0");  // no such origin
  EXPECT_EQ(outcomeOf(m_proc, "fsetpos*2", {num(h), num(-1)}), "int 0");
  // Reading stopped at offset 5 of 10 and the refused seeks changed nothing, so no read has met
  // the end.
  EXPECT_EQ(outcomeOf(m_proc, "feof*1", {num(h)}), "int 0");
}

TEST_F(FileBuiltins, FileSystemOperations) {
  write("a.txt", "A");
  write("b.txt", "B");
  // Names are made into full paths in the test's folder, so the steps below stay inside it. They
  // build on each other and their order matters.
  const auto call = [&](const char* name, std::initializer_list<std::string> names) {
    std::vector<kwxVariant> args;
    for (const std::string& name : names) args.push_back(ansiText(path(name)));
    return outcomeOf(m_proc, name, args);
  };
  EXPECT_EQ(call("frename*2", {"a.txt", "b.txt"}), "int 0");  // the target exists
  EXPECT_EQ(call("fmove*2", {"a.txt", "b.txt"}), "int 0");
  EXPECT_EQ(read("b.txt"), "B");
  EXPECT_EQ(call("fcopy*2", {"a.txt", "b.txt"}), "int 1");    // copies replace
  EXPECT_EQ(read("b.txt"), "A");
  EXPECT_EQ(call("fcopy*2", {"missing.txt", "c.txt"}), "int 0");
  EXPECT_EQ(call("frename*2", {"B.TXT", "c.txt"}), "int 1");   // found in another letter case
  EXPECT_EQ(read("c.txt"), "A");
  EXPECT_EQ(outcomeOf(m_proc, "fmakedir*1", {txt((m_root / "Ordner").u16string())}), "int 1");
  EXPECT_EQ(outcomeOf(m_proc, "fmakedir*1", {txt((m_root / "Ordner").u16string())}), "int 0");
  // A backslash separates folders, and "ordner" finds the "Ordner" made above.
  EXPECT_EQ(call("fmove*2", {"c.txt", "ordner\\d.txt"}), "int 1");
  EXPECT_EQ(read("Ordner/d.txt"), "A");
  EXPECT_EQ(call("delfolder*1", {"Ordner"}), "int 0");  // not empty
  EXPECT_EQ(call("fremove*1", {"Ordner"}), "int 0");    // not a file
  EXPECT_EQ(call("fdelete*1", {"Ordner/D.TXT"}), "int 1");
  EXPECT_EQ(call("delfolder*1", {"ordner"}), "int 1");
  EXPECT_EQ(call("fremove*1", {"a.txt"}), "int 1");
  EXPECT_EQ(call("fremove*1", {"a.txt"}), "int 0");
  // Every file and folder made above must have been removed or moved by the built-ins themselves.
  EXPECT_TRUE(fs::is_empty(m_root));
}

TEST_F(FileBuiltins, SearchesGiveNamesSizesTimesAndAttributes) {
  write(".hidden", "123");
  // 70000 does not fit into 16 bits, so a size cut to that width would show.
  write("data.bin", std::string(70000, 'x'));
  fs::create_directories(m_root / "sub");
  const fs::file_time_type written = fs::file_time_type::clock::now() - std::chrono::hours(48);
  // Only the write time is set back. The access time stays near now, and the two must later differ
  // by 48 hours, which is 2.0 because dates count in days.
  fs::last_write_time(m_root / "data.bin", written);
  ::chmod((m_root / "data.bin").c_str(), 0444);
  const std::string folder = m_root.string() + "\\";
  const int h = callBuiltin(m_proc, "ffindfirst*1", {ansiText(folder + "*")}).value.ToInt();
  ASSERT_EQ(h, 1);
  std::vector<std::string> seen;
  // ffindfirst already stands on the first entry, so the body runs before ffindnext is asked for
  // more. Names come back with the folder as it was given, which is why its length can be cut off.
  do {
    const std::string name = callBuiltin(m_proc, "ffindname*1", {num(h)}).value.ToCString();
    std::string entry = name.substr(folder.size()) + " ";
    entry += callBuiltin(m_proc, "ffindattrib*1", {num(h)}).value.ToCString();
    if (name.find("sub") == std::string::npos)
      entry += " " + callBuiltin(m_proc, "ffindsize*1", {num(h)}).value.ToCString();
    seen.push_back(entry);
  } while (callBuiltin(m_proc, "ffindnext*1", {num(h)}).value.ToInt() == 1);
  // The attributes are the Windows values: 1 read-only, 2 hidden, 16 folder. A leading dot makes a
  // file hidden, and write permission taken away by chmod makes it read-only. The entries are
  // expected in this fixed order.
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden 2 3", "data.bin 1 70000", "sub 16"}));
  const int data = callBuiltin(m_proc, "ffindfirst*1", {ansiText(folder + "DATA.*")}).value.ToInt();
  ASSERT_EQ(data, 2);
  // "ffindaccess*1" gives the last write, "ffindwrite*1" the last access.
  const double writeDate = callBuiltin(m_proc, "ffindaccess*1", {num(data)}).value.ToDouble();
  const double accessDate = callBuiltin(m_proc, "ffindwrite*1", {num(data)}).value.ToDouble();
  const double createDate = callBuiltin(m_proc, "ffindcreate*1", {num(data)}).value.ToDouble();
  EXPECT_NEAR(accessDate - writeDate, 2.0, 0.01);
  EXPECT_GT(createDate, 40000.0);
  EXPECT_EQ(outcomeOf(m_proc, "ffindclose*1", {num(data)}), "int 0");
  ::chmod((m_root / "data.bin").c_str(), 0644);

  // A folder whose only entries are "." and "..".
  EXPECT_EQ(outcomeOf(m_proc, "ffindfirst*1", {ansiText(m_root.string() + "/sub/*")}), "int 0");
  EXPECT_EQ(outcomeOf(m_proc, "ffindfirst*1", {ansiText(m_root.string() + "/sub/.*")}), "int 0");
}

}  // namespace builtins_files_test
