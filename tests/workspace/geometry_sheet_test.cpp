// The coordinate table's rows and edits without a widget.

#include <cmath>

#include "appcore/shell/settings_store.h"
#include "chart/model/change_log.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dictionary.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/geodesic.h"
#include "support/tool/options.h"
#include "tests/common/test_paths.h"
#include "tests/workspace/geometry_sheet_fixture.h"
#include "workspace/ctx_tree_view.h"

namespace {

using namespace velgrid;
using geometry_sheet_test::micro;
using geometry_sheet_test::SheetTest;

constexpr double kDeg = M_PI / 180;

// Message boxes answered and recorded.
class Boxes {
 public:
  // The presenter keeps a pointer to this object, so a Boxes must stay where it was made until its
  // destructor puts the previous presenter back. Every request gets the same answer, OK unless the
  // test asks for another.
  explicit Boxes(int answer = platform::ui::kIdOk) {
    m_previous = platform::ui::setMessageBoxPresenter([this, answer](const platform::ui::MessageBoxRequest& r) {
      texts.push_back(r.text);
      return answer;
    });
  }
  ~Boxes() { platform::ui::setMessageBoxPresenter(m_previous); }
  std::vector<std::string> texts;

 private:
  platform::ui::MessageBoxPresenter m_previous;
};

// Option 24 and 25 for one test.
class CoordinateFormat {
 public:
  // Tool_SetOption hands back the earlier value, which the destructor restores. Bit 0x400 is taken
  // out of the kept format, so it is not passed in again on restoring.
  CoordinateFormat(int format, int decimals)
      : m_format(Tool_SetOption(TOOL_OPT_COORD_FORMAT, format) & ~0x400),
        m_decimals(Tool_SetOption(TOOL_OPT_COORD_DECIMALS, decimals)) {}
  ~CoordinateFormat() {
    Tool_SetOption(TOOL_OPT_COORD_FORMAT, m_format);
    Tool_SetOption(TOOL_OPT_COORD_DECIMALS, m_decimals);
  }

 private:
  int m_format, m_decimals;
};

// ---- Chain bits --------------------------------------------------------------------------

TEST_F(SheetTest, ChainBitsFollowDirectionClosureAndRings) {
  std::int32_t lone = 0, loop = 0;
  ASSERT_EQ(ch_CreateNode(Topo(), &lone, {micro(10.02), micro(59.02)}), 0);
  // An edge that begins and ends at the same node is closed by itself and can form a whole ring.
  ASSERT_EQ(ch_CreateEdge(Topo(), &loop, lone, lone, 0, nullptr, nullptr), 0);
  const ChElementRef e1 = chMakeRef(1, 0), e2 = chMakeRef(2, 0), e3 = chMakeRef(3, 0), e4 = chMakeRef(4, 0);
  const ChElementRef back = kChRefReversed;
  // The expected values are sums of bits. A reversed edge adds 0x08, so 0x10 and 0x520 become 0x18
  // and 0x528. 0x20 appears where an edge starts at the node where the one before it ended, and
  // 0x400 on the last edge of a ring. In the broken chain edge 1 ends at node 2 but edge 3 starts
  // at node 3, so the second entry lacks 0x20 and both carry 0x100. The closed loop is first and
  // last at once: 0x4C0.
  const struct {
    const char* name;
    std::vector<SheetRing> rings;
    std::vector<std::uint32_t> flags;
  } cases[] = {
      {"open chain forwards", {{1, {e1, e2}}}, {0x10, 0x520}},
      {"open chain backwards", {{1, {e2 | back, e1 | back}}}, {0x18, 0x528}},
      {"closed ring", {{2, {e1, e2, e3, e4}}}, {0x40, 0x20, 0x20, 0x4A0}},
      {"closed ring backwards", {{2, {e4 | back, e3 | back, e2 | back, e1 | back}}}, {0x48, 0x28, 0x28, 0x4A8}},
      {"a broken chain ends twice", {{1, {e1, e3}}}, {0x110, 0x500}},
      {"area of two rings", {{0, {chMakeRef(loop, 2)}}, {2, {e1, e2, e3, e4}}}, {0x4C0, 0x40, 0x20, 0x20, 0x4A0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ComputeChainFlags(*Topo(), c.rings), c.flags) << c.name;
}

// ---- Rows ----------------------------------------------------------------------------------

TEST_F(SheetTest, AnOpenEdgeListsItsNodesAndVerticesWithLabels) {
  Show(chMakeRef(1, kChKindEdge));
  EXPECT_EQ(m_sheet.CornerText(), "Edge [00001]");
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowVertex, kRowEnd}));
  // A label is the edge number followed by a bracketed node number or a bare vertex index. Edge 1
  // runs from node 1 over its vertex 1 to node 2.
  EXPECT_EQ(m_sheet.Texts(0).label, "[00001]:[00001]");
  EXPECT_EQ(m_sheet.Texts(1).label, "[00001]:1");
  EXPECT_EQ(m_sheet.Texts(2).label, "[00001]:[00002]");
  EXPECT_EQ(m_sheet.Row(1)->x, micro(10.005));
}

TEST_F(SheetTest, AClosedEdgeRunsFromRingFirstToRingEnd) {
  std::int32_t loop = 0;
  // Two inner vertices between node 2 and node 2 again make four rows, as the shared node is
  // listed both at the start and at the end.
  const _xy_ inner[] = {{micro(10.02), micro(59.0)}, {micro(10.02), micro(59.01)}};
  ASSERT_EQ(ch_CreateEdge(Topo(), &loop, 2, 2, 2, inner, nullptr), 0);
  Show(chMakeRef(loop, kChKindEdge));
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowRingFirst, kRowVertex, kRowVertex, kRowRingEnd}));
  const GeometrySheetSettings& s = SheetSettings();
  EXPECT_EQ(s.ColourOfKind(kRowRingFirst), 0x00E8E8FFu);
  EXPECT_EQ(s.ColourOfKind(kRowRingEnd), 0x00E8FFE8u);
  EXPECT_EQ(ImageOfKind(kRowRingFirst), 7);
  EXPECT_EQ(ImageOfKind(kRowRingEnd), 6);
}

TEST_F(SheetTest, AContourShowsTheJoiningNodeOnce) {
  Show(chMakeRef(1, kChKindLine));
  EXPECT_EQ(m_sheet.CornerText(), "Contour [00001]");
  // Edge 1 has three points and edge 2 has two, but node 2 belongs to both and is listed once,
  // which leaves four rows instead of five.
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowVertex, kRowNode, kRowEnd}));
  EXPECT_EQ(m_sheet.Texts(2).label, "[00001]:[00002]");
  EXPECT_EQ(m_sheet.Row(3)->part, 1);
  EXPECT_EQ(m_sheet.Row(3)->position, 1);
}

