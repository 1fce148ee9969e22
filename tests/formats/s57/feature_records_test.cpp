// Feature records of crafted cells: geometry, identifiers, attributes and
// links, each finding with its message.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/s57/feature_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "chart/model/attr_list.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "formats/s57/feature_keys.h"
#include "formats/s57/feature_links.h"
#include "formats/s57/vector_records.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_library.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/registry/registry_fixture.h"
#include "tests/formats/s57/s57_record_fields.h"
#include "tests/formats/s57/s57_dictionary.h"

namespace {

using iso8211_test::Bytes;
using s57_fields::attributes;
using s57_fields::le;
using s57_fields::name;
using s57_fields::nodePointer;
using s57_fields::point;
using s57_fields::spatialPointer;
using s57_fields::vrid;
using Records = std::vector<iso8211_test::RecordFields>;

// Builds S-57 cells record by record, reads them into a new chart and checks the features,
// geometry, attributes, links and message codes that result. Small functions encode the binary
// fields, with class and attribute codes looked up in the test dictionary by acronym. The load
// function puts a fixed topology before the features of a case, reads the records and then
// resolves the feature links, which wait in a list until the cell is complete. A Loaded object
// holds the chart and what the cell context points to, and frees the chart's parts in order. The
// last test runs with and without the feature index and compares the two.
std::uint16_t classCode(const char* acronym) {
  const DictHandle* d = s57_test::s57Dictionary();
  return Dict_GetItemCode(Dict_FindObjectByAcronym(acronym, d), d);
}

// The field has 12 bytes and a terminator: record type 100, the record number in four bytes, the
// primitive, group 2, the class code in two bytes, version 1 and update instruction 1. The
// primitive is 1 for a point, 2 for a line, 3 for an area and 255 for a feature without geometry.
// The acronym must be in the dictionary, as its code is used without a check.
Bytes frid(std::uint32_t rcid, std::uint8_t prim, const char* acronym) {
  return Bytes{100} + le(rcid, 4) + static_cast<char>(prim) + '\x02' + le(classCode(acronym), 2) + le(1, 2) + '\x01' + '\x1e';
}
// Agency 550 and subdivision 1 are fixed, so fidn alone tells the features apart. An FFPT pointer
// has to repeat the same eight bytes to find its target.
Bytes foid(std::uint32_t fidn) { return le(550, 2) + le(fidn, 4) + le(1, 2) + '\x1e'; }
// The last argument of a node pointer tells the ends of the edge apart: 1 for the begin node, 2
// for the end node.
Bytes edgePointers(std::uint32_t begin, std::uint32_t end) {
  return nodePointer(120, begin, 1) + nodePointer(120, end, 2) + '\x1e';
}

// Nodes 1 to 4 at the corners of a square, edges 1 to 4 around it, edges 5
// and 6 closed loops on node 1 inside it, an isolated node 7.
Records topologyRecords() {
  Records records;
  const std::int32_t corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    records.push_back({{"VRID", vrid(120, i + 1)}, {"SG2D", point(corners[i][0], corners[i][1]) + '\x1e'}});
  }
  // The remainder closes the square: edges 1 to 3 run from node i + 1 to the next, and for i = 3
  // the end is 4 % 4 + 1 = 1. Without SG2D these edges are straight lines between their nodes.
  for (std::uint32_t i = 0; i < 4; ++i) records.push_back({{"VRID", vrid(130, i + 1)}, {"VRPT", edgePointers(i + 1, (i + 1) % 4 + 1)}});
  // Both ends are node 1 at (0, 0), so the two points between are what gives the loop an area: (0,
  // 0), (10, 10), (20, 10) and back.
  records.push_back({{"VRID", vrid(130, 5)}, {"VRPT", edgePointers(1, 1)}, {"SG2D", point(10, 10) + point(20, 10) + '\x1e'}});
  records.push_back({{"VRID", vrid(130, 6)}, {"VRPT", edgePointers(1, 1)}, {"SG2D", point(10, 30) + point(20, 30) + '\x1e'}});
  records.push_back({{"VRID", vrid(110, 7)}, {"SG2D", point(50, 50) + '\x1e'}});
  return records;
}

// The cell context keeps the addresses of the other members, so the object must stay where it is.
// The destructor and the unique_ptr see to that: the struct can be neither copied nor moved, and
// is passed by reference.
struct Loaded {
  _chart_* chart = nullptr;
  // Feature pointers are collected here while records are read and are resolved at the end of
  // load, when their targets are in the table.
  std::vector<formats::s57::PendingLink> links;
  formats::s57::CellContext cell;
  // Stays null unless load is asked for the index.
  std::unique_ptr<formats::s57::FeatureKeys> keys;
  // A chart that did not open leaves nothing to free. Otherwise the feature table goes first and
  // its pointer is cleared, so that closing the chart does not meet a table already destroyed; the
  // topology is freed before the chart that contains it.
  ~Loaded() {
    if (!chart) return;
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = nullptr;
    ch_FreeTopology(&chart->topology);
    Load_CloseChart(chart);
  }
};

