// Update files written by hand and read against a small crafted base cell:
// the description checks, the record checks and the values the held records
// carry.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chart/model/dataset_params.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "formats/registry/load_library.h"
#include "formats/s57/feature_links.h"
#include "formats/s57/feature_records.h"
#include "formats/s57/update_loader.h"
#include "formats/s57/vector_records.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_heap.h"
#include "support/tool/tool_library.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/s57_dictionary.h"
#include "tests/formats/s57/s57_record_fields.h"

namespace {

using iso8211_test::Bytes;
using iso8211_test::FT;
using iso8211_test::UT;
using s57_fields::le;
using s57_fields::name;
using s57_fields::nodePointer;
using s57_fields::point;
using s57_fields::spatialPointer;
using Records = std::vector<iso8211_test::RecordFields>;

// Shared by the base cell, the update descriptions and the feature identifiers, so the agency
// check passes unless a case sets another value such as 551.
constexpr std::uint16_t kAgency = 550;
// The same pair as aall and nall in Description. The writer gets it for each update, even when a
// case changes the levels that the description states.
const Iso8211LexicalLevels kBaseLevels{0, 1};

// Codes are looked up by acronym, so the records and the expected values follow the loaded
// dictionary and no class number is written into the tests.
std::uint16_t objectCode(const char* acronym) {
  const DictHandle* d = s57_test::s57Dictionary();
  return Dict_GetItemCode(Dict_FindObjectByAcronym(acronym, d), d);
}
std::uint16_t attributeCode(const char* acronym) {
  const DictHandle* d = s57_test::s57Dictionary();
  return Dict_GetItemCode(Dict_FindAttrByAcronym(acronym, d), d);
}

// FRID of a point feature of class LNDMRK (group 2, version 1) with an instruction.
Bytes featureId(std::uint32_t rcid, std::uint8_t ruin, std::uint8_t prim = 1, const char* acronym = "LNDMRK") {
  // Byte order is RCNM, RCID, PRIM, GRUP, OBJL, RVER, RUIN. featureId(1, 3) gives 100, then 1 in
  // four bytes, 1, 2, the class code in two bytes, 1 in two bytes and 3. RUIN is 1 for insert, 2
  // for delete and 3 for modify.
  return Bytes{100} + le(rcid, 4) + static_cast<char>(prim) + '\x02' + le(objectCode(acronym), 2) + le(1, 2) +
         static_cast<char>(ruin) + FT;
}
// The last number, always 1 here, is the FIDS part; a held record shows it as
// featureId.subdivision.
Bytes objectId(std::uint32_t fidn, std::uint16_t agency = kAgency) { return le(agency, 2) + le(fidn, 4) + le(1, 2) + FT; }
// One builder serves FSPC, FFPC, VRPC and SGCC because they share a layout: instruction, index,
// count. The index counts from 1, while the held records count from 0.
Bytes control(std::uint8_t instruction, std::uint16_t index, std::uint16_t count) {
  return Bytes{static_cast<char>(instruction)} + le(index, 2) + le(count, 2) + FT;
}
// Version 2 differs from the version 1 that s57_fields::vrid gives the base cell, so a test can
// tell that a held version came from the update.
Bytes vectorId(std::uint8_t rcnm, std::uint32_t rcid, std::uint8_t ruin) {
  return name(rcnm, rcid) + le(2, 2) + static_cast<char>(ruin) + FT;
}

// The description of an update; every value can be changed by a case.
struct Description {
  // The defaults for edition, agency, usage band and levels equal what SetUp stores in the dataset
  // parameters, so an unchanged description draws no message. A case then changes one value and
  // expects the code for that value alone.
  std::string edtn = "2";
  std::string updn = "1";
  // Eight zeros stand for no application date; a real date such as 20240102 is reported with code
  // 437.
  std::string uadt = "00000000";
  std::uint8_t prof = 2;
  std::uint16_t agency = kAgency;
  std::uint8_t intu = 5;
  std::uint8_t aall = 0;
  std::uint8_t nall = 1;
  std::uint8_t expp = 2;
};

// Builds the first record of an update. The variable-length texts end in UT, while the two dates
// and the edition number of the standard have fixed widths and take no terminator. The name inside
// DSID stays CELL.001 even when a case reads the bytes under another file name.
iso8211_test::RecordFields descriptionRecord(const Description& d) {
  const Bytes dsid = Bytes{10} + le(1, 4) + static_cast<char>(d.expp) + static_cast<char>(d.intu) + "CELL.001" + UT +
                     d.edtn + UT + d.updn + UT + d.uadt + "20240101" + "03.1" + '\x01' + "2.0" + UT + "2.0" + UT +
                     static_cast<char>(d.prof) + le(d.agency, 2) + UT + FT;
  Bytes dssi = Bytes{2} + static_cast<char>(d.aall) + static_cast<char>(d.nall);
  // The eight record counts stay zero whatever records follow; the tests still expect those
  // records to be held.
  for (int i = 0; i < 8; ++i) dssi += le(0, 4);
  return {{"DSID", dsid}, {"DSSI", dssi + FT}};
}

// A base cell "CELL.000" of edition 2 by agency 550: connected nodes 1 and 2,
// edge 3 between them, isolated node 7, point features 1 and 2 on node 7.
class S57UpdateRecords : public ::testing::Test {
 protected:
  // The libraries come first, then the chart with its topology and feature table, then the
  // parameters and records that need them. TearDown undoes this in reverse.
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    m_chart = Load_OpenChart("CELL.000", nullptr, 0, nullptr);
    ASSERT_TRUE(m_chart);
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
    m_chart->featureTable = ch_CreateFeatureTable();
    // These are the base values an update's description is compared with. After the assignment
    // below the fixture keeps no pointer to them: they belong to the feature table that TearDown
    // destroys.
    ChDatasetParams* params = chart::model::newDatasetParams();
    params->edtn = Tool_HeapStrDup(Tool_ProcessHeap(), "2");
    params->updn = Tool_HeapStrDup(Tool_ProcessHeap(), "0");
    params->agen = kAgency;
    params->intu = 5;
    params->nall = 1;
    params->comf = 10000000;
    params->somf = 10;
    m_chart->featureTable->datasetParams = params;

