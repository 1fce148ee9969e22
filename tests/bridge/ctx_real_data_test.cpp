// The dataset built-ins on a real S-57 cell: its dataset parameters read as
// properties, and a created dataset saved as a cell that GDAL reads.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <string>

#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"
#include "tests/common/test_paths.h"
#include "tests/formats/s57/damaged_cells.h"

namespace ctx_real_data_test {

using script_test::ansiText;
using script_test::num;

// Runs the command through the shell and gathers its standard output in blocks of up to 4096 bytes
// until a read returns nothing. The exit status is dropped and a pipe that cannot be opened gives
// an empty text, so callers must judge success from the text itself.
std::string commandText(const std::string& command) {
  std::string text;
  // pclose is the deleter, so the pipe is closed on either return path; a null pipe never reaches
  // it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  return text;
}

// Adds to the shared fixture the second dictionary that its suite setup wrote, and a reader for
// numbered dataset properties.
class CtxRealData : public ctx_test::CtxTest {
 protected:
  // The base setup must run first: it starts the chart library this load relies on. The file
  // itself already exists by then, written once for the suite.
  void SetUp() override {
    CtxTest::SetUp();
    ASSERT_TRUE(ch_LoadDictionary((folder() / "S57_3Eng33.dic").c_str()));
  }
  // Passes the handle and number by value and one variable by reference. The built-in's own return
  // goes to result, the variable's content to the caller. If the built-in writes nothing, the
  // returned value is the -777 that callWithVariables placed there, so check result first.
  kwxVariant property(std::int32_t handle, int number, int* result) {
    std::vector<kwxVariant> out;
    *result = callWithVariables("chGetProperty*3", {num(handle), num(number)}, {"value"}, &out).ToInt();
    return out[0];
  }
};

TEST_F(CtxRealData, TheBaseCellsParametersAreItsProperties) {
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  const std::int32_t handle = callInt("LoadDataset*1", {ansiText(cell)});
  ASSERT_NE(handle, 0) << proc.Message();
  // The DSID, DSSI and DSPM fields GDAL's ogrinfo lists for the base cell
  // without its updates (-oo UPDATES=NO).
  struct Field {
    // The number given to chGetProperty; it is also the trace label when a row fails.
    int property;
    const char* text;  // null: the number
    std::int64_t number;
  };
  // A row with a text is compared as a string and its 0 is ignored; a row with a null text is
  // compared as an integer. So {105, "40", 0} expects the string "40", while {103, nullptr, 5}
  // expects the integer 5.
  const Field fields[] = {
      {102, nullptr, 1},    {103, nullptr, 5},       {104, "US5WA22M.000", 0},
      {105, "40", 0},       {106, "0", 0},           {107, nullptr, 20190319},
      {108, nullptr, 20190319}, {113, nullptr, 1},   {114, "Produced by ESRI Nautical Solution", 0},
      {115, nullptr, 550},  {121, nullptr, 2},       {122, nullptr, 1},
      {123, nullptr, 1},    {124, nullptr, 50},      {125, nullptr, 0},
      {126, nullptr, 4153}, {127, nullptr, 5},       {128, nullptr, 951},
      {129, nullptr, 5531}, {130, nullptr, 6837},    {131, nullptr, 0},
      {136, nullptr, 15000}, {137, nullptr, 10000000}, {138, nullptr, 10},
      {139, nullptr, 2},    {140, nullptr, 16},      {141, nullptr, 12},
      {142, nullptr, 1},    {143, nullptr, 1},       {144, nullptr, 1},
      {145, nullptr, 1},    {146, "Produced by ESRI Nautical Solution", 0},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.property);
    int result = 0;
    const kwxVariant value = property(handle, field.property, &result);
    // Stops the test at the first property that cannot be read, so the placeholder value is never
    // compared as if it were an answer.
    ASSERT_EQ(result, 1);
    if (field.text) {
      EXPECT_EQ(value.ToCString(), field.text);
    } else {
      EXPECT_EQ(value.ToInt(), field.number);
    }
  }
}

