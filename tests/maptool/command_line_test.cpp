#include "maptool/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maptool/console.h"

namespace maptool {
namespace {

// Collects what the map tool prints and counts the key waits.
class CapturedConsole : public Console {
 public:
  CapturedConsole() { m_previous = setConsole(this); }
  ~CapturedConsole() override { setConsole(m_previous); }
  void write(std::string_view text) override { output += text; }
  void waitForKey() override {
    output += "<key>";
    ++keyWaits;
  }
  std::string output;
  int keyWaits = 0;

 private:
  Console* m_previous;
};

// An argument vector whose strings live as long as the object.
class Arguments {
 public:
  Arguments(std::initializer_list<std::string> arguments) : m_strings(arguments) {
    for (std::string& s : m_strings) m_pointers.push_back(s.data());
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  int argc() const { return static_cast<int>(m_pointers.size()); }
  char** argv() { return m_pointers.data(); }

 private:
  std::vector<std::string> m_strings;
  std::vector<char*> m_pointers;
};

int run(Arguments&& arguments) { return runMapTool(arguments.argc(), arguments.argv()); }

TEST(GetKeyValue, FindsKeysAnywhereInAnArgument) {
  CapturedConsole console;
  Arguments args{"KWMapTool", "/Type=Poi", "InFile=a.qnm", "xInFile=b.qnm", "type=Towns"};
  EXPECT_STREQ(GetKeyValue("Type=", args.argc(), args.argv(), true), "Poi");
  EXPECT_STREQ(GetKeyValue("InFile=", args.argc(), args.argv(), true), "a.qnm");  // the first wins
  EXPECT_EQ(GetKeyValue("OutFile=", args.argc(), args.argv(), false), nullptr);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(GetKeyValue("TYPE=", args.argc(), args.argv(), true), nullptr);
  EXPECT_EQ(console.output, "No 'TYPE=' keyword in command line\r\n");
}

TEST(GetKeyValue, LineBreaksEndTheSearchButStayInTheValue) {
  CapturedConsole console;
  Arguments before{"KWMapTool", "x\nInFile=a"};
  EXPECT_EQ(GetKeyValue("InFile=", before.argc(), before.argv(), false), nullptr);
  Arguments after{"KWMapTool", "InFile=a\r\n"};
  EXPECT_STREQ(GetKeyValue("InFile=", after.argc(), after.argv(), false), "a\r\n");
  Arguments programOnly{"InFile=x"};  // the first argument is the program
  EXPECT_EQ(GetKeyValue("InFile=", programOnly.argc(), programOnly.argv(), false), nullptr);
}

TEST(MapToolRun, WithoutKeysPrintsBothUsagePages) {
  CapturedConsole console;
  EXPECT_EQ(run({"KWMapTool"}), 1);
  EXPECT_EQ(console.keyWaits, 2);
  const std::string expected = usageBanner() + usagePageOne() + "<key>" + usagePageTwo() + "<key>";
  EXPECT_EQ(console.output, expected);
  EXPECT_NE(usagePageOne().find("\n" + std::string(37, ' ') + "ConvBuild=Yes/No]\n"), std::string::npos);
  EXPECT_EQ(usagePageOne().substr(usagePageOne().size() - 28), "press any ket to continue...");
  EXPECT_EQ(usagePageTwo().substr(0, 3), "\n\n\t");
  EXPECT_NE(usagePageTwo().back(), '\n');
}

TEST(MapToolRun, TypeIsRequiredAndComparedWhole) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"KWMapTool", "InFile=x"}, "No 'Type=' keyword in command line\r\n"},
      {{"KWMapTool", "Type=X"}, "Incorret value of 'Type' keyword<key>"},
      {{"KWMapTool", "Type=CrtKWMapX"}, "Incorret value of 'Type' keyword<key>"},
      {{"KWMapTool", "Type=crtkwmap"}, "Incorret value of 'Type' keyword<key>"},
      {{"KWMapTool", "Type=StreetSearch", "InFile=x"}, "Map x is not loaded: not a packaged map (\".qnm\")\n"},
      {{"KWMapTool", "Type=ChinaPoi", "InFile=x"},
       "No 'InFolder=' keyword in command line\r\nNo 'OutFile=' keyword in command line\r\n"},
      {{"KWMapTool", "Type=CrtKWWeb", "InFile=x"},
       "'x' is converting in kwweb format. BN=70.\n\tError!. Map 'x' is not loaded: not a packaged map (\".qnm\").\n"},
      {{"KWMapTool", "Type=CrtBcmx"}, ""},
      {{"KWMapTool", "Type=CrtAddrList", "InFile=x"}, "Error! Address list is not created."},
      {{"KWMapTool", "Type=CrtPoiList", "InFile=x"}, "Error! Address list is not created."},
      {{"KWMapTool", "Type=CrtPoiList"}, "No 'InFile=' keyword in command line\r\n"},
      {{"KWMapTool", "Type=KwMapTest"}, "No 'InFile=' keyword in command line\r\nFile '' is not open.<key>"},
  };
  for (const Case& c : cases) {
    CapturedConsole console;
    std::vector<char*> argv;
    std::vector<std::string> strings = c.arguments;
    for (std::string& s : strings) argv.push_back(s.data());
    EXPECT_EQ(runMapTool(static_cast<int>(argv.size()), argv.data()), 1) << c.arguments[1];
    EXPECT_EQ(console.output, c.output) << c.arguments[1];
  }
}

TEST(MapToolRun, ProgramFolderComesFromTheFirstArgument) {
  EXPECT_EQ(programFolderOf("C:\\Tools\\KWMapTool.exe"), "C:\\Tools\\");
  EXPECT_EQ(programFolderOf("/opt/bin/KWMapTool"), "/opt/bin/");
  const std::string own = programFolderOf("KWMapTool");
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(own.back(), '/');
}

}  // namespace
}  // namespace maptool