    // The context lives only for this call, but the links it collects go into m_links, a member,
    // so the pointer it is given stays valid throughout.
    formats::s57::CellContext cell;
    cell.chart = m_chart;
    cell.topology = &m_chart->topology;
    cell.dictionary = s57_test::s57Dictionary();
    cell.fileName = "CELL.000";
    cell.agency = kAgency;
    cell.pendingLinks = &m_links;
    // The last argument is TOPI: node 1 is the begin node and node 2 the end node of edge 3.
    const Bytes edgeNodes = nodePointer(120, 1, 1) + nodePointer(120, 2, 2) + FT;
    // The records are read in this order, so whatever a record points to comes before it: nodes,
    // then the edge, then the features. The three 255 values leave ORNT, USAG and MASK without a
    // meaning for a point.
    Records records = {
        {{"VRID", s57_fields::vrid(120, 1)}, {"SG2D", point(0, 0) + FT}},
        {{"VRID", s57_fields::vrid(120, 2)}, {"SG2D", point(100, 0) + FT}},
        {{"VRID", s57_fields::vrid(130, 3)}, {"VRPT", edgeNodes}},
        {{"VRID", s57_fields::vrid(110, 7)}, {"SG2D", point(50, 50) + FT}},
        {{"FRID", featureId(1, 1)}, {"FOID", objectId(1)}, {"FSPT", spatialPointer(110, 7, 255, 255, 255) + FT}},
        {{"FRID", featureId(2, 1)}, {"FOID", objectId(2)}, {"FSPT", spatialPointer(110, 7, 255, 255, 255) + FT}},
    };
    s57_fields::readCraftedCell(cell, records);
    // The cases count on features 1 and 2 existing and on ids such as 5, 9 and 99 being free.
    ASSERT_EQ(ch_FeatureCount(m_chart->featureTable), 2);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the chart may still be null
    // here.
    if (m_chart) {
      ch_DestroyFeatureTable(m_chart->featureTable);
      // Cleared so that closing the chart does not meet a pointer to the destroyed table.
      m_chart->featureTable = nullptr;
      ch_FreeTopology(&m_chart->topology);
      Load_CloseChart(m_chart);
    }
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // Reads an update (its description, then the records) held in memory
  // under the file name; the held updates read before are dropped first.
  int readUpdate(const Description& description, const Records& records, const char* fileName = "CELL.001") {
    // Held updates are not applied to the base cell, so dropping them gives each case the same
    // starting state, even after a case that deletes feature 1.
    chart::updates::dropHeldUpdates(m_chart);
    Records all = {descriptionRecord(description)};
    all.insert(all.end(), records.begin(), records.end());
    m_bytes = iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_UPDATE, all, &kBaseLevels);
    // The block only points into m_bytes, so the buffer must not change until the load has
    // returned.
    Iso8211Block block{m_bytes.data(), static_cast<std::int32_t>(m_bytes.size())};
    m_capture.clear();
    // The bytes come from memory, but the name still matters: its extension gives the number the
    // update is held under, so CELL.003 is found as update 3 even when UPDN says 2.
    return S57_LoadUpdates(fileName, m_chart, &m_capture, 0, ISO8211_STREAM_MEMORY, &block);
  }
  // Reads records on top of the updates already held.
  int readFurther(const Description& description, const Records& records, const char* fileName) {
    Records all = {descriptionRecord(description)};
    all.insert(all.end(), records.begin(), records.end());
    m_bytes = iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_UPDATE, all, &kBaseLevels);
    Iso8211Block block{m_bytes.data(), static_cast<std::int32_t>(m_bytes.size())};
    m_capture.clear();
    return S57_LoadUpdates(fileName, m_chart, &m_capture, 0, ISO8211_STREAM_MEMORY, &block);
  }
  std::vector<int> codes() const { return m_capture.codes(); }
  // The whole line must be equal, leading blanks included; a part of a line does not count.
  bool printed(const std::string& text) const {
    const auto lines = m_capture.texts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // The text of the line after the first message of code.
  std::string detailOf(int code) const {
    const auto& lines = m_capture.all();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      // Message ids carry an offset of 1000000 and either sign: 1000450 and -1000450 both give
      // code 450. Lines with id 0 have no code and are passed over.
      const int id = lines[i].id > 0 ? lines[i].id - 1000000 : -lines[i].id - 1000000;
      if (lines[i].id != 0 && id == code) return lines[i + 1].text;
    }
    // Also the result when the message is the last line, since the loop stops one short to keep i
    // + 1 in range.
    return "";
  }
  ChUpdateRecord* heldRecord(std::uint32_t number, std::uint32_t i) {
    // Records are counted from 1 here, so heldRecord(1, 1) is updateRecords[0] of update 1.
    return ch_UpdateRecord(ch_FindUpdate(m_chart, number), i);
  }

  _chart_* m_chart = nullptr;
  std::vector<formats::s57::PendingLink> m_links;
  formats_test::MessageCapture m_capture;
  Bytes m_bytes;
};

