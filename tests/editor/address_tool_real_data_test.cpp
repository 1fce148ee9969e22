// The address tool on the sample region: the Liechtenstein extract read as a
// city-plan chart, its address objects queried, the candidates of the first
// groups looked at and accepted, and the result read back from 60030 and
// found again by a query on it.

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "convert/conversion_job.h"
#include "editor/address_streets.h"
#include "editor/dialogs/address_tool_dialog.h"
#include "editor/query/drask_query.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "import/osm/tag_mapping.h"
#include "platform/win/codepage.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"
#include "tests/editor/editor_harness.h"
#include "tests/import/common/sample_data.h"

namespace editor_test {
namespace {

// The test scans the loaded chart for named addresses, queries them and lets simulated clicks take
// the dialog from group to group. Each Accept leaves an entry in written: the rows of the group
// and the street text without its place suffix. The second half works from that list, first
// reading each row's attribute directly and then searching for it with a query. The loaded chart
// must be in the document and active before the dialog is built, and the fixture's own chart is
// made active again before the loaded one is removed.
class AddressToolRealDataTest : public EditorTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<UndoListDoc>(); }
};

TEST_F(AddressToolRealDataTest, TheSampleRegionsAddressesFindTheirStreets) {
  const auto& sample = import_test::sampleOsm();
  if (sample.empty()) GTEST_SKIP() << "bzip2 could not unpack the sample";
  _chart_* city = nullptr;
  ConversionJob silent;
  ASSERT_EQ(LoadOSM(silent, sample.c_str(), &city, 10000, nullptr, nullptr, kOsmDefaultOptions | kOsmOptAddresses, 0),
            1);
  ASSERT_EQ(doc->AddChart(city, nullptr), 1);
  doc->SetActiveChart(city);

  // Every address object with a street text is queried.
  std::vector<std::int32_t> addresses;
  for (std::int32_t row = 0; row < city->featureTable->rowCount; ++row) {
    // Free rows hold no feature, so they are passed over before the record is looked at.
    if (ch_IsRowFree(city->featureTable, row)) continue;
    ChFeature* record = ch_FeatureAt(city->featureTable, row);
    if (record->block && record->block->classCode == city_plan::kClassAddressPoint &&
        !editor::AddressDisplayName(city, row).empty())
      addresses.push_back(row);
  }
  ASSERT_GT(addresses.size(), 10u);
  doc->AddRemoveQueried(0, addresses);
  doc->SetActiveQuerySet(1);

  AddressToolDlg tool(doc.get(), addresses.front());
  tool.show();
  int accepted = 0, groups = 0;
  std::vector<std::pair<std::vector<std::int32_t>, std::string>> written;
  // Either click below moves the tool on by one group, and the tool hides itself when no address
  // is left, so the loop ends there or after 12 groups.
  while (tool.isVisible() && groups < 12) {
    ++groups;
    const std::string name = tool.CurrentName();
    QListWidget* list = tool.Candidates();
    // "Landstrasse (Vaduz)" becomes "Landstrasse". Without a suffix find gives npos and the whole
    // name is kept.
    const std::string group = name.substr(0, name.find(" ("));
    // The best street shares the group's street text.
    if (list->count() > 0 && list->item(0)->text().toStdString().rfind(group, 0) == 0) {
      // The members must be collected before the click, because Accept rewrites the very names
      // they are found by.
      const auto members = editor::ObjectsNamed(city, city_plan::kClassAddressPoint, name);
      list->setCurrentRow(0);
      const std::string chosen = list->item(0)->text().toStdString();
      QTest::mouseClick(tool.findChild<QPushButton*>("1"), Qt::LeftButton);
      written.push_back({members, chosen.substr(0, chosen.find(" ("))});
      ++accepted;
    } else {
      QTest::mouseClick(tool.findChild<QPushButton*>("731"), Qt::LeftButton);
    }
  }
  // The division rounds down: 12 groups need 6 accepted, 7 need 3.
  EXPECT_GE(accepted, groups / 2) << "most groups find a street of their own name";
  for (const auto& [members, street] : written)
    for (const std::int32_t row : members) {
      const std::uint8_t* value = ch_GetFeatureAttr(ch_FeatureAt(city->featureTable, row), static_cast<std::int16_t>(60030),
                                                    ch_ChartDictionary(city->featureTable, 0), nullptr, nullptr);
      ASSERT_NE(value, nullptr);
      // The attribute is stored as national text, so it is decoded to UTF-16 before it is compared
      // with the street.
      char16_t* wide = Tool_NationalToWide(reinterpret_cast<const char*>(value), nullptr, 0);
      ASSERT_NE(wide, nullptr);
      EXPECT_EQ(platform::win::fromUtf16(wide, platform::win::ansiCodePage()), street);
      // The converted text belongs to the caller and goes back to the process heap.
      Tool_HeapFree(Tool_ProcessHeap(), wide);
    }

  // A query on 60030 with an accepted street finds every address it was written to.
  const int containerIndex = doc->ContainerForDictionary(ch_ChartDictionary(city->featureTable, 0));
  ASSERT_GE(containerIndex, 0);
  editor::QueryContainer& container = doc->QueryContainerAt(containerIndex);
  container.SetCurrentIndex(container.NewQuery());
  editor::DraskQuery& query = *container.Current();
  query.InsertItem(0, -1);
  query.items[0].SetAttribute(60030);
  for (const auto& [members, street] : written) {
    // One query item serves all streets; only its text changes between evaluations.
    query.items[0].SetText(platform::win::toUtf16(street, platform::win::ansiCodePage()));
    std::vector<std::int32_t> found;
    query.Evaluate(city, 0, nullptr, found);
    // The result may hold more rows than this group, such as other objects with the same 60030
    // text, so the test asks for inclusion and not equality.
    for (const std::int32_t row : members)
      EXPECT_NE(std::find(found.begin(), found.end(), row), found.end()) << street << " row " << row;
  }
  tool.close();
  doc->SetActiveChart(chart);
  doc->RemoveChart(city);  // the document holds the load's reference and closes it
}

}  // namespace
}  // namespace editor_test
