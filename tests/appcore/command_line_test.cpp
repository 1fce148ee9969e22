/*
 * Feeds word lists to parseCommandLine and compares the fields of the CommandLineInfo it returns.
 * The first test pins the values an empty list leaves, and the table test then shows what single
 * words or small groups change against those values. The last two tests use long input: a
 * 400-letter file name that must come through whole, and a class list that runs past its limit.
 */
#include "appcore/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace appcore {
namespace {

TEST(CommandLine, DefaultsBeforeAnyWord) {
  // The second argument supplies cellSize when no word sets it, so 4096 comes straight back. The
  // table test below leaves this argument out.
  const CommandLineInfo info = parseCommandLine({}, 4096);
  EXPECT_EQ(info.loadRule, "PolishConverter.shm");
  EXPECT_EQ(info.saveRule, "POICategories.shm");
  EXPECT_EQ(info.language, "RU");
  // -1 marks a code page that no word has chosen, while -codepage:1252 puts 1252 here.
  EXPECT_EQ(info.codePage, -1);
  EXPECT_EQ(info.cellSize, 4096);  // the setting's value
  // The default mask is 0x4000 + 0x1000 + 0x10 + 0x2 + 0x1. Switches add bits to it or clear them:
  // -keepdcf and -nooldpoi add 0x4 and 0x20, while -oldkwmap clears 0x4000 and leaves 0x1013.
  EXPECT_EQ(info.exportFlags, 0x5013u);
  EXPECT_EQ(info.scale, 10000);
  EXPECT_FALSE(info.wantsScript());
  EXPECT_FALSE(info.wantsConversion());
}

TEST(CommandLine, KeysAndSwitches) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*check)(const CommandLineInfo&);
  };
  const Case cases[] = {
      {"excluded classes skip zeros and words", {"/excl:0:3:x:7"},
       [](const CommandLineInfo& i) {
         // Of the items 0, 3, x and 7 only 3 and 7 remain, in the order typed. A list that names a
         // class also sets 0x100.
         EXPECT_EQ(i.excludedClasses, (std::vector<std::int32_t>{3, 7}));
         EXPECT_EQ(i.exportFlags, 0x5013u | 0x100u);
       }},
      {"several lists add up", {"-excl:1", "-EXCL:2:5"},
       [](const CommandLineInfo& i) { EXPECT_EQ(i.excludedClasses, (std::vector<std::int32_t>{1, 2, 5})); }},
      {"sub-router sets 0x80 and 0x100", {"-subrouter:5"},
       [](const CommandLineInfo& i) {
         // The sub-router key feeds the same class list as -excl, and 0x180 is 0x80 and 0x100
         // tested together.
         EXPECT_EQ(i.excludedClasses, (std::vector<std::int32_t>{5}));
         EXPECT_EQ(i.exportFlags & 0x180u, 0x180u);
       }},
      {"version without minor", {"/version:2"},
       [](const CommandLineInfo& i) {
         EXPECT_EQ(i.versionMajor, 2);
         EXPECT_EQ(i.versionMinor, 0);
       }},
      {"version with minor", {"/version:2.5"},
       [](const CommandLineInfo& i) {
         EXPECT_EQ(i.versionMajor, 2);
         EXPECT_EQ(i.versionMinor, 5);
       }},
      {"language upper case", {"/lang:en"}, [](const CommandLineInfo& i) { EXPECT_EQ(i.language, "EN"); }},
      {"overview router", {"-ovrv"},
       [](const CommandLineInfo& i) {
         EXPECT_TRUE(i.exportFlags & 0x200u);
         EXPECT_TRUE(i.routerWithoutGrid);
       }},
      {"multilevels", {"-MultiLevels"},
       [](const CommandLineInfo& i) {
         EXPECT_TRUE(i.exportFlags & 0x400u);
         // One switch changes two masks. Comparing the whole value also shows that no other load
         // flag is set by default.
         EXPECT_EQ(i.loadFlags, 0x2000u);
       }},
      {"load switches", {"-ruleaddress", "-lineaddress", "-rulespeed", "-createlevels", "-baseonly", "-nobuilds"},
       [](const CommandLineInfo& i) { EXPECT_EQ(i.loadFlags, 0x80u | 0x1000u | 0x200u | 0x800u | 0x2000u | 0x4000u); }},
      {"keepdcf and nooldpoi", {"-keepdcf", "-nooldpoi"},
       [](const CommandLineInfo& i) { EXPECT_EQ(i.exportFlags, 0x5013u | 0x4u | 0x20u); }},
      {"old package format", {"-oldkwmap"}, [](const CommandLineInfo& i) { EXPECT_EQ(i.exportFlags, 0x1013u); }},
      {"a switch needs the whole word", {"-keepdcfx", "-ovrv2"},
       [](const CommandLineInfo& i) { EXPECT_EQ(i.exportFlags, 0x5013u); }},
      {"numbers", {"-codepage:1252", "-cellsize:65536", "-scale:5000", "-scamax:200000", "-uniqueid:77"},
       [](const CommandLineInfo& i) {
         EXPECT_EQ(i.codePage, 1252);
         EXPECT_EQ(i.cellSize, 65536);
         EXPECT_EQ(i.scale, 5000);
         EXPECT_EQ(i.maxDisplayScale, 200000);
         EXPECT_EQ(i.uniqueId, 77);
       }},
      {"text that is no number reads 0", {"-scale:big"}, [](const CommandLineInfo& i) { EXPECT_EQ(i.scale, 0); }},
      {"script and log stay as given", {"-script:x.d", "-log:run.log"},
       [](const CommandLineInfo& i) {
         // Unlike the map and rule paths, these two are not joined to the current folder.
         EXPECT_EQ(i.scriptPath, "x.d");
         EXPECT_EQ(i.logPath, "run.log");
         EXPECT_TRUE(i.wantsScript());
       }},
      {"a script wins over a source", {"-mp:town.mp", "-script:x.d"},
       [](const CommandLineInfo& i) {
         EXPECT_TRUE(i.wantsScript());
         EXPECT_FALSE(i.wantsConversion());
       }},
      {"a plain word is the file to open", {"town.mp"},
       [](const CommandLineInfo& i) {
         EXPECT_EQ(i.fileToOpen, "town.mp");
         EXPECT_FALSE(i.wantsConversion());
       }},
      {"a '/' word that is no key is a path", {"/data/town.dcf"},
       [](const CommandLineInfo& i) { EXPECT_EQ(i.fileToOpen, "/data/town.dcf"); }},
      {"unknown '-' words are ignored", {"-whatever:1"},
       [](const CommandLineInfo& i) { EXPECT_TRUE(i.fileToOpen.empty()); }},
      {"texts keep their cuts", {"-lang:abcdefghijklmnopqrst", "-fontname:" + std::string(60, 'f')},
       [](const CommandLineInfo& i) {
         // Twenty letters go in and the first 15 come out, in upper case. The font name is cut to
         // 47 characters in the same way.
         EXPECT_EQ(i.language, "ABCDEFGHIJKLMNO");
         EXPECT_EQ(i.fontName.size(), 47u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parseCommandLine(c.words));
  }
}

TEST(CommandLine, PathsBecomeAbsoluteAndAreNeverCut) {
  const std::string longName(400, 'n');
  const CommandLineInfo info = parseCommandLine({"-mp:town.mp", "-qnm:/maps/" + longName + ".qnm",
                                                 "-srcpath:in.osm", "-loadrule:rules.shm"});
  // The expected paths are built from the current folder, so the test relies on it not changing
  // after the parse.
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(info.sourcePath, (here / "town.mp").string());
  EXPECT_EQ(info.outputPath, "/maps/" + longName + ".qnm");
  EXPECT_EQ(info.scriptSourcePath, (here / "in.osm").string());
  // A rule file given by word becomes absolute, whereas the default seen in the first test is the
  // bare file name.
  EXPECT_EQ(info.loadRule, (here / "rules.shm").string());
  EXPECT_TRUE(info.wantsConversion());
}

TEST(CommandLine, ExcludedClassesPastTheListAreDropped) {
  std::string word = "-excl";
  // Builds one word, -excl:1:2 and so on up to :300, which is 44 classes more than the list holds.
  for (int n = 1; n <= 300; ++n) word.append(":").append(std::to_string(n));
  const CommandLineInfo info = parseCommandLine({word});
  // Stops the test on a wrong size, since back() on an empty vector is undefined.
  ASSERT_EQ(info.excludedClasses.size(), 256u);
  // Class n sits at place n, so a last entry of 256 shows that the first 256 are kept and 257 to
  // 300 are dropped.
  EXPECT_EQ(info.excludedClasses.back(), 256);
}

}  // namespace
}  // namespace appcore