// Reads the file in binary so that comparisons are byte for byte. A file that cannot be opened
// gives an empty string, which differs from a non-empty expected content.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A chart loaded from a damaged copy replaces no existing file: neither the
// good cell it was copied from nor the damaged file it came from. Saving it
// under a new name is the user's own choice and goes on.
TEST_F(CtxRealData, ADamagedCellNeverReplacesAGoodFile) {
  // The good and the damaged copy share one file name in separate subfolders, so they differ in
  // path and content but not in cell name.
  const std::filesystem::path folder = kwtest::scratchPath("ctx_real_data_damaged");
  std::filesystem::create_directories(folder / "good");
  std::filesystem::create_directories(folder / "damaged");
  const std::string whole = noaa_test::cellBytes();
  const std::filesystem::path good = folder / "good" / "US5WA22M.000";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before anything reads it.
  std::ofstream(good, std::ios::binary) << whole;
  const std::filesystem::path damaged = folder / "damaged" / "US5WA22M.000";
  const std::filesystem::path fresh = folder / "US5WA22N.000";
  for (const noaa_test::DamagedCell& cell : noaa_test::damagedCells()) {
    SCOPED_TRACE(cell.damage);
    // Each round overwrites the same damaged file with the next case; truncation keeps no tail
    // from a longer predecessor.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << cell.bytes;
    const std::int32_t handle = callInt("LoadDataset*1", {ansiText(damaged.string())});
    // A damaged cell still has to load and give a handle; the refusal is expected later, when it
    // is saved.
    ASSERT_NE(handle, 0) << proc.Message();
    EXPECT_EQ(call("SaveDataset*4", {num(handle), ansiText(good.string()), num(0), num(0)}), "int 0");
    // Checks the reason as well as the refusal, so a save that failed for some other cause does
    // not pass.
    EXPECT_NE(proc.Message().find("loaded incomplete"), std::string::npos) << proc.Message();
    EXPECT_EQ(call("SaveDataset*4", {num(handle), ansiText(""), num(0), num(0)}), "int 0");
    // Compared after both refused saves, so a save that reported failure but had already written
    // to either file is caught.
    EXPECT_EQ(fileBytes(good), whole);
    EXPECT_EQ(fileBytes(damaged), cell.bytes);
    // Clears the result of the previous round; otherwise the existence check below could pass on
    // an old file. Removing a file that is not there is no error, which covers the first round.
    std::filesystem::remove(fresh);
    EXPECT_EQ(call("SaveDataset*4", {num(handle), ansiText(fresh.string()), num(0), num(0)}), "int 1");
    EXPECT_TRUE(std::filesystem::exists(fresh));
    // Closes this round's chart before the next round rewrites the file it was loaded from.
    EXPECT_EQ(call("CloseDataset*1", {num(handle)}), "int 1");
  }
  // The whole cell replaces its copy as before.
  const std::int32_t handle = callInt("LoadDataset*1", {ansiText(good.string())});
  ASSERT_NE(handle, 0);
  // The counterpart to the loop: the same target path is accepted when the chart came from a whole
  // cell, so the refusals above depend on the damage and not on the file already existing.
  EXPECT_EQ(call("SaveDataset*4", {num(handle), ansiText(good.string()), num(0), num(0)}), "int 1");
  std::filesystem::remove_all(folder);
}

TEST_F(CtxRealData, ASavedCellReadsBackInGdal) {
  // A non-zero status means the shell could not run ogrinfo, and the test is skipped rather than
  // failed on machines without it.
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  const std::int32_t handle = mercator("cell");
  ASSERT_NE(handle, 0);
  const std::filesystem::path folder = kwtest::scratchPath("ctx_real_data_cell");
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "US5TEST1.000").string();
  // A cell names the dictionary its features use: one feature at least.
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(handle));
  ASSERT_NE(ch_CreateFeature(1, chart->featureTable, ch_ChartDictionary(chart->featureTable, 0)), nullptr);
  ASSERT_EQ(call("SaveDataset*4", {num(handle), ansiText(path), num(0), num(0)}), "int 1") << proc.Message();
  // Error output is merged into the listing so that a failed read shows GDAL's own message in the
  // assertion. The single quotes keep the path one shell word, provided it contains no single
  // quote itself.
  const std::string listing = commandText("ogrinfo -ro -q '" + path + "' DSID 2>&1");
  EXPECT_NE(listing.find("Layer name: DSID"), std::string::npos) << listing;
  std::filesystem::remove_all(folder);
}

}  // namespace ctx_real_data_test