TEST_F(SheetTest, HeightsOfAJoiningNodeDependOnTheFirstEdgesDirection) {
  std::int32_t a = 0, b = 0, c = 0, first = 0, second = 0, line = 0;
  ASSERT_EQ(ch_CreateNode(Topo(), &a, {micro(11.0), micro(59.0)}), 0);
  ASSERT_EQ(ch_CreateNode(Topo(), &b, {micro(11.01), micro(59.0)}), 0);
  ASSERT_EQ(ch_CreateNode(Topo(), &c, {micro(11.02), micro(59.0)}), 0);
  // Node b gets two heights, 20 as the end of the first edge and 30 as the start of the second.
  // Run forwards, the joining row shows neither of them, while the outer rows keep 10 and 40. Run
  // backwards the line goes c, b, a, and the joining row takes 30 from the edge that is traversed
  // first.
  const std::int32_t z1[] = {10, 20}, z2[] = {30, 40};
  ASSERT_EQ(ch_CreateEdge(Topo(), &first, a, b, 0, nullptr, z1), 0);
  ASSERT_EQ(ch_CreateEdge(Topo(), &second, b, c, 0, nullptr, z2), 0);
  const ChElementRef forwards[] = {chMakeRef(first, 0), chMakeRef(second, 0)};
  ASSERT_EQ(ch_CreateLine(Topo(), &line, 2, forwards), 0);
  Show(chMakeRef(line, kChKindLine));
  ASSERT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowNode, kRowEnd}));
  EXPECT_EQ(m_sheet.Row(0)->height, 10);
  EXPECT_EQ(m_sheet.Row(1)->height, kNoHeight);
  EXPECT_EQ(m_sheet.Texts(1).height, "");
  EXPECT_EQ(m_sheet.Row(2)->height, 40);

  // The first edge run backwards gives its node row its own height.
  const ChElementRef backwards[] = {chMakeRef(second, kChRefReversed), chMakeRef(first, kChRefReversed)};
  ASSERT_EQ(ch_CreateLine(Topo(), &line, 2, backwards), 0);
  Show(chMakeRef(line, kChKindLine));
  ASSERT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowNode, kRowEnd}));
  EXPECT_EQ(m_sheet.Row(0)->height, 40);
  EXPECT_EQ(m_sheet.Row(1)->height, 30);
  EXPECT_EQ(m_sheet.Texts(1).height, "30");
}

TEST_F(SheetTest, APointSetWithoutNodesGivesNoRows) {
  std::int32_t set = 0;
  const _xy_ points[] = {{micro(10.0), micro(59.0)}, {micro(10.01), micro(59.0)}};
  const std::int32_t z[] = {5, 6};
  // A point set is stored among the edges but has no begin or end node, so asking for it as an
  // edge is valid and gives an empty table.
  ASSERT_EQ(ch_CreateEdge3D(Topo(), &set, 2, points, z), 0);
  Show(chMakeRef(set, kChKindEdge));
  EXPECT_EQ(m_sheet.RowCount(), 0);
}

TEST_F(SheetTest, ALoneNodeHasOneRowWithoutLabel) {
  Show(chMakeRef(3, kChKindNode));
  EXPECT_EQ(m_sheet.CornerText(), "Node [00003]");
  ASSERT_EQ(m_sheet.RowCount(), 1);
  // pointRef holds the row kind in its low 8 bits and the element's number above them, here node
  // 3.
  EXPECT_EQ(m_sheet.Row(0)->pointRef, (3u << 8) | kRowNode);
  EXPECT_EQ(m_sheet.Texts(0).label, "");
  // A single row has no earlier point to measure from, so its bearing cannot be edited.
  EXPECT_TRUE(m_sheet.Texts(0).bearingReadOnly);
}

TEST_F(SheetTest, AnAreaSeparatesItsRingsAndTheRowAfterASeparatorHasNoBearing) {
  std::int32_t lone = 0, loop = 0, area = 0;
  ASSERT_EQ(ch_CreateNode(Topo(), &lone, {micro(10.003), micro(59.003)}), 0);
  const _xy_ inner[] = {{micro(10.006), micro(59.003)}, {micro(10.006), micro(59.006)}};
  ASSERT_EQ(ch_CreateEdge(Topo(), &loop, lone, lone, 2, inner, nullptr), 0);
  // A ring may be a contour or a closed edge by itself. Here contour 2 is the outer ring and the
  // loop edge the inner one.
  const ChElementRef rings[] = {chMakeRef(2, 0), chMakeRef(loop, kChKindEdge)};
  ASSERT_EQ(ch_CreateArea(Topo(), &area, 2, rings), 0);
  Show(chMakeRef(area, kChKindArea));
  EXPECT_EQ(m_sheet.CornerText(), "Area [00001]");
  // The outer ring has five distinct points, four nodes and the vertex of edge 1, and repeats its
  // first node at the end, which gives six rows. Its separator is row 6, the inner ring fills rows
  // 7 to 10, and a separator follows the last ring too.
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowRingFirst, kRowVertex, kRowNode, kRowNode, kRowNode, kRowRingEnd,
                                                 99, kRowRingFirst, kRowVertex, kRowVertex, kRowRingEnd, 99}));
  EXPECT_TRUE(m_sheet.Texts(0).bearingReadOnly);
  EXPECT_FALSE(m_sheet.Texts(1).bearingReadOnly);
  // Row 7 has the separator above it, so there is no point to take a bearing from although it is
  // not the first row of the table.
  EXPECT_TRUE(m_sheet.Texts(7).bearingReadOnly);
  EXPECT_EQ(m_sheet.Texts(7).bearing, "");
  EXPECT_EQ(m_sheet.Texts(6).latitude, "");
}

TEST_F(SheetTest, AFeatureShowsItsGeometryUnderItsLabel) {
  ChFeatureTable* table = ch_CreateFeatureTable();
  m_chart->featureTable = table;
  ChFeature* record = ch_CreateFeature(17, table, nullptr);
  ASSERT_NE(record, nullptr);
  const ChElementRef geometry = chMakeRef(1, kChKindLine);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
  // A feature is addressed by its row in the feature table, while GeometryElement gives the
  // contour that the feature refers to.
  const std::int32_t row = ch_FeatureRow(table, record);
  Show(chMakeRef(row, kElemFeatureObject));
  EXPECT_EQ(m_sheet.GeometryElement(), geometry);
  EXPECT_EQ(m_sheet.CornerText(), "Buoy " + std::to_string(row));
  EXPECT_EQ(m_port.labelFlags, 0x80000410u);
  EXPECT_EQ(m_sheet.RowCount(), 4);
  // A feature without geometry clears the table.
  ChFeature* bare = ch_CreateFeature(17, table, nullptr);
  Show(chMakeRef(ch_FeatureRow(table, bare), kElemFeatureObject));
  EXPECT_EQ(m_sheet.RowCount(), 0);
  // The coordinate table is cleared and the chart's pointer reset before the feature table is
  // destroyed, so that neither refers to freed memory during TearDown.
  m_sheet.ClearElement();
  m_chart->featureTable = nullptr;
  ch_DestroyFeatureTable(table);
}

