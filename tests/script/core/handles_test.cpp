// Arrays, open files and directory searches are numbered from 1, the highest
// free handle being reused first.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "script/core/interpreter.h"
#include "test_proc.h"

namespace {

namespace fs = std::filesystem;
using script_test::callBuiltin;
using script_test::intValue;
using script_test::TestProc;
using script_test::textValue;

kwxVariant text8(const std::string& utf8) {
  kwxVariant v;
  v.InitText(utf8);
  return v;
}

int call(TestProc& proc, std::string_view name, std::initializer_list<kwxVariant> args) {
  const auto r = callBuiltin(proc, name, args);
  EXPECT_EQ(r.code, 0) << name << ": " << proc.Message();
  return r.value.ToInt();
}

// A fresh folder per test, removed afterwards.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_root = fs::temp_directory_path() / ("kw_script_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }
  std::string path(const std::string& name) const { return (m_root / name).string(); }
  void touch(const std::string& name, const std::string& content = "x") const {
    std::ofstream(m_root / name) << content;
  }

  fs::path m_root;
};

TEST(Handles, ArraysReuseTheHighestFreeHandle) {
  TestProc proc;
  EXPECT_EQ(call(proc, "ArCreate*1", {intValue(0)}), 1);
  EXPECT_EQ(call(proc, "ArCreate*1", {intValue(0)}), 2);
  call(proc, "ArFree*1", {intValue(1)});
  EXPECT_EQ(call(proc, "ArCreate*1", {intValue(0)}), 1);
  call(proc, "ArFree*1", {intValue(1)});
  call(proc, "ArFree*1", {intValue(2)});
  EXPECT_EQ(call(proc, "ArCreate*1", {intValue(0)}), 2);
  EXPECT_EQ(call(proc, "ArFree*1", {intValue(0)}), 0);  // handle 0 does nothing
  call(proc, "ArFreeAll*0", {});
  EXPECT_EQ(call(proc, "ArCreate*1", {intValue(3)}), 1);
  EXPECT_EQ(call(proc, "ArSize*1", {intValue(1)}), 3);
}

TEST(Handles, ArraysHoldCopiesAndCheckPositions) {
  TestProc proc;
  proc.SetErrorMode(0);
  const int h = call(proc, "ArCreate*1", {intValue(0)});
  EXPECT_EQ(call(proc, "ArSize*1", {intValue(h)}), 0);
  EXPECT_EQ(call(proc, "ArAdd*2", {intValue(h), textValue(u"first")}), 1);
  EXPECT_EQ(call(proc, "ArAdd*2", {intValue(h), intValue(7)}), 2);
  auto r = callBuiltin(proc, "ArGet*2", {intValue(h), intValue(1)});
  EXPECT_EQ(r.value.ToWideString(), u"first");
  r = callBuiltin(proc, "ArGet*2", {intValue(h), intValue(3)});
  EXPECT_EQ(r.value.Type(), VT_I4);
  EXPECT_EQ(r.value.ToInt(), 0);
  EXPECT_EQ(proc.Message(), "outbound index: 3");
  EXPECT_EQ(call(proc, "ArAdd*2", {intValue(9), intValue(1)}), -1);
  EXPECT_EQ(proc.Message(), "illegal array handle: 9");
  callBuiltin(proc, "ArGet*2", {intValue(-1), intValue(1)});
  EXPECT_EQ(proc.Message(), "illegal array handle: ffffffff");
}

TEST(Handles, ArraysOutliveAProgramReset) {
  TestProc proc;
  const int h = call(proc, "ArCreate*1", {intValue(2)});
  proc.ResetProgram();
  EXPECT_EQ(call(proc, "ArSize*1", {intValue(h)}), 2);
}

TEST(Handles, ArrayCreationFailures) {
  TestProc proc;
  proc.SetErrorMode(0);
  EXPECT_EQ(call(proc, "ArCreate*1", {intValue(kwxProc::kMaxCreateItems + 1)}), 0);
  EXPECT_EQ(proc.Message(), "no memory to create array");
  proc.SetErrorMode(3);
  EXPECT_EQ(callBuiltin(proc, "ArCreate*1", {intValue(kwxProc::kMaxCreateItems + 1)}).code, 1);
  EXPECT_EQ(proc.Message(), "ArCreate*1: no memory to create array");
  proc.SetErrorMode(0);
  EXPECT_EQ(callBuiltin(proc, "ArCreate*1", {intValue(-1)}).code, 1);  // in every mode
  EXPECT_EQ(proc.Message(), "ArCreate*1: exception");
}

TEST_F(Folder, FilesReuseTheHighestFreeHandle) {
  TestProc proc;
  touch("one.txt");
  EXPECT_EQ(call(proc, "fopen*2", {text8(path("one.txt")), text8("r")}), 1);
  EXPECT_EQ(call(proc, "fopen*2", {text8(path("two.txt")), text8("w")}), 2);
  EXPECT_EQ(call(proc, "fclose*1", {intValue(1)}), 0);
  EXPECT_EQ(call(proc, "fopen*2", {text8(path("one.txt")), text8("rb")}), 1);
  EXPECT_EQ(call(proc, "fopen*2", {text8(path("missing.txt")), text8("r")}), 0);
  EXPECT_EQ(call(proc, "fclose*1", {intValue(0)}), 0);
  call(proc, "fclose*1", {intValue(1)});
  call(proc, "fclose*1", {intValue(2)});
  EXPECT_EQ(call(proc, "fopen*2", {text8(path("one.txt")), text8("r")}), 2);
  call(proc, "fclose*1", {intValue(2)});
  EXPECT_TRUE(proc.written.empty());
}