namespace ctx_real_data_test {

// What GDAL's ogrinfo lists of the base cell without its updates: the
// record numbers of the edges, the positions of the nodes by record name and
// number, and the identifiers of the features.
struct CellListing {
  // A multiset keeps repeated numbers, so an edge listed twice on one side and once on the other
  // makes the comparison fail.
  std::multiset<std::uint32_t> edges;
  std::map<std::pair<int, std::uint32_t>, std::pair<double, double>> nodes;  // (RCNM, RCID) → (lat, lon)
  std::multiset<std::tuple<int, std::int64_t, int>> features;                // AGEN, FIDN, FIDS
};

// Scans the listing line by line, carrying the layer and the latest field values from one line to
// the next. It relies on the order of the lines: RCNM and RCID must come before the POINT line
// that uses them, and AGEN and FIDN before FIDS, which completes a feature's identifier.
CellListing listCell(const std::string& cell) {
  CellListing listing;
  // RETURN_PRIMITIVES makes GDAL list the node and edge layers as well as the features, and
  // UPDATES=IGNORE keeps it to the base cell. The variable is set for this one command. Errors are
  // discarded so they cannot mix with the lines being parsed.
  const std::string text = commandText("OGR_S57_OPTIONS=RETURN_PRIMITIVES=ON,UPDATES=IGNORE ogrinfo -ro -al -q '" +
                                       cell + "' 2>/dev/null");
  std::istringstream lines(text);
  std::string line, layer;
  int rcnm = 0;
  std::int64_t rcid = 0, agen = -1, fidn = -1;
  // Takes what follows the first equals sign; stoll skips the leading space, so "  RCID (Integer)
  // = 42" gives 42.
  const auto valueOf = [](const std::string& l) { return std::stoll(l.substr(l.find('=') + 1)); };
  while (std::getline(lines, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      // "OGRFeature(" is 11 characters long. For "OGRFeature(Edge):7" the closing bracket is at
      // 15, so 15 - 11 = 4 characters are taken: "Edge".
      layer = line.substr(11, line.find(')') - 11);
      agen = fidn = -1;
    } else if (line.find("  RCNM (Integer) = ") == 0) {
      rcnm = static_cast<int>(valueOf(line));
    } else if (line.find("  RCID (Integer) = ") == 0) {
      rcid = valueOf(line);
      // Node records carry an RCID too, so the layer decides whether the number belongs to an
      // edge.
      if (layer == "Edge") listing.edges.insert(static_cast<std::uint32_t>(rcid));
    } else if (line.find("  AGEN (Integer) = ") == 0) {
      agen = valueOf(line);
    } else if (line.find("  FIDN (Integer) = ") == 0) {
      fidn = valueOf(line);
    } else if (line.find("  FIDS (Integer) = ") == 0) {
      // GDAL prints FIDN as a signed 32-bit integer.
      listing.features.insert({static_cast<int>(agen), static_cast<std::uint32_t>(fidn), static_cast<int>(valueOf(line))});
    } else if (line.find("  POINT (") == 0 && (layer == "IsolatedNode" || layer == "ConnectedNode")) {
      // The text gives x before y, so longitude is read first, but the pair is stored latitude
      // first to match the order chGetNodeXY returns.
      double lon = 0, lat = 0;
      std::sscanf(line.c_str(), "  POINT (%lf %lf)", &lon, &lat);
      listing.nodes[{rcnm, static_cast<std::uint32_t>(rcid)}] = {lat, lon};
    }
  }
  return listing;
}

TEST_F(CtxRealData, IdentifiersAndPositionsAreThoseGdalLists) {
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  const CellListing listed = listCell(cell);
  // An ogrinfo run that failed leaves an empty listing; stop here rather than compare against
  // nothing.
  ASSERT_FALSE(listed.edges.empty());
  const std::int32_t handle = callInt("LoadDataset*1", {ansiText(cell)});
  ASSERT_NE(handle, 0) << proc.Message();

  // Every edge prints as "VE-" and its record number.
  std::multiset<std::uint32_t> edges;
  // Passing 0 asks for the first edge, each later call passes the previous one, and a result of 0
  // ends the walk. The node and feature loops work the same way.
  for (std::int32_t e = callInt("chNextEdge*2", {num(handle), num(0)}); e != 0;
       e = callInt("chNextEdge*2", {num(handle), num(e)})) {
    std::vector<kwxVariant> out;
    ASSERT_EQ(callWithVariables("chPrintS57ID*4", {num(handle), num(2), num(e)}, {"t"}, &out).ToInt(), 1);
    const std::string text = out[0].ToCString();
    ASSERT_EQ(text.substr(0, 3), "VE-");
    // Skips the three-character prefix: "VE-42" gives 42.
    edges.insert(static_cast<std::uint32_t>(std::stoul(text.substr(3))));
  }
  EXPECT_EQ(edges, listed.edges);

  // Nodes in degrees on the chart's datum.
  ASSERT_EQ(call("chSetGeoUnits*1", {num(1)}), "int 0");
  // This reference points into the open chart, so it is valid only while the dataset stays loaded.
  const ChElementTables& tables = *ChartOfDatasetHandle(static_cast<std::uint32_t>(handle))->topology.tables;
  int compared = 0;
  for (std::int32_t n = callInt("chNextNode*2", {num(handle), num(0)}); n != 0;
       n = callInt("chNextNode*2", {num(handle), num(n)})) {
    const ChIdAttrRecord& id = tables.nodes.idAttrs[n];
    std::uint32_t number;
    // Byte 0 of the identifier is the record name and the next four are the record number. The
    // number starts at an odd offset, so it is copied out instead of being read through a cast
    // pointer.
    std::memcpy(&number, id.id + 1, sizeof number);
    const auto found = listed.nodes.find({id.id[0], number});
    ASSERT_NE(found, listed.nodes.end()) << n;
    std::vector<kwxVariant> out;
    ASSERT_EQ(callWithVariables("chGetNodeXY*4", {num(handle), num(n)}, {"lat", "lon"}, &out).ToInt(), 1);
    // A tolerance of 1e-7 degrees is about one centimetre of latitude.
    EXPECT_NEAR(out[0].ToDouble(), found->second.first, 1e-7);
    EXPECT_NEAR(out[1].ToDouble(), found->second.second, 1e-7);
    ++compared;
  }
  // The loop shows that each node of the chart is in the listing; equal counts show that the chart
  // left none of the listed nodes out.
  EXPECT_EQ(compared, static_cast<int>(listed.nodes.size()));

  // Every feature's identifier.
  std::multiset<std::tuple<int, std::int64_t, int>> features;
  for (std::int32_t f = callInt("chNextFeature*2", {num(handle), num(0)}); f != 0;
       f = callInt("chNextFeature*2", {num(handle), num(f)})) {
    std::vector<kwxVariant> out;
    ASSERT_EQ(callWithVariables("chGetS57ID*5", {num(handle), num(f)}, {"a", "n", "s"}, &out).ToInt(), 1);
    // The built-in's value is a signed 32-bit integer, as in the listing. Both sides convert it to
    // unsigned before widening, so -1 becomes 4294967295 in each and large identifiers still
    // match.
    features.insert({out[0].ToInt(), static_cast<std::uint32_t>(out[1].ToInt()), out[2].ToInt()});
  }
  EXPECT_EQ(features, listed.features);
}

}  // namespace ctx_real_data_test