// ---- Texts ------------------------------------------------------------------------------------

TEST_F(SheetTest, CoordinatesFollowTheFormatOptionsAndBasePointsShowChartUnits) {
  Show(chMakeRef(1, kChKindEdge));
  {
    CoordinateFormat format(0x100, 6);
    EXPECT_NE(m_sheet.Texts(1).latitude.find("58.999000"), std::string::npos) << m_sheet.Texts(1).latitude;
    EXPECT_NE(m_sheet.Texts(1).longitude.find("10.005000"), std::string::npos) << m_sheet.Texts(1).longitude;
  }
  {
    // With format 0x200 the text is the stored integer itself, and the 2 decimals asked for do not
    // show in it.
    CoordinateFormat format(0x200, 2);
    EXPECT_EQ(m_sheet.Texts(1).latitude, std::to_string(micro(58.999)));
    EXPECT_EQ(m_sheet.Texts(1).longitude, std::to_string(micro(10.005)));
  }
}

TEST_F(SheetTest, RangesInEachUnitAndPlainPoints) {
  Show(chMakeRef(2, kChKindEdge));  // 0.01° due north at 59°
  GeodEllipsoid wgs;
  Geod_GetEllipsoid(2, &wgs);
  double azimuth = 0, back = 0, nm = 0;
  // Takes latitude before longitude, in radians, and gives the distance in nautical miles. The
  // expected texts below are derived from this one result, so the test checks the conversion and
  // the number format of each unit, not the geodesic itself.
  Geod_GeodesicInverse(wgs, {59.0 * kDeg, 10.01 * kDeg}, {59.01 * kDeg, 10.01 * kDeg}, &azimuth, &back, &nm);
  const struct {
    int unit;
    std::string range;
  } cases[] = {
      {kUnitNm, ""}, {kUnitCable, ""}, {kUnitKm, ""}, {kUnitMetre, ""}, {kUnitPoints, "10000.00"},
  };
  for (const auto& c : cases) {
    m_sheet.UpdateDatum("W84", c.unit);
    const RowTexts t = m_sheet.Texts(1);
    char expected[64];
    switch (c.unit) {
      case kUnitNm: std::snprintf(expected, sizeof expected, "%.6f NM", nm); break;
      case kUnitCable: std::snprintf(expected, sizeof expected, "%.5f cbl", nm * 10); break;
      case kUnitKm: std::snprintf(expected, sizeof expected, "%.6f Km", nm * 1.852); break;
      case kUnitMetre: std::snprintf(expected, sizeof expected, "%.3f m", nm * 1852); break;
      default: std::snprintf(expected, sizeof expected, "%s", c.range.c_str()); break;
    }
    // In points the range is the plain distance in chart units: 0.01° is 10000 millionths, hence
    // 10000.00.
    EXPECT_EQ(t.range, expected) << c.unit;
    // Due north; plain chart units take y as growing downwards, as the editing of points does.
    EXPECT_EQ(t.bearing.substr(0, 8), c.unit == kUnitPoints ? " 180.000" : "   0.000") << c.unit;
  }
}

TEST_F(SheetTest, AGeodesicThatDoesNotSettleCountsAsNoDistance) {
  std::int32_t a = 0, b = 0, edge = 0;
  ASSERT_EQ(ch_CreateNode(Topo(), &a, {micro(0.0), micro(0.0)}), 0);
  ASSERT_EQ(ch_CreateNode(Topo(), &b, {micro(179.9), micro(0.2)}), 0);  // nearly antipodal
  ASSERT_EQ(ch_CreateEdge(Topo(), &edge, a, b, 0, nullptr, nullptr), 0);
  GeodEllipsoid wgs;
  Geod_GetEllipsoid(2, &wgs);
  double azimuth = 0, back = 0, nm = 0;
  // The same inverse problem is solved here outside the table, since a nonzero return is what
  // shows that the iteration did not settle. Without it the zeros expected below could come from
  // some other cause.
  const int settled = Geod_GeodesicInverse(wgs, {0, 0}, {0.2 * kDeg, 179.9 * kDeg}, &azimuth, &back, &nm);
  Show(chMakeRef(edge, kChKindEdge));
  const RowTexts t = m_sheet.Texts(1);
  ASSERT_NE(settled, 0) << "the points must be ones the iteration cannot settle for";
  EXPECT_EQ(t.range, "0.000000 NM");
  EXPECT_EQ(t.bearing.substr(0, 8), "   0.000");
}

TEST_F(SheetTest, BearingPrecisionFollowsTheSetting) {
  Show(chMakeRef(1, kChKindEdge));
  m_sheet.UpdateDatum("W84", kUnitPoints);
  // SheetSettings is shared with the other tests, so the old precision is put back before the
  // texts are compared.
  const int saved = SheetSettings().precisionAngle;
  SheetSettings().precisionAngle = 0;
  const std::string whole = m_sheet.Texts(2).bearing;
  SheetSettings().precisionAngle = 8;
  const std::string fine = m_sheet.Texts(2).bearing;
  SheetSettings().precisionAngle = saved;
  // From the vertex (10.005, 58.999) to node 2 (10.01, 59.0): dx 5000, dy 1000.
  const double degrees = std::atan2(5000.0, -1000.0) * 180 / M_PI;
  char expected[64];
  std::snprintf(expected, sizeof expected, "% 8.0f\u00B0", degrees);
  EXPECT_EQ(whole, expected);
  std::snprintf(expected, sizeof expected, "% 8.8f\u00B0", degrees);
  EXPECT_EQ(fine, expected);
}

TEST_F(SheetTest, ADatumOfAnotherEllipsoidChangesCoordinatesAndRanges) {
  Show(chMakeRef(1, kChKindEdge));
  // Six decimals are needed to see a datum shift that coarser texts could round away.
  CoordinateFormat format(0x100, 6);
  const RowTexts wgs = m_sheet.Texts(1);
  m_sheet.UpdateDatum("PUK", kUnitNm);
  EXPECT_TRUE(m_sheet.HasDisplayShift());
  // The chart is not touched between the two readings. Coordinates differ through the datum shift
  // and the range differs because it is measured on another ellipsoid.
  const RowTexts pulkovo = m_sheet.Texts(1);
  EXPECT_NE(pulkovo.latitude, wgs.latitude);
  EXPECT_NE(pulkovo.longitude, wgs.longitude);
  EXPECT_NE(pulkovo.range, wgs.range);
  EXPECT_NE(m_sheet.Ellipsoid().a, 6378137.0);
  // No datum chosen: shifts go, the ellipsoid and unit stay.
  m_sheet.UpdateDatum(nullptr, kUnitKm);
  EXPECT_FALSE(m_sheet.HasDisplayShift());
  EXPECT_EQ(m_sheet.Unit(), kUnitNm);
}

