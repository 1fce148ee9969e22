// The model set builder on kit folders of models written by the test; the
// ".dc3" file read back with the test's own reader.

#include "maptool/models/model_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "kwlib/maptool/relief/height_analyzer.h"
#include "platform/win/codepage.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/models/dc3_reader.h"
#include "tests/maptool/models/model_files.h"

namespace {

using namespace models;
using modeltest::Dc3File;
using modeltest::readDc3;

constexpr double kDescriptionUnitsPerDegree = 11930464.711111112;

// Degrees that the reader turns into exactly these angle units.
std::string degrees(std::int32_t units) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", (units + (units >= 0 ? 0.5 : -0.5)) / kDescriptionUnitsPerDegree);
  return text;
}

std::int32_t units(double degreesValue) { return static_cast<std::int32_t>(degreesValue * kDescriptionUnitsPerDegree); }

std::string region(const AngleBox& box, const std::string& more) {
  return "west=\"" + degrees(box.west) + "\" south=\"" + degrees(box.south) + "\" east=\"" + degrees(box.east) +
         "\" north=\"" + degrees(box.north) + "\" " + more;
}

// The single-byte form (the name in code page 1251).
std::string narrowDescription(const std::string& name1251, const AngleBox& box, const std::string& more) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ModelDescr>\r\n  <region name=\"" + name1251 +
         "\" " + region(box, more) + "/>\r\n</ModelDescr>\r\n";
}

std::string wideDescription(const AngleBox& box, const std::string& more, const std::string& parts) {
  const std::string xml = "<ModelDescr>\r\n <region nameLoc=\"Bashnya\" nameEng=\"Tower\" " + region(box, more) +
                          "/>\r\n <geo_parts " + parts + "/>\r\n</ModelDescr>\r\n";
  return modeltest::utf16File(std::u16string(xml.begin(), xml.end()));
}

AngleBox boxAt(double lon, double lat, std::int32_t size = 2000) {
  const std::int32_t w = units(lon) & ~1, s = units(lat) & ~1;
  return {w, s, w + size, s + size};
}

struct Kit {
  kwtest::TempFolder folder;
  std::string in() const { return (folder.path() / "d").string(); }
  std::string out() const { return (folder.path() / "o.dc3").string(); }
  void model(const std::string& n, const std::string& xml, const std::string& mesh = "",
             const std::string& dxf = modeltest::outlineDxf(0, 0, 10, 20)) {
    const std::string base = "d/" + n + ".kwm/" + n;
    folder.write(base + ".xml", xml);
    if (!dxf.empty()) folder.write(base + ".dxf", dxf);
    if (!mesh.empty()) folder.write(base + ".x", mesh);
  }
  bool build(std::string* log, std::string* errors) {
    ModelSetBuilder builder;
    return BuildModelSet(log, out(), &builder, in(), errors);
  }
  std::vector<modeltest::Dc3Model> models(Dc3File* file = nullptr) const {
    const Dc3File f = readDc3(kwtest::readFile(out()));
    std::vector<modeltest::Dc3Model> all;
    for (const auto& tile : f.tiles) all.insert(all.end(), tile.models.begin(), tile.models.end());
    if (file) *file = f;
    return all;
  }
};

