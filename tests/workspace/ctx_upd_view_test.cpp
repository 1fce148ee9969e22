// The update tree's logic on its item model, over the NOAA cell's held
// updates: item texts and order, the marks of applied steps and their lines,
// renewing after more files were loaded, collapsing, and what a line names.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "chart/model/held_updates.h"
#include "chart/updates/update_files.h"
#include "formats/s57/update_loader.h"
#include "platform/ui/file_dialog.h"
#include "tests/workspace/dictionary_versions.h"
#include "tests/workspace/inspection_fixture.h"
#include "workspace/resource.h"
#include "workspace/object_reference.h"

namespace {

using inspection_test::InspectionTest;
using namespace ctx_upd;

// The tests change held updates, records and items in place, then read the result back through the
// tree's item texts, images and data. Items are found by update number and zero-based record
// index, where a record of -1 means the update's own item and -1 for both means the root. The
// fixture opens the cell with updates 1 to 3 and keeps the chart and the root for the tests. The
// last tests close the circle by giving item texts and handmade lines to ParseObjectReference and
// comparing the element it finds. Dictionaries and the file dialog presenter are set outside the
// document, so a test that sets one also puts it back.
class UpdateTree : public InspectionTest {
 protected:
  void SetUp() override {
    InspectionTest::SetUp();
    ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2, 3})), 1);
    chart = document.GetActiveChart();
    root = updates.FindUpdateRecordItem(-1, -1);
    ASSERT_TRUE(root.isValid());
  }
  // Takes the numbers from the items' data in row order, so one comparison checks both which
  // updates are listed and how they are ordered.
  std::vector<std::uint32_t> listedNumbers() {
    std::vector<std::uint32_t> numbers;
    for (int row = 0; row < updates.Model().rowCount(root); ++row)
      numbers.push_back(updates.ItemData(updates.Model().index(row, 0, root)));
    return numbers;
  }
  void removeUpdateItems() { updates.Model().removeRows(0, updates.Model().rowCount(root), root); }

  _chart_* chart = nullptr;
  // A plain index, kept while items below it come and go; it stays usable because those changes do
  // not move the root itself.
  QModelIndex root;
};

TEST(UpdateItemText, ShowsACalendarDateAsDayMonthYearAndNothingForZero) {
  ChUpdateFile update{};
  update.number = 7;
  // The decimal digits are year, month and day: 2024, 03, 05 becomes 05-03-2024.
  update.issueDate = 20240305;
  EXPECT_EQ(CtxUpdView::UpdateItemText(update), "Update 7  05-03-2024");
  update.issueDate = 0;
  // The two blanks after the number stay even when no date follows them.
  EXPECT_EQ(CtxUpdView::UpdateItemText(update), "Update 7  ");
  // The product is 1728000000, which still fits a 32-bit int.
  update.issueDate = 86400 * 20000;  // seconds since 1970: 4 October 2024
  const std::string text = CtxUpdView::UpdateItemText(update);
  EXPECT_EQ(text.substr(0, 10), "Update 7  ");
  // Only month and year are compared. The moment is midnight UTC, which is still 3 October in
  // zones west of it, and the last seven characters are the same for both days.
  EXPECT_EQ(text.substr(text.size() - 7), "10-2024");
}

TEST_F(UpdateTree, ListsEachHeldUpdateWithItsDescriptionAndRecords) {
  EXPECT_EQ(updates.ItemText(root), "Updatings");
  EXPECT_EQ(listedNumbers(), (std::vector<std::uint32_t>{1, 2, 3}));
  const QModelIndex first = updates.FindUpdateRecordItem(1, -1);
  EXPECT_EQ(updates.ItemText(first).rfind("Update 1  ", 0), 0u);
  EXPECT_EQ(updates.ItemImage(first), kImageUpdate);
  const QModelIndex dsid = updates.Model().index(0, 0, first);
  EXPECT_EQ(updates.ItemText(dsid).substr(0, 4), "[DS-");
  // Four characters of "[DS-" and eleven more, enough for a ten-digit number and the closing
  // bracket, put the type name at offset 15.
  EXPECT_EQ(updates.ItemText(dsid).substr(15), " DSID");
  EXPECT_TRUE(updates.Model().hasChildren(dsid));
  EXPECT_EQ(updates.ItemText(updates.Model().index(1, 0, first)), "DSSI");
  ChUpdateFile* held = ch_FindUpdate(chart, 1);
  ASSERT_NE(held, nullptr);
  // One record item per record after the two description items.
  EXPECT_EQ(updates.Model().rowCount(first), 2 + static_cast<int>(held->recordCount));
  const QModelIndex record = updates.FindUpdateRecordItem(1, 0);
  // The item's data is the one-based record number, while the lookup takes a zero-based index:
  // index 0 holds 1.
  EXPECT_EQ(updates.ItemData(record), 1u);
  EXPECT_EQ(updates.ItemImage(record), kImageRecord);
  EXPECT_FALSE(updates.ItemText(record).empty());
  // An index equal to the record count is one past the last record and must give an invalid index,
  // as must the number of an update that is not held.
  EXPECT_FALSE(updates.FindUpdateRecordItem(1, static_cast<int>(held->recordCount)).isValid());
  EXPECT_FALSE(updates.FindUpdateRecordItem(9, -1).isValid());
}

