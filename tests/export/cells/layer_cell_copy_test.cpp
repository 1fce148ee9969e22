// The layer cell copy: source objects of 'city_plan' become cell objects of
// the cell dictionary with their styles, colours, labels and levels
// rewritten; element copying and label-code removal.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/cells/layer_cell_copy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/work_chart.h"
#include "export/chart_edits/element_copy.h"
#include "export/job/export_state.h"
#include "formats/registry/load_library.h"
#include "platform/bytes/byte_io.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_ops.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

// Builds small city-plan source charts, has CopyLayerCell turn chosen rows into a cell chart, and
// reads the cell's objects back by class and attribute code. A test puts attributes on source rows
// through the builder b, passes the row numbers to copy, and finds the results with rowsOf,
// because the cell numbers its rows in a table of its own. The source is shared by the cases of
// one test, so objects pile up in it and the rows passed decide what a case sees. Finished cells
// stay open until TearDown. The last test runs StripLabelCodes on strings alone, with no chart.
constexpr std::uint16_t kPointObject = 1651, kLineObject = 1652, kAreaObject = 1653, kTextObject = 1654;

class LayerCellCopyTest : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    source = workChart(export_kit::kCityPlanId, "source.dcf");
    ASSERT_TRUE(source);
    b = std::make_unique<ChartBuilder>(source, cityPlan());
  }
  void TearDown() override {
    // Each cell that came back is the test's to close. Null results never enter the list, so no
    // check is needed here.
    for (_chart_* cell : cells) Load_CloseChart(cell);
    // Disarms a fault that a test may have armed without any copy reaching it.
    m_job.failingExportStep = ExportFaultStep::kNone;
    // The builder was made on the source chart, so it goes before the base class tears down what
    // it set up.
    b.reset();
    ExportKit::TearDown();
  }
  // Returns null when the copy fails and also when no object has anything to show. The name comes
  // from the number of cells made so far, and a null result does not advance it: two failed copies
  // in a row are both "cell0", and after one success the next is "cell1". The failure messages
  // checked further down depend on this.
  _chart_* copy(const std::vector<std::int32_t>& rows, std::uint32_t options = 0, std::int32_t minDefault = 0,
                std::int32_t maxDefault = 0) {
    _chart_* cell = CopyLayerCell(m_job, source, ("cell" + std::to_string(cells.size())).c_str(),
                                  static_cast<std::int32_t>(rows.size()), rows.data(), minDefault, maxDefault, options);
    if (cell) cells.push_back(cell);
    return cell;
  }
  // Each call makes a node of its own, so points left at the default place share coordinates but
  // no node.
  std::int32_t point(std::uint16_t objectClass, std::int32_t x = 100, std::int32_t y = 100) {
    return b->pointFeature(objectClass, b->node(x, y));
  }
  // One closed edge runs from n back to n through three corners, counter-clockwise with y upwards;
  // the minus sign hands it over in the opposite direction. A square is 100 wide, so callers that
  // step x by 200 keep their squares apart.
  std::int32_t square(std::int32_t x) {
    const std::int32_t n = b->node(x, 0);
    return b->area({-b->edge(n, n, {{x + 100, 0}, {x + 100, 100}, {x, 100}})});
  }
  // Deleted rows stay in the table and are passed over by their missing live flag. The result is
  // in ascending row order, which lets tests match copied objects to the order in which they
  // passed the source rows.
  static std::vector<std::int32_t> rowsOf(_chart_* cell, std::uint16_t objectClass) {
    std::vector<std::int32_t> rows;
    for (std::int32_t row = 0; row < cell->featureTable->rowCount; ++row) {
      const ChFeature* f = ch_FeatureAt(cell->featureTable, row);
      if ((f->flags & kChFeatureLive) && ch_GetFeatureCode(f) == objectClass) rows.push_back(row);
    }
    return rows;
  }
  // An absent attribute gives an empty optional. Comparing with std::nullopt therefore asserts
  // absence, and comparing with a text asserts presence and content together.
  static std::optional<std::u16string> wide(_chart_* cell, std::int32_t row, int code) {
    return ConvObjAttrWide(ch_FeatureAt(cell->featureTable, row), code, 1252);
  }
  // Reads four little-endian bytes whatever type the list reports, so it suits only codes that the
  // cell keeps in 32 bits. The test of number widths checks the type before it calls this.
  static std::optional<std::int32_t> integer(_chart_* cell, std::int32_t row, int code) {
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(cell->featureTable, row)),
                                                static_cast<std::int16_t>(code), &type);
    if (!data) return std::nullopt;
    return platform::bytes::loadI32le(data);
  }
  // Tells presence only; a value that is there but empty still counts.
  static bool has(_chart_* cell, std::int32_t row, int code) {
    std::uint8_t type = 0;
    return ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(cell->featureTable, row)),
                            static_cast<std::int16_t>(code), &type) != nullptr;
  }

  // Not closed by this class's TearDown, which closes only the charts in cells.
  _chart_* source = nullptr;
  std::unique_ptr<ChartBuilder> b;
  std::vector<_chart_*> cells;
};