// Class and identifier match feature 1 of the base cell, so this record draws no message itself
// and any code in DescriptionChecks comes from the description. Building it looks up LNDMRK, which
// needs the dictionary as soon as this constant is initialised.
const Records kOneModify = {{{"FRID", featureId(1, 3)}, {"FOID", objectId(1)}}};

TEST_F(S57UpdateRecords, DescriptionChecks) {
  struct Case {
    const char* what;
    std::function<void(Description&)> change;
    bool withRecords;
    const char* fileName;
    std::vector<int> codes;     // the message codes, in order
    int heldInstruction;        // of the only record when there are no records; -1 otherwise
    const char* line;           // a line that must be printed, or null
  };
  // Whether records follow decides how EDTN is judged. With base edition 2, a lone DSID with EDTN
  // 3 announces the next edition and is held as instruction 5, while the same EDTN with a record
  // is an edition mismatch, code 452. A lone DSID with nothing special gives 456 and instruction
  // 0.
  const std::vector<Case> cases = {
      {"an update as it should be", [](Description&) {}, true, "CELL.001", {}, -1, nullptr},
      {"only DSID with EDTN 0 cancels the cell", [](Description& d) { d.edtn = "0"; }, false, "CELL.001", {}, 4,
       "The base cell to be canceled"},
      {"only DSID with the next edition announces it", [](Description& d) { d.edtn = "3"; }, false, "CELL.001", {}, 5,
       "A new edition of the base cell is available"},
      {"only DSID otherwise is an empty update", [](Description&) {}, false, "CELL.001", {456}, 0, nullptr},
      {"UPDN 2 in a third update", [](Description& d) { d.updn = "2"; }, true, "CELL.003", {450}, -1, nullptr},
      {"another agency", [](Description& d) { d.agency = 551; }, true, "CELL.001", {451}, -1, nullptr},
      {"another edition", [](Description& d) { d.edtn = "3"; }, true, "CELL.001", {452}, -1, nullptr},
      {"another usage band", [](Description& d) { d.intu = 4; }, true, "CELL.001", {453}, -1, nullptr},
      {"another AALL", [](Description& d) { d.aall = 1; }, true, "CELL.001", {446}, -1, nullptr},
      {"another NALL", [](Description& d) { d.nall = 2; }, true, "CELL.001", {446}, -1, nullptr},
      {"an application date", [](Description& d) { d.uadt = "20240102"; }, true, "CELL.001", {437}, -1, nullptr},
      {"a wrong profile", [](Description& d) { d.prof = 1; }, true, "CELL.001", {439}, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Description description;
    c.change(description);
    // The load returns 0 even where a code is expected: these checks report a mismatch but still
    // hold the update.
    EXPECT_EQ(readUpdate(description, c.withRecords ? kOneModify : Records{}, c.fileName), 0);
    EXPECT_EQ(codes(), c.codes);
    ASSERT_EQ(ch_UpdateCount(m_chart), 1);
    // Index 7 is the last digit of a name such as CELL.003, which gives 3.
    const ChUpdateFile* held = ch_FindUpdate(m_chart, c.fileName[7] - '0');
    ASSERT_TRUE(held);
    // The fixed ISDT of descriptionRecord, held as a plain number.
    EXPECT_EQ(held->issueDate, 20240101u);
    if (c.heldInstruction >= 0) {
      ASSERT_EQ(held->recordCount, 1u);
      EXPECT_EQ(held->updateRecords[0].instruction, c.heldInstruction);
    } else {
      // Here the single record is the feature modify from kOneModify; kind 64 stands for a
      // feature.
      EXPECT_EQ(held->recordCount, 1u);
      EXPECT_EQ(held->updateRecords[0].kind, 64);
    }
    if (c.line) {
      EXPECT_TRUE(printed(c.line));
    }
  }
  // Each read clears the captured messages, so the two cases with a detail line are read again.
  // The first shows UPDN 2 padded to three digits, the second both agencies.
  readUpdate([] { Description d; d.updn = "2"; return d; }(), kOneModify, "CELL.003");
  EXPECT_EQ(detailOf(450), "   002");
  readUpdate([] { Description d; d.agency = 551; return d; }(), kOneModify);
  EXPECT_EQ(detailOf(451), "   in base cell: bin.550, in update: bin.551");
}

TEST_F(S57UpdateRecords, FeatureRecordChecks) {
  const Bytes deleteMark = s57_fields::le(attributeCode("OBJNAM"), 2) + "\x7f" + UT + FT;
  // The literal is split because a hex escape takes as many hex digits as follow it: written
  // together, the A would become part of the escape.
  const Bytes deleteMarkAndMore = s57_fields::le(attributeCode("OBJNAM"), 2) + "\x7f" "A" + UT + FT;
  struct Case {
    const char* what;
    Records records;
    std::vector<int> codes;
  };
  // The lookups cover the base cell and the records read earlier in the same file. Feature 9 can
  // therefore be modified after its insert, and inserting id 1 gives 447 while it exists but 448
  // once a record before has deleted it.
  const std::vector<Case> cases = {
      {"a modify of a feature nowhere", {{{"FRID", featureId(99, 3)}, {"FOID", objectId(99)}}}, {412}},
      {"a delete of a feature nowhere", {{{"FRID", featureId(99, 2)}}}, {412}},
      {"an insert of an existing record id", {{{"FRID", featureId(1, 1)}, {"FOID", objectId(1)}}}, {447}},
      {"an insert of a record id deleted before",
       {{{"FRID", featureId(1, 2)}}, {{"FRID", featureId(1, 1)}, {"FOID", objectId(1)}}}, {448}},
      {"a modify of a feature inserted before",
       {{{"FRID", featureId(9, 1)}, {"FOID", objectId(9)}}, {{"FRID", featureId(9, 3)}, {"FOID", objectId(9)}}}, {}},
      {"a delete with FOID", {{{"FRID", featureId(1, 2)}, {"FOID", objectId(1)}}}, {445}},
      {"a modify of another class", {{{"FRID", featureId(1, 3, 1, "BCNCAR")}, {"FOID", objectId(1)}}}, {400}},
      {"a modify with another identifier", {{{"FRID", featureId(1, 3)}, {"FOID", objectId(2)}}}, {400}},
      {"the delete mark alone", {{{"FRID", featureId(1, 3)}, {"FOID", objectId(1)}, {"ATTF", deleteMark}}}, {}},
      {"the delete mark with more text", {{{"FRID", featureId(1, 3)}, {"FOID", objectId(1)}, {"ATTF", deleteMarkAndMore}}},
       {60}},
      {"NSPT above the pointers given",
       {{{"FRID", featureId(1, 3)}, {"FOID", objectId(1)}, {"FSPC", control(1, 1, 2)},
         {"FSPT", spatialPointer(110, 7, 255, 255, 255) + FT}}},
       {403}},
      {"a delete of pointers carries none",
       {{{"FRID", featureId(1, 3)}, {"FOID", objectId(1)}, {"FSPC", control(2, 1, 1)}}}, {}},
      {"NFPT above the pointers given",
       {{{"FRID", featureId(1, 3)}, {"FOID", objectId(1)}, {"FFPC", control(1, 1, 2)},
         {"FFPT", le(kAgency, 2) + le(2, 4) + le(1, 2) + '\x02' + UT + FT}}},
       {404}},
      {"FSPT without FSPC in a modify",
       {{{"FRID", featureId(1, 3)}, {"FOID", objectId(1)}, {"FSPT", spatialPointer(110, 7, 255, 255, 255) + FT}}}, {418}},
      {"FSPC in an insert", {{{"FRID", featureId(5, 1)}, {"FOID", objectId(5)}, {"FSPC", control(1, 1, 1)},
                               {"FSPT", spatialPointer(110, 7, 255, 255, 255) + FT}}}, {417}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readUpdate(Description{}, c.records), 0);
    EXPECT_EQ(codes(), c.codes);
    // A record that draws a message is still held, so the count equals the number of records
    // written.
    EXPECT_EQ(ch_FindUpdate(m_chart, 1)->recordCount, c.records.size());
  }
}

TEST_F(S57UpdateRecords, FeatureRecordValuesAreHeld) {
  const Bytes attributes = le(attributeCode("OBJNAM"), 2) + "Tower" + UT + le(attributeCode("CONVIS"), 2) + "\x7f" + UT + FT;
  // ORNT, USAG and MASK come last. In the first pointer 2, 2, 1 add the reversed, interior and
  // masked bits; in the second, ORNT 1 and MASK 255 add nothing and USAG 3 adds the truncated bit.
  const Bytes pointers = spatialPointer(130, 3, 2, 2, 1) + spatialPointer(130, 3, 1, 3, 255) + FT;
  // Each entry is an identifier, RIND and an empty comment closed by UT. RIND 2 is expected as
  // role 1 and RIND 3 as role 2.
  const Bytes links = le(kAgency, 2) + le(2, 4) + le(1, 2) + '\x02' + UT + le(kAgency, 2) + le(1, 4) + le(1, 2) + '\x03' + UT + FT;
  ASSERT_EQ(readUpdate(Description{}, {{{"FRID", featureId(1, 3, 255)},
                                        {"FOID", objectId(1)},
                                        {"ATTF", attributes},
                                        {"FSPC", control(3, 2, 2)},
                                        {"FSPT", pointers},
                                        {"FFPC", control(1, 1, 2)},
                                        {"FFPT", links}}}),
            0);
  const ChUpdateRecord* r = heldRecord(1, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->instruction, 3);
  EXPECT_EQ(r->kind, 64);
  EXPECT_EQ(r->recordNumber, 1u);
  EXPECT_EQ(r->primitive, 0);  // 255 is kept as no primitive
  EXPECT_EQ(r->group, 2);
  EXPECT_EQ(r->classCode, objectCode("LNDMRK"));
  EXPECT_EQ(r->featureId.agency, kAgency);
  EXPECT_EQ(r->featureId.number, 1u);
  EXPECT_EQ(r->featureId.subdivision, 1);
  ASSERT_EQ(r->attrCount, 2);
  EXPECT_EQ(r->attrs[0].code, attributeCode("OBJNAM"));
  EXPECT_GT(r->attrs[0].size, 0);
  EXPECT_EQ(r->attrs[1].code, attributeCode("CONVIS"));
  EXPECT_EQ(r->attrs[1].size, 0);  // a delete
  // The delete mark is not stored as text: an entry with size 0 and no data means that the
  // attribute is to be removed.
  EXPECT_EQ(r->attrs[1].data, nullptr);
  EXPECT_EQ(r->pointerInstruction, 3);
  EXPECT_EQ(r->pointerFirst, 1);  // FSIX − 1
  ASSERT_EQ(r->pointerCount, 2);
  EXPECT_EQ(r->pointers[0].name.kind, 130);
  EXPECT_EQ(r->pointers[0].name.number, 3u);
  EXPECT_EQ(r->pointers[0].flags, 2 | 0x10 | 0x80 | 0x40);  // edge, reversed, interior, masked
  EXPECT_EQ(r->pointers[1].flags, 2 | 0x20);                // edge, truncated
  EXPECT_EQ(r->linkInstruction, 1);
  ASSERT_EQ(r->linkTotal, 2);
  EXPECT_EQ(r->links[0].role, 1);  // peer
  EXPECT_EQ(r->links[0].id.number, 2u);
  EXPECT_EQ(r->links[1].role, 2);  // slave
}

TEST_F(S57UpdateRecords, VectorRecordChecksAndValues) {
  const Bytes bothNodes = nodePointer(120, 1, 1) + nodePointer(120, 2, 2) + FT;
  const Bytes endNode = nodePointer(120, 2, 2) + FT;
  const Bytes beginNode = nodePointer(120, 1, 1) + FT;
  struct Case {
    const char* what;
    iso8211_test::RecordFields record;
    std::vector<int> codes;
    // The expected values fit four bits: 1 for a filled first slot, 2 for a filled second slot, 4
    // and 8 for a begin node in the first or second. Both nodes with the begin node first give 1 +
    // 2 + 4 = 7; a begin node alone in the second slot gives 2 + 8 = 10.
    std::uint8_t nodeFlags;
  };
  // The index in VRPC picks the slot and TOPI tells begin from end, so the two vary separately.
  // Only a modify of pointers passes: an insert gives 408, and the rejected pointer cases leave
  // the node flags at 0.
  const std::vector<Case> cases = {
      {"both nodes, begin first", {{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(3, 1, 2)}, {"VRPT", bothNodes}}, {}, 7},
      {"the begin node in the first slot", {{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(3, 1, 1)}, {"VRPT", beginNode}}, {}, 5},
      {"the begin node in the second slot", {{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(3, 2, 1)}, {"VRPT", beginNode}}, {}, 10},
      {"the end node in the second slot", {{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(3, 2, 1)}, {"VRPT", endNode}}, {}, 2},
      {"VRPC without VRPT", {{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(3, 1, 1)}}, {406}, 0},
      {"VRPT without VRPC", {{"VRID", vectorId(130, 3, 3)}, {"VRPT", beginNode}}, {407}, 0},
      {"a pointer insert", {{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(1, 1, 1)}, {"VRPT", beginNode}}, {408}, 0},
      {"NVPT 2 with one pointer", {{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(3, 1, 2)}, {"VRPT", beginNode}}, {399}, 0},
      {"an unknown record name", {{"VRID", vectorId(140, 3, 3)}}, {405}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readUpdate(Description{}, {c.record}), 0);
    EXPECT_EQ(codes(), c.codes);
    // An unknown record name leaves no record at all, unlike the other failing cases, so there is
    // nothing to fetch below.
    if (c.codes == std::vector<int>{405}) {
      EXPECT_EQ(ch_FindUpdate(m_chart, 1)->recordCount, 0u);
      continue;
    }
    const ChUpdateRecord* r = heldRecord(1, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->nodeFlags, c.nodeFlags);
  }
  // Read again because the loop ended with another update held. Index 2 puts node 1 into the
  // second slot and leaves the first at zero.
  ASSERT_EQ(readUpdate(Description{}, {{{"VRID", vectorId(130, 3, 3)}, {"VRPC", control(3, 2, 1)}, {"VRPT", beginNode}}}), 0);
  EXPECT_EQ(heldRecord(1, 1)->secondSlot.kind, 120);
  EXPECT_EQ(heldRecord(1, 1)->secondSlot.number, 1u);
  EXPECT_EQ(heldRecord(1, 1)->firstSlot.number, 0u);

  // Coordinates: SGCC with CCIX − 1, the points; an insert without SGCC takes
  // them all; a modify without SGCC replaces every one. The records are held
  // in the order they apply in: the nodes before the edges.
  ASSERT_EQ(readUpdate(Description{}, {{{"VRID", vectorId(130, 3, 3)}, {"SGCC", control(1, 3, 2)},
                                        {"SG2D", point(10, 20) + point(30, 40) + FT}},
                                       {{"VRID", vectorId(120, 5, 1)}, {"SG2D", point(7, 8) + FT}},
                                       {{"VRID", vectorId(120, 1, 3)}, {"SG2D", point(1, 2) + FT}},
                                       {{"VRID", vectorId(130, 3, 3)}, {"SGCC", control(1, 1, 3)},
                                        {"SG2D", point(10, 20) + FT}}}),
            0);
  // Only the last record is at fault: its SGCC announces three points and SG2D holds one.
  EXPECT_EQ(codes(), std::vector<int>{409});
  // The file order is edge, node 5, node 1, edge. With the nodes moved ahead, the first edge
  // record becomes the third.
  const ChUpdateRecord* edge = heldRecord(1, 3);
  EXPECT_EQ(edge->coordInstruction, 1);
  EXPECT_EQ(edge->coordFirst, 2);
  ASSERT_EQ(edge->coordCount, 2);
  // point writes y before x, so this also checks that the reader puts them back as x, y. The extra
  // parentheses keep the comma from splitting the macro argument.
  EXPECT_EQ(edge->coords[1], (_xy_{30, 40}));
  const ChUpdateRecord* inserted = heldRecord(1, 1);
  EXPECT_EQ(inserted->instruction, 1);
  EXPECT_EQ(inserted->kind, 1);
  EXPECT_EQ(inserted->recordName.number, 5u);
  EXPECT_EQ(inserted->version, 2);
  EXPECT_EQ(inserted->coordFirst, 0);
  EXPECT_EQ(inserted->coords[0], (_xy_{7, 8}));
  // A modify without SGCC is marked by 0xFFFF, which keeps replacing all the points apart from a
  // change that starts at index 0.
  EXPECT_EQ(heldRecord(1, 2)->coordFirst, 0xFFFF);
  EXPECT_EQ(ch_FindUpdate(m_chart, 1)->recordCount, 4u);  // the record with the wrong count keeps its head
}

// The first update inserts feature 9 and deletes feature 2. In the second, the modify of 9 is
// accepted although the base cell lacks it, and the insert of 2 draws 448 although the base cell
// still has it.
TEST_F(S57UpdateRecords, LaterUpdatesSeeEarlierOnes) {
  ASSERT_EQ(readUpdate(Description{}, {{{"FRID", featureId(9, 1)}, {"FOID", objectId(9)}},
                                       {{"FRID", featureId(2, 2)}}}),
            0);
  EXPECT_EQ(codes(), std::vector<int>{});
  Description second;
  second.updn = "2";
  ASSERT_EQ(readFurther(second, {{{"FRID", featureId(9, 3)}, {"FOID", objectId(9)}},
                                 {{"FRID", featureId(2, 1)}, {"FOID", objectId(2)}}},
                        "CELL.002"),
            0);
  EXPECT_EQ(codes(), std::vector<int>{448});
  EXPECT_EQ(ch_UpdateCount(m_chart), 2);
  // The numbers after the chart are the last update to search and the record id; then come the
  // record to stop before, null for no such stop, and the instruction looked for. This finds the
  // insert of feature 9 in update 1.
  EXPECT_TRUE(S57_EarlierUpdateRecord(64, m_chart, 2, 9, nullptr, 1));
  EXPECT_TRUE(S57_EarlierUpdateRecord(64, m_chart, 1, 2, nullptr, 2));
  EXPECT_FALSE(S57_EarlierUpdateRecord(64, m_chart, 1, 2, heldRecord(1, 2), 2));  // not before itself
  // Feature 9 was inserted and modified but not deleted, so a search for instruction 2 finds
  // nothing.
  EXPECT_FALSE(S57_EarlierUpdateRecord(64, m_chart, 2, 9, nullptr, 2));
}

}  // namespace
