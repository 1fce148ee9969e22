// Every element of the Liechtenstein extract runs through the tag mapping
// dry and creating, with every object family on; the two runs must agree.

#include <gtest/gtest.h>

#include <expat.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "import/osm/osm_attributes.h"
#include "tests/import/common/sample_data.h"
#include "tests/import/osm/osm_mapping_fixture.h"

namespace {

using osm_test::MappingTest;

// One instance travels through both parser callbacks as their user data and gathers results for
// the whole extract. The mapping is built over tags, so the list is emptied and refilled in place
// for each element, not replaced.
struct ElementRun {
  OsmTagList tags;
  OsmMapping* mapping = nullptr;
  int kind = 0;
  std::uint64_t id = 0;
  int elements = 0;
  int disagreements = 0;
  std::map<int, int> created;  // class -> objects
  std::string firstDisagreement;
  _chart_* chart = nullptr;
};

// Zero doubles as "not a map element": startElement then looks for a tag child, and endElement
// returns at once, so closing a tag does not end its parent.
int elementKind(const char* name) {
  const std::string_view n(name);
  if (n == "node") return kOsmKindNode;
  if (n == "way") return kOsmKindWay;
  if (n == "relation") return kOsmKindRelation;
  return 0;
}

// Dry classes as the creating run reports them: a restriction's code stands
// for its marker class 1666; a road whose highway value no road class knows
// is made in the dry run only.
bool agree(const std::vector<std::uint32_t>& dry, const std::vector<std::uint32_t>& made, _chart_* chart) {
  // Both sides become pairs of class and kind in entry order, so a swapped order counts as a
  // disagreement too.
  std::vector<std::pair<int, std::uint32_t>> expected, actual;
  for (const std::uint32_t e : dry) {
    int objectClass = static_cast<int>(osmEntryValue(e));
    if (objectClass & static_cast<int>(kOsmRestrictionMark)) objectClass = 1666;
    expected.emplace_back(objectClass, osmEntryKind(e));
  }
  // A creating entry holds a row of the feature table instead of a class, so the class is read
  // back from the chart.
  for (const std::uint32_t e : made)
    actual.emplace_back(ch_GetFeatureCode(ch_FeatureAt(chart->featureTable, static_cast<std::int32_t>(osmEntryValue(e)))),
                        osmEntryKind(e));
  // A single missing road is forgiven. With dry {60160, 60020} and made {60020}, index 0 differs,
  // the road is dropped and the lists match; a surplus of two, or one of another class, still
  // fails.
  if (expected.size() == actual.size() + 1) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i].first == 60160 && (i >= actual.size() || actual[i].first != 60160)) {
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  return expected == actual;
}

void XMLCALL startElement(void* data, const char* name, const char** attributes) {
  auto* run = static_cast<ElementRun*>(data);
  if (const int kind = elementKind(name)) {
    run->kind = kind;
    run->id = ReadIdAttribute(attributes);
    run->tags.Clear();
  } else if (std::string_view(name) == "tag" && run->kind != 0) {
    AddTagFromAttributes(attributes, run->tags);
  }
}

// Objects are made here because the tag children arrive after the start callback, so the list is
// complete only at the closing name.
void XMLCALL endElement(void* data, const char* name) {
  auto* run = static_cast<ElementRun*>(data);
  const int kind = elementKind(name);
  if (kind == 0 || run->tags.Count() == 0) return;
  ++run->elements;
  std::vector<std::uint32_t> dry, made;
  // The two runs fill separate lists from the same tags; the dry one must leave mapping and tags
  // fit for the creating one.
  MakeElementObjects(*run->mapping, kind, dry, name, run->id, false);
  MakeElementObjects(*run->mapping, kind, made, name, run->id, true);
  for (const std::uint32_t e : made)
    ++run->created[ch_GetFeatureCode(ch_FeatureAt(run->chart->featureTable, static_cast<std::int32_t>(osmEntryValue(e))))];
  if (!agree(dry, made, run->chart)) {
    // The post-increment lets only the first disagreement write the text shown on failure.
    if (run->disagreements++ == 0) run->firstDisagreement = std::string(name) + " " + std::to_string(run->id);
  }
  run->kind = 0;
}

class TagMappingRealDataTest : public MappingTest {};

TEST_F(TagMappingRealDataTest, EveryElementRunsDryAndCreatingAlike) {
  const auto& path = import_test::sampleOsm();
  ASSERT_FALSE(path.empty()) << "cannot unpack the sample extract";
  ElementRun run;
  // One mapping serves the whole extract, so state left over from one element would show up in
  // later ones.
  OsmMapping mapping(m_job, run.tags, osm_test::kAllFamilies | kOsmOptUnknowns | kOsmOptSorind);
  mapping.chart = m_chart;
  mapping.dictionary = m_dictionary;
  run.mapping = &mapping;
  run.chart = m_chart;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &run);
  XML_SetElementHandler(parser, startElement, endElement);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 16);
  bool ok = true;
  while (ok && in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto n = static_cast<int>(in.gcount());
    ok = XML_Parse(parser, block.data(), n, n == 0) != XML_STATUS_ERROR;
    if (n == 0) break;
  }
  // The error code belongs to the parser, so it is read before the parser is freed.
  EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  EXPECT_EQ(mapping.fatalText, "");
  // A floor on the count keeps the zero disagreements below from passing on a nearly empty run.
  EXPECT_GT(run.elements, 5000);
  EXPECT_EQ(run.disagreements, 0) << "first at " << run.firstDisagreement;
  // The extract's 2753 highway ways: 2737 roads and 16 plain lines.
  EXPECT_EQ(run.created[60160], 2737);
  EXPECT_GT(run.created[60060], 3000);
  EXPECT_GT(run.created[60020], 100);
  EXPECT_EQ(run.created[1666] > 0, true);
}

}  // namespace
