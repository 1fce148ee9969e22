// The engine's CRC-32, its digest and the chart fingerprint. The digest
// values were computed once with an independent implementation of
// RIPEMD-160 that reads full blocks sign-extended as the engine does.

#include "chart/model/chart_digests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/ripemd160.h"
#include "tests/chart/feature_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds the bytes one by one from a start value of 0 and inverts only the result, so empty input
// gives ~0 = 0xFFFFFFFF. The tests compare the engine's own CRC entry points against this.
// ch_Crc32Init runs before the first byte.
std::uint32_t engineCrc(const Bytes& bytes) {
  ch_Crc32Init();
  std::uint32_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = ch_Crc32Byte(crc, byte);
  return ~crc;
}

// Half-open: range(0x20, 0x60) ends with 0x5F and holds 64 bytes. The counter is an int because an
// 8-bit one would wrap and never reach the bound 256.
Bytes range(int first, int last) {
  Bytes bytes;
  for (int b = first; b < last; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
  return bytes;
}

TEST(EngineCrc, EmptyInputAndTheDictionaryKey) {
  EXPECT_EQ(engineCrc({}), 0xFFFFFFFFu);
  const std::string version = "version";
  EXPECT_EQ(engineCrc(Bytes(version.begin(), version.end())), 0x24089F27u);
  // The dictionary's key for a name must equal the CRC of its characters, without a terminating
  // zero.
  EXPECT_EQ(engineCrc(Bytes(version.begin(), version.end())), Dict_NameKey("version"));
}

TEST(EngineCrc, UpdateRecordCrcCoversThePayloadLengthOfTheHead) {
  Bytes head(28, 0);
  head[12] = 3;  // payload length
  // The fourth byte lies past the length 3 set in the head. If it entered the CRC, the result
  // would differ from that of "ver".
  const Bytes payload{'v', 'e', 'r', 0xEE};
  ch_Crc32Init();
  EXPECT_EQ(ch_UpdateRecordCrc(head.data(), payload.data()), engineCrc({'v', 'e', 'r'}));
}

TEST(EngineDigest, StandardDigestUnlessAFullBlockHoldsHighBytes) {
  struct Case {
    const char* name;
    Bytes input;
    std::uint32_t digest;
  };
  // These 64 bytes fill exactly one RIPEMD-160 block, and "tail" then leaves 4 bytes for the
  // padded last block.
  Bytes asciiBlock = range(0x20, 0x60);
  for (const char c : std::string("tail")) asciiBlock.push_back(static_cast<std::uint8_t>(c));
  const Case cases[] = {
      {"short with high bytes", {0x80, 0xFF, 0x41}, 0xAD5FC967},
      {"full block below 0x80", asciiBlock, 0x70E8722A},
      {"full block with high bytes", range(0, 256), 0xC0E5CC4F},
  };
  // ch_DigestCrc returns a CRC over the digest, so the standard digest goes through engineCrc
  // before the two are compared. Three bytes never fill a block, so their high bytes change
  // nothing; range(0, 256) makes four full blocks, and the last two hold 0x80 to 0xFF.
  for (const Case& c : cases) {
    EXPECT_EQ(ch_DigestCrc(c.input.data(), c.input.size()), c.digest) << c.name;
    const auto standard = Tool_Ripemd160(c.input.data(), c.input.size());
    const std::uint32_t ofStandard = engineCrc(Bytes(standard.begin(), standard.end()));
    // The deviating case is picked by its name, so this string has to match the table entry.
    if (std::string(c.name) == "full block with high bytes") {
      EXPECT_NE(c.digest, ofStandard);
      EXPECT_EQ(ofStandard, 0xF5DD3423u);
    } else {
      EXPECT_EQ(c.digest, ofStandard) << c.name;
    }
  }
}

class FingerprintTest : public chart::test::FeatureFixture {
 protected:
  FingerprintTest() {
    EXPECT_EQ(ch_CreateNode(&chart->topology, &m_node, _xy_{100, 200}), CH_OK);
    m_row = feature(chart::test::kBuoy, {{116, 8, chart::test::text("Quay")}});
    m_other = feature(chart::test::kBuoy);
    table->datasetParams = chart::model::newDatasetParams();
    // The name comes from the process heap because ChangesWithContent frees it there before
    // putting in another.
    table->datasetParams->dsnm = Tool_HeapStrDup(Tool_ProcessHeap(), "GB500001.000");
  }
  // Checks the status on each call, so that a 0 returned on failure cannot pass for a fingerprint
  // in the comparisons.
  std::uint32_t fingerprint() {
    int status = -1;
    const std::uint32_t value = ch_ChartFingerprint(chart, &status);
    EXPECT_EQ(status, kChFingerprintOk);
    return value;
  }
  std::int32_t m_node = 0;
  std::int32_t m_row = 0;
  std::int32_t m_other = 0;
};

TEST_F(FingerprintTest, IgnoresEditionIdentifiersAndLinks) {
  const std::uint32_t before = fingerprint();
  EXPECT_EQ(fingerprint(), before);
  chart->topology.tables->edition = 12345;
  EXPECT_EQ(fingerprint(), before);
  EXPECT_EQ(chart->topology.tables->edition, 12345);  // restored after
  *ch_FeatureIdSlot(table, m_row) = ChFeatureId{1, 2, 3, 4};
  // m_other exists only as the far end of this link.
  ASSERT_EQ(ch_AddFeatureLink(m_row, m_other, kChLinkSlave, table), 0);
  EXPECT_EQ(fingerprint(), before);
}

TEST_F(FingerprintTest, ChangesWithContent) {
  const std::uint32_t before = fingerprint();
  // "Quay" becomes "Quai": same length, one character changed. Each step below is compared with
  // the value just before it, so each change has to show by itself.
  ASSERT_EQ(ch_EditSetAttr(at(m_row), 116, chart::test::text("Quai").data(), dictionary, table, kChSetReplace), 0);
  const std::uint32_t renamed = fingerprint();
  EXPECT_NE(renamed, before);

  Tool_HeapFree(Tool_ProcessHeap(), table->datasetParams->dsnm);
  table->datasetParams->dsnm = Tool_HeapStrDup(Tool_ProcessHeap(), "GB500002.000");
  const std::uint32_t otherDataset = fingerprint();
  EXPECT_NE(otherDataset, renamed);

  // The node moves by a single unit in y, from 200 to 201.
  ASSERT_EQ(ch_MoveNode(&chart->topology, m_node, _xy_{100, 201}), CH_OK);
  EXPECT_NE(fingerprint(), otherDataset);
}

TEST_F(FingerprintTest, FailuresAreReportedApartFromTheValue) {
  int status = -1;
  // A null chart and a chart whose topology has been freed give the same value and status.
  EXPECT_EQ(ch_ChartFingerprint(nullptr, &status), 0u);
  EXPECT_EQ(status, kChFingerprintNoTopology);
  ch_FreeTopology(&chart->topology);
  EXPECT_EQ(ch_ChartFingerprint(chart, &status), 0u);
  EXPECT_EQ(status, kChFingerprintNoTopology);
}

TEST_F(FingerprintTest, GeoBounds) {
  chart->projection->geoBounds = {0.1, 0.2, 0.3, 0.4};
  double out[4] = {};
  EXPECT_EQ(ch_GetGeoBounds(chart, out), 0);
  EXPECT_EQ(out[3], 0.4);
  // Each missing argument has its own code: 4001 for the chart, 10003 for the output array.
  EXPECT_EQ(ch_GetGeoBounds(nullptr, out), 4001);
  EXPECT_EQ(ch_GetGeoBounds(chart, nullptr), 10003);
}

}  // namespace