TEST_F(SheetTest, ADatumTheTableLacksMeasuresOnWgs84) {
  // Starts from a datum with a different ellipsoid, so the check fails if the unknown code merely
  // leaves the earlier one in place.
  m_sheet.UpdateDatum("PUK", kUnitNm);
  m_sheet.UpdateDatum("ZZZ", kUnitNm);
  EXPECT_DOUBLE_EQ(m_sheet.Ellipsoid().a, 6378137.0);
}

// ---- Datum and unit lists ----------------------------------------------------------------

TEST(SheetLists, BuiltInDatumsButTheLastAndCatalogueDatumsReplaceKeyedRows) {
  const std::vector<DatumItem> builtIn = BuildDatumList(nullptr);
  // Without a catalogue the list is the datum table in its own order, less its last row.
  ASSERT_EQ(static_cast<int>(builtIn.size()), Geod_GetDatumTableCount() - 1);
  EXPECT_EQ(builtIn[2].code, "W84");
  EXPECT_EQ(FindDatumItem(builtIn, "W84"), 2);
  EXPECT_EQ(FindDatumItem(builtIn, "nope"), -1);

  const char* source = R"(int4 version 33; string title "S57_3Eng1";
      idcode ListOfAllObjects { };
      idcode ListOfAllAttributes { HORDAT };
      HORDAT { uint2 dx90code 400; string title "Horizontal datum"; byte type 1;
               string values { "WGS 72" "WGS 84" "no such key" }; })";
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(source, error);
  ASSERT_NE(tree, nullptr) << error;
  int code = 0;
  DictHandle* catalogue = Dict_OpenTree(tree, &code);
  ASSERT_NE(catalogue, nullptr);
  // The catalogue's values come first, each found by its place in the list counted from 1, so "WGS
  // 84" is value 2 and gets the code of the datum with key 2.
  const std::vector<DatumItem> items = BuildDatumList(catalogue);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Extern: WGS 72");
  EXPECT_EQ(items[0].code, Geod_FindDatumByKey(1));
  EXPECT_EQ(items[1].text, "Extern: WGS 84");
  EXPECT_EQ(items[1].code, Geod_FindDatumByKey(2));
  // Counts the built-in rows with a nonzero key, leaving out the last row, which the list does not
  // show anyway. What remains after these are taken away, together with the "Extern: " items, must
  // be the whole list.
  int keyed = 0, extern_ = 0;
  for (int i = 0; i + 1 < Geod_GetDatumTableCount(); ++i) keyed += Geod_GetDatumTable()[i].key != 0;
  for (const DatumItem& item : items) extern_ += item.text.rfind("Extern: ", 0) == 0;
  EXPECT_EQ(static_cast<int>(items.size()), extern_ + Geod_GetDatumTableCount() - 1 - keyed);
  // Keyed built-in rows give way to the catalogue's items, which name the display datum then.
  EXPECT_EQ(FindDatumItem(items, "W84"), 1);
  Dict_Close(catalogue);
}

TEST(SheetLists, UnitsInTheirOrder) {
  // Written as literal numbers, so both a changed order and a renumbered unit fail here.
  const std::vector<std::pair<std::string, int>> expected{{"NM", 1}, {"cbl", 2}, {"Km", 3}, {"m", 4}, {"points", 5}};
  std::vector<std::pair<std::string, int>> units;
  for (const UnitItem& u : kUnitItems) units.emplace_back(u.text, u.unit);
  EXPECT_EQ(units, expected);
}

TEST(SheetLists, SettingsHaveDefaultsAndRoundTrip) {
  // The folder outlives the store, which writes its file when it goes.
  const kwtest::ScratchFolder folder("geometry_sheet_settings");
  auto store = appcore::SettingsStore::openIniFile((folder.path() / "settings.ini").string());
  // Earlier tests may have changed the shared settings, so they are reset before loading from a
  // store that has no values yet.
  SheetSettings() = {};
  LoadSheetSettings(*store);
  EXPECT_EQ(SheetSettings(), GeometrySheetSettings{});
  EXPECT_EQ(SheetSettings().vertexBkColor, 0xFF000000u);
  EXPECT_EQ(SheetSettings().precisionAngle, 3);
  SheetSettings().firstBkColor = 0x123456;
  SheetSettings().precisionAngle = 7;
  SaveSheetSettings(*store);
  EXPECT_EQ(store->readInt(kSheetSettingsSection, "FirstBkColor", 0), 0x123456);
  // Back to the defaults, so that the values read next can come from the store alone.
  SheetSettings() = {};
  LoadSheetSettings(*store);
  EXPECT_EQ(SheetSettings().firstBkColor, 0x123456u);
  EXPECT_EQ(SheetSettings().precisionAngle, 7);
  SheetSettings() = {};
}

// ---- Hints ------------------------------------------------------------------------------------

TEST_F(SheetTest, SelectionHintsTakeOnlyASingleEntryAndNotTheTablesOwn) {
  // Two entries are refused as a selection and leave the table empty.
  std::vector<ChElementRef> two{chMakeRef(1, kChKindEdge), chMakeRef(2, kChKindEdge)};
  EXPECT_FALSE(m_sheet.OnUpdate(kHintEditCoordinates, &two));
  EXPECT_EQ(m_sheet.RowCount(), 0);
  // The extra bit 0x80 in the reference is dropped on the way in, so the displayed element
  // compares equal to the plain edge reference.
  std::vector<ChElementRef> one{chMakeRef(2, kChKindEdge | 0x80)};
  EXPECT_TRUE(m_sheet.OnUpdate(kHintEditCoordinates, &one));
  EXPECT_EQ(m_sheet.DisplayedElement(), chMakeRef(2, kChKindEdge));
  EXPECT_EQ(m_sheet.RowCount(), 2);
  // The same element again changes nothing.
  EXPECT_FALSE(m_sheet.OnUpdate(kHintEditCoordinates, &one));
}

TEST_F(SheetTest, ChartChangeHintsRebuildRefillIgnoreOrClear) {
  Show(chMakeRef(1, kChKindLine));
  ASSERT_EQ(m_sheet.RowCount(), 4);
  // The hints share the low word 2 and differ in the part above it. 0x10002 leaves the rows as
  // they were, 0x30002 empties the table, and the others bring in the moved coordinate.
  const struct {
    std::int64_t hint;
    bool keeps;
  } cases[] = {{2, true}, {0x20002, true}, {0x40002, true}, {0x70002, true}, {0x10002, true}, {0x30002, false}};
  for (const auto& c : cases) {
    Show(chMakeRef(1, kChKindLine));
    // Moves node 2 directly in the chart, behind the table's back. Row 2 is that node, so its x
    // shows whether OnUpdate read the chart again.
    ASSERT_EQ(ch_MoveNode(Topo(), 2, {micro(10.011), micro(59.0)}), 0);
    std::vector<ChElementRef> changed{chMakeRef(2, kChKindNode)};
    m_sheet.OnUpdate(c.hint, &changed);
    if (c.hint == 0x10002) {
      EXPECT_EQ(m_sheet.Row(2)->x, micro(10.01)) << std::hex << c.hint;
    } else if (c.keeps) {
      EXPECT_EQ(m_sheet.Row(2)->x, micro(10.011)) << std::hex << c.hint;
    } else {
      EXPECT_EQ(m_sheet.RowCount(), 0) << std::hex << c.hint;
    }
    // Node 2 goes back and the table is emptied, so each hint is tried from the same starting
    // state.
    ASSERT_EQ(ch_MoveNode(Topo(), 2, {micro(10.01), micro(59.0)}), 0);
    m_sheet.ClearElement();
  }
  // The shown element gone: cleared.
  std::int32_t spare = 0;
  // Edges 1 to 4 are used by the contours, so an edge that nothing refers to is made for deleting.
  ASSERT_EQ(ch_CreateEdge(Topo(), &spare, 1, 3, 0, nullptr, nullptr), 0);
  Show(chMakeRef(spare, kChKindEdge));
  ASSERT_EQ(m_sheet.RowCount(), 2);
  ASSERT_EQ(ch_DeleteEdge(Topo(), spare), 0);
  std::vector<ChElementRef> changed{chMakeRef(spare, kChKindEdge)};
  EXPECT_TRUE(m_sheet.OnUpdate(kHintElementsChanged, &changed));
  EXPECT_EQ(m_sheet.RowCount(), 0);
}

