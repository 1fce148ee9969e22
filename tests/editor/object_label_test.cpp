// Object labels from their flags.

#include "chart/model/detail/feature_rows.h"
#include "editor/object_label.h"

#include <gtest/gtest.h>

#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/win/codepage.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

std::string narrow(const std::u16string& text) { return platform::win::fromUtf16(text, platform::win::kCodePageUtf8); }

class ObjectLabelTest : public EditorTest {
 protected:
  // Makes rows 0 to 41, so that the labelled row 41 shows five-digit padding and both ways of
  // counting.
  void SetUp() override {
    EditorTest::SetUp();
    ChFeatureTable* table = chart->featureTable;
    for (int i = 0; i <= 41; ++i) ASSERT_NE(ch_CreateFeature(1651, table, ch_ChartDictionary(table, 0)), nullptr);
    record = ch_FeatureAt(table, 41);
    ASSERT_NE(record, nullptr);
    // With the user value at zero the label falls back to the row number; a later test sets 77 to
    // get the other form.
    ASSERT_EQ(ch_SetFeatureUserValue(record, table, 0), 0);  // new paper-chart rows get one
    record->version = 3;
    ch_SetFeatureTG(record, 7);
    table->ids[41] = ChFeatureId{static_cast<std::uint16_t>(agency()), 1234, 5, 0};
  }
  // Falls back to 550 when the agency table does not know "US", so the expected text and the id
  // use the same code either way.
  static int agency() { return ch_AgencyCode("US") > 0 ? ch_AgencyCode("US") : 550; }
  std::string label(std::uint32_t flags, std::int32_t row = 41) {
    // Starts with old text, so a formatter that appended to it would fail every case.
    std::u16string text = u"left over";
    editor::FormatObjectLabel(text, chart, row, flags);
    return narrow(text);
  }

  ChFeature* record = nullptr;
};

// Flag 0x400 gives the row in braces, and the top bit makes it count from one: row 41 becomes
// "{00042}". Parts come in a fixed order, whatever the value of their bits.
TEST_F(ObjectLabelTest, PartsInTheirOrder) {
  const std::string id = std::string("[") + ch_AgencyAcronym(agency()) + "-0000001234-00005] ";
  const struct {
    std::uint32_t flags;
    std::string label;
  } cases[] = {
      {0x1, "[00041] "},
      {0x400, "{00041} "},
      {0x80000400, "{00042} "},
      {0x401, "{00041} "},  // the row is given once
      {0x8, "SYMBOL "},
      {0x10, "Symbol (point object) "},
      {0x2, id},
      {0x80, ":3"},
      {0x800, "TG7 "},
      {0x100, "(1650) "},
      {0x80000E8B & ~0x200u, "{00042} SYMBOL " + id + ":3TG7 "},
      {0x80000418, "{00042} SYMBOL Symbol (point object) "},
  };
  for (const auto& x : cases) EXPECT_EQ(label(x.flags), x.label) << std::hex << x.flags;
  // The full set with 0x200 gives the same text as the masked 0x80000C8B in the table.
  EXPECT_EQ(label(0x80000E8B), "{00042} SYMBOL " + id + ":3TG7 ") << "an object without a name: no brackets";
}

TEST_F(ObjectLabelTest, UserValuesAndUnknownClasses) {
  ASSERT_EQ(ch_SetFeatureUserValue(record, chart->featureTable, 77), 0);
  EXPECT_EQ(label(0x1), "[FE-000077] ");
  EXPECT_EQ(label(0x401), "{00041} [FE-000077] ");
  // Written straight into the record, so the class is unknown in both the short and the long form.
  record->block->classCode = 9999;
  EXPECT_EQ(label(0x18), "?[code 9999] ?[code 9999] ");
  // A dead row is labelled from its record as it stands.
  ch_DeleteFeature(chart, 40);
  EXPECT_EQ(label(0x1, 40), "[00040] ");
}

TEST_F(ObjectLabelTest, ARealCellShowsItsAgencyLetters) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* cell = Load_OpenChartFile(path.c_str());
  ASSERT_NE(cell, nullptr);
  ChFeature* first = ch_NextFeature(cell->featureTable, nullptr);
  ASSERT_NE(first, nullptr);
  std::u16string text;
  editor::FormatObjectLabel(text, cell, ch_FeatureRow(cell->featureTable, first), 0x2 | 0x8);
  // The first " [US-" must begin at the first space, so the class acronym stands alone before the
  // id.
  EXPECT_EQ(narrow(text).find(" [US-"), narrow(text).find(' ')) << narrow(text);
  Load_CloseChart(cell);
}

}  // namespace
}  // namespace editor_test