TEST(ModelSet, EveryModelFolderIsPlacedWithItsMeshNamesAndFootprint) {
  Kit kit;
  const AngleBox a = boxAt(37.6, 55.75), b = boxAt(37.61, 55.775);
  kit.model("a", narrowDescription("\xC1\xE0\xF8\xED\xFF", a, "height=\"25\" socle=\"0.5\" common=\"1\""),
            modeltest::asymmetricMesh("#wall.png"));
  ASSERT_TRUE(modeltest::writePng(kit.in() + "/a.kwm/#wall.png", 1, 1, modeltest::solidPixels(1, 250, 0, 0)));
  kit.model("b",
            wideDescription(b, "propHeight=\"12\"",
                            "Center0=\"" + degrees(b.west) + " " + degrees(b.south) + "\" Center1=\"" +
                                degrees(b.east) + " " + degrees(b.north) + "\" Center3=\"1 1\""),
            "");
  // A second model with a changed copy of the shared texture.
  kit.model("e", narrowDescription("e", boxAt(37.6, 55.7505), "height=\"5\""), modeltest::asymmetricMesh("#wall.png"));
  ASSERT_TRUE(modeltest::writePng(kit.in() + "/e.kwm/#wall.png", 1, 1, modeltest::solidPixels(1, 0, 0, 250)));
  kit.model("c", narrowDescription("c", a, ""), "", "");  // no outline: not a model folder
  kit.model(".hidden", narrowDescription("h", a, ""));
  kit.folder.write("d/notes.kwm", "a file, not a folder");

  std::string log, errors;
  ASSERT_TRUE(kit.build(&log, &errors)) << log;
  EXPECT_EQ(log, "Model '" + kit.in() + "/a.kwm' is processing\nModel '" + kit.in() +
                     "/e.kwm' is processing\nModel '" + kit.in() + "/b.kwm' is processing\n")
      << "tiles from the south-west, models in reading order";
  EXPECT_EQ(errors, "'" + kit.in() + "/a.kwm/#wall.png' textura differs from\r\n'" + kit.in() +
                        "/e.kwm/#wall.png'\r\n\r\n");
  Dc3File f;
  const std::vector<modeltest::Dc3Model> models = kit.models(&f);
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(modeltest::u16At(f.bytes, 68), 1) << "one shared texture";

  const modeltest::Dc3Model& ma = models[0];
  EXPECT_EQ(ma.number, 0u);
  EXPECT_EQ(ma.name, u"\u0411\u0430\u0448\u043d\u044f") << "code page 1251";
  EXPECT_EQ(ma.path, platform::win::utf8ToUtf16(kit.in() + "/a.kwm/a.xml"));
  EXPECT_EQ(ma.flags, 0x0740);
  EXPECT_EQ(ma.socle, 5);
  EXPECT_EQ(ma.vertices, 4);
  ASSERT_EQ(ma.subsets.size(), 1u);
  EXPECT_EQ(ma.subsets[0].flags, 1) << "the shared texture";
  EXPECT_EQ(ma.subsets[0].colour, 0x00FFFFFFu);
  EXPECT_EQ(ma.outline.size(), 8u);
  EXPECT_TRUE(ma.footprint.empty());

  const modeltest::Dc3Model& mb = models[2];
  EXPECT_EQ(mb.name, u"Bashnya");
  EXPECT_TRUE(mb.subsets.empty()) << "no mesh";
  EXPECT_EQ(mb.socle, 0) << "no socle value";
  EXPECT_EQ(mb.terrainLow, 0);
  EXPECT_EQ(mb.terrainHigh, 0);
  using Point = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(mb.footprint, (std::vector<Point>{{b.west, b.south}, {b.east, b.north}})) << "up to the first gap";
}

TEST(ModelSet, SlopingTerrainGivesASocleAndFlatTerrainNone) {
  Kit kit;
  const AngleBox box = boxAt(37.6, 55.75, 20000);
  kit.model("w", narrowDescription("w", box, "height=\"10\""), modeltest::groundMesh());
  std::string log, errors;
  ASSERT_TRUE(kit.build(&log, &errors)) << log;
  std::vector<modeltest::Dc3Model> models = kit.models();
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].subsets.size(), 1u) << "flat terrain: no socle";
  EXPECT_EQ(models[0].terrainLow, models[0].terrainHigh);

  // A slope of 30 m from south to north under the model, as "CrtElevat" leaves it beside the output.
  KwHeightAnalyzer relief;
  ASSERT_TRUE(modeltest::buildSlope(&relief, box, 5000, 30));
  ASSERT_TRUE(relief.save((kit.folder.path() / "o.elv").string().c_str()));
  const std::string first = kwtest::readFile(kit.out());
  ASSERT_TRUE(kit.build(&log, &errors)) << log;
  EXPECT_EQ(kwtest::readFile(kit.folder.path() / "o._dc3"), first) << "the previous result kept";
  models = kit.models();
  ASSERT_EQ(models.size(), 1u);
  const modeltest::Dc3Model& m = models[0];
  EXPECT_GT(m.terrainHigh, m.terrainLow);
  ASSERT_EQ(m.subsets.size(), 2u);
  const modeltest::Dc3Subset& socle = m.subsets[1];
  EXPECT_EQ(socle.flags, 2);
  EXPECT_EQ(socle.colour, 0x00A0A0A0u);
  EXPECT_EQ(socle.vertices, 4) << "one wall: A, B, B and A lowered";
  EXPECT_EQ(socle.indexList, (std::vector<std::uint16_t>{4, 5, 6, 6, 7, 4}));
  EXPECT_EQ(socle.specular, m.subsets[0].specular);
  EXPECT_EQ(socle.power, 200);
  EXPECT_LT(socle.box[1], m.subsets[0].box[1]) << "below the mesh";
}