// A code at the very start of a label turns into a "~r" colour prefix and the object also gets the
// white colour: 0x2 gives 00C000 and 0x4 gives 0000C0. A code further in is only taken out, and no
// colour attribute is written.
TEST_F(LayerCellCopyTest, LabelsLoseTheirRoadNumberCodes) {
  struct Case {
    std::uint16_t sourceClass;  // 504 labels in 1668; 1667 in 17501
    const char* label;
    const char16_t* cellLabel;
    bool white;
  };
  const Case cases[] = {
      {504, "~[0x2]E-95 North", u"~r00C000~E-95 North", true},
      {1667, "~[0x4]A1", u"~r0000C0~A1", true},
      {504, "Main ~[0x5] Street", u"Main Street", false},
      {504, "Bridge~[0x2]X", u"Bridge X", false},
      {1667, "Vaduz", u"Vaduz", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const std::int32_t row = point(k.sourceClass);
    // The two source classes keep their label under different codes, but both must arrive under
    // 1668. That is why the last check of the loop asks that 17501 did not travel along.
    b->setText(row, k.sourceClass == 1667 ? 17501 : 1668, k.label);
    _chart_* cell = copy({row});
    ASSERT_TRUE(cell);
    const std::vector<std::int32_t> texts = rowsOf(cell, kTextObject);
    // Stops the case before texts[0] is read if the label made no object.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(wide(cell, texts[0], 1668), std::u16string(k.cellLabel));
    EXPECT_EQ(wide(cell, texts[0], 1656), k.white ? std::optional<std::u16string>(u"#FFFFFF") : std::nullopt);
    EXPECT_FALSE(has(cell, texts[0], 17501));
  }
}

// A style that opens with two hashes is split. The part up to the next hash goes to the second
// cell object, and the rest to the first. In "##a w4#b#c" the second object gets "#a w4" and the
// first "##b#c", which keeps the doubled hash because two parts are left.
TEST_F(LayerCellCopyTest, ARoadStyledTwiceBecomesTwoObjects) {
  struct Case {
    const char* style;
    std::uint32_t options;
    const char16_t* outer;
    const char16_t* inner;
    // The first object's level is the number after "w" in the part given to the second object:
    // "w3" gives 3 and "w4" gives 4. With no such number the first object has no level, while the
    // second has level 1 in each case.
    std::optional<std::int32_t> outerLevel;
  };
  const Case cases[] = {
      {"##inner#outer", 0, u"#outer", u"#inner", std::nullopt},
      {"##r808080 w3#rffffff w2", 0, u"#rffffff w2", u"#r808080 w3", 3},
      {"##a w4#b#c", 0, u"##b#c", u"#a w4", 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    const std::int32_t road = b->lineFeature(60160, b->line({b->edge(b->node(0, 0), b->node(500, 0))}));
    b->setText(road, 1655, k.style);
    _chart_* cell = copy({road}, k.options);
    ASSERT_TRUE(cell);
    const std::vector<std::int32_t> lines = rowsOf(cell, kLineObject);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(wide(cell, lines[0], 1655), std::u16string(k.outer));
    EXPECT_EQ(integer(cell, lines[0], 1653), k.outerLevel);
    EXPECT_EQ(wide(cell, lines[1], 1655), std::u16string(k.inner));
    EXPECT_EQ(integer(cell, lines[1], 1653), 1);
    // The road's geometry is copied once and both objects refer to it, so equal references are
    // expected and not merely equal coordinates.
    EXPECT_EQ(ch_FeatureAt(cell->featureTable, lines[0])->geomRef, ch_FeatureAt(cell->featureTable, lines[1])->geomRef);
  }
}

// A colour text that can be read is replaced by an integer under the code one lower (17518 to
// 17517, 17547 to 17546) and the text is dropped. One that cannot be read stays as text, and no
// integer is written.
TEST_F(LayerCellCopyTest, BuildingColoursBecomeIntegersWithRedAndBlueExchanged) {
  const std::int32_t building = b->areaFeature(60060, square(0));
  b->setText(building, 17518, "#112233");
  b->setText(building, 102, "Town hall");
  const std::int32_t unparsed = b->areaFeature(60060, square(200));
  b->setText(unparsed, 17518, "lightgray");
  b->setText(unparsed, 1655, "#rd9d0c9 w1");
  const std::int32_t part = b->areaFeature(60063, square(400));  // kept without style: a building part
  b->setText(part, 17547, "#a0b0c0");
  b->setText(part, 17518, "#010203");
  _chart_* cell = copy({building, unparsed, part});
  ASSERT_TRUE(cell);
  const std::vector<std::int32_t> areas = rowsOf(cell, kAreaObject);
  ASSERT_EQ(areas.size(), 3u);
  // "#112233" has red 0x11, green 0x22 and blue 0x33. In the integer red takes the lowest byte and
  // blue the third, which gives 0x332211.
  EXPECT_EQ(integer(cell, areas[0], 17517), 0x332211);
  EXPECT_FALSE(has(cell, areas[0], 17518));
  EXPECT_EQ(wide(cell, areas[0], 102), u"Town hall");  // a building's name
  EXPECT_EQ(wide(cell, areas[1], 17518), u"lightgray");
  EXPECT_FALSE(has(cell, areas[1], 17517));
  // A part carries two colours, and each is converted by itself: a0b0c0 becomes 0xc0b0a0 here, and
  // 010203 becomes 0x030201 below.
  EXPECT_EQ(integer(cell, areas[2], 17546), 0xc0b0a0);
  EXPECT_EQ(integer(cell, areas[2], 17517), 0x030201);
  // The cell's text values are national UTF-16 texts.
  std::uint8_t type = 0;
  const std::uint8_t* name =
      ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(cell->featureTable, areas[0])), 102, &type);
  ASSERT_TRUE(name);
  EXPECT_EQ(name[0], 27);
  EXPECT_EQ(name[1], 2);
  // The text starts after two leading bytes and is stored low byte first, so the T of "Town hall"
  // is 'T' followed by 0.
  EXPECT_EQ(name[2], 'T');
  EXPECT_EQ(name[3], 0);
}

