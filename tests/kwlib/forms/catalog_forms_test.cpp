// One catalogue reader, two programs' forms of it: the same text gives both
// the same layers, cell groups and cells; the forms differ only where their
// options say (value slots and angle units aside).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "tests/kwlib/kit/map_kit.h"

namespace {

namespace catalog = kwlib::catalog;
namespace mt = kwlib::maptool;
namespace wb = kwlib::workbench;
using kwtest::CatalogText;

constexpr char kPath[] = "/maps/Town.qnm";

// What the two forms must agree on: every layer's name and marks, every
// group's scales and priority, every cell's name and flags (less the map
// tool's detailed-drawing mark).
std::vector<std::string> structureOf(const catalog::MapTables& tables) {
  std::vector<std::string> lines;
  for (std::uint32_t l = 0; l < tables.layers.count; ++l) {
    catalog::QnmLayer layer;
    if (!catalog::readLayer(tables.layers, l, &layer)) return {"unreadable layer"};
    const char* name = catalog::textAt(tables, layer.name);
    lines.push_back("layer " + std::string(name ? name : "?") + " " + std::to_string(layer.visible) + " " +
                    std::to_string(layer.poi) + " groups " + std::to_string(layer.groupCount));
  }
  for (std::uint32_t g = 0; g < tables.groups.count; ++g) {
    catalog::QnmCellGroup group;
    if (!catalog::readGroup(tables.groups, g, &group)) return {"unreadable group"};
    lines.push_back("group " + std::to_string(group.firstScale) + " " + std::to_string(group.secondScale) + " " +
                    std::to_string(group.priority) + " cells " + std::to_string(group.cellCount));
  }
  for (std::uint32_t c = 0; c < tables.cells.count; ++c) {
    catalog::QnmCell cell;
    if (!catalog::readCell(tables.cells, c, &cell)) return {"unreadable cell"};
    const char* name = catalog::textAt(tables, cell.name);
    lines.push_back("cell " + std::string(name ? name : "?") + " " + std::to_string(cell.flags & ~0x80000u));
  }
  return lines;
}

struct BothForms {
  mt::QnmMap mapTool;
  wb::QnmMap workbench;
  bool mapToolRead = false;
  bool workbenchRead = false;

  explicit BothForms(const std::string& text) {
    catalog::Box box;
    wb::QnmExtent extent;
    mapToolRead = mapTool.ReadCatalogText(text.c_str(), kPath, &box);
    workbenchRead = workbench.ReadCatalogText(text.c_str(), kPath, &extent) == 1;
  }
};

TEST(CatalogForms, BothFormsBuildTheSameLayersGroupsAndCells) {
  CatalogText text;
  text.key("#title:", "Town").key("#codepage:", "1252").line("#font:Arial");
  text.extent(56, 37, 55, 38, 55.5, 37.5, 20000);
  text.cell("a1.qnm", 56, 37, 55, 38, {0, 100000, 1, 2}).cell("a2.qnm", 56, 37, 55, 38, {0, 100000, 1});
  text.line("#roadlines on").cell("b1.qnm", 56, 37, 55, 38, {0, 0, 1});
  text.line("#addresses on").line("#roadlines off").cell("a3.qnm", 56, 37, 55, 38, {0, 100000, 1});
  text.cell("@*&Inf.qnm", 56, 37, 55, 38, {0, 0, 4});
  text.layer("Roads", "off poi").key("#areaheight:", "12").cell("r.qnm", 56, 37, 55, 38, {5000, 0, 3, 8});
  text.layer("Towns").cell("t.qnm", 56, 37, 55, 38, {0, 0, 2});
  const BothForms forms(text.text());
  ASSERT_TRUE(forms.mapToolRead);
  ASSERT_TRUE(forms.workbenchRead);
  const std::vector<std::string> structure = structureOf(forms.mapTool.tables());
  EXPECT_EQ(structure, structureOf(forms.workbench.tables()));
  EXPECT_EQ(structure.size(), 3u + 6u + 7u);
  EXPECT_EQ(forms.mapTool.Field(mt::kFieldInfRouterMember), 4);  // the router cell's number
  EXPECT_EQ(catalog::valueAt(forms.workbench.tables(), wb::kSlotInfRouterCell), 4);
}

// Each row: a catalogue on which the forms' options differ, and what each
// form makes of it.
struct OptionCase {
  const char* name;
  std::string text;
  bool mapToolReads;
  bool workbenchReads;
  std::size_t mapToolCells, workbenchCells;
};

TEST(CatalogForms, TheFormsDifferWhereTheirOptionsSay) {
  const std::string head = CatalogText().key("#codepage:", "1252").extent(56, 37, 55, 38, 0, 0, 0).text();
  const std::string cell = CatalogText().cell("a.qnm", 56, 37, 55, 38).text();
  const std::vector<OptionCase> cases = {
      // A line cut before its scales: the map tool refuses the catalogue, the
      // workbench reads what it can and passes over a line without angles.
      {"cut cell line", head + cell + "b.qnm 56.0 37.0 55.0 38.0 0\r\n", false, true, 0, 2},
      {"cell line without angles", head + cell + "b.qnm 56.0 37.0\r\n", false, true, 0, 1},
      // The text may end on a layer line for the map tool only.
      {"text ends on a layer line", head + cell + "#layer<Roads>", true, false, 1, 0},
      {"whole catalogue", head + cell, true, true, 1, 1},
  };
  for (const OptionCase& c : cases) {
    const BothForms forms(c.text);
    EXPECT_EQ(forms.mapToolRead, c.mapToolReads) << c.name;
    EXPECT_EQ(forms.workbenchRead, c.workbenchReads) << c.name;
    if (forms.mapToolRead) {
      EXPECT_EQ(forms.mapTool.tables().cells.count, c.mapToolCells) << c.name;
    }
    if (forms.workbenchRead) {
      EXPECT_EQ(forms.workbench.tables().cells.count, c.workbenchCells) << c.name;
    }
  }
}

TEST(CatalogForms, ARepeatedKeyReachesTheNextRowOnlyInTheMapTool) {
  CatalogText text;
  text.key("#createdBy:", "one").key("#createdBy:", "two").key("#scale:", "5000").key("#scale:", "7000");
  text.key("#codepage:", "1252").extent(56, 37, 55, 38, 0, 0, 0).cell("a.qnm", 56, 37, 55, 38);
  const BothForms forms(text.text());
  ASSERT_TRUE(forms.mapToolRead);
  ASSERT_TRUE(forms.workbenchRead);
  mt::CatalogRecord record;
  ASSERT_TRUE(forms.mapTool.GetRecord(mt::kFieldCreatedBy, &record));
  EXPECT_STREQ(record.text, "one");
  ASSERT_TRUE(forms.mapTool.GetRecord(mt::kFieldSecondCreatedBy, &record));
  EXPECT_STREQ(record.text, "two");
  wb::QnmValue value;
  ASSERT_TRUE(forms.workbench.GetValue(35, &value));
  EXPECT_STREQ(value.text, "one");  // the workbench's only slot for the key keeps the first
  // A scale of 0 on the extent line takes the first "#scale:" in both.
  EXPECT_EQ(forms.mapTool.Field(mt::kFieldScale), 5000);
  EXPECT_EQ(catalog::valueAt(forms.workbench.tables(), wb::kSlotScale), 5000);
}

}  // namespace