// An update whose only record terminates the chart (instruction 4 or 5 of
// the chart itself) is listed without its "DSSI" item.
TEST_F(UpdateTree, AnUpdateOfOneTerminatingRecordHasNoDssiItem) {
  ChUpdateFile* held = ch_FindUpdate(chart, 1);
  ASSERT_NE(held, nullptr);
  ASSERT_GT(held->recordCount, 1u);
  const std::uint32_t count = held->recordCount;
  // A copy by value, because the loop overwrites the held record itself.
  const ChUpdateRecord first = held->updateRecords[0];
  // The first two rows meet the whole condition. Each of the others breaks just one part of it,
  // the kind (64, a feature), the instruction (3) or the record count (2), and must then show the
  // item.
  const struct {
    std::uint8_t instruction, kind;
    std::uint32_t records;
    bool dssi;
  } cases[] = {{4, 0, 1, false}, {5, 0, 1, false}, {4, 64, 1, true}, {3, 0, 1, true}, {4, 0, 2, true}};
  for (const auto& c : cases) {
    held->recordCount = c.records;
    held->updateRecords[0].instruction = c.instruction;
    held->updateRecords[0].kind = c.kind;
    // Without this the lookup below could return the item built for the previous case.
    removeUpdateItems();
    updates.AddUpdateItem(held);
    const QModelIndex item = updates.FindUpdateRecordItem(1, -1);
    ASSERT_TRUE(item.isValid());
    bool dssi = false;
    for (int row = 0; row < updates.Model().rowCount(item); ++row)
      dssi = dssi || updates.ItemText(updates.Model().index(row, 0, item)) == "DSSI";
    // The casts make the bytes print as numbers; a std::uint8_t would go to the stream as a
    // character.
    EXPECT_EQ(dssi, c.dssi) << int(c.instruction) << "/" << int(c.kind) << "/" << c.records;
  }
  // The chart keeps this update after the test body, so its count and first record are put back
  // before the fixture is torn down.
  held->recordCount = count;
  held->updateRecords[0] = first;
}

TEST_F(UpdateTree, UpdateItemsGoAfterTheLeadingSmallerNumbersElseLast) {
  removeUpdateItems();
  // When 2 arrives the list is 1, 3. The leading run of smaller numbers is just 1, so 2 goes in at
  // row 1, before 3.
  for (std::uint32_t number : {1u, 3u, 2u}) updates.AddUpdateItem(ch_FindUpdate(chart, number));
  EXPECT_EQ(listedNumbers(), (std::vector<std::uint32_t>{1, 2, 3}));
  removeUpdateItems();
  // When 1 arrives the list is 2. No smaller number leads it, so 1 goes last and not first: the
  // list is sorted only if the order of adding allows it.
  for (std::uint32_t number : {2u, 1u}) updates.AddUpdateItem(ch_FindUpdate(chart, number));
  EXPECT_EQ(listedNumbers(), (std::vector<std::uint32_t>{2, 1}));
  // A null update is ignored and adds no item.
  updates.AddUpdateItem(nullptr);
  EXPECT_EQ(listedNumbers().size(), 2u);
}