// A point needs a real style; a colour alone does not keep it. A line is kept by either one. For
// class 60080 a style that is nothing but a colour moves to the colour attribute, "#r1a2b3c"
// becoming "#1a2b3c", while the area of class 60450 keeps "#rff" as its style.
TEST_F(LayerCellCopyTest, StylesColoursScalesAndWhatShowsNothing) {
  struct Object {
    std::uint16_t sourceClass;
    char geometry;       // 'p' point, 'l' line, 'a' area
    const char* style;   // 1655, or null
    const char* colour;  // 1656, or null
    std::int32_t minScale, maxScale;
  };
  struct Case {
    const char* name;
    Object object;
    // When this is false the copy must return null, and the remaining columns are not read.
    bool kept;
    const char16_t* cellStyle;   // null: none
    const char16_t* cellColour;  // null: none
    bool minScaleKept, maxScaleKept;
  };
  // Layer defaults: minimum 50000, maximum 1000.
  const Case cases[] = {
      {"styled point", {18004, 'p', "#s33", nullptr, 0, 0}, true, u"#s33", nullptr, false, false},
      {"point without style", {18004, 'p', nullptr, "#102030", 0, 0}, false, nullptr, nullptr, false, false},
      {"bare hash is no style", {18004, 'p', "#", nullptr, 0, 0}, false, nullptr, nullptr, false, false},
      {"colour style", {60080, 'l', "#r1a2b3c", nullptr, 0, 0}, true, nullptr, u"#1a2b3c", false, false},
      {"line with colour", {60080, 'l', nullptr, "#405060", 0, 0}, true, nullptr, u"#405060", false, false},
      {"empty colour", {60080, 'l', nullptr, "", 0, 0}, false, nullptr, nullptr, false, false},
      {"bare area", {60450, 'a', nullptr, nullptr, 0, 0}, false, nullptr, nullptr, false, false},
      {"defaults repeated", {60450, 'a', "#rff", nullptr, 50000, 1000}, true, u"#rff", nullptr, false, false},
      {"own scales", {60450, 'a', "#rff", nullptr, 25000, 2000}, true, u"#rff", nullptr, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::int32_t row = 0;
    if (k.object.geometry == 'p') row = point(k.object.sourceClass);
    if (k.object.geometry == 'l')
      row = b->lineFeature(k.object.sourceClass, b->line({b->edge(b->node(0, 0), b->node(300, 50))}));
    if (k.object.geometry == 'a') row = b->areaFeature(k.object.sourceClass, square(600));
    if (k.object.style) b->setText(row, 1655, k.object.style);
    // A null pointer leaves the attribute out, while the "empty colour" case does write an empty
    // text. Such a text must count as nothing to show.
    if (k.object.colour) b->setText(row, 1656, k.object.colour);
    // Zero means that the attribute is not written at all, so the cases with 0, 0 have no scales
    // to lose.
    if (k.object.minScale) b->setInt(row, 133, k.object.minScale);
    if (k.object.maxScale) b->setInt(row, 132, k.object.maxScale);
    // A scale equal to the layer's default is left out of the cell: 50000 and 1000 vanish, 25000
    // and 2000 stay. The minimum is compared with attribute 133 and the maximum with 132.
    _chart_* cell = copy({row}, 0, 50000, 1000);
    // A cell in which nothing shows is reported as null and not as a chart without objects.
    ASSERT_EQ(cell != nullptr, k.kept);
    if (!cell) continue;
    ASSERT_EQ(ch_FeatureCount(cell->featureTable), 1);
    // The class of the cell object follows from the source object and is not in the table, so it
    // is read from row 0. Taking element 0 of the result relies on that row being live.
    const std::int32_t cellRow = rowsOf(cell, ch_GetFeatureCode(ch_FeatureAt(cell->featureTable, 0)))[0];
    EXPECT_EQ(wide(cell, cellRow, 1655), k.cellStyle ? std::optional<std::u16string>(k.cellStyle) : std::nullopt);
    EXPECT_EQ(wide(cell, cellRow, 1656), k.cellColour ? std::optional<std::u16string>(k.cellColour) : std::nullopt);
    EXPECT_EQ(has(cell, cellRow, 133), k.minScaleKept);
    EXPECT_EQ(has(cell, cellRow, 132), k.maxScaleKept);
  }
}

// Option bit 0x400 lets thinning texts and levels through; without it both go. Even with the bit,
// levels stay only if the copied objects differ in them: 5 and 7 are kept, 5 and 5 are not.
TEST_F(LayerCellCopyTest, TagTextsAndLevelsStayOnlyWithSeveralLevels) {
  struct Case {
    std::uint32_t options;
    std::vector<std::int32_t> levels;
    bool tags, levelsKept;
  };
  const Case cases[] = {
      {0, {5, 7}, false, false},
      {0x400, {5, 7}, true, true},
      {0x400, {5, 5}, true, false},  // uniform levels go
  };
  for (const Case& k : cases) {
    std::vector<std::int32_t> rows;
    for (std::int32_t level : k.levels) {
      // With levels 5 and 5 the two lines lie on the same coordinates. Each still has its own
      // nodes and edge, so two line objects are expected in that case too.
      const std::int32_t row = b->lineFeature(60090, b->line({b->edge(b->node(0, level), b->node(300, level))}));
      b->setText(row, 1655, "#r00ff00");
      b->setText(row, 148, "longDist=5 critDist=9");
      b->setInt(row, 1653, level);
      rows.push_back(row);
    }
    const std::int32_t other = point(18004, 50, 50);
    b->setText(other, 1655, "#s40");
    b->setText(other, 148, "natural=peak;");  // only thinning texts stay
    b->setInt(other, 1653, k.levels[0]);      // an object without level would count as another level
    rows.push_back(other);
    _chart_* cell = copy(rows, k.options);
    ASSERT_TRUE(cell);
    const std::vector<std::int32_t> lines = rowsOf(cell, kLineObject);
    ASSERT_EQ(lines.size(), 2u);
    for (std::int32_t row : lines) {
      EXPECT_EQ(has(cell, row, 148), k.tags) << k.options;
      EXPECT_EQ(has(cell, row, 1653), k.levelsKept) << k.options;
    }
    // Checked in each case, so "natural=peak;" must go even with bit 0x400 set.
    EXPECT_FALSE(has(cell, rowsOf(cell, kPointObject)[0], 148));
  }
}

// An object's values reach its cell list in one write, yet the list (what the
// package stores) is byte for byte the one the replacing writes one value at
// a time leave: a repeated code keeps its last value at its place, a road's
// level from its style goes last, every type keeps its bytes.
TEST_F(LayerCellCopyTest, AnObjectsListIsWhatWritesOneByOneLeave) {
  using Bytes = std::vector<std::uint8_t>;
  using Writes = std::vector<std::pair<std::int16_t, Bytes>>;
  // The value is stored through its unsigned form, which leaves the bits of a negative number as
  // they are.
  auto integerBytes = [](std::int32_t value) {
    Bytes bytes(4);
    platform::bytes::storeU32le(bytes.data(), static_cast<std::uint32_t>(value));
    return bytes;
  };
  // A list begins with its own total length as a 32-bit number, and that bounds the bytes to
  // compare. An object without a list gives an empty vector, so no null pointer is read.
  auto listBytes = [](const ChFeature* feature) {
    const auto* list = reinterpret_cast<const std::uint8_t*>(ch_GetFeatureAttrList(feature));
    return list ? Bytes(list, list + platform::bytes::loadU32le(list)) : Bytes{};
  };
  // The values in the order the finished list must have. Code 1655 stands once, with "#s34",
  // although the source holds "#s33" as well. The bytes 3, 1, 7 of 17509 are written with their
  // count in front, as 3, 3, 1, 7, and the colour is already the converted integer.
  const Writes buildingWrites = {
      {102, NationalTextBytes(u"Rathaus Z\u00fcrich")}, {17517, integerBytes(0x332211)},
      {148, NationalTextBytes(u"longDist=3")},          {133, integerBytes(25000)},
      {1655, NationalTextBytes(u"#s34")},               {17509, {3, 3, 1, 7}},
      {1697, {4}},                                      {1653, integerBytes(5)}};
  // The "one level" case leaves out entries 2 and 7 of buildingWrites, the thinning text and the
  // level, because its options lack bit 0x400. The road's list is that of its first object, with
  // the level 4 taken from "w4".
  const struct {
    const char* name;
    bool road;
    std::uint32_t options;
    Writes writes;  // as the copy wrote them one by one
  } cases[] = {
      {"building, several levels", false, 0x400, buildingWrites},
      {"building, one level", false, 0, {buildingWrites[0], buildingWrites[1], buildingWrites[3], buildingWrites[4],
                                          buildingWrites[5], buildingWrites[6]}},
      {"road", true, 0,
       {{1655, NationalTextBytes(u"##b#c")}, {133, integerBytes(25000)}, {17509, {2, 9, 8}}, {1653, integerBytes(4)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t row = 0;
    if (c.road) {
      row = b->lineFeature(60160, b->line({b->edge(b->node(0, 0), b->node(500, 0))}));
      b->setText(row, 1655, "##a w4#b#c");
      b->setInt(row, 133, 25000);
      b->setBytes(row, 17509, {9, 8});
    } else {
      row = b->areaFeature(60060, square(0));
      b->setText(row, 1655, "#s33");
      b->setWideText(row, 102, u"Rathaus Z\u00fcrich");
      b->setText(row, 17518, "#112233");
      b->setText(row, 148, "longDist=3");
      b->setInt(row, 133, 25000);
      // Appending leaves "#s33" in the list and adds "#s34" under the same code, so the object
      // reaches the copy with 1655 twice. The call gets a pointer and no length, so the closing 0
      // has to be in the bytes.
      const Bytes secondStyle = {'#', 's', '3', '4', 0};
      ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(source->featureTable, row), 1655, secondStyle.data(), cityPlan(),
                               source->featureTable, kChSetAppend),
                0);
      b->setBytes(row, 17509, {3, 1, 7});
      b->setByte(row, 1697, 4);
      b->setInt(row, 1653, 5);
    }
    const std::int32_t unleveled = point(18004);  // keeps the object's level from being the only one
    b->setText(unleveled, 1655, "#s40");
    _chart_* cell = copy({row, unleveled}, c.options);
    ASSERT_TRUE(cell);
    const std::vector<std::int32_t> copied = rowsOf(cell, c.road ? kLineObject : kAreaObject);
    ASSERT_FALSE(copied.empty());
    // Made as an area object for the road case too, since only the attribute lists are compared.
    // It joins the cell after the copied rows were collected, so it cannot be taken for one of
    // them.
    ChFeature* oneByOne = ConvNewObject(cell->featureTable, kAreaObject);
    ASSERT_TRUE(oneByOne);
    for (const auto& [code, bytes] : c.writes)
      ASSERT_EQ(ch_EditSetAttr(oneByOne, code, bytes.data(), ch_DictionaryById(kCellDictionaryId), cell->featureTable,
                               kChSetReplace),
                0)
          << code;
    // For a road, copied[0] is the object with the remaining style, not the one that got the first
    // part.
    EXPECT_EQ(listBytes(ch_FeatureAt(cell->featureTable, copied[0])), listBytes(oneByOne));
  }
}

// The cell keeps a number in its own dictionary's width, whatever width the
// source keeps it in: the traffic-sign values and a camera's speed limit are
// 16 bits in the source and 32 in the cell. Copied as they were, their two
// bytes were read as four, and whatever followed them in memory went into
// the package, different from run to run.
TEST_F(LayerCellCopyTest, NumbersTakeTheWidthOfTheCell) {
  struct Case {
    std::int16_t code;
    std::uint16_t stored;  // 16 bits in the source
    std::int32_t inCell;
  };
  // As a signed 16-bit number 0xFFFD is -3, so widening must carry the sign and not give 65533.
  // The value 0x7FFF turns into the 32-bit null, while 32766, one below it, stays an ordinary
  // number.
  const Case cases[] = {
      {1709, 50, 50},
      {1709, 32766, 32766},
      {1705, 0xFFFD, -3},
      {1707, 0x7FFF, 0x7FFFFFFF},  // null stays null
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.code << " " << k.stored);
    const std::int32_t row = point(18004);
    b->setText(row, 1655, "#s33");
    b->setU16(row, k.code, k.stored);
    std::uint8_t sourceType = 0;
    ASSERT_TRUE(ch_FindAttrValue(ch_GetRowAttrList(row, source->featureTable), k.code, &sourceType));
    // Without this the case would prove nothing: a source value already 32 bits wide would pass
    // with no widening at all.
    ASSERT_EQ(sourceType, 5) << "the source's width";
    _chart_* cell = copy({row});
    ASSERT_TRUE(cell);
    const std::vector<std::int32_t> points = rowsOf(cell, kPointObject);
    ASSERT_EQ(points.size(), 1u);
    std::uint8_t cellType = 0;
    ASSERT_TRUE(ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(cell->featureTable, points[0])), k.code, &cellType));
    // The type shows that the value really has the cell's width, so that the four-byte read on the
    // next line stays inside it.
    EXPECT_EQ(cellType, 6);
    EXPECT_EQ(integer(cell, points[0], k.code), k.inCell);
  }
}

