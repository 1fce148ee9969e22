// The "xml" built-ins on files: handles, navigation and texts, and invalid
// handles that give the failure values.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/application_proc.h"
#include "tests/script/core/test_proc.h"

namespace xml_builtins_test {

using namespace script_test;  // this namespace is the file's own

TEST(XmlBuiltins, WalkAFile) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kw_xml_" + std::to_string(::getpid()) + ".xml");
  std::ofstream(file, std::ios::binary) << "<?xml version=\"1.0\"?><map name=\"Vaduz\"><layer id=\"1\">roads &amp; "
                                           "paths</layer><layer id=\"2\">rivers</layer></map>";
  Recording<ApplicationProc> proc;
  const int h = callBuiltin(proc, "xmlOpen*1", {ansiText(file.string())}).value.ToInt();
  ASSERT_GT(h, 0);
  EXPECT_EQ(outcomeOf(proc, "xmlGetAttrib*2", {num(h), txt(u"NAME")}), "text Vaduz");
  EXPECT_EQ(outcomeOf(proc, "xmlFindChildElem*2", {num(h), txt(u"layer")}), "int 1");
  EXPECT_EQ(outcomeOf(proc, "xmlGetChildAttrib*2", {num(h), txt(u"id")}), "text 1");
  EXPECT_EQ(outcomeOf(proc, "xmlIntoElem*1", {num(h)}), "int 1");
  EXPECT_EQ(outcomeOf(proc, "xmlGetData*1", {num(h)}), "text roads & paths");
  EXPECT_EQ(outcomeOf(proc, "xmlFindElem*2", {num(h), txt(u"")}), "int 1");
  EXPECT_EQ(outcomeOf(proc, "xmlGetData*1", {num(h)}), "text rivers");
  EXPECT_EQ(outcomeOf(proc, "xmlOutOfElem*1", {num(h)}), "int 1");
  EXPECT_EQ(outcomeOf(proc, "xmlOutOfElem*1", {num(h)}), "int 0");  // at the root
  EXPECT_EQ(outcomeOf(proc, "xmlNavigate*2", {num(h), txt(u"/map/")}), "int 1");  // the second layer
  EXPECT_EQ(outcomeOf(proc, "xmlGetAttrib*2", {num(h), txt(u"id")}), "text 2");
  EXPECT_EQ(outcomeOf(proc, "xmlClose*1", {num(h)}), "int 1");
  // Closed, never opened and 0: the failure values, no report.
  for (const int bad : {h, 0, 99}) {
    EXPECT_EQ(outcomeOf(proc, "xmlClose*1", {num(bad)}), "int 0");
    EXPECT_EQ(outcomeOf(proc, "xmlGetData*1", {num(bad)}), "text ");
    EXPECT_EQ(outcomeOf(proc, "xmlNavigate*2", {num(bad), txt(u"/map")}), "int 0");
  }
  EXPECT_EQ(outcomeOf(proc, "xmlOpen*1", {ansiText(file.string() + ".missing")}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "xmlOpen*1", {ansiText(file.string())}), "int 2");  // handles are not reused
  std::filesystem::remove(file);
}

}  // namespace xml_builtins_test