TEST_F(Folder, FileNamesMayUseBackslashesAndAnotherCase) {
  TestProc proc;
  fs::create_directories(m_root / "Sub");
  touch("Sub/Data.TXT", "content");
  const std::string windowsName = m_root.string() + "\\sub\\data.txt";
  const int h = call(proc, "fopen*2", {text8(windowsName), text8("rt")});
  ASSERT_GT(h, 0);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, proc.FileFromHandle(h)), nullptr);
  EXPECT_STREQ(line, "content");
  call(proc, "fclose*1", {intValue(h)});
  // A new file goes into the folder as it is spelled on disk.
  const int w = call(proc, "fopen*2", {text8(m_root.string() + "/SUB/new.txt"), text8("w")});
  ASSERT_GT(w, 0);
  call(proc, "fclose*1", {intValue(w)});
  EXPECT_TRUE(fs::exists(m_root / "Sub" / "new.txt"));
}

TEST_F(Folder, IllegalFileHandles) {
  TestProc proc;
  proc.SetErrorMode(0);
  EXPECT_EQ(call(proc, "fclose*1", {intValue(3)}), 0);
  EXPECT_EQ(proc.Message(), "illegal file handle");
  proc.SetErrorMode(3);
  EXPECT_EQ(callBuiltin(proc, "fclose*1", {intValue(3)}).code, 1);
  EXPECT_EQ(proc.Message(), "fclose*1: illegal file handle");
}

TEST_F(Folder, UnclosedFilesAreReportedLastHandleFirst) {
  touch("a.txt");
  {
    TestProc proc;
    proc.SetPosition("io.d", 4, "openA");
    call(proc, "fopen*2", {text8(path("a.txt")), text8("r")});
    proc.SetPosition("io.d", 9, "openB");
    call(proc, "fopen*2", {text8(path("b.txt")), text8("w")});
    call(proc, "fcloseall*0", {});
    EXPECT_EQ(proc.written, (std::vector<std::string>{"*** io.d[9] openB():  unclosed file",
                                                      "*** io.d[4] openA():  unclosed file"}));
    proc.SetErrorMode(0);
    EXPECT_EQ(proc.FileFromHandle(1), nullptr);
  }
  // The destructor writes through kwxProc's own output: standard output.
  auto proc = std::make_unique<TestProc>();
  proc->SetPosition("io.d", 4, "openA");
  call(*proc, "fopen*2", {text8(path("a.txt")), text8("r")});
  proc->SetPosition("io.d", 5, "openC");
  call(*proc, "fopen*2", {text8(path("c.txt")), text8("w")});
  call(*proc, "ArCreate*1", {intValue(1)});
  ::testing::internal::CaptureStdout();
  proc.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "*** io.d[5] openC():  unclosed file\n*** io.d[4] openA():  unclosed file\n");
}

TEST_F(Folder, SearchesWalkMatchesAndReuseHandles) {
  TestProc proc;
  touch("b.txt");
  touch("a.txt");
  touch("c.dat");
  fs::create_directories(m_root / "Deep");
  touch("Deep/x.txt");
  touch("open.txt");
  // Open files do not take search handles.
  EXPECT_EQ(call(proc, "fopen*2", {text8(path("open.txt")), text8("r")}), 1);

  const std::string folder = m_root.string() + "\\";
  EXPECT_EQ(call(proc, "ffindfirst*1", {text8(folder + "*.TXT")}), 1);
  EXPECT_EQ(callBuiltin(proc, "ffindname*1", {intValue(1)}).value.ToCString(), folder + "a.txt");
  EXPECT_EQ(call(proc, "ffindnext*1", {intValue(1)}), 1);
  EXPECT_EQ(callBuiltin(proc, "ffindname*1", {intValue(1)}).value.ToCString(), folder + "b.txt");
  EXPECT_EQ(call(proc, "ffindnext*1", {intValue(1)}), 1);  // open.txt
  EXPECT_EQ(call(proc, "ffindnext*1", {intValue(1)}), 0);
  EXPECT_EQ(proc.FindFileFromHandle(1)->data.attrib & 16, 0u);

  EXPECT_EQ(call(proc, "ffindfirst*1", {text8(m_root.string() + "/deep/*")}), 2);
  EXPECT_EQ(callBuiltin(proc, "ffindname*1", {intValue(2)}).value.ToCString(), m_root.string() + "/deep/x.txt");
  EXPECT_EQ(proc.FindFileFromHandle(2)->data.sizeBytes, 1u);
  EXPECT_EQ(call(proc, "ffindfirst*1", {text8(folder + "*.none")}), 0);
  EXPECT_EQ(call(proc, "ffindfirst*1", {text8(m_root.string() + "/missing/*")}), 0);

  call(proc, "ffindclose*1", {intValue(1)});
  EXPECT_EQ(call(proc, "ffindfirst*1", {text8(folder + "*")}), 1);
  EXPECT_EQ(callBuiltin(proc, "ffindname*1", {intValue(1)}).value.ToCString(), folder + "Deep");
  EXPECT_EQ(proc.FindFileFromHandle(1)->data.attrib & 16, 16u);
  call(proc, "ffindclose*1", {intValue(1)});
  call(proc, "ffindclose*1", {intValue(2)});
  EXPECT_EQ(call(proc, "ffindfirst*1", {text8(folder + "*.dat")}), 2);

  proc.SetErrorMode(0);
  EXPECT_EQ(callBuiltin(proc, "ffindname*1", {intValue(1)}).value.ToCString(), "");
  EXPECT_EQ(proc.Message(), "illegal findfile handle");
  EXPECT_EQ(call(proc, "ffindnext*1", {intValue(7)}), 0);
  call(proc, "fclose*1", {intValue(1)});
}

}  // namespace