TEST_F(LayerCellCopyTest, SharedElementsAreCopiedOnceOnTheSamePlane) {
  const std::int32_t a = b->node(10, 10), c = b->node(900, 40);
  const std::int32_t shared = b->edge(a, c, {{400, 300}});
  const std::int32_t first = b->lineFeature(60090, b->line({shared}));
  // The second line runs along the same edge backwards. Direction belongs to the line's reference,
  // so one copied edge and its two nodes must serve both lines.
  const std::int32_t second = b->lineFeature(60180, b->line({-shared}));
  b->setText(first, 1655, "#r000000");
  // A colour is enough to keep a line, so this one goes without a style.
  b->setText(second, 1656, "#ffffff");
  ConvUpdateChartBounds(source);  // the source's centre moves to its content
  _chart_* cell = copy({first, second});
  ASSERT_TRUE(cell);
  const ChElementTables& t = *cell->topology.tables;
  EXPECT_EQ(t.edges.live, 1);
  EXPECT_EQ(t.nodes.live, 2);
  EXPECT_EQ(t.lines.live, 2);
  // Element records are counted from 1, so this is the first line of the cell. chRefIndex takes
  // the edge's index out of the reference, which also carries other bits.
  const ChEdgeRecord& edge = t.edges.records[chRefIndex(t.lines.records[1].refs[0])];
  ASSERT_EQ(edge.vertexCount, 3);
  // Of the three vertices the middle one is the inner point, which the end nodes could not supply.
  EXPECT_EQ(edge.vertices[1], (_xy_{400, 300}));
  // The same plane: the copied node stands where its source stands.
  GeodGeoPoint there, here;
  ASSERT_EQ(Geod_PlaneToGeo(GeodXY{900, 40}, &there, *source->projection), 0);
  // The same plane point goes through the cell's own projection. Had the cell taken another centre
  // than the source, latitude or longitude would differ.
  ASSERT_EQ(Geod_PlaneToGeo(GeodXY{900, 40}, &here, *cell->projection), 0);
  EXPECT_DOUBLE_EQ(here.lat, there.lat);
  EXPECT_DOUBLE_EQ(here.lon, there.lon);
}