TEST(ModelSet, AModelOnATileBorderIsWrittenOnce) {
  Kit kit;
  const AngleBox first = boxAt(37.6, 55.75);
  const std::uint32_t dx = Dc3_GridOf(first).dx;
  // The second centre lies exactly on the border of the first two tiles.
  const std::int32_t border = first.west + static_cast<std::int32_t>(dx);
  const std::int32_t half = 1000 + (border & 1);  // both edges even or both odd: no rounding
  const AngleBox second = {border - half, first.south, border + half, first.north};
  ASSERT_EQ(second.west / 2 + second.east / 2, border);
  kit.model("a", narrowDescription("a", first, "height=\"5\""));
  kit.model("b", narrowDescription("b", second, "height=\"5\""));
  std::string log, errors;
  ASSERT_TRUE(kit.build(&log, &errors)) << log;
  Dc3File f;
  EXPECT_EQ(kit.models(&f).size(), 2u);
  EXPECT_EQ(f.columns, 2);
  EXPECT_EQ(f.tiles.at(0).models.size(), 2u) << "the first tile that holds it";
}

TEST(ModelSet, BrokenFoldersEndTheRunWithTheirMessage) {
  const AngleBox box = boxAt(37.6, 55.75);
  struct Case {
    const char* what;
    std::string xml;
    std::string message;  // <xml> stands for the description's path
  } cases[] = {
      {"not XML", "<ModelDescr>\n<region >\n</ModelDescr>\n", "\tError! XML file '<xml>' is not loaded.\n"},
      {"a number that is none", narrowDescription("a", box, "height=\"tall\""),
       "\tError! XML file '<xml>' is not loaded.\n"},
      {"no west", "<ModelDescr><region name=\"a\" south=\"1\" east=\"2\" north=\"3\"/></ModelDescr>",
       "\tError! XML file '<xml>' has wrong structure.\n"},
      {"no name", "<ModelDescr><region " + region(box, "") + "/></ModelDescr>",
       "\tError! XML file '<xml>' has wrong structure.\n"},
      {"common without height", narrowDescription("a", box, "common=\"1\""),
       "\tError! XML file '<xml>' has incorrect height record.\n"},
      {"wide without height", wideDescription(box, "", ""),
       "\tError! XML file '<xml>' has incorrect height record.\n"},
  };
  for (const Case& c : cases) {
    Kit kit;
    kit.model("m", c.xml);
    std::string log, errors;
    EXPECT_FALSE(kit.build(&log, &errors)) << c.what;
    std::string message = c.message;
    message.replace(message.find("<xml>"), 5, kit.in() + "/m.kwm/m.xml");
    EXPECT_EQ(log, message) << c.what;
    EXPECT_FALSE(std::filesystem::exists(kit.out())) << c.what;
  }
  // A common model may leave its height to the mesh.
  Kit kit;
  kit.model("m", narrowDescription("a", box, "common=\"0\""));
  std::string log, errors;
  EXPECT_TRUE(kit.build(&log, &errors)) << log;
  // A mesh that does not load stops the run.
  kit.model("n", narrowDescription("n", box, ""), "xof 0303txt 0032\nMesh { broken");
  log.clear();
  EXPECT_FALSE(kit.build(&log, &errors));
  EXPECT_NE(log.find("\tError! Model '" + kit.in() + "/n.kwm' is not processed"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(kit.out()));
  EXPECT_TRUE(std::filesystem::exists(kit.folder.path() / "o._dc3")) << "the backup stays";
}

TEST(ModelSet, OutlineDrawingsGiveTheirSegmentEnds) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::pair<float, float>> points;
  } cases[] = {
      {"a line", " 10\n1.5\n 20\n2\n 11\n3\n 21\n4\n", {{1.5f, 2}, {3, 4}}},
      {"CR LF", "10\r\n1\r\n20\r\n2\r\n11\r\n3\r\n21\r\n4\r\n", {{1, 2}, {3, 4}}},
      {"a value line that reads as a code", "10\n21\n20\n2\n11\n3\n21\n4\n", {{21, 2}, {3, 4}}},
      {"no end y", "10\n1\n20\n2\n11\n3\n", {}},
      {"other codes", "0\nLINE\n8\n0\n30\n5\n", {}},
      {"codes that are no integers", "1.1e19\n9\nnan\n9\n-1e300\n9\n10\n1\n20\n2\n11\n3\n21\n4\n", {{1, 2}, {3, 4}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    std::vector<OutlinePoint> points;
    ParseModelOutline(c.text.data(), c.text.size(), &points);
    std::vector<std::pair<float, float>> got;
    for (const OutlinePoint& p : points) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, c.points) << c.what;
  }
  std::vector<OutlinePoint> points;
  std::string log;
  EXPECT_FALSE(ReadModelOutline("/nonexistent/m.DXF", &points, &log));
  EXPECT_EQ(log, "\tError! DXF file '/nonexistent/m.DXF' is not open.\n");
}

}  // namespace