TEST_F(SheetTest, OtherHints) {
  Show(chMakeRef(1, kChKindEdge));
  // 4: only a coordinate-format change refills.
  EXPECT_TRUE(m_sheet.OnUpdate(kHintCoordinateFormat, nullptr));
  EXPECT_FALSE(m_sheet.OnUpdate(kHintHairCrossChanged, nullptr));
  EXPECT_TRUE(m_sheet.OnUpdate(5, nullptr));
  // 1: another chart becomes active.
  EXPECT_FALSE(m_sheet.OnUpdate(kHintActiveChartChanged, nullptr));
  // With no active chart the table drops both its rows and its chart, whereas the same hint with
  // an unchanged active chart did nothing.
  m_document.SetActiveChart(nullptr);
  EXPECT_TRUE(m_sheet.OnUpdate(kHintActiveChartChanged, nullptr));
  EXPECT_EQ(m_sheet.RowCount(), 0);
  EXPECT_EQ(m_sheet.Chart(), nullptr);
}

// ---- Errors -------------------------------------------------------------------------------------

TEST(SheetErrors, EngineCodesAsTheUserReadsThem) {
  const std::vector<std::pair<int, std::string>> cases{
      {1, "Not enough memory"},
      {2, "Spatial object already exists in this point"},
      {3, "Internal error, cannot complet operation"},
      {4, "Object is referenced by other objects"},
      {5, "Wrong object number"},
      {6, "Wrong object type"},
      {7, "M_NONODE"},
      {8, ""},
      {9, "M_NOEDGE"},
      {10, "M_LOADED"},
      {11, "Coordinate is out of chart border"},
      {12, "Object is not found"},
      {-1, "Unknown error code -1"},
      {13, "Unknown error code 13"},
  };
  Boxes boxes;
  // Comparing with the newest text also proves that code 8 opens a box with an empty text: had it
  // opened none, the newest would still be the one for code 7.
  for (const auto& [code, text] : cases) {
    GeometrySheet::ReportChartError(code);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), text) << code;
  }
  const std::size_t shown = boxes.texts.size();
  // Code 0 means success and must not open a box.
  GeometrySheet::ReportChartError(0);
  EXPECT_EQ(boxes.texts.size(), shown);
}

// ---- Enabling ------------------------------------------------------------------------------------

TEST_F(SheetTest, CommandsAreEnabledByRowKindAndGeometry) {
  // A new vertex needs a neighbouring point on its side, so a first row refuses one before it and
  // an end row one after it. The outer nodes of a plain edge cannot be deleted, since joining
  // there needs a contour. Splitting at a node is offered for contours but not for an edge shown
  // by itself.
  const struct {
    const char* name;
    ChElementRef shown;
    int row;
    bool after, before, del, node;
  } cases[] = {
      {"edge first", chMakeRef(1, kChKindEdge), 0, true, false, false, false},
      {"edge vertex", chMakeRef(1, kChKindEdge), 1, true, true, true, false},
      {"edge end", chMakeRef(1, kChKindEdge), 2, false, true, false, false},
      {"contour first", chMakeRef(1, kChKindLine), 0, true, false, true, true},
      {"contour joint", chMakeRef(1, kChKindLine), 2, true, true, true, true},
      {"contour end", chMakeRef(1, kChKindLine), 3, false, true, false, true},
      {"lone node", chMakeRef(1, kChKindNode), 0, false, false, false, false},
      {"no row", chMakeRef(1, kChKindLine), -1, false, false, false, false},
  };
  for (const auto& c : cases) {
    Show(c.shown);
    EXPECT_EQ(m_sheet.CanInsertAfter(c.row), c.after) << c.name;
    EXPECT_EQ(m_sheet.CanInsertBefore(c.row), c.before) << c.name;
    EXPECT_EQ(m_sheet.CanDelete(c.row), c.del) << c.name;
    EXPECT_EQ(m_sheet.CanNewNode(c.row), c.node) << c.name;
    m_sheet.ClearElement();
  }
  Show(chMakeRef(1, kChKindLine));
  // While an edit mode runs the table turns read-only: copying stays possible, everything that
  // would change the chart does not.
  m_port.editMode = true;
  EXPECT_FALSE(m_sheet.CanInsertAfter(1));
  EXPECT_FALSE(m_sheet.CanDelete(1));
  EXPECT_FALSE(m_sheet.CanEditCell(1, 1));
  EXPECT_TRUE(m_sheet.CanCopy());
  EXPECT_FALSE(m_sheet.CanPaste());
  m_port.editMode = false;
  // Pasting needs two things at once, no edit mode and a coordinate on the clipboard. Here the
  // second is still missing.
  EXPECT_FALSE(m_sheet.CanPaste());
  m_port.clipboard = GeodGeoPoint{};
  EXPECT_TRUE(m_sheet.CanPaste());
  // Cells: no label, no height without one, no bearing on the first row.
  EXPECT_FALSE(m_sheet.CanEditCell(1, 0));
  EXPECT_FALSE(m_sheet.CanEditCell(1, 5));
  EXPECT_FALSE(m_sheet.CanEditCell(0, 3));
  EXPECT_TRUE(m_sheet.CanEditCell(1, 4));
}

// ---- Cell edits -------------------------------------------------------------------------------------

