/*
 * Saves charts as DCF files, reads them back from disk or memory, and compares file bytes,
 * records, user lists and return codes. A chart is first opened by name, then filled by a separate
 * read, and closed at the end, which frees the name for another open. The later tests go below the
 * chart calls to the stream store, where they build files that lack streams or hold a damaged one.
 * The failure tests also check what stays behind: the old file, the reason given by the system,
 * and a chart that can still be closed.
 */
#include "chart/model/detail/feature_rows.h"
#include "formats/dcf/dcf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/element_tables.h"
#include "chart/model/index_build.h"
#include "support/tablestore/table_store.h"
#include "tests/common/file_size_limit.h"
#include "tests/formats/dcf/dcf_fixture.h"

namespace {

using dcf_test::readWholeFile;
using DcfFile = dcf_test::DcfTest;

// Taken with its length, so zero bytes inside the list are compared too. A feature without a list
// gives an empty string, and two such features count as equal.
std::string attrBytes(const ChFeature* feature) {
  const ChAttrList* list = ch_GetFeatureAttrList(feature);
  if (!list) return {};
  return std::string(reinterpret_cast<const char*>(chart::model::detail::attrListBytes(list)),
                     chart::model::detail::attrListSize(list));
}

TEST_F(DcfFile, SaveReadSaveGivesTheSameFileAndChart) {
  _chart_* source = sampleChart("source");
  ASSERT_EQ(Load_SaveChartDcf(source, file("first.dcf").c_str()), LOAD_OK);
  // Opening only makes the chart; its contents come with the read below.
  _chart_* read = Load_OpenChart(file("first.dcf").c_str(), nullptr, 0, nullptr);
  ASSERT_TRUE(read);
  ASSERT_EQ(Load_ReadDcfFile(read), LOAD_OK);
  ASSERT_EQ(Load_SaveChartDcf(read, file("second.dcf").c_str()), LOAD_OK);
  // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files. Equal
  // bytes show that the read kept everything the writer puts out, and the checks below show that
  // the loaded tables agree as well.
  EXPECT_TRUE(readWholeFile(file("first.dcf")) == readWholeFile(file("second.dcf")));

  // Both tables belong to their charts, so the charts are closed only after the last comparison.
  const ChFeatureTable* a = source->featureTable;
  const ChFeatureTable* b = read->featureTable;
  EXPECT_EQ(b->flags & kChFormatTypeMask, kChFormatOwn);
  // Compares the full fixed width of the title, including whatever follows a terminating zero.
  EXPECT_EQ(std::string(b->title, kChTableTitleSize), std::string(a->title, kChTableTitleSize));
  // Asserted, because the loop uses one row number for the arrays of both tables.
  ASSERT_EQ(b->rowCount, a->rowCount);
  EXPECT_EQ(b->liveCount, a->liveCount);
  EXPECT_EQ(b->dictionaryCount, a->dictionaryCount);
  for (std::int32_t row = 0; row < a->rowCount; ++row) {
    SCOPED_TRACE(row);
    const ChFeature& fa = a->records[row];
    const ChFeature& fb = b->records[row];
    EXPECT_EQ(fb.flags, fa.flags);
    EXPECT_EQ(fb.geomRef, fa.geomRef);
    EXPECT_EQ(fb.linkCount, fa.linkCount);
    EXPECT_EQ(attrBytes(&fb), attrBytes(&fa));
    EXPECT_EQ(ch_GetFeatureCode(&fb), ch_GetFeatureCode(&fa));
    EXPECT_TRUE(b->ids[row] == a->ids[row]);
    EXPECT_EQ(b->userValues[row], a->userValues[row]);
    // A feature without links never touches its entry in linkLists.
    for (std::uint32_t i = 0; i < fa.linkCount; ++i) EXPECT_EQ(b->linkLists[row][i], a->linkLists[row][i]);
  }
  const ChDatasetParams& pa = *a->datasetParams;
  const ChDatasetParams& pb = *b->datasetParams;
  EXPECT_STREQ(pb.dsnm, pa.dsnm);
  EXPECT_STREQ(pb.updn, pa.updn);
  EXPECT_STREQ(pb.dx90FirstText, pa.dx90FirstText);
  EXPECT_STREQ(pb.dx90ThirdText, pa.dx90ThirdText);
  // Compared with fixed numbers, not with the source, so that a value lost on both sides would
  // still be noticed.
  EXPECT_EQ(pb.agen, 550);
  EXPECT_EQ(pb.comf, 10000000u);
  EXPECT_EQ(read->topology.tables->lastUpdate, 3);
  EXPECT_EQ(read->topology.tables->nodes.live, source->topology.tables->nodes.live);
  EXPECT_EQ(read->topology.tables->edges.live, source->topology.tables->edges.live);
  EXPECT_EQ(read->projection->code, source->projection->code);
  EXPECT_EQ(closeLoaded(read), LOAD_OK);
  EXPECT_EQ(closeLoaded(source), LOAD_OK);
}

// Every element's element-user and feature-user lists, as text.
template <class CrossRef>
std::string userListsOf(const CrossRef* refs, std::int32_t count) {
  // An element used by elements 3 and 4 and by feature 7 gives "e3e4f7;". The order within a list
  // counts, so the same users in another order make a different text.
  std::string text;
  // Entry 0 is passed over; the elements compared run from 1 to count - 1.
  for (std::int32_t i = 1; i < count; ++i) {
    // Decided at compile time: a cross-reference type without elementUsers skips this loop, so one
    // template serves all four element kinds.
    if constexpr (requires { refs[i].elementUsers; }) {
      for (std::int32_t k = 0; k < refs[i].elementUserCount; ++k) text += "e" + std::to_string(refs[i].elementUsers[k]);
    }
    for (std::int32_t k = 0; k < refs[i].featureUserCount; ++k) text += "f" + std::to_string(refs[i].featureUsers[k]);
    // Written for an element without users too. A user that moves to the neighbouring element then
    // changes the text, as "e3;;" differs from ";e3;".
    text += ';';
  }
  return text;
}

// The bars keep the nodes, edges, lines and areas apart, so a list that lands under the wrong kind
// shows up as a difference.
std::string userListsOf(const _chart_* chart) {
  const ChElementTables& t = *chart->topology.tables;
  return userListsOf(t.nodes.crossRefs, t.nodes.count) + "|" + userListsOf(t.edges.crossRefs, t.edges.count) + "|" +
         userListsOf(t.lines.crossRefs, t.lines.count) + "|" + userListsOf(t.areas.crossRefs, t.areas.count);
}

TEST_F(DcfFile, ListsBuiltOnThreadsAreThoseBuiltOnOne) {
  _chart_* source = sampleChart("source");
  // Two files: a chart is opened once per name, so a second open of one file
  // would read into the chart already read.
  ASSERT_EQ(Load_SaveChartDcf(source, file("alone.dcf").c_str()), LOAD_OK);
  ASSERT_EQ(Load_SaveChartDcf(source, file("threads.dcf").c_str()), LOAD_OK);
  // Uses EXPECT because an ASSERT returns without a value, which a lambda that returns a chart
  // cannot do. The caller must close the chart it gets.
  const auto readBack = [&](const char* name) {
    _chart_* read = Load_OpenChart(file(name).c_str(), nullptr, 0, nullptr);
    EXPECT_TRUE(read);
    EXPECT_EQ(Load_ReadDcfFile(read), LOAD_OK);
    return read;
  };
  // Read outside any thread scope, so its lists are built on one thread and serve as the
  // reference.
  _chart_* alone = readBack("alone.dcf");
  _chart_* onThreads = nullptr;
  {
    // Holds for the rest of this block, which takes in the read of the second file.
    const chart::model::IndexBuildThreadsScope threads(4);
    {
      // Ends at once. The count must then go back to the 4 of the enclosing scope, not to the
      // default of 1.
      const chart::model::IndexBuildThreadsScope inner(2);
    }
    EXPECT_EQ(chart::model::indexBuildThreads(), 4u);
    unsigned elsewhere = 0;
    // The setting belongs to the thread that made the scope, so a new thread still sees 1. The
    // join makes sure that its write to elsewhere is finished before the value is read.
    std::thread([&elsewhere] { elsewhere = chart::model::indexBuildThreads(); }).join();
    EXPECT_EQ(elsewhere, 1u);
    onThreads = readBack("threads.dcf");
  }
  EXPECT_EQ(chart::model::indexBuildThreads(), 1u);
  // Without cross-references there would be no lists to compare, so the test stops here.
  ASSERT_NE(onThreads->topology.tables->presence & kChHasCrossRefs, 0u);
  EXPECT_NE(userListsOf(alone), "");
  EXPECT_EQ(userListsOf(onThreads), userListsOf(alone));
  EXPECT_EQ(closeLoaded(onThreads), LOAD_OK);
  EXPECT_EQ(closeLoaded(alone), LOAD_OK);
  EXPECT_EQ(closeLoaded(source), LOAD_OK);
}

TEST_F(DcfFile, FileNamesGetOneDcfExtension) {
  _chart_* chart = sampleChart("names");
  ASSERT_EQ(Load_SaveChartDcf(chart, file("cell.000").c_str()), LOAD_OK);
  EXPECT_TRUE(std::filesystem::exists(file("cell.000.dcf")));
  ASSERT_EQ(Load_SaveChartDcf(chart, file("upper.DCF").c_str()), LOAD_OK);
  EXPECT_TRUE(std::filesystem::exists(file("upper.DCF")));
  EXPECT_FALSE(std::filesystem::exists(file("upper.DCF.dcf")));
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
}

TEST_F(DcfFile, AFailedSaveKeepsTheOldFile) {
  _chart_* chart = sampleChart("kept");
  ASSERT_EQ(Load_SaveChartDcf(chart, file("kept.dcf").c_str()), LOAD_OK);
  const std::string before = readWholeFile(file("kept.dcf"));
  // An edge without its connected flag cannot be stored: the topology stream fails.
  chart->topology.tables->edges.records[1].flags &= static_cast<std::uint16_t>(~kChEdgeConnected);
  EXPECT_EQ(Load_SaveChartDcf(chart, file("kept.dcf").c_str()), LOAD_ERR_DCF_TOPOLOGY_STREAM);
  EXPECT_TRUE(readWholeFile(file("kept.dcf")) == before);
  // The name that a save in progress uses beside the target; a failed save must not leave it
  // behind.
  EXPECT_FALSE(std::filesystem::exists(file("kept.dcf.saving~")));
  // The flag is put back before the chart is closed, so that closing sees the edge as it was made.
  chart->topology.tables->edges.records[1].flags |= kChEdgeConnected;
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
}

// A save that fails says why when the system gave the reason (a file size
// limit stands for a full disk here), and says nothing more when the chart
// itself could not be stored.
TEST_F(DcfFile, AFailedSaveKeepsTheSystemsReason) {
  _chart_* chart = sampleChart("reason");
  {
    // Sits in its own block so that the limit is lifted before the next saves, which must fail or
    // succeed for other reasons.
    kwtest::FileSizeLimit limit(4096);
    EXPECT_NE(Load_SaveChartDcf(chart, file("limited.dcf").c_str()), LOAD_OK);
  }
  // The text begins with a colon and a space, so it can be put straight behind a message; without
  // a reason it is empty and adds nothing.
  EXPECT_EQ(Load_LastSaveCause(), ": File too large");
  // Makes both levels, so taken.dcf is itself a folder with something in it.
  std::filesystem::create_directories(file("taken.dcf") + "/inside");  // a folder where the file goes
  EXPECT_EQ(Load_SaveChartDcf(chart, file("taken.dcf").c_str()), LOAD_ERR_DCF_OPEN);
  EXPECT_EQ(Load_LastSaveCause(), ": Is a directory");
  chart->topology.tables->edges.records[1].flags &= static_cast<std::uint16_t>(~kChEdgeConnected);
  EXPECT_EQ(Load_SaveChartDcf(chart, file("unstorable.dcf").c_str()), LOAD_ERR_DCF_TOPOLOGY_STREAM);
  // The failure before this one left a reason. It must be gone now, or this error would be
  // reported with a cause that is not its own.
  EXPECT_EQ(Load_LastSaveCause(), "");
  chart->topology.tables->edges.records[1].flags |= kChEdgeConnected;
  ASSERT_EQ(Load_SaveChartDcf(chart, file("saved.dcf").c_str()), LOAD_OK);
  EXPECT_EQ(Load_LastSaveCause(), "");
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
}

TEST_F(DcfFile, ReadFailuresHaveTheirCodes) {
  _chart_* chart = sampleChart("codes");
  ASSERT_EQ(Load_SaveChartDcf(chart, file("good.dcf").c_str()), LOAD_OK);
  const std::string good = readWholeFile(file("good.dcf"));
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
  // The title record starts at file offset 4: identifier at 8, words A and B at 40 and 42.
  struct Case {
    const char* name;
    // Changes a copy of the good file in place.
    std::function<void(std::string&)> damage;
    // Expected both as the result of the read and in the chart's lastError; 0 stands for a file
    // that is accepted.
    int code;
  };
  // Replacements keep the file's length, so all later offsets stay right: the capital identifier
  // is 18 characters and a zero, 19 bytes for 19. Word A is two bytes, and setting both to 0xff
  // makes it -1.
  const std::vector<Case> cases = {
      {"older identifier in capitals", [](std::string& b) { b.replace(8, 19, std::string("TVARN CHART FORMAT") + '\0'); }, 0},
      {"unknown identifier", [](std::string& b) { b.replace(8, 12, "other_file.."); }, LOAD_ERR_NOT_DCF},
      {"word A 0", [](std::string& b) { b[40] = 0; }, LOAD_ERR_NOT_DCF},
      {"word A 3", [](std::string& b) { b[40] = 3; }, LOAD_ERR_NOT_DCF},
      {"word A negative", [](std::string& b) { b[40] = '\xff'; b[41] = '\xff'; }, LOAD_ERR_NOT_DCF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that damage does not add up.
    std::string bytes = good;
    c.damage(bytes);
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before it is opened as a chart.
    std::ofstream(file("damaged.dcf"), std::ios::binary) << bytes;
    _chart_* damaged = Load_OpenChart(file("damaged.dcf").c_str(), nullptr, 0, nullptr);
    EXPECT_EQ(Load_ReadDcfFile(damaged), c.code);
    EXPECT_EQ(damaged->lastError, static_cast<std::uint32_t>(c.code));
    // A chart whose read failed must still close cleanly. Closing also matters for the next case,
    // which uses the same file name, since a chart is opened once per name.
    EXPECT_EQ(closeLoaded(damaged), LOAD_OK);
  }
  // Opening a name without a file still gives a chart; it is the read that reports the missing
  // file.
  _chart_* missing = Load_OpenChart(file("missing.dcf").c_str(), nullptr, 0, nullptr);
  EXPECT_EQ(Load_ReadDcfFile(missing), LOAD_ERR_DCF_OPEN);
  EXPECT_EQ(closeLoaded(missing), LOAD_OK);
  EXPECT_EQ(Load_ReadDcfFile(nullptr), LOAD_ERR_NULL);
}

// Topology and identifier streams well past the writer's gathering size, with
// one edge whose points alone are a larger piece than it gathers.
TEST_F(DcfFile, LargeTopologyStreamsReadBackWhole) {
  _chart_* chart = sampleChart("large");
  ChTopology* t = &chart->topology;
  // The edge needs two existing connected nodes, so these are created first and their numbers
  // passed on.
  std::int32_t ends[2] = {};
  ASSERT_EQ(ch_CreateConnectedNode(t, &ends[0], _xy_{10, 10}), 0);
  ASSERT_EQ(ch_CreateConnectedNode(t, &ends[1], _xy_{990, 990}), 0);
  std::vector<_xy_> points;
  // Odd and even points lie on opposite sides, so no two neighbours coincide: the first three are
  // (20, 20), (901, 57) and (22, 94). All of them stay between the end nodes at 10 and 990.
  for (std::int32_t i = 0; i < 20000; ++i) points.push_back(_xy_{(i % 2 ? 900 : 20) + i % 50, 20 + (i * 37) % 960});
  std::int32_t longEdge = 0;
  ASSERT_EQ(ch_CreateEdge(t, &longEdge, ends[0], ends[1], static_cast<std::int32_t>(points.size()), points.data(),
                          nullptr),
            0);
  // Fills rows of 900, so every node has its own position: i = 899 lies at (929, 30) and i = 900
  // at (30, 31).
  for (std::int32_t i = 0; i < 5000; ++i) {
    std::int32_t node = 0;
    ASSERT_EQ(ch_CreateNode(t, &node, _xy_{30 + i % 900, 30 + i / 900}), 0);
  }
  ASSERT_EQ(Load_SaveChartDcf(chart, file("large.dcf").c_str()), LOAD_OK);
  _chart_* read = Load_OpenChart(file("large.dcf").c_str(), nullptr, 0, nullptr);
  ASSERT_EQ(Load_ReadDcfFile(read), LOAD_OK);
  EXPECT_EQ(read->topology.tables->nodes.live, t->tables->nodes.live);
  // The edge is looked up by the same number in both charts, so the read must also keep element
  // numbers.
  const ChEdgeRecord& a = t->tables->edges.records[longEdge];
  const ChEdgeRecord& b = read->topology.tables->edges.records[longEdge];
  // Must hold before std::equal, which reads as many points from b as a has.
  ASSERT_EQ(b.vertexCount, a.vertexCount);
  EXPECT_TRUE(std::equal(a.vertices, a.vertices + a.vertexCount, b.vertices,
                         [](_xy_ p, _xy_ q) { return p.x == q.x && p.y == q.y; }));
  ASSERT_EQ(Load_SaveChartDcf(read, file("large again.dcf").c_str()), LOAD_OK);
  EXPECT_TRUE(readWholeFile(file("large.dcf")) == readWholeFile(file("large again.dcf")));
  EXPECT_EQ(closeLoaded(read), LOAD_OK);
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
}

TEST_F(DcfFile, AMemoryImageReadsAsTheFileDoes) {
  _chart_* chart = sampleChart("memory");
  ASSERT_EQ(Load_SaveChartDcf(chart, file("memory.dcf").c_str()), LOAD_OK);
  std::string bytes = readWholeFile(file("memory.dcf"));
  // Only a name for the chart; the contents come from the bytes passed below.
  _chart_* read = Load_OpenChart("image", nullptr, 0, nullptr);
  ASSERT_EQ(Load_ReadDcfMemory(read, bytes.data(), static_cast<std::uint32_t>(bytes.size())), LOAD_OK);
  EXPECT_EQ(read->featureTable->rowCount, chart->featureTable->rowCount);
  EXPECT_EQ(closeLoaded(read), LOAD_OK);
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
}

}  // namespace

namespace {

using DcfStreams = dcf_test::DcfTest;

// Copies the named streams of a DCF file into a new one with the same title.
void copyStreams(const std::string& from, const std::string& to, std::initializer_list<const char*> names) {
  // The first byte holds the length of the title, the size of this array. The same buffer goes to
  // both opens, source first, and the new file is created with what it holds by then.
  std::array<std::uint8_t, 84> title{};
  title[0] = 84;
  TbStore* source = Tb_OpenFile(from.c_str(), title.data(), 0, 0);
  // An ASSERT here leaves only this function. The calling test goes on and would then fail at its
  // own checks.
  ASSERT_TRUE(source);
  // The callers reuse one target name, and streams left from an earlier copy would spoil a case
  // that needs them absent.
  std::filesystem::remove(to);
  TbStore* target = Tb_OpenFile(to.c_str(), title.data(), TB_STORE_WRITE | TB_STORE_MAY_CREATE, 0);
  ASSERT_TRUE(target);
  for (const char* name : names) {
    TbStream* in = Tb_OpenStream(source, name, TB_PAGE_WHOLE);
    ASSERT_TRUE(in) << name;
    std::int32_t size = 0;
    // The size comes back through the pointer; the position is then set to the start before
    // reading.
    TbStream_Seek(in, &size, TB_SEEK_GET_SIZE);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::int32_t start = 0;
    TbStream_Seek(in, &start, TB_SEEK_SET);
    if (size > 0) TbStream_Read(in, bytes.data(), static_cast<std::uint32_t>(size));
    TbStream_Close(in);
    // Opened even when there is nothing to write, so an empty stream is still present in the copy.
    TbStream* out = Tb_OpenStream(target, name, TB_PAGE_1M);
    if (size > 0) TbStream_Write(out, bytes.data(), static_cast<std::uint32_t>(size));
    TbStream_Close(out);
  }
  Tb_CloseFile(source);
  // The result of closing is checked for the file that was written; for the source, which was only
  // read, it is not.
  ASSERT_EQ(Tb_CloseFile(target), TB_CLOSE_DONE);
}

// Closes the chart before returning, so the caller can write another file under the same path and
// read that one afresh.
int readInto(const std::string& path) {
  _chart_* chart = Load_OpenChart(path.c_str(), nullptr, 0, nullptr);
  const int result = Load_ReadDcfFile(chart);
  dcf_test::DcfTest::closeLoaded(chart);
  return result;
}

TEST_F(DcfStreams, MissingStreamsHaveTheirCodes) {
  _chart_* chart = sampleChart("streams");
  ASSERT_EQ(Load_SaveChartDcf(chart, file("all.dcf").c_str()), LOAD_OK);
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
  struct Case {
    const char* name;
    std::initializer_list<const char*> streams;
    int code;
  };
  // The first three cases each leave out a stream that the read cannot do without, and each has
  // its own code. The last one shows that a chart loads without RCID, ObID and DSPM.
  const Case cases[] = {
      {"no Core", {"Metr", "Hdr"}, LOAD_ERR_DCF_CORE},
      {"no Metr", {"Core", "Hdr"}, LOAD_ERR_DCF_METR},
      {"no Hdr", {"Core", "Metr", "DSPM", "Objb", "Objs", "Attr"}, LOAD_ERR_DCF_HEADER},
      {"no RCID, ObID or DSPM", {"Core", "Metr", "Hdr", "Objb", "Objs", "Attr", "Ob2O"}, LOAD_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copyStreams(file("all.dcf"), file("some.dcf"), c.streams);
    EXPECT_EQ(readInto(file("some.dcf")), c.code);
  }
}

TEST_F(DcfStreams, ADamagedIdentifierBlockLeavesTheChartLoaded) {
  _chart_* chart = sampleChart("identifiers");
  ASSERT_EQ(Load_SaveChartDcf(chart, file("all.dcf").c_str()), LOAD_OK);
  // Kept as a number because the chart is closed before the damaged file is read.
  const std::int32_t liveNodes = chart->topology.tables->nodes.live;
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);
  // MS57 is left out here so that the stream written below holds nothing but the damaged bytes.
  copyStreams(file("all.dcf"), file("damaged.dcf"), {"Core", "Metr", "Hdr", "DSPM", "Objb", "Objs", "Attr", "Ob2O"});
  std::array<std::uint8_t, 84> title{};
  title[0] = 84;
  // Opened for writing without TB_STORE_MAY_CREATE: the copy made above must already be there.
  TbStore* store = Tb_OpenFile(file("damaged.dcf").c_str(), title.data(), TB_STORE_WRITE, 0);
  ASSERT_TRUE(store);
  TbStream* ms57 = Tb_OpenStream(store, "MS57", TB_PAGE_1M);
  const std::vector<std::uint8_t> garbage(40, 0xEE);
  TbStream_Write(ms57, garbage.data(), static_cast<std::uint32_t>(garbage.size()));
  TbStream_Close(ms57);
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  _chart_* read = Load_OpenChart(file("damaged.dcf").c_str(), nullptr, 0, nullptr);
  // Damage in this block does not fail the read; the nodes and features from the other streams
  // must still arrive.
  ASSERT_EQ(Load_ReadDcfFile(read), LOAD_OK);
  EXPECT_EQ(read->topology.tables->nodes.live, liveNodes);
  EXPECT_GT(read->featureTable->rowCount, 0);
  EXPECT_EQ(closeLoaded(read), LOAD_OK);
}

TEST_F(DcfStreams, AFileReadPutsSingleEdgeFeaturesOnLines) {
  _chart_* chart = sampleChart("single");
  ChFeature* onEdge = addFeature(chart, "SLCONS", chMakeRef(2, kChKindEdge));
  ASSERT_TRUE(onEdge);
  ASSERT_EQ(Load_SaveChartDcf(chart, file("single.dcf").c_str()), LOAD_OK);
  // Taken while the chart is open, since it needs the feature's address. The row number stays
  // valid after a read and finds the feature again in both charts below.
  const std::int32_t row = ch_FeatureRow(chart->featureTable, onEdge);
  const std::string bytes = readWholeFile(file("single.dcf"));
  EXPECT_EQ(closeLoaded(chart), LOAD_OK);

  _chart_* fromFile = Load_OpenChart(file("single.dcf").c_str(), nullptr, 0, nullptr);
  ASSERT_EQ(Load_ReadDcfFile(fromFile), LOAD_OK);
  const ChElementRef moved = fromFile->featureTable->records[row].geomRef;
  // Only the kind is compared with a constant; the index of the line is taken from the reference
  // itself.
  EXPECT_EQ(chRefBits(moved), kChKindLine);
  const ChLineRecord& line = fromFile->topology.tables->lines.records[chRefIndex(moved)];
  // The line made for this feature has it as its single user.
  EXPECT_EQ(line.refCount, 1);
  _chart_* fromMemory = Load_OpenChart("single image", nullptr, 0, nullptr);
  ASSERT_EQ(Load_ReadDcfMemory(fromMemory, bytes.data(), static_cast<std::uint32_t>(bytes.size())), LOAD_OK);
  // The same bytes read from memory leave the feature on edge 2, as it was saved. The move to a
  // line therefore belongs to reading a file, not to the stored data.
  EXPECT_EQ(fromMemory->featureTable->records[row].geomRef, chMakeRef(2, kChKindEdge));
  EXPECT_EQ(closeLoaded(fromFile), LOAD_OK);
  EXPECT_EQ(closeLoaded(fromMemory), LOAD_OK);
}

}  // namespace