TEST_F(UpdateTree, AStepWithAWarningAndAnErrorMarksTheRecordAndExpandsIt) {
  const QModelIndex record = updates.FindUpdateRecordItem(2, 1);
  // The step is split at its newlines: the first line replaces the record item's text and the
  // other two become its children.
  const std::string step = "Record changed\nWarning: attribute kept\nError: node not found";
  updates.ShowUpdateStep(2, 1, &step);
  EXPECT_EQ(updates.ItemText(record), "Record changed");
  ASSERT_EQ(updates.Model().rowCount(record), 2);
  EXPECT_EQ(updates.ItemImage(updates.Model().index(0, 0, record)), kImageLine);
  // Only the error line has the error image, the warning above it keeps the plain one, and the
  // error also decides the image of the record itself.
  EXPECT_EQ(updates.ItemImage(updates.Model().index(1, 0, record)), kImageStepError);
  EXPECT_EQ(updates.ItemImage(record), kImageRecordAppliedWithError);
  EXPECT_EQ(updates.IsItemApplied(record), 1);
  EXPECT_TRUE(updates.IsExpanded(record));
  EXPECT_EQ(updates.GetSelectedItem(), QModelIndex(record));
  // The message view got the step's lines (an empty line first).
  ASSERT_GE(text.lines.size(), 4u);
  // Four lines are the empty one and the three of the step. The size check above keeps this
  // unsigned subtraction from wrapping round.
  const std::size_t first = text.lines.size() - 4;
  EXPECT_EQ(text.lines[first].text, "");
  EXPECT_EQ(text.lines[first + 1].text, "Record changed");
  EXPECT_EQ(text.lines[first + 3].text, "Error: node not found");

  // A step for an applied item changes nothing, not even the log.
  const std::size_t logged = document.GetDatasetLoaderList()->messages.size();
  updates.ShowUpdateStep(2, 1, &step);
  EXPECT_EQ(document.GetDatasetLoaderList()->messages.size(), logged);
  EXPECT_EQ(updates.ItemImage(record), kImageRecordAppliedWithError);
}

TEST_F(UpdateTree, TheFirstStepAndTheWholeUpdateAreFramedInTheLog) {
  const std::string step = "Insert node";
  updates.ShowUpdateStep(1, 0, &step);
  // A record of -1 stands for the update as a whole; it needs no step text here and writes the
  // closing line.
  updates.ShowUpdateStep(1, -1, nullptr);
  std::vector<std::string> tail;
  for (const CtxResultMessager& m : text.lines) tail.push_back(m.text);
  // Keeps the last seven lines, so whatever was logged earlier does not matter.
  tail.erase(tail.begin(), tail.end() - 7);
  const std::string updateText = updates.ItemText(updates.FindUpdateRecordItem(1, -1));
  EXPECT_EQ(tail, (std::vector<std::string>{"", "Start updating procedure", updateText, "", "Insert node", "",
                                            "Finish updating procedure"}));
  EXPECT_EQ(updates.ItemImage(updates.FindUpdateRecordItem(1, -1)), kImageUpdateApplied);
  // Starts at a value the call should not leave, so that the 0 expected below must have been
  // written by it.
  int applied = -1;
  // Update 1 is passed over because its own item is marked, although only its first record was
  // given a step.
  EXPECT_EQ(updates.FindNextUpdateToApply(applied), ch_FindUpdate(chart, 2));
  EXPECT_EQ(applied, 0);
}

TEST_F(UpdateTree, TheNextUpdateCountsItsLeadingAppliedRecords) {
  const std::string step = "done";
  updates.ShowUpdateStep(1, 0, &step);
  updates.ShowUpdateStep(1, 1, &step);
  int applied = -1;
  EXPECT_EQ(updates.FindNextUpdateToApply(applied), ch_FindUpdate(chart, 1));
  // Records 0 and 1 are applied, so the count is 2, which is also the index of the next record to
  // apply.
  EXPECT_EQ(applied, 2);
  for (int number = 1; number <= 3; ++number) updates.ShowUpdateStep(number, -1, nullptr);
  EXPECT_EQ(updates.FindNextUpdateToApply(applied), nullptr);
}