// indexed: features found through the load's index, as the cell loader does.
void load(Loaded& loaded, const Records& features, bool indexed = false) {
  // The assertions here return from load only, not from the test that called it.
  loaded.chart = Load_OpenChart("crafted", nullptr, 0, nullptr);
  ASSERT_TRUE(loaded.chart);
  // The topology keeps identifiers because the features' pointers name their spatial records by
  // type and number.
  ASSERT_EQ(ch_InitEmptyTopology(&loaded.chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
  loaded.chart->featureTable = ch_CreateFeatureTable();
  formats::s57::CellContext& cell = loaded.cell;
  cell.chart = loaded.chart;
  cell.topology = &loaded.chart->topology;
  cell.dictionary = s57_test::s57Dictionary();
  cell.fileName = "CELL.000";
  // The same agency as the one foid writes.
  cell.agency = 550;
  cell.pendingLinks = &loaded.links;
  // The index is made over the still empty table, before the first feature record is read.
  if (indexed) {
    loaded.keys = std::make_unique<formats::s57::FeatureKeys>(loaded.chart->featureTable);
    cell.features = loaded.keys.get();
  }
  // The spatial records go first, so that the nodes and edges exist when a feature's FSPT field
  // refers to them.
  Records records = topologyRecords();
  records.insert(records.end(), features.begin(), features.end());
  s57_fields::readCraftedCell(cell, records);
  // Runs after the whole cell, and is also what reports a pointer to a feature that never came.
  formats::s57::S57_ResolveFeatureLinks(cell);
}

// Searches by the record number, which is stored as the feature's user value. The result is null
// for a feature without FOID, even though it is in the table.
ChFeature* featureOf(Loaded& loaded, std::uint32_t rcid) {
  return ch_FindFeatureByUserValue(loaded.chart->featureTable, rcid);
}

// The dictionary must know the acronym, as in classCode. The result is unsigned, while
// ch_GetFeatureAttr takes a signed 16 bit code, hence the casts in the tests.
std::uint16_t attrCode(const char* acronym) {
  const DictHandle* d = s57_test::s57Dictionary();
  return Dict_GetItemCode(Dict_FindAttrByAcronym(acronym, d), d);
}

using S57FeatureRecords = registry_test::RegistryTest;

// Each case is a short list of feature records with the exact message codes it must give, and
// mostly a function that looks at the loaded chart. Cases whose finding is only a message have no
// function.
TEST_F(S57FeatureRecords, GeometryIdentifiersAttributesAndLinks) {
  // After the record type and number come orientation, usage and mask. Usage 1 marks an exterior
  // edge and 2 an interior one, orientation 2 a reversed edge, and 255 means that the value does
  // not apply.
  const Bytes square = spatialPointer(130, 1, 1, 1, 255) + spatialPointer(130, 2, 1, 1, 255) + spatialPointer(130, 3, 1, 1, 255) +
                       spatialPointer(130, 4, 1, 1, 255);
  const Bytes loops = spatialPointer(130, 5, 1, 2, 255) + spatialPointer(130, 6, 1, 2, 255);
  struct Case {
    const char* name;
    Records features;
    std::vector<int> codes;
    std::function<void(Loaded&)> check;
  };
  const std::vector<Case> cases = {
      {"area of an exterior and two interior rings",
       {{{"FRID", frid(1, 3, "DEPARE")}, {"FOID", foid(1)}, {"FSPT", square + loops + '\x1e'}}},
       {},
       [](Loaded& l) {
         // The area refers to three elements and not to six edges: the four sides count as one
         // ring and each closed loop as another.
         const ChElementRef* ref = ch_GetFeatureGeomRef(featureOf(l, 1));
         ASSERT_TRUE(ref);
         EXPECT_EQ(chRefBits(*ref), kChKindArea);
         EXPECT_EQ(l.chart->topology.tables->areas.records[chRefIndex(*ref)].refCount, 3);
       }},
      {"area beginning with an interior edge",
       {{{"FRID", frid(1, 3, "DEPARE")}, {"FOID", foid(1)}, {"FSPT", loops + square + '\x1e'}}},
       {105},
       [](Loaded& l) { EXPECT_EQ(ch_GetFeatureGeomKind(featureOf(l, 1)), 0); }},
      {"point with two pointers",
       {{{"FRID", frid(2, 1, "LIGHTS")}, {"FOID", foid(2)},
         {"FSPT", spatialPointer(110, 7, 255, 255, 255) + spatialPointer(120, 1, 255, 255, 255) + '\x1e'}}},
       {200},
       [](Loaded& l) { EXPECT_EQ(chRefBits(*ch_GetFeatureGeomRef(featureOf(l, 2))), kChKindNode); }},
      {"line of two edges, the second reversed",
       {{{"FRID", frid(3, 2, "COALNE")}, {"FOID", foid(3)},
         {"FSPT", spatialPointer(130, 1, 1, 255, 255) + spatialPointer(130, 4, 2, 255, 1) + '\x1e'}}},
       {},
       [](Loaded& l) {
         // The reference packs the kind of element and its index into one value, so the kind is
         // checked before the index is used in the lines table.
         const ChElementRef ref = *ch_GetFeatureGeomRef(featureOf(l, 3));
         EXPECT_EQ(chRefBits(ref), kChKindLine);
         const ChLineRecord& line = l.chart->topology.tables->lines.records[chRefIndex(ref)];
         ASSERT_EQ(line.refCount, 2);
         // Comparing with the whole mask demands both bits; a test for non-zero would pass with
         // one of them.
         EXPECT_EQ(line.refs[1] & 0x50u, 0x50u);  // reversed and masked
       }},
      {"feature without FOID keeps only its class",
       {{{"FRID", frid(4, 1, "LIGHTS")}, {"ATTF", attributes({{attrCode("SIGPER"), "2.5"}})}}},
       {},
       [](Loaded& l) {
         // The lookup fails although the feature exists, so the checks below reach it by walking
         // the table.
         ChFeature* f = featureOf(l, 4);
         EXPECT_EQ(f, nullptr);  // the record id comes with FOID
         EXPECT_EQ(ch_FeatureCount(l.chart->featureTable), 1);
         const ChFeature* only = ch_NextFeature(l.chart->featureTable, nullptr);
         // The record did carry a SIGPER value, which is not kept without an identifier.
         EXPECT_EQ(ch_GetFeatureAttrCount(only), 0);
         // The kind is the primitive given in FRID, here 1, though no FSPT field was read.
         EXPECT_EQ(ch_GetFeatureGeomKind(only), 1);
       }},
      {"national attribute in ATTF", {{{"FRID", frid(5, 255, "M_QUAL")}, {"FOID", foid(5)}, {"ATTF", attributes({{300, "x"}})}}}, {500}, nullptr},
      {"attribute given twice: the first value stays",
       {{{"FRID", frid(6, 255, "COALNE")}, {"FOID", foid(6)}, {"ATTF", attributes({{attrCode("CATCOA"), "6"}, {attrCode("CATCOA"), "7"}})}}},
       {96},
       [](Loaded& l) {
         // One attribute must remain of the two entries, with the value of the first.
         ChFeature* f = featureOf(l, 6);
         EXPECT_EQ(ch_GetFeatureAttrCount(f), 1);
         std::uint8_t type = 0;
         const std::uint8_t* value =
             ch_GetFeatureAttr(f, static_cast<std::int16_t>(attrCode("CATCOA")), s57_test::s57Dictionary(), &type, nullptr);
         ASSERT_TRUE(value);
         // The value is stored as a number, not as the character "6".
         EXPECT_EQ(value[0], 6);
       }},
      // Reading stops at the damaged entry; the values before it are kept.
      {"values before a damaged entry",
       {{{"FRID", frid(12, 1, "LIGHTS")}, {"FOID", foid(12)},
         {"ATTF", le(attrCode("OBJNAM"), 2) + "Point" + '\x1f' + le(attrCode("SIGPER"), 2) + "2.5" + '\x1f' +
                      le(attrCode("COLOUR"), 2) + "3" + '\xe0' + le(attrCode("HEIGHT"), 2) + "5" + '\x1f' + '\x1e'}}},
       {59},
       [](Loaded& l) {
         // Four entries were written. COLOUR has 0xe0 where its terminator 0x1f belongs, so it is
         // lost together with HEIGHT after it, and two remain.
         ChFeature* f = featureOf(l, 12);
         EXPECT_EQ(ch_GetFeatureAttrCount(f), 2);
         const DictHandle* d = s57_test::s57Dictionary();
         for (const char* kept : {"OBJNAM", "SIGPER"}) {
           EXPECT_TRUE(ch_GetFeatureAttr(f, static_cast<std::int16_t>(attrCode(kept)), d, nullptr, nullptr)) << kept;
         }
         EXPECT_FALSE(ch_GetFeatureAttr(f, static_cast<std::int16_t>(attrCode("COLOUR")), d, nullptr, nullptr));
       }},
      // The unit terminator after the name damaged: the name would swallow
      // the next entry's code and value.
      {"two values merged by a damaged unit terminator",
       {{{"FRID", frid(11, 1, "LIGHTS")}, {"FOID", foid(11)},
         {"ATTF", le(attrCode("OBJNAM"), 2) + "Point" + '\xe0' + le(attrCode("SIGPER"), 2) + "2.5" + '\x1f' + '\x1e'}}},
       {59},
       [](Loaded& l) { EXPECT_EQ(ch_GetFeatureAttrCount(featureOf(l, 11)), 0); }},
      {"an empty value stores the null value",
       {{{"FRID", frid(7, 255, "DEPARE")}, {"FOID", foid(7)}, {"ATTF", attributes({{attrCode("DRVAL1"), ""}})}}},
       {},
       [](Loaded& l) { EXPECT_EQ(ch_GetFeatureAttrCount(featureOf(l, 7)), 1); }},
      {"pointer to a missing feature, reported after the cell",
       {{{"FRID", frid(8, 255, "C_AGGR")}, {"FOID", foid(8)}, {"FFPT", le(550, 2) + le(999, 4) + le(1, 2) + '\x02' + '\x1f' + '\x1e'}}},
       {90},
       nullptr},
      {"collection and its slave",
       {{{"FRID", frid(9, 1, "LIGHTS")}, {"FOID", foid(9)}, {"FSPT", spatialPointer(110, 7, 255, 255, 255) + '\x1e'}},
        {{"FRID", frid(10, 255, "C_AGGR")}, {"FOID", foid(10)}, {"FFPT", le(550, 2) + le(9, 4) + le(1, 2) + '\x02' + '\x1f' + '\x1e'}}},
       {},
       [](Loaded& l) {
         ChFeatureTable* t = l.chart->featureTable;
         // The role is asked from the collection's row towards the light's, so the light answers
         // as the slave that the pointer's 2 declares.
         EXPECT_EQ(ch_GetLinkRole(ch_FeatureRow(t, featureOf(l, 10)), ch_FeatureRow(t, featureOf(l, 9)), 0, t), kChLinkSlave);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture has to exist before load, because the messages are given while the records are
    // read and the links resolved.
    formats_test::MessageCapture capture;
    // Declared inside the loop, so each case starts with an empty chart and frees it before the
    // next.
    Loaded loaded;
    load(loaded, c.features);
    EXPECT_EQ(capture.codes(), c.codes);
    if (c.check) c.check(loaded);
  }
}

}  // namespace

namespace {

// Enumerations and lists keep every value as read, those the catalogue does
// not list included (newer producers write them), and lists their empty
// elements; a value that is no number, or too big to store, is refused.
TEST_F(S57FeatureRecords, EnumeratedValuesAreKeptAsRead) {
  // A case names an attribute, a class to carry it, the text in the file and the bytes expected in
  // the feature.
  struct Case {
    const char* acronym;
    const char* classAcronym;
    const char* text;
    Bytes stored;  // empty: refused
  };
  // A list is stored as a count followed by one byte for each element: "2,6,24" becomes 3, 2, 6,
  // 24, and the empty element of ",4" becomes 0, giving 2, 0, 4. WATLEV is a single enumeration,
  // stored as its value without a count, so "1,2" is refused. 300 is refused because it does not
  // fit in a byte.
  const Case cases[] = {
      {"RESTRN", "CBLARE", "2,6,24", Bytes{3, 2, 6, 24}},
      {"RESTRN", "CBLARE", "16", Bytes{1, 16}},
      {"CATSPM", "BOYSPP", "56", Bytes{1, 56}},
      {"NATQUA", "SBDARE", ",4", Bytes{2, 0, 4}},
      {"NATQUA", "SBDARE", "4,", Bytes{2, 4, 0}},
      {"WATLEV", "SBDARE", "7", Bytes{7}},
      {"WATLEV", "SBDARE", "3", Bytes{3}},
      {"RESTRN", "CBLARE", "2,300", Bytes{}},
      {"RESTRN", "CBLARE", "2,x", Bytes{}},
      {"WATLEV", "SBDARE", "1,2", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.acronym) + " " + c.text);
    formats_test::MessageCapture capture;
    Loaded loaded;
    // The primitive 255 needs no FSPT field, so the attribute is the only thing that can give a
    // message.
    load(loaded, {{{"FRID", frid(1, 255, c.classAcronym)}, {"FOID", foid(1)},
                   {"ATTF", attributes({{attrCode(c.acronym), c.text}})}}});
    ChFeature* feature = featureOf(loaded, 1);
    ASSERT_TRUE(feature);
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_GetFeatureAttr(feature, static_cast<std::int16_t>(attrCode(c.acronym)),
                                                 s57_test::s57Dictionary(), &type, nullptr);
    // A refused value leaves no attribute behind and gives code 60 once. There are no bytes to
    // compare, so the case ends here.
    if (c.stored.empty()) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(capture.codes(), std::vector<int>{60});
      continue;
    }
    ASSERT_TRUE(data);
    // As many bytes are compared as the case expects. For lists the count in the first byte also
    // shows that no further element was stored.
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(data), c.stored.size()), c.stored);
    EXPECT_TRUE(capture.codes().empty());
  }
}

}  // namespace