// Cells cut one after another from one source share their element maps: an
// element the first cell copied is copied again into the second, not taken
// for the first cell's copy.
TEST_F(LayerCellCopyTest, CellsSharingMapsEachCopyTheElementsTheyShare) {
  const std::int32_t shared = b->edge(b->node(10, 10), b->node(900, 40), {{400, 300}});
  const std::int32_t first = b->lineFeature(60090, b->line({shared}));
  const std::int32_t second = b->lineFeature(60090, b->line({-shared}));
  for (const std::int32_t row : {first, second}) b->setText(row, 1655, "#r000000");  // something to show
  ConvUpdateChartBounds(source);
  // Outlives both copies, unlike in the other tests, which pass no maps.
  LayerCellMaps maps;
  for (const std::int32_t row : {first, second}) {
    // Called directly, because the helper copy has no parameter for the maps. The row number in
    // the name keeps the two cells apart.
    _chart_* cell = CopyLayerCell(m_job, source, ("shared" + std::to_string(row)).c_str(), 1, &row, 0, 0, 0, &maps);
    ASSERT_TRUE(cell);
    cells.push_back(cell);
    const ChElementTables& t = *cell->topology.tables;
    EXPECT_EQ(t.edges.live, 1);
    EXPECT_EQ(t.nodes.live, 2);
    ASSERT_EQ(t.lines.live, 1);
    const ChEdgeRecord& edge = t.edges.records[chRefIndex(t.lines.records[1].refs[0])];
    ASSERT_EQ(edge.vertexCount, 3);
    EXPECT_EQ(edge.vertices[1], (_xy_{400, 300}));
    // Nothing noted for one cell may be left when the next begins, or the shared edge would pass
    // for already copied there.
    EXPECT_TRUE(maps.written.empty());
  }
}