TEST_F(UpdateTree, RefreshingRenewsTheItemsAndAddsTheNewUpdates) {
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M";
  // The fixture copied updates 1 to 3 only, so the fourth has to be put beside them before it can
  // be loaded.
  std::filesystem::copy_file(cell / "US5WA22M.004", folder.path() / "US5WA22M.004");
  const QModelIndex first = updates.FindUpdateRecordItem(1, -1);
  const std::string step = "done";
  // Marks update 1 before the refresh, to show afterwards that its mark survives.
  updates.ShowUpdateStep(1, -1, &step);
  ASSERT_EQ(S57_LoadUpdatesFrom(folder.file("US5WA22M.004").c_str(), chart, nullptr, 1), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  // Loading adds the update to the chart; the tree takes it up in this call.
  updates.RefreshUpdates();
  EXPECT_EQ(listedNumbers(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // The items already there keep their marks.
  EXPECT_EQ(updates.IsItemApplied(first), 1);
  // The new update gets its full set of items: the two descriptions and one for each record.
  EXPECT_EQ(updates.Model().rowCount(updates.FindUpdateRecordItem(4, -1)),
            2 + static_cast<int>(ch_FindUpdate(chart, 4)->recordCount));
}

TEST_F(UpdateTree, CollapsingTheTreeDeletesNoItem) {
  const auto count = [this] {
    int items = 0;
    // A std::function, because a lambda has no name of its own by which to call itself.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int row = 0; row < updates.Model().rowCount(parent); ++row) {
        ++items;
        walk(updates.Model().index(row, 0, parent));
      }
    };
    // The default index is the model's invisible top, so the root item is counted as well.
    walk({});
    return items;
  };
  const QModelIndex update = updates.FindUpdateRecordItem(2, -1);
  updates.SetExpanded(root, true);
  updates.SetExpanded(update, true);
  // Opens a third level, so that the collapse has to reach below the updates.
  updates.SetExpanded(updates.Model().index(0, 0, update), true);
  const int before = count();
  updates.CollapseTree();
  EXPECT_EQ(count(), before);
  EXPECT_FALSE(updates.IsExpanded(root));
  EXPECT_FALSE(updates.IsExpanded(update));
  EXPECT_FALSE(updates.IsExpanded(updates.Model().index(0, 0, update)));
}

TEST_F(UpdateTree, TheSelectedBranchIsSavedAsIndentedText) {
  std::vector<std::string> offered;
  // Answers in place of the file dialog: it notes the suggested name and returns a path in the
  // test's folder, so the command runs through without waiting for a user.
  const auto previous = platform::ui::setFileDialogPresenter([&](const platform::ui::FileDialogRequest& request) {
    offered.push_back(request.fileName);
    platform::ui::FileDialogAnswer answer;
    answer.result = platform::ui::kFileDialogOk;
    answer.paths = {folder.file("branch.txt")};
    return answer;
  });
  const QModelIndex update = updates.FindUpdateRecordItem(2, -1);
  // The save command works on the selected item, so the selection has to come first.
  updates.SelectItem(update);
  ASSERT_TRUE(updates.OnCommand(kCmdTreeSaveToFile));
  // The presenter above refers to this test's locals and must not outlive them.
  platform::ui::setFileDialogPresenter(previous);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], "US5WA22M - " + updates.ItemText(update));
  // Binary mode keeps the "\r\n" pairs as written; a text stream on Windows would turn them into
  // "\n" and the comparisons would fail.
  std::ifstream in(folder.file("branch.txt"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The dataset line and an empty line come first, then the selected item without indent. Each
  // level below it adds two blanks, so the lines searched for further down have four blanks for a
  // grandchild and two for a record.
  const std::string head = "Dataset " + std::string(chart->name) + "\r\n\r\n" + updates.ItemText(update) + "\r\n  [DS-";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\r\n    Update number [UPDN]: 2\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n  " + updates.ItemText(updates.FindUpdateRecordItem(2, 0)) + "\r\n"), std::string::npos);
}

TEST_F(UpdateTree, WithTheEdition2DictionaryABracketHoldsATenCharacterIdentifier) {
  DictHandle* edition2 = workspace_test::catalogueOfVersion(2);
  ASSERT_NE(edition2, nullptr);
  ASSERT_EQ(ch_AddDictionary(edition2), edition2);
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t row = ch_FeatureRow(table, ch_NextFeature(table, nullptr));
  ChFeatureId* id = ch_GetFeatureId(table, row);
  ASSERT_NE(id, nullptr);
  // "ABCDEFGHIJ" as the identifier's ten bytes.
  id->agency = 'A' | 'B' << 8;
  id->number = static_cast<std::uint32_t>('C' | 'D' << 8 | 'E' << 16) | static_cast<std::uint32_t>('F') << 24;
  id->subdivision = 'G' | 'H' << 8;
  id->extra = 'I' | 'J' << 8;
  ChElementRef element = 0;
  // The text is in small letters and the identifier in capitals, so this match has to ignore case.
  EXPECT_EQ(ParseObjectReference("Modify [abcdefghij] BOYLAT", nullptr, chart, &element), kObjectReferenceElement);
  // The row sits above the low eight bits and the kind, 64 for a feature, within them: row 3 would
  // give 3 * 256 + 64 = 832.
  EXPECT_EQ(element, static_cast<ChElementRef>(row) << 8 | 64);
  // Differs in the tenth character only, so all ten have to be compared.
  EXPECT_EQ(ParseObjectReference("Modify [ABCDEFGHIK]", nullptr, chart, &element), kObjectReferenceNone);
  EXPECT_EQ(ch_UnloadDictionary("version2"), 0);
}

// A feature record's item names the feature in the record's edition: ten
// characters for edition 2, which link only while that dictionary is loaded;
// agency, number and subdivision for edition 3, which link either way.
TEST_F(UpdateTree, AFeatureRecordsItemLinksToItsFeatureInItsEditionsForm) {
  ChFeatureTable* table = chart->featureTable;
  ChUpdateFile* held = ch_FindUpdate(chart, 1);
  ASSERT_NE(held, nullptr);
  std::uint32_t paragraph = 0;
  // ch_UpdateRecord counts records from 1, which leaves 0 free to mean that no feature record was
  // found.
  for (std::uint32_t r = 1; r <= held->recordCount && !paragraph; ++r)
    if (ch_UpdateRecord(held, r)->kind == 64) paragraph = r;
  ASSERT_NE(paragraph, 0u);
  ChUpdateRecord* record = ch_UpdateRecord(held, paragraph);
  const std::int32_t row = ch_FeatureRow(table, ch_NextFeature(table, nullptr));
  ChFeatureId* id = ch_GetFeatureId(table, row);
  ASSERT_NE(id, nullptr);
  // Copied by value, since each case overwrites the identifier in the table.
  const ChFeatureId edition3 = *id;
  // "ABCDEFGHIJ" as the identifier's ten bytes.
  const ChFeatureId edition2{'A' | 'B' << 8,
                             static_cast<std::uint32_t>('C' | 'D' << 8 | 'E' << 16) | static_cast<std::uint32_t>('F') << 24,
                             'G' | 'H' << 8, 'I' | 'J' << 8};
  char edition3Text[40];
  // Number and subdivision are padded with zeros to ten and five digits: 1234 and 5 give
  // "0000001234-00005".
  std::snprintf(edition3Text, sizeof edition3Text, "[%.2s-%010u-%05u]", ch_AgencyAcronym(edition3.agency),
                edition3.number, unsigned{edition3.subdivision});
  // "US12" and zero bytes: shown up to the first zero, the line going on.
  const ChFeatureId shortEdition2{'U' | 'S' << 8, static_cast<std::uint32_t>('1' | '2' << 8), 0, 0};
  const struct {
    const char* name;
    std::uint16_t edition;
    ChFeatureId id;
    bool edition2Loaded;
    std::string identity;
    bool links;
  } cases[] = {
      {"edition 2 with its dictionary", 2, edition2, true, "[ABCDEFGHIJ]", true},
      {"edition 2 without its dictionary", 2, edition2, false, "[ABCDEFGHIJ]", false},
      {"a short edition 2 name", 2, shortEdition2, true, "[US12]", true},
      {"edition 3 while edition 2 is loaded", 3, edition3, true, edition3Text, true},
      {"edition 3", 3, edition3, false, edition3Text, true},
  };
  for (const auto& c : cases) {
    *id = c.id;
    // The item's text comes from the record and the link is looked up in the feature table, so
    // both must hold the same identifier.
    record->featureId = *id;
    record->dictionaryId = c.edition;
    if (c.edition2Loaded) {
      DictHandle* edition2Dictionary = workspace_test::catalogueOfVersion(2);
      ASSERT_NE(edition2Dictionary, nullptr);
      ASSERT_EQ(ch_AddDictionary(edition2Dictionary), edition2Dictionary);
    }
    // The items must be built again, because the record has changed beneath them.
    updates.FillUpdates();
    // The record number counts from 1 and the lookup from 0.
    const std::string text = updates.ItemText(updates.FindUpdateRecordItem(1, static_cast<int>(paragraph) - 1));
    EXPECT_NE(text.find(c.identity), std::string::npos) << c.name << ": " << text;
    ChElementRef element = 0;
    const int found = ParseObjectReference(text, nullptr, chart, &element);
    EXPECT_EQ(found, c.links ? kObjectReferenceElement : kObjectReferenceNone) << c.name << ": " << text;
    if (c.links) {
      EXPECT_EQ(element, static_cast<ChElementRef>(row) << 8 | 64) << c.name;
    }
    // Unloading within the case matters for the next one: the rows without the dictionary follow
    // rows that loaded it.
    if (c.edition2Loaded) {
      EXPECT_EQ(ch_UnloadDictionary("version2"), 0);
    }
  }
}

// Builds a record name from its bytes: the first gives the kind and the next four the number, low
// byte first. Bytes 110, 5, 1, 0, 0 give 5 + 256 = 261, hence "VI-0000000261".
std::string recordNameText(const std::uint8_t* id) {
  const char* kind = id[0] == 110 ? "VI" : id[0] == 120 ? "VC" : id[0] == 130 ? "VE" : "";
  // The cast comes before the shift because a top byte of 128 or more would run into the sign bit
  // of an int.
  const std::uint32_t number = static_cast<std::uint32_t>(id[1] | id[2] << 8 | id[3] << 16) | static_cast<std::uint32_t>(id[4]) << 24;
  char text[32];
  std::snprintf(text, sizeof text, "%s-%010u", kind, number);
  return text;
}

TEST_F(UpdateTree, LinesNameNodesEdgesFeaturesAndPositions) {
  const ChTopology* topology = &chart->topology;
  std::uint8_t nodeId[kChElementIdSize] = {};
  std::uint8_t edgeId[kChElementIdSize] = {};
  // Kind 1 with index 5 is a node and kind 2 with index 7 an edge; the expected references below
  // are packed from these same pairs.
  ASSERT_EQ(ch_GetElementId(topology, 1, 5, nodeId), 0);
  ASSERT_EQ(ch_GetElementId(topology, 2, 7, edgeId), 0);
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t row = ch_FeatureRow(table, ch_NextFeature(table, nullptr));
  const ChFeatureId* id = ch_GetFeatureId(table, row);
  ASSERT_NE(id, nullptr);
  char featureText[64];
  // The numbers are written without padding here, so the parser must take them in this form as
  // well as the padded one.
  std::snprintf(featureText, sizeof featureText, "Insert [%s-%u-%u] BOYLAT", ch_AgencyAcronym(id->agency), id->number,
                id->subdivision);
  // Packs the index above an eight-bit kind: index 5 of kind 1 gives 5 * 256 + 1 = 1281.
  const auto ref = [](std::int32_t index, int kind) { return static_cast<ChElementRef>(index) << 8 | static_cast<ChElementRef>(kind); };
  struct Case {
    std::string text;
    int result;
    ChElementRef element;
  };
  const Case cases[] = {
      {"Modify node [" + recordNameText(nodeId) + "]", kObjectReferenceElement, ref(5, 1)},
      {"Delete EDGE [" + recordNameText(edgeId) + "]", kObjectReferenceElement, ref(7, 2)},
      {"edge [" + recordNameText(nodeId) + "]", kObjectReferenceNone, 0},  // a node's name is no edge
      {"Object [FE-" + std::to_string(ch_GetFeatureUserValue(table, row)) + "]", kObjectReferenceElement, ref(row, 64)},
      {"Object [?\?-" + std::to_string(id->number) + "-" + std::to_string(id->subdivision) + "]", kObjectReferenceNone, 0},
      {featureText, kObjectReferenceElement, ref(row, 64)},
      {"[XX-1-1] unknown agency", kObjectReferenceNone, 0},
      {"no marker at all", kObjectReferenceNone, 0},
  };
  for (const Case& c : cases) {
    ChElementRef element = 0;
    GeodGeoPoint point;
    EXPECT_EQ(ParseObjectReference(c.text, &point, chart, &element), c.result) << c.text;
    // On a miss only the result counts; nothing is asked of the element then.
    if (c.result == kObjectReferenceElement) {
      EXPECT_EQ(element, c.element) << c.text;
    }
  }
  GeodGeoPoint point;
  ASSERT_EQ(ParseObjectReference("47°30'N 122°15'W", &point, chart, nullptr), kObjectReferencePoint);
  // Minutes are sixtieths of a degree, so 47°30' is 47.5. The result is in radians, and west
  // longitudes are negative.
  EXPECT_NEAR(point.lat, 47.5 * M_PI / 180, 1e-9);
  EXPECT_NEAR(point.lon, -122.25 * M_PI / 180, 1e-9);
  // The same text names nothing when there is no point to receive the position.
  EXPECT_EQ(ParseObjectReference("47°30'N 122°15'W", nullptr, chart, nullptr), kObjectReferenceNone);
}

}  // namespace