TEST_F(SheetTest, ALatitudeEditMovesOnlyYAndIsOneUndoStep) {
  CoordinateFormat format(0x100, 6);
  Show(chMakeRef(1, kChKindEdge));
  EXPECT_EQ(m_sheet.EditCell(1, 1, "58.998"), EditOutcome::kAccepted);
  // The points of an edge include its nodes, so index 0 is the begin node and index 1 the vertex
  // shown in row 1.
  const _xy_ moved = m_chart->topology.tables->edges.records[1].vertices[1];
  EXPECT_EQ(moved.x, micro(10.005));
  // One unit of tolerance allows for rounding when the typed degrees become whole chart units.
  EXPECT_NEAR(moved.y, micro(58.998), 1);
  EXPECT_EQ(m_sheet.Row(1)->y, moved.y);
  EXPECT_EQ(m_port.undoSteps, 1);
  EXPECT_EQ(m_port.pushes, m_port.settled);
  EXPECT_EQ(m_chart->topology.tables->changeLogCount, 0);  // stopped
  // An edit to the same value leaves no undo step.
  EXPECT_EQ(m_sheet.EditCell(1, 2, m_sheet.Texts(1).longitude), EditOutcome::kAccepted);
  EXPECT_EQ(m_port.undoSteps, 1);
  // Text that is no latitude beeps and changes nothing.
  EXPECT_EQ(m_sheet.EditCell(1, 1, "north"), EditOutcome::kRefusedBeep);
  EXPECT_EQ(m_port.pushes, 2);
}

TEST_F(SheetTest, BasePointsEditsTakeChartUnits) {
  CoordinateFormat format(0x200, 2);
  Show(chMakeRef(1, kChKindEdge));
  // In this format the typed number goes into the chart as it is, without a conversion from
  // degrees, so the results can be compared exactly.
  EXPECT_EQ(m_sheet.EditCell(1, 1, "58990000"), EditOutcome::kAccepted);
  EXPECT_EQ(m_chart->topology.tables->edges.records[1].vertices[1].y, 58990000);
  EXPECT_EQ(m_sheet.EditCell(1, 2, "10004000"), EditOutcome::kAccepted);
  EXPECT_EQ(m_chart->topology.tables->edges.records[1].vertices[1].x, 10004000);
}

TEST_F(SheetTest, ARangeAndBearingPlaceThePointFromThePreviousOne) {
  Show(chMakeRef(1, kChKindEdge));
  m_sheet.UpdateDatum("W84", kUnitNm);
  // Each edit keeps the other quantity: the bearing turns the point about node 1 at its present
  // range, then the range moves it along that bearing. Together they must match one direct
  // geodesic of 1 NM due east.
  ASSERT_EQ(m_sheet.EditCell(1, 3, "90"), EditOutcome::kAccepted);
  ASSERT_EQ(m_sheet.EditCell(1, 4, "1"), EditOutcome::kAccepted);
  GeodGeoPoint from{59.0 * kDeg, 10.0 * kDeg}, to;
  double back = 0;
  GeodEllipsoid wgs;
  Geod_GetEllipsoid(2, &wgs);
  Geod_GeodesicDirect(wgs, from, &to, 90 * kDeg, &back, 1.0);
  const _xy_ moved = m_chart->topology.tables->edges.records[1].vertices[1];
  // The point is rounded to whole chart units after each of the two edits, so it may be slightly
  // more than one unit off the exact result.
  EXPECT_NEAR(moved.x, to.lon / kDeg * 1e6, 1.5);
  EXPECT_NEAR(moved.y, to.lat / kDeg * 1e6, 1.5);

  // In points a range of 2 moves the point 200 chart units.
  m_sheet.UpdateDatum("W84", kUnitPoints);
  ASSERT_EQ(m_sheet.EditCell(1, 3, "180"), EditOutcome::kAccepted);
  ASSERT_EQ(m_sheet.EditCell(1, 4, "2"), EditOutcome::kAccepted);
  // Bearing 180 runs towards larger y in plain points, so the vertex ends up with the x of node 1
  // and a y greater by the distance.
  const _xy_ first = NodePoint(1);
  const _xy_ now = m_chart->topology.tables->edges.records[1].vertices[1];
  EXPECT_EQ(now.x, first.x);
  EXPECT_EQ(now.y, first.y + 200);
  EXPECT_EQ(m_sheet.Texts(1).range, "200.00");
}

TEST_F(SheetTest, FirstAndEndRowsMoveTheEdgesEndsByDirection) {
  CoordinateFormat format(0x200, 2);
  std::int32_t line = 0;
  // Reversing edge 1 makes the contour start at node 2 and end at node 1, while the stored edge
  // still begins at node 1. An edit that ignored the direction would move the wrong node.
  const ChElementRef backwards[] = {chMakeRef(1, kChRefReversed)};
  ASSERT_EQ(ch_CreateLine(Topo(), &line, 1, backwards), 0);
  Show(chMakeRef(line, kChKindLine));
  ASSERT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowVertex, kRowEnd}));
  // The first row of a backwards edge is its last point: node 2.
  ASSERT_EQ(m_sheet.EditCell(0, 2, std::to_string(micro(10.012))), EditOutcome::kAccepted);
  EXPECT_EQ(NodePoint(2).x, micro(10.012));
  ASSERT_EQ(m_sheet.EditCell(2, 2, std::to_string(micro(9.999))), EditOutcome::kAccepted);
  EXPECT_EQ(NodePoint(1).x, micro(9.999));
}

TEST_F(SheetTest, AnEditOutsideTheChartAsksToClampToTheBorder) {
  // The table shows nothing yet, so no rows refer to the topology that is freed here.
  ch_FreeTopology(Topo());  // the fixture's, replaced by a smaller one
  ASSERT_EQ(ch_InitEmptyTopology(Topo(), 0, 0, 4, 4, 4, 4, kChHasCrossRefs), 0);
  Topo()->xmin = micro(9.9);
  Topo()->xmax = micro(10.1);
  Topo()->ymin = micro(58.9);
  Topo()->ymax = micro(59.1);
  std::int32_t node = 0;
  ASSERT_EQ(ch_CreateNode(Topo(), &node, {micro(10.0), micro(59.0)}), 0);
  CoordinateFormat format(0x200, 2);
  Show(chMakeRef(node, kChKindNode));
  {
    Boxes no(platform::ui::kIdNo);
    // Answering No gives kRefused instead of kRefusedBeep, as the user has already been asked, and
    // the node stays where it was.
    EXPECT_EQ(m_sheet.EditCell(0, 1, std::to_string(micro(59.5))), EditOutcome::kRefused);
    ASSERT_EQ(no.texts.size(), 1u);
    EXPECT_EQ(no.texts[0], "Coordinate is out of chart... Set node on chart border?");
    EXPECT_EQ(NodePoint(node).y, micro(59.0));
  }
  Boxes yes(platform::ui::kIdYes);
  EXPECT_EQ(m_sheet.EditCell(0, 1, std::to_string(micro(59.5))), EditOutcome::kAccepted);
  // Clamping stops one unit below ymax, so the upper border itself does not count as inside the
  // chart.
  EXPECT_EQ(NodePoint(node).y, micro(59.1) - 1);
}

// ---- Commands ------------------------------------------------------------------------------------