namespace {

// The loader finds features by record number and identifier through an
// index of its own; repeated numbers and identifiers, features without an
// identifier (numbered by the table) and pointers must come out as the
// engine's own lookups give them.
TEST_F(S57FeatureRecords, FeatureIndexAnswersAsTheEngine) {
  // Feature number 1 belongs to two records below, so this pointer tests which of them a repeated
  // identifier leads to. Number 3 belongs to the record numbered 0.
  const Bytes toFirst = le(550, 2) + le(1, 4) + le(1, 2) + '\x02' + '\x1f' + '\x1e';
  const Bytes toThird = le(550, 2) + le(3, 4) + le(1, 2) + '\x02' + '\x1f' + '\x1e';
  const Records features = {
      {{"FRID", frid(1, 255, "COALNE")}, {"FOID", foid(1)}},
      {{"FRID", frid(1, 255, "COALNE")}, {"FOID", foid(2)}},  // record number repeated
      {{"FRID", frid(3, 255, "COALNE")}, {"FOID", foid(1)}},  // identifier repeated
      {{"FRID", frid(4, 255, "COALNE")}},                     // no identifier
      {{"FRID", frid(5, 255, "COALNE")}},
      {{"FRID", frid(0, 255, "COALNE")}, {"FOID", foid(3)}},  // record number 0
      {{"FRID", frid(7, 255, "C_AGGR")}, {"FOID", foid(7)}, {"FFPT", toFirst + toThird + '\x1e'}},
  };
  // The vectors follow the order of the table, so equal outcomes mean the same features in the
  // same rows with the same links.
  struct Outcome {
    std::vector<int> codes;
    std::vector<std::uint32_t> userValues;
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint32_t> links;
  };
  // Each call loads the same records into a new chart with its own capture, so the two runs differ
  // only in the index.
  const auto outcomeOf = [&](bool indexed) {
    formats_test::MessageCapture capture;
    Loaded loaded;
    load(loaded, features, indexed);
    // The codes are taken after load has resolved the links, so messages about pointers are
    // included.
    Outcome outcome{capture.codes(), {}, {}, {}};
    ChFeatureTable* table = loaded.chart->featureTable;
    for (const ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
      const std::int32_t row = ch_FeatureRow(table, f);
      outcome.userValues.push_back(ch_GetFeatureUserValue(table, row));
      // For the two features without FOID this is the number the table gave them, which must not
      // depend on the index.
      outcome.numbers.push_back(ch_GetFeatureId(table, row)->number);
      // The link list has no end mark that this loop relies on; linkCount gives its length.
      for (std::uint32_t i = 0; i < f->linkCount; ++i) outcome.links.push_back(table->linkLists[row][i]);
    }
    return outcome;
  };
  // Without the index cell.features is left unset and the engine's own lookups are used, which
  // makes this run the reference.
  const Outcome engine = outcomeOf(false);
  const Outcome indexed = outcomeOf(true);
  EXPECT_EQ(indexed.codes, engine.codes);
  EXPECT_EQ(indexed.userValues, engine.userValues);
  EXPECT_EQ(indexed.numbers, engine.numbers);
  EXPECT_EQ(indexed.links, engine.links);
  // The repeats are reported, and every feature is there.
  EXPECT_NE(std::count(engine.codes.begin(), engine.codes.end(), 422), 0);
  EXPECT_NE(std::count(engine.codes.begin(), engine.codes.end(), 423), 0);
  // All seven records must give a feature, so a repeated number or identifier is reported but not
  // dropped.
  EXPECT_EQ(engine.userValues.size(), features.size());
  // Two empty link lists would also compare equal, so this makes sure that the comparison above
  // had something to compare.
  EXPECT_FALSE(engine.links.empty());
}

}  // namespace
