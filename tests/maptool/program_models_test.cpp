// Runs "Crt3DModels" of the KWMapTool program on a folder of models written
// here.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kwlib/test_support.h"
#include "tests/maptool/models/model_files.h"
#include "tests/maptool/program_runner.h"

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;

TEST(MapToolModels, Crt3DModelsWritesTheModelFileAndItsLog) {
  kwtest::TempFolder folder;
  folder.write("d/t.kwm/t.xml",
               "<ModelDescr><region name=\"t\" west=\"37.6\" south=\"55.75\" east=\"37.601\" north=\"55.751\" "
               "height=\"20\"/></ModelDescr>");
  folder.write("d/t.kwm/t.dxf", modeltest::outlineDxf(0, 0, 4, 4));
  folder.write("d/t.kwm/t.x", modeltest::groundMesh());
  const std::string in = (folder.path() / "d").string(), out = (folder.path() / "o.dc3").string();
  Result result = runMapTool({"Type=Crt3DModels", "InFolder=" + in, "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "3D models from '" + in + "' are converting\nin '" + out + "'file.\n");
  EXPECT_EQ(kwtest::readFile(folder.path() / "o.dc3").substr(0, 4), "KWD3");
  EXPECT_EQ(kwtest::readFile(folder.path() / "o.log"), "Model '" + in + "/t.kwm' is processing\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "o.err")) << "no texture conflicts";

  // A broken description fails the run, and the run says so.
  folder.write("d/t.kwm/t.xml", "<ModelDescr><region name=\"t\"/></ModelDescr>");
  result = runMapTool({"Type=Crt3DModels", "InFolder=" + in, "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(kwtest::readFile(folder.path() / "o.log"),
            "\tError! XML file '" + in + "/t.kwm/t.xml' has wrong structure.\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "o._dc3"));

  result = runMapTool({"Type=Crt3DModels", "InFolder=" + in});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "No 'OutFile=' keyword in command line\r\n");
}

}  // namespace