TEST_F(SheetTest, NewVertexAfterAndBeforeARowByItsIndices) {
  Show(chMakeRef(1, kChKindLine));
  // After the vertex row: a new vertex 2 of edge 1 at the same point.
  EXPECT_EQ(m_sheet.InsertVertexAfter(1), 2);
  const ChEdgeRecord& edge = m_chart->topology.tables->edges.records[1];
  ASSERT_EQ(edge.vertexCount, 4);
  EXPECT_EQ(edge.vertices[2], edge.vertices[1]);
  EXPECT_EQ(m_port.undoSteps, 1);
  // After the joining node: the next edge's first segment.
  const int joint = 3;
  ASSERT_EQ(m_sheet.Row(joint)->Kind(), kRowNode);
  // Row 3 belongs to edge 1 and edge 2 alike. Inserting after it means going on along the contour,
  // so edge 2 grows from two points to three and edge 1 keeps its four.
  m_sheet.InsertVertexAfter(joint);
  EXPECT_EQ(m_chart->topology.tables->edges.records[2].vertexCount, 3);
  // Before the end row: the end edge's last segment.
  const int end = m_sheet.RowCount() - 1;
  // The new vertex takes over the index of the end row, which moves down by one, so the returned
  // row equals the old end.
  EXPECT_EQ(m_sheet.InsertVertexBefore(end), end);
  EXPECT_EQ(m_chart->topology.tables->edges.records[2].vertexCount, 4);
  EXPECT_EQ(m_port.undoSteps, 3);
  // An end row cannot take a vertex after it: a beep, no undo step.
  bool beep = false;
  m_sheet.InsertVertexAfter(m_sheet.RowCount() - 1, &beep);
  EXPECT_TRUE(beep);
  EXPECT_EQ(m_port.pushes, 3);
}

TEST_F(SheetTest, DeletingAVertexAndJoiningAtANode) {
  Show(chMakeRef(1, kChKindLine));
  EXPECT_EQ(m_sheet.DeletePoint(1), 1);
  // vertexCount includes both nodes, so 2 means that edge 1 has become a straight line between
  // them.
  EXPECT_EQ(m_chart->topology.tables->edges.records[1].vertexCount, 2);
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowNode, kRowEnd}));
  // The joining node: both edges become one, the node's point a vertex.
  EXPECT_EQ(m_sheet.DeletePoint(1), 1);
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowVertex, kRowEnd}));
  EXPECT_FALSE(m_chart->topology.tables->nodes.records[2].flags & kChNodeLive);
  EXPECT_EQ(m_port.undoSteps, 2);
  EXPECT_EQ(m_port.pushes, m_port.settled);
}

TEST_F(SheetTest, DeletingTheFirstNodeOfAnOpenContourClosesItThroughItsLastNode) {
  // The line gets nodes and edges of its own, away from the square, so that node a is free to
  // disappear after the join.
  std::int32_t a = 0, b = 0, c = 0, first = 0, second = 0, line = 0;
  ASSERT_EQ(ch_CreateNode(Topo(), &a, {micro(11.0), micro(59.0)}), 0);
  ASSERT_EQ(ch_CreateNode(Topo(), &b, {micro(11.01), micro(59.0)}), 0);
  ASSERT_EQ(ch_CreateNode(Topo(), &c, {micro(11.01), micro(59.01)}), 0);
  ASSERT_EQ(ch_CreateEdge(Topo(), &first, a, b, 0, nullptr, nullptr), 0);
  ASSERT_EQ(ch_CreateEdge(Topo(), &second, b, c, 0, nullptr, nullptr), 0);
  const ChElementRef edges[] = {chMakeRef(first, 0), chMakeRef(second, 0)};
  ASSERT_EQ(ch_CreateLine(Topo(), &line, 2, edges), 0);
  Show(chMakeRef(line, kChKindLine));
  ASSERT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowNode, kRowEnd}));
  // The line ran a, b, c. Its first edge now begins at c in place of a, so c both opens and ends
  // the line, and the rows turn into a ring around the joining node b.
  EXPECT_EQ(m_sheet.DeletePoint(0), 0);
  EXPECT_EQ(m_chart->topology.tables->edges.records[first].beginNode, c);
  EXPECT_FALSE(m_chart->topology.tables->nodes.records[a].flags & kChNodeLive);
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowRingFirst, kRowNode, kRowRingEnd}));
  EXPECT_EQ(m_port.undoSteps, 1);
}

TEST_F(SheetTest, DeletingTheEndNodeJoinsForwardsAndBackwardsEdgesTakeTheirIndices) {
  std::int32_t a = 0, b = 0, c = 0, first = 0, second = 0, line = 0;
  ASSERT_EQ(ch_CreateNode(Topo(), &a, {micro(11.0), micro(59.0)}), 0);
  ASSERT_EQ(ch_CreateNode(Topo(), &b, {micro(11.01), micro(59.0)}), 0);
  ASSERT_EQ(ch_CreateNode(Topo(), &c, {micro(11.01), micro(59.01)}), 0);
  // Stored, the first edge is a, inner[0], inner[1], b with the indices 0 to 3. The backwards
  // contour lists it from b to a, so the row indices fall as the rows go down.
  const _xy_ inner[] = {{micro(11.003), micro(59.0)}, {micro(11.006), micro(59.0)}};
  ASSERT_EQ(ch_CreateEdge(Topo(), &first, a, b, 2, inner, nullptr), 0);
  ASSERT_EQ(ch_CreateEdge(Topo(), &second, b, c, 0, nullptr, nullptr), 0);
  // The chain runs c -> b -> a: both edges backwards.
  const ChElementRef edges[] = {chMakeRef(second, kChRefReversed), chMakeRef(first, kChRefReversed)};
  ASSERT_EQ(ch_CreateLine(Topo(), &line, 2, edges), 0);
  Show(chMakeRef(line, kChKindLine));
  ASSERT_EQ(Kinds(), (std::vector<std::uint32_t>{kRowFirst, kRowNode, kRowVertex, kRowVertex, kRowEnd}));
  // Row 2 is vertex 2 of the first edge; after it in traversal order is storage segment 1.
  EXPECT_EQ(m_sheet.Row(2)->PointIndex(), 2);
  m_sheet.InsertVertexAfter(2);
  const ChEdgeRecord& edge = m_chart->topology.tables->edges.records[first];
  ASSERT_EQ(edge.vertexCount, 5);
  EXPECT_EQ(edge.vertices[2], inner[1]);
  EXPECT_EQ(edge.vertices[3], inner[1]);
  EXPECT_EQ(edge.vertices[1], inner[0]);
  // Before the end row (node a, point 0 of the backwards edge): segment 0.
  m_sheet.InsertVertexBefore(m_sheet.RowCount() - 1);
  EXPECT_EQ(m_chart->topology.tables->edges.records[first].vertexCount, 6);
  EXPECT_EQ(m_chart->topology.tables->edges.records[first].vertices[1], NodePoint(a));
  // Deleting the end node joins forwards through the contour's first edge: a ring through c.
  m_sheet.DeletePoint(m_sheet.RowCount() - 1);
  EXPECT_EQ(m_chart->topology.tables->edges.records[first].beginNode, c);
  EXPECT_FALSE(m_chart->topology.tables->nodes.records[a].flags & kChNodeLive);
  EXPECT_EQ(Kinds().front(), kRowRingFirst);
  EXPECT_EQ(Kinds().back(), kRowRingEnd);
  // Two insertions and one deletion, each a separate undo step.
  EXPECT_EQ(m_port.undoSteps, 3);
}