namespace ctx_real_data_test {

// Attribute values ogrinfo lists per feature identifier: OBJNAM as text,
// DRVAL1 as a real, COLOUR as the list of its values.
using FeatureKey = std::tuple<int, std::int64_t, int>;

// Collects the attributes of one feature in current and stores them once the next feature header,
// or the end of the text, shows that the feature is complete.
std::map<FeatureKey, std::map<std::string, std::string>> listAttributes(const std::string& cell) {
  std::map<FeatureKey, std::map<std::string, std::string>> values;
  const std::string text =
      commandText("OGR_S57_OPTIONS=UPDATES=IGNORE ogrinfo -ro -al -q '" + cell + "' 2>/dev/null");
  std::istringstream lines(text);
  std::string line;
  std::int64_t agen = -1, fidn = -1;
  std::map<std::string, std::string> current;
  FeatureKey key{-1, -1, -1};
  // Only the FIDS line sets a key, so records without a feature identifier are cleared here
  // without being stored.
  const auto flush = [&] {
    if (std::get<0>(key) >= 0) values[key] = current;
    current.clear();
    key = {-1, -1, -1};
  };
  // Cuts after the first " = ", so a value that contains the same characters later on is kept
  // whole.
  const auto valueOf = [](const std::string& l) { return l.substr(l.find(" = ") + 3); };
  while (std::getline(lines, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      flush();
    } else if (line.find("  AGEN (Integer) = ") == 0) {
      agen = std::stoll(valueOf(line));
    } else if (line.find("  FIDN (Integer) = ") == 0) {
      fidn = static_cast<std::uint32_t>(std::stoll(valueOf(line)));
    } else if (line.find("  FIDS (Integer) = ") == 0) {
      key = {static_cast<int>(agen), fidn, static_cast<int>(std::stoll(valueOf(line)))};
    } else {
      // The space and bracket after the name make the match exact; a longer attribute name with
      // the same beginning is not taken.
      for (const char* name : {"OBJNAM", "DRVAL1", "COLOUR"})
        if (line.find(std::string("  ") + name + " (") == 0) current[name] = valueOf(line);
    }
  }
  // No header follows the last feature, so it has to be stored here.
  flush();
  return values;
}

TEST_F(CtxRealData, AttributeValuesAreThoseGdalLists) {
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  const auto listed = listAttributes(cell);
  const std::int32_t handle = callInt("LoadDataset*1", {ansiText(cell)});
  ASSERT_NE(handle, 0) << proc.Message();
  int compared = 0;
  for (std::int32_t f = callInt("chNextFeature*2", {num(handle), num(0)}); f != 0;
       f = callInt("chNextFeature*2", {num(handle), num(f)})) {
    std::vector<kwxVariant> id;
    callWithVariables("chGetS57ID*5", {num(handle), num(f)}, {"a", "n", "s"}, &id);
    const auto found = listed.find({id[0].ToInt(), static_cast<std::uint32_t>(id[1].ToInt()), id[2].ToInt()});
    ASSERT_NE(found, listed.end());
    for (const auto& [name, expected] : found->second) {
      // GDAL prints these for an unset attribute and an empty list; there is no value to compare.
      if (expected == "(null)" || expected == "(0:)") continue;
      // The attribute codes by which the built-in is asked for the three names; the last one, 75,
      // is for COLOUR.
      const int code = name == "OBJNAM" ? 116 : name == "DRVAL1" ? 87 : 75;
      std::vector<kwxVariant> out;
      ASSERT_EQ(callWithVariables("chGetAttrValue*4", {num(handle), num(f), num(code)}, {"v"}, &out).ToInt(), 1)
          << name << " of " << f;
      if (name == "OBJNAM") {
        EXPECT_EQ(out[0].ToCString(), expected);
      } else if (name == "DRVAL1") {
        EXPECT_NEAR(out[0].ToDouble(), std::stod(expected), 1e-9);
      } else {
        // "(2:1,11)" against "1;11;".
        std::string list = expected.substr(expected.find(':') + 1);
        // After the colon "1,11)" is left; dropping the bracket gives "1,11", and the loop below
        // ends each item with a semicolon: "1;11;".
        list.pop_back();
        std::string ours;
        std::istringstream items(list);
        for (std::string item; std::getline(items, item, ',');) ours += item + ";";
        EXPECT_EQ(out[0].ToCString(), ours);
      }
      ++compared;
    }
  }
  // Guards against a pass without work: if the listing lost its attributes, the loop would compare
  // nothing and still succeed.
  EXPECT_GT(compared, 400);
}

}  // namespace ctx_real_data_test
