/*
 * Checks how a chart's path decides what opens it, and which file on disk a path stands for. The
 * first test runs chooseFileKind over a table of paths without touching the disk; the second gives
 * resolveChartPath real files in a temporary folder.
 */
#include "formats/registry/file_kinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using formats::registry::ChartFileKind;
using formats::registry::chooseFileKind;
using formats::registry::resolveChartPath;

TEST(ChartFileKinds, ExtensionsChooseTheLoader) {
  struct Case {
    const char* path;
    ChartFileKind::Route route;
    unsigned kindBits;
    // The path to open, equal to the given one except for single-letter extensions, which come
    // back in upper case: chart.a becomes chart.A.
    const char* opened;
  };
  // A missing extension and the four-character .abcd fall back to DCF, while .png is refused. The
  // dot in /c.d/chart belongs to the folder and must not count as an extension. The letter h is
  // refused although a and z are accepted.
  const Case cases[] = {
      {"/c/chart.dcf", ChartFileKind::kChart, LOAD_KIND_DCF, "/c/chart.dcf"},
      {"/c/chart.DCF", ChartFileKind::kChart, LOAD_KIND_DCF, "/c/chart.DCF"},
      {"/c/chart", ChartFileKind::kChart, LOAD_KIND_DCF, "/c/chart"},
      {"/c.d/chart", ChartFileKind::kChart, LOAD_KIND_DCF, "/c.d/chart"},
      {"/c/chart.abcd", ChartFileKind::kChart, LOAD_KIND_DCF, "/c/chart.abcd"},
      {"/c/chart.000", ChartFileKind::kChart, LOAD_KIND_S57, "/c/chart.000"},
      {"/c/chart.DDF", ChartFileKind::kChart, LOAD_KIND_S57, "/c/chart.DDF"},
      {"/c/chart.c00", ChartFileKind::kChart, LOAD_KIND_C00, "/c/chart.c00"},
      {"/c/chart.@CN", ChartFileKind::kChart, LOAD_KIND_ATCN, "/c/chart.@CN"},
      {"/c/chart.c93", ChartFileKind::kChart, LOAD_KIND_C93, "/c/chart.c93"},
      {"/c/chart.a", ChartFileKind::kChart, LOAD_KIND_LETTER, "/c/chart.A"},
      {"/c/chart.z", ChartFileKind::kChart, LOAD_KIND_LETTER, "/c/chart.Z"},
      {"/c/chart.h", ChartFileKind::kRefused, 0, "/c/chart.h"},
      {"/c/chart.tif", ChartFileKind::kPicture, 0, "/c/chart.tif"},
      {"/c/chart.TIFF", ChartFileKind::kPicture, 0, "/c/chart.TIFF"},
      {"/c/chart.jpg", ChartFileKind::kPicture, 0, "/c/chart.jpg"},
      {"/c/chart.jpeg", ChartFileKind::kPicture, 0, "/c/chart.jpeg"},
      {"/c/chart._px", ChartFileKind::kPicture, 0, "/c/chart._px"},
      {"/c/chart._bp", ChartFileKind::kPicture, 0, "/c/chart._bp"},
      {"/c/chart.png", ChartFileKind::kRefused, 0, "/c/chart.png"},
      {"/c/chart.é1", ChartFileKind::kRefused, 0, "/c/chart.é1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ChartFileKind kind = chooseFileKind(c.path);
    EXPECT_EQ(kind.route, c.route);
    EXPECT_EQ(kind.kindBits, c.kindBits);
    EXPECT_EQ(kind.path, c.opened);
  }
}

TEST(ChartFileKinds, AWildCardOrOtherCaseOpensTheFileAsOnDisk) {
  // mkdtemp writes the unique name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/kw_kinds_XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  // B is created before A, so finding A below does not simply follow the order of creation.
  for (const char* name : {"Harbour_B.dcf", "Harbour_A.dcf"}) std::ofstream(folder / name) << "x";
  const std::string base = folder.string() + "/";
  EXPECT_EQ(resolveChartPath(base + "Harbour_*.dcf"), base + "Harbour_A.dcf");
  EXPECT_EQ(resolveChartPath(base + "HARBOUR_B.DCF"), base + "Harbour_B.dcf");
  // With no match the path comes back unchanged, leaving the failure to whoever opens it.
  EXPECT_EQ(resolveChartPath(base + "missing.dcf"), base + "missing.dcf");
  std::filesystem::remove_all(folder);
}

}  // namespace
