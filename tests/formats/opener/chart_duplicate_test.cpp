/*
 * Duplicates a sample chart and checks that the copy equals the source in content while its
 * header, attribute lists and dataset name lie at other addresses. Topology is compared through
 * its saved bytes, feature rows member by member, and dataset parameters by selected values. A
 * second request for the same source returns the same copy with a raised use count, so the copy
 * takes two closes, and the source is then closed on its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/load_verdict.h"
#include "chart/model/topology_form.h"
#include "formats/load_errors.h"
#include "formats/opener/chart_opener.h"
#include "tests/formats/dcf/dcf_fixture.h"

namespace {

using ChartDuplicate = dcf_test::DcfTest;

// Turns the topology into one byte string, so two charts can be compared in a single step. The
// block from ch_SaveTopology is the caller's to release, so it is copied and then freed to the
// process heap here.
std::string savedTopology(_chart_* chart) {
  std::size_t length = 0;
  std::uint8_t* block = ch_SaveTopology(&chart->topology, &length);
  std::string bytes(reinterpret_cast<const char*>(block), length);
  Tool_HeapFree(Tool_ProcessHeap(), block);
  return bytes;
}

TEST_F(ChartDuplicate, TheCopyHoldsEverythingOnItsOwnAndIsSharedByName) {
  _chart_* source = sampleChart("original");
  ch_NoteLoadVerdict(source, kChLoadIncomplete);  // a copy is no way around the save guard
  source->formatHeader = static_cast<std::uint8_t*>(Tool_HeapAlloc(source->heap, kChFormatHeaderSize));
  for (std::size_t i = 0; i < kChFormatHeaderSize; ++i) source->formatHeader[i] = static_cast<std::uint8_t>(i);
  _chart_* copy = Load_DuplicateChart(source, nullptr);
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->name, "~~~ duplicate of original");
  EXPECT_EQ(copy->lastError, 0u);
  EXPECT_EQ(ch_LoadVerdict(copy), kChLoadIncomplete);
  EXPECT_TRUE(savedTopology(copy) == savedTopology(source));
  ASSERT_TRUE(copy->formatHeader);
  EXPECT_NE(copy->formatHeader, source->formatHeader);
  EXPECT_EQ(std::memcmp(copy->formatHeader, source->formatHeader, kChFormatHeaderSize), 0);

  const ChFeatureTable& a = *source->featureTable;
  const ChFeatureTable& b = *copy->featureTable;
  // The loop below indexes both tables by the source's row count, so a difference must stop the
  // test here.
  ASSERT_EQ(b.rowCount, a.rowCount);
  EXPECT_EQ(b.liveCount, a.liveCount);
  EXPECT_EQ(std::string(b.title, kChTableTitleSize), std::string(a.title, kChTableTitleSize));
  for (std::int32_t row = 0; row < a.rowCount; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(b.records[row].flags, a.records[row].flags);
    EXPECT_EQ(b.records[row].geomRef, a.records[row].geomRef);
    EXPECT_TRUE(b.ids[row] == a.ids[row]);
    EXPECT_EQ(b.userValues[row], a.userValues[row]);
    const ChAttrList* la = ch_GetFeatureAttrList(&a.records[row]);
    const ChAttrList* lb = ch_GetFeatureAttrList(&b.records[row]);
    // Both lists must be present or both missing; otherwise the comparison below would read
    // through a null pointer.
    ASSERT_EQ(la == nullptr, lb == nullptr);
    if (la) {
      EXPECT_NE(la, lb);
      EXPECT_EQ(std::memcmp(la, lb, chart::model::detail::attrListSize(la)), 0);
    }
    for (std::uint32_t i = 0; i < a.records[row].linkCount; ++i) EXPECT_EQ(b.linkLists[row][i], a.linkLists[row][i]);
  }
  ASSERT_TRUE(b.datasetParams);
  EXPECT_NE(b.datasetParams->dsnm, a.datasetParams->dsnm);
  EXPECT_STREQ(b.datasetParams->dsnm, a.datasetParams->dsnm);
  EXPECT_STREQ(b.datasetParams->dx90ThirdText, a.datasetParams->dx90ThirdText);
  EXPECT_EQ(b.datasetParams->agen, a.datasetParams->agen);

  EXPECT_EQ(Load_DuplicateChart(source, nullptr), copy);
  EXPECT_EQ(copy->useCount, 2);
  EXPECT_EQ(Load_CloseChart(copy), LOAD_OK);
  EXPECT_EQ(Load_CloseChart(copy), LOAD_OK);  // the "ch_Double" loader frees the copy
  EXPECT_EQ(closeLoaded(source), LOAD_OK);
}

}  // namespace