TEST_F(SheetTest, AJoinedNodeStillUsedElsewhereStays) {
  // Node 1 also ends edge 4 of the closed contour: the join happens, the node stays, no error.
  Show(chMakeRef(1, kChKindLine));
  // Set up before the deletion to catch an error box. That node 1 is still referenced is expected
  // here and must not be reported.
  Boxes boxes;
  m_sheet.DeletePoint(0);
  EXPECT_TRUE(boxes.texts.empty());
  // Contour 1 ran from node 1 over node 2 to node 3, so edge 1 now begins at its far end, node 3.
  // Edge 4 still ends at node 1, which keeps that node live.
  EXPECT_EQ(m_chart->topology.tables->edges.records[1].beginNode, 3);
  EXPECT_TRUE(m_chart->topology.tables->nodes.records[1].flags & kChNodeLive);
}

TEST_F(SheetTest, NewNodeSplitsAtAVertexAndAddsARingAfterASeparator) {
  Show(chMakeRef(1, kChKindLine));
  const std::int32_t edgesBefore = m_chart->topology.tables->edges.live;
  // The vertex in row 1 becomes a node and edge 1 is split there into two edges, so the chart has
  // one live edge more. Row 1 keeps its place and changes its kind.
  EXPECT_EQ(m_sheet.NewNode(1), 2);
  EXPECT_EQ(m_chart->topology.tables->edges.live, edgesBefore + 1);
  EXPECT_EQ(m_sheet.Row(1)->Kind(), kRowNode);
  EXPECT_EQ(m_port.undoSteps, 1);

  std::int32_t area = 0;
  const ChElementRef ring = chMakeRef(2, 0);
  ASSERT_EQ(ch_CreateArea(Topo(), &area, 1, &ring), 0);
  Show(chMakeRef(area, kChKindArea));
  // An area ends with a separator after its last ring. That row has no point of its own, and a new
  // node there starts another ring instead of splitting an edge.
  const int separator = m_sheet.RowCount() - 1;
  ASSERT_FALSE(m_sheet.Row(separator).has_value());
  m_sheet.NewNode(separator);
  const ChAreaRecord& a = m_chart->topology.tables->areas.records[area];
  EXPECT_EQ(a.refCount, 2);
  // The new ring: one closed edge at the first point of the ring above.
  EXPECT_EQ(Kinds().back(), 99u);
  // The last three rows are the new ring's first row, its end row and a separator. The ring has no
  // vertices yet, so it is a single point until the user moves or adds some.
  EXPECT_EQ(Kinds()[static_cast<std::size_t>(m_sheet.RowCount() - 3)], kRowRingFirst);
  EXPECT_EQ(m_sheet.Row(m_sheet.RowCount() - 3)->x, m_sheet.Row(0)->x);
  EXPECT_EQ(m_port.undoSteps, 2);
}

TEST_F(SheetTest, ARefusedCommandStopsTheLogAndLeavesNoUndoStep) {
  Show(chMakeRef(1, kChKindEdge));
  Boxes boxes;
  // An edge's first node cannot go: it has no contour to join through.
  m_sheet.DeletePoint(0);
  // The command pushes its undo step before the chart refuses, so the step has to be dropped and
  // the change log stopped on this path as well. One box tells the user why.
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(m_port.undoSteps, 0);
  EXPECT_EQ(m_port.pushes, m_port.settled);
  EXPECT_EQ(m_chart->topology.tables->changeLogCount, 0);
}

TEST_F(SheetTest, CopyHandsTheChartDatumPointAndPasteMovesIt) {
  // Showing another datum makes the displayed texts differ from the chart's own coordinates, so
  // the values below prove which of the two is copied.
  m_sheet.UpdateDatum("PUK", kUnitNm);
  Show(chMakeRef(1, kChKindEdge));
  m_sheet.CopyCoordinate(1);
  ASSERT_TRUE(m_port.copied.has_value());
  EXPECT_NEAR(m_port.copied->lat / kDeg, 58.999, 1e-9);
  EXPECT_NEAR(m_port.copied->lon / kDeg, 10.005, 1e-9);

  m_port.clipboard = GeodGeoPoint{59.0005 * kDeg, 10.004 * kDeg};
  m_sheet.PasteCoordinate(1);
  // The pasted point is taken in the chart's datum as well and is not shifted, although the table
  // displays another one.
  EXPECT_EQ(m_chart->topology.tables->edges.records[1].vertices[1].x, micro(10.004));
  EXPECT_EQ(m_port.undoSteps, 1);
  // A point outside the 32-bit range changes nothing.
  m_port.clipboard = GeodGeoPoint{2500 * kDeg, 10 * kDeg};
  m_sheet.PasteCoordinate(1);
  EXPECT_EQ(m_chart->topology.tables->edges.records[1].vertices[1].x, micro(10.004));
  EXPECT_EQ(m_port.pushes, 1);
}

// A view that keeps what the trees are asked to show.
class TreeHints : public platform::ui::View {
 public:
  platform::ui::Rect GetClientRect() const override { return {0, 0, 10, 10}; }
  void OnUpdate(platform::ui::View*, std::int64_t hint, void* object) override {
    // The object is a CtxTreeObjector for this hint, while other hints pass other types or null,
    // so the cast has to wait for the test of the hint.
    if (hint == kHintTreeLocate) located.push_back(static_cast<CtxTreeObjector*>(object)->ref);
  }
  std::vector<ChElementRef> located;
};

TEST_F(SheetTest, TreeShowsTheElementAndWaitsForFullTopologyForContoursAndAreas) {
  TreeHints trees;
  trees.SetDocument(&m_document);
  Show(chMakeRef(1, kChKindEdge));
  EXPECT_TRUE(m_sheet.CanLocateInTree());
  m_sheet.LocateInTree();
  Show(chMakeRef(1, kChKindLine));
  // Without full topology a contour cannot be located, and LocateInTree then sends nothing. This
  // is why three calls leave two entries in the list.
  m_port.fullTopology = false;
  EXPECT_FALSE(m_sheet.CanLocateInTree());
  m_sheet.LocateInTree();
  m_port.fullTopology = true;
  m_sheet.LocateInTree();
  EXPECT_EQ(trees.located, (std::vector<ChElementRef>{chMakeRef(1, kChKindEdge), chMakeRef(1, kChKindLine)}));
  m_sheet.ClearElement();
  EXPECT_FALSE(m_sheet.CanLocateInTree());
  // The local view is destroyed at the end of the test, before the fixture's document, so it is
  // detached first and the document keeps no pointer to it.
  trees.SetDocument(nullptr);
}

}  // namespace