TEST_F(LayerCellCopyTest, FailuresAreReportedWithTheirNumbers) {
  const std::int32_t row = point(18004);
  b->setText(row, 1655, "#s33");
  // Out of memory for the text buffer or the element maps.
  for (const auto& [step, number] : {std::pair{ExportFaultStep::kCellTextBuffer, 13},
                                     std::pair{ExportFaultStep::kCellElementMaps, 14}}) {
    // The step is not cleared after the loop, yet the next copy has to succeed, so an armed fault
    // takes effect once.
    m_job.failingExportStep = step;
    EXPECT_EQ(copy({row}), nullptr);
    EXPECT_EQ(ExportErrorNumber(m_job), number);
    EXPECT_TRUE(m_record.printed("***** no memory for cell cell0"));
  }
  // An object whose geometry cannot be copied: the rest of the cell is returned.
  const std::int32_t broken = point(18005);
  b->setText(broken, 1655, "#s34");
  // The index lies beyond the end of the node table, so this object's geometry cannot be found.
  // The object is left out and error 16 is noted, but the other row still makes a cell.
  ch_FeatureAt(source->featureTable, broken)->geomRef = chMakeRef(source->topology.tables->nodes.count + 5, kChKindNode);
  _chart_* cell = copy({row, broken});
  ASSERT_TRUE(cell);
  EXPECT_EQ(ch_FeatureCount(cell->featureTable), 1);
  EXPECT_EQ(ExportErrorNumber(m_job), 16);
  EXPECT_TRUE(m_record.printed("***** error copying cell cell0"));
  // Takes the impossible reference out of the chart again. The old node is not put back, as the
  // copies below pass only the sound row.
  ch_FeatureAt(source->featureTable, broken)->geomRef = 0;
  // The chart cannot be made: a projection whose true-scale latitude is the pole.
  const double mainLatitude = source->projection->initParam;
  // Half of pi in radians, that is 90 degrees. The old value is put back after the checks because
  // the same source is copied once more.
  source->projection->initParam = 1.5707963267948966;
  EXPECT_EQ(copy({row}), nullptr);
  EXPECT_EQ(ExportErrorNumber(m_job), 15);
  EXPECT_TRUE(m_record.printedPrefix("***** cannot initialize Mercator"));
  source->projection->initParam = mainLatitude;
  // Without the cell dictionary.
  ch_UnloadAllDictionaries(paperChart());
  // This part comes last because it takes the dictionaries away from whatever follows. If the cell
  // dictionary is still there after the unloading, the checks are skipped.
  if (!ch_DictionaryById(1650)) {
    EXPECT_EQ(copy({row}), nullptr);
    EXPECT_EQ(ExportErrorNumber(m_job), 12);
    EXPECT_TRUE(m_record.printed("***** no dictionary for cell cell1"));
  }
}

TEST(StripLabelCodes, CodesGoWithTheirBlanks) {
  const struct {
    const char* text;
    const char* stripped;
  } cases[] = {
      {"Main ~[0x5] Street", "Main Street"},   // the blank before stays, the one after goes
      {"A ~[0x1]~[0x2] B", "A B"},             // codes one after another
      {"Bridge~[0x2]X", "Bridge X"},           // no blank after: one blank in its place
      {"~[0x3] Road", "Road"},                 // at the start: the blank after goes
      {"Open ~[0x4 code", "Open ~[0x4 code"},  // no closing bracket: the pass ends
      {"Plain", "Plain"},
  };
  for (const auto& k : cases) {
    std::string text = k.text;
    StripLabelCodes(text);
    EXPECT_EQ(text, k.stripped) << k.text;
    const std::string source = k.text;
    // The texts are plain ASCII, so widening them one character at a time keeps the letters. The
    // wide form of the function must then agree with the narrow one in each case.
    std::u16string wide(source.begin(), source.end());
    StripLabelCodes(wide);
    EXPECT_EQ(wide, std::u16string(text.begin(), text.end())) << k.text;
  }
}

}  // namespace
