// The eight queried-object sets of the editor document: toggling, the
// active set, Set Query with Intersect and Combine, clearing and deleting
// the queried objects.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <numeric>
#include <sstream>

#include "chart/model/attr_list.h"
#include "chart/model/chart_digests.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/editor/query_fixture.h"

namespace editor_test {
namespace {

using editor::DraskQuery;
using editor::DraskQueryItem;
using platform::ui::kIdCancel;
using platform::ui::kIdNo;
using platform::ui::kIdOk;
using platform::ui::kIdYes;

// The document with its dialogs and its tree answered and recorded.
class QueryDoc : public HarnessDoc {
 public:
  std::deque<int> dialogAnswers;  // of the query dialog
  int listChoice = -1;
  std::string listCaption, listItems;
  bool tree = false;

  std::function<void()> duringDialog;  // what the user does in the dialog

  int RunQueryDialog(editor::QueryContainer&) override {
    calls.push_back("QueryDialog");
    if (duringDialog) duringDialog();
    if (dialogAnswers.empty()) return kIdCancel;
    const int answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }
  int ChooseFromList(const std::string& caption, const std::string& items) override {
    listCaption = caption;
    listItems = items;
    return listChoice;
  }
  void RunBatchEdit(int set) override { calls.push_back("BatchEdit " + std::to_string(set)); }
  bool HasEditorTree() const override { return tree; }
  void RefreshQueriedGroup(int set) override { calls.push_back("Group " + std::to_string(set)); }
  void RelabelQueriedGroups(int previous, int current) override {
    calls.push_back("Relabel " + std::to_string(previous) + " " + std::to_string(current));
  }
  void CollapseEditorTree() override { calls.push_back("Collapse"); }
  void RefreshTreeFromChangeLog() override {
    calls.push_back("TreeLog");
    loggedChanges = GetActiveChart()->topology.tables->changeLogCount;
  }
  void UpdateChartPresentation(_chart_*) override { calls.push_back("Presentation"); }
  void RedrawViews(int rebuild) override { calls.push_back("Redraw " + std::to_string(rebuild)); }
  // Real snapshots, recorded.
  int PushUndo() override {
    calls.push_back("PushUndo");
    return DraskEditorDoc::PushUndo();
  }
  void DropUnchangedUndo() override {
    calls.push_back("DropUnchangedUndo");
    DraskEditorDoc::DropUnchangedUndo();
  }
  bool HasUndo() const override { return DraskEditorDoc::HasUndo(); }
  void StartProgress(std::string_view caption, int total) override {
    progress.push_back(std::string(caption) + " " + std::to_string(total));
  }
  void StepProgress() override { ++progressSteps; }
  void FinishProgress() override { progress.push_back("finished after " + std::to_string(progressSteps)); }
  std::int32_t loggedChanges = 0;
  std::vector<std::string> progress;
  int progressSteps = 0;
};

class QueriedSetsTest : public QueryTest {
 protected:
  // Dictionaries a test opened for its own classes, closed once the chart
  // whose features use them is gone.
  void TearDown() override {
    QueryTest::TearDown();
    for (DictHandle* dictionary : ownDictionaries) Dict_Close(dictionary);
    ownDictionaries.clear();
  }
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<QueryDoc>(); }
  QueryDoc& qdoc() { return static_cast<QueryDoc&>(*doc); }

  std::vector<std::int32_t> features(int n, std::uint16_t code = 1651) {
    std::vector<std::int32_t> rows;
    for (int i = 0; i < n; ++i) rows.push_back(feature(code));
    return rows;
  }
  // Binds container 0 and gives it one current query over the object class.
  DraskQuery& currentQuery(std::vector<std::uint8_t> classes) {
    programFolderIsTheTestFolder();
    EXPECT_EQ(doc->ContainerForDictionary(paper), 0);
    editor::QueryContainer& container = doc->QueryContainerAt(0);
    container.SetCurrentIndex(container.NewQuery());
    DraskQuery& query = *container.Current();
    DraskQueryItem objectClass(query.DictionarySlot());
    objectClass.SetAttribute(editor::kQueryObjectClass);
    classes.insert(classes.begin(), static_cast<std::uint8_t>(classes.size()));
    objectClass.SetValue(classes);
    query.items = {objectClass};
    return query;
  }
  std::vector<DictHandle*> ownDictionaries;

  std::vector<std::string> callsFrom(std::size_t first) const {
    return {doc->calls.begin() + static_cast<std::ptrdiff_t>(first), doc->calls.end()};
  }
};

TEST_F(QueriedSetsTest, TogglingTakesRowsOutAndPutsRowsIn) {
  doc->AddRemoveQueried(2, {6});
  doc->QueriedSet(2).colour = 0xFF;
  doc->calls.clear();
  doc->AddRemoveQueried(2, {4, 4, 6});
  EXPECT_EQ(doc->QueriedRows(2), std::vector<std::int32_t>{4});
  EXPECT_TRUE(doc->QueriedSet(2).inUse);
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"Group 2", "Redraw 0"})) << "a coloured set is drawn again";

  doc->calls.clear();
  doc->AddRemoveQueried(2, {4});
  EXPECT_FALSE(doc->QueriedSet(2).inUse) << "toggled empty";
  EXPECT_EQ(doc->QueriedSet(2).colour, -1);
  doc->QueriedSet(3).queriedPresentation = true;
  doc->AddRemoveQueried(3, {1});
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"Group 2", "Redraw 0", "Group 3", "Presentation", "Redraw 1"}));
}

TEST_F(QueriedSetsTest, TheFreeSetIsTheActiveOneElseTheFirstNotInUse) {
  EXPECT_EQ(doc->FindFreeQuerySet(true), 0);
  for (int set = 0; set < 7; ++set) doc->AddRemoveQueried(set, {set + 1});
  EXPECT_EQ(doc->FindFreeQuerySet(true), 7);
  doc->AddRemoveQueried(7, {9});
  EXPECT_EQ(doc->FindFreeQuerySet(false), -1);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(doc->FindFreeQuerySet(true), -1);
  EXPECT_EQ(questions, std::vector<std::string>{"You may open up to 8 queries simultaneously"});

  doc->calls.clear();
  EXPECT_EQ(doc->SetActiveQuerySet(3), 0);
  EXPECT_EQ(doc->FindFreeQuerySet(true), 2) << "the active set, in use or not";
  EXPECT_EQ(doc->SetActiveQuerySet(3), 3);
  EXPECT_EQ(doc->SetActiveQuerySet(5), 3);
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"Relabel 0 3", "Relabel 3 5"}));

  doc->calls.clear();
  doc->QueriedSet(1).queriedPresentation = true;
  doc->QueriedSet(4).colour = 7;
  command(editor::kCmdClearQueried);
  EXPECT_EQ(doc->GetActiveQuerySet(), 0);
  for (int set = 0; set < 8; ++set) EXPECT_FALSE(doc->QueriedSet(set).inUse) << set;
  EXPECT_EQ(doc->QueriedSet(4).colour, -1);
  EXPECT_FALSE(doc->QueriedSet(1).queriedPresentation);
  EXPECT_EQ(callsFrom(1),
            (std::vector<std::string>{"Group 7", "Group 6", "Group 5", "Presentation", "Redraw 1", "Group 4", "Group 3",
                                      "Group 2", "Presentation", "Redraw 1", "Group 1", "Group 0"}));
}

TEST_F(QueriedSetsTest, ThePresentedSetIsTheHighestInUseWithQueriedPresentation) {
  EXPECT_FALSE(doc->QueriedPresentationReferences());
  doc->AddRemoveQueried(1, {3});
  doc->AddRemoveQueried(5, {8, 9});
  doc->QueriedSet(1).queriedPresentation = true;
  doc->QueriedSet(5).queriedPresentation = true;
  doc->QueriedSet(6).queriedPresentation = true;  // not in use
  const auto presented = doc->QueriedPresentationReferences();
  ASSERT_TRUE(presented);
  EXPECT_EQ(*presented, doc->QueriedSet(5).references);
}

TEST_F(QueriedSetsTest, SetQueryCombinesTheResultWithTheSet) {
  const auto symbols = features(3, 1651);  // objcls 1
  const auto lines = features(2, 1652);    // objcls 2
  DraskQuery& query = currentQuery({1});
  doc->SetActiveQuerySet(1);  // Set Query fills the active set, in use or not

  struct Case {
    const char* what;
    std::vector<std::int32_t> before;  // the set's rows, none: not in use
    bool intersect, combine;
    std::vector<std::int32_t> after;
  };
  const std::vector<Case> cases = {
      {"set", {lines[0]}, false, false, symbols},
      {"intersect with a set not in use", {}, true, false, symbols},
      {"intersect", {symbols[1], lines[1]}, true, false, {symbols[1]}},
      {"combine", {symbols[2], lines[0]}, false, true, {symbols[0], symbols[1], symbols[2], lines[0]}},
  };
  for (const Case& c : cases) {
    doc->ClearQuerySet(0);
    if (!c.before.empty()) doc->AddRemoveQueried(0, c.before);
    query.intersect = c.intersect;
    query.combine = c.combine;
    qdoc().dialogAnswers = {kIdOk};
    command(editor::kCmdSetQuery);
    EXPECT_EQ(doc->QueriedRows(0), c.after) << c.what;
    EXPECT_TRUE(doc->QueriedSet(0).inUse) << c.what;
  }
  EXPECT_TRUE(questions.empty());
  // Combine of {3, 7} with a result of {7, 9}.
  DraskQuery& byNumber = query;
  byNumber.combine = 1;
  byNumber.intersect = 0;
  byNumber.items = {};
  for (const std::int32_t row : {symbols[0], lines[1]}) {
    DraskQueryItem number(byNumber.DictionarySlot());
    number.SetAttribute(editor::kQueryFeatureNumber);
    number.SetInt32Value(row + 1);
    number.connector = editor::kConnectOr;
    byNumber.items.push_back(number);
  }
  doc->ClearQuerySet(0);
  doc->AddRemoveQueried(0, {symbols[2], lines[1]});
  qdoc().dialogAnswers = {kIdOk};
  command(editor::kCmdSetQuery);
  EXPECT_EQ(doc->QueriedRows(0), (std::vector<std::int32_t>{symbols[0], symbols[2], lines[1]}));
}

TEST_F(QueriedSetsTest, AQueryLoadedIntoAnotherContainerIsTheOneEvaluated) {
  const std::vector<std::int32_t> symbols = features(2, 1651);
  const std::vector<std::int32_t> lines = features(2, 1652);
  currentQuery({1});
  // The dialog loaded a query of another dictionary: it shows container 1 now.
  editor::QueryContainer& other = doc->QueryContainerAt(1);
  other.SetDictionary(paper);
  other.SetCurrentIndex(other.NewQuery());
  DraskQueryItem lineClass(other.Current()->DictionarySlot());
  lineClass.SetAttribute(editor::kQueryObjectClass);
  lineClass.SetValue({1, 2});
  other.Current()->items = {lineClass};
  qdoc().duringDialog = [&] { doc->ShownQueryContainer() = 1; };
  qdoc().dialogAnswers = {kIdOk};
  command(editor::kCmdSetQuery);
  EXPECT_EQ(doc->QueriedRows(0), lines);
  other.SetDictionary(nullptr);
}

TEST_F(QueriedSetsTest, AnEmptyResultIsShownOnlyWhenTheUserWantsIt) {
  features(2, 1651);
  currentQuery({3});  // no areas in the chart
  const std::string question = "No objects are found... Show Queried Objects tree anyway?";
  struct Case {
    const char* what;
    std::deque<int> dialog;
    std::deque<int> box;
    bool stored;
    int dialogs;
  };
  const std::vector<Case> cases = {
      {"yes shows the empty set", {kIdOk}, {kIdYes}, true, 1},
      {"cancel ends", {kIdOk}, {kIdCancel}, false, 1},
      {"no reopens the dialog, cancelled there", {kIdOk, kIdCancel}, {kIdNo}, false, 2},
      {"no, then the dialog's OK evaluates again", {kIdOk, kIdOk}, {kIdNo, kIdYes}, true, 2},
  };
  for (const Case& c : cases) {
    doc->ClearQuerySet(0);
    doc->calls.clear();
    questions.clear();
    qdoc().dialogAnswers = c.dialog;
    answers = c.box;
    command(editor::kCmdSetQuery);
    EXPECT_EQ(doc->QueriedSet(0).inUse, c.stored) << c.what;
    EXPECT_TRUE(doc->QueriedRows(0).empty()) << c.what;
    EXPECT_EQ(std::count(doc->calls.begin(), doc->calls.end(), "QueryDialog"), c.dialogs) << c.what;
    EXPECT_EQ(questions, std::vector<std::string>(c.box.size(), question)) << c.what;
  }
}

TEST_F(QueriedSetsTest, SetQueryStopsWithoutAFreeSetOrDialogOk) {
  features(2, 1651);
  currentQuery({1});
  for (int set = 0; set < 8; ++set) doc->AddRemoveQueried(set, {90 + set});
  qdoc().dialogAnswers = {kIdOk};
  command(editor::kCmdSetQuery);
  EXPECT_EQ(questions, std::vector<std::string>{"You may open up to 8 queries simultaneously"});
  EXPECT_EQ(std::count(doc->calls.begin(), doc->calls.end(), "QueryDialog"), 0);

  doc->ClearQuerySet(4);
  qdoc().dialogAnswers = {kIdCancel};
  command(editor::kCmdSetQuery);
  EXPECT_FALSE(doc->QueriedSet(4).inUse) << "the dialog was cancelled";
}

TEST_F(QueriedSetsTest, AChartOfTwoDictionariesAsksWhichOne) {
  features(1, 1651);
  DictHandle* s57 = ch_DictionaryById(3);
  ASSERT_NE(s57, nullptr);
  ASSERT_NE(ch_CreateFeature(static_cast<std::uint16_t>(Dict_GetItemCode(Dict_GetObjectItem(0, s57), s57)),
                             table(), s57),
            nullptr);
  programFolderIsTheTestFolder();
  DraskEditorDoc::RememberedQueryDictionary() = 3;
  qdoc().listChoice = -1;
  command(editor::kCmdSetQuery);
  EXPECT_EQ(qdoc().listCaption, "Select Dictionary");
  EXPECT_EQ(qdoc().listItems, std::string(Dict_GetTitle(paper)) + "|~~init~~" + Dict_GetTitle(s57));
  EXPECT_EQ(doc->QueryContainerAt(0).Dictionary(), nullptr) << "cancelled before a container was bound";

  qdoc().listChoice = 0;
  command(editor::kCmdSetQuery);
  EXPECT_EQ(DraskEditorDoc::RememberedQueryDictionary(), 1650);
  EXPECT_EQ(Dict_GetVersion(doc->QueryContainerAt(0).Dictionary()), 1650);
  qdoc().listChoice = 1;
  command(editor::kCmdSetQuery);
  EXPECT_EQ(Dict_GetVersion(doc->QueryContainerAt(1).Dictionary()), 3) << "the next container for another version";
  DraskEditorDoc::RememberedQueryDictionary() = 0;
}

TEST_F(QueriedSetsTest, AllContainersBoundElsewhereRefuseAnotherDictionary) {
  DictHandle* own = openSource(sourceWithClasses(2, 7500, true), "Own");
  ASSERT_NE(own, nullptr);
  for (int i = 0; i < DraskEditorDoc::kQueryContainerCount; ++i) doc->QueryContainerAt(i).SetDictionary(own);
  EXPECT_EQ(doc->ContainerForDictionary(own), 0);
  EXPECT_EQ(doc->ContainerForDictionary(paper), -1);
  for (int i = 0; i < DraskEditorDoc::kQueryContainerCount; ++i) doc->QueryContainerAt(i).SetDictionary(nullptr);
  Dict_Close(own);
  EXPECT_EQ(questions, std::vector<std::string>{"Too many dictionaries already used! Cannot perform query..."});
}

TEST_F(QueriedSetsTest, ChangingTheClassOfTheMembersDropsWhatTheNewClassLacks) {
  DictHandle* own = openSource(
      "int4 version 7700;\nstring title \"Own\";\nidcode ListOfAllObjects { WIDE NARROW };\n"
      "idcode ListOfAllAttributes { DEPTH NAME };\n"
      "WIDE { uint2 dx90code 7101; string title \"Wide\"; idcode group_A { DEPTH NAME }; }\n"
      "NARROW { uint2 dx90code 7102; string title \"Narrow\"; idcode group_A { DEPTH }; }\n"
      "DEPTH { uint2 dx90code 7001; string title \"Depth\"; byte type 3; }\n"
      "NAME { uint2 dx90code 7002; string title \"Name\"; byte type 8; }\n",
      "Own");
  ASSERT_NE(own, nullptr);
  ownDictionaries.push_back(own);
  auto make = [&](double depth, const char* name) {
    ChFeature* f = ch_CreateFeature(7101, table(), own);
    EXPECT_EQ(ch_EditSetAttr(f, 7001, &depth, own, table(), kChSetReplace), 0);
    if (name) {
      EXPECT_EQ(ch_EditSetAttr(f, 7002, name, own, table(), kChSetReplace), 0);
    }
    return ch_FeatureRow(table(), f);
  };
  const std::int32_t a = make(5, "x"), b = make(7, nullptr), outsider = make(5, "x");
  // The outsider shares a's attribute block, as identical features may.
  ch_FeatureAt(table(), outsider)->block = ch_FeatureAt(table(), a)->block;
  const std::int32_t paperMember = feature(1651);

  doc->AddRemoveQueried(0, {a, b, paperMember});
  qdoc().listChoice = 1;
  doc->ChangeQueriedClass(0);
  EXPECT_EQ(questions, std::vector<std::string>{"All queried objects must belong to the same dictionary"});
  EXPECT_EQ(ch_GetFeatureCode(ch_FeatureAt(table(), a)), 7101) << "nothing changed";

  doc->AddRemoveQueried(0, {paperMember});
  doc->calls.clear();
  doc->ChangeQueriedClass(0);
  EXPECT_EQ(qdoc().listCaption, "Select new object class");
  EXPECT_EQ(qdoc().listItems, "Wide|Narrow");
  for (const std::int32_t row : {a, b}) {
    const ChFeature* f = ch_FeatureAt(table(), row);
    EXPECT_EQ(ch_GetFeatureCode(f), 7102) << row;
    std::uint8_t type = 0;
    EXPECT_NE(ch_GetFeatureAttr(f, 7001, own, &type, nullptr), nullptr) << "the depth stays";
    EXPECT_EQ(ch_GetFeatureAttr(f, 7002, own, &type, nullptr), nullptr) << "the name goes";
  }
  const ChFeature* kept = ch_FeatureAt(table(), outsider);
  std::uint8_t type = 0;
  EXPECT_EQ(ch_GetFeatureCode(kept), 7101) << "a feature outside the set keeps its class";
  EXPECT_NE(ch_GetFeatureAttr(kept, 7002, own, &type, nullptr), nullptr) << "and its name";
  EXPECT_EQ(std::count(doc->calls.begin(), doc->calls.end(), "PushUndo"), 1) << "one undo step";

  qdoc().listChoice = -1;
  doc->calls.clear();
  doc->ChangeQueriedClass(0);
  EXPECT_EQ(std::count(doc->calls.begin(), doc->calls.end(), "PushUndo"), 0) << "cancelled";
}

// --- Deleting queried objects ---------------------------------------------------------

class DeleteQueriedTest : public QueriedSetsTest {
 protected:
  // Points on nodes, lines and areas with INFORM values shared by pairs, so
  // deleting changes attribute-block use counts.
  std::vector<std::int32_t> populate(int n) {
    std::vector<std::int32_t> rows;
    for (int i = 0; i < n; ++i) {
      const int x = 10 + (i % 90) * 100, y = 10 + (i / 90) * 100;
      std::int32_t row = -1;
      switch (i % 3) {
        case 0:
          row = feature(1651);
          setGeometry(row, node({x, y}));
          break;
        case 1:
          row = feature(1652);
          setGeometry(row, line({x, y}, {x + 40, y + 40}));
          break;
        default:
          row = feature(1653);
          setGeometry(row, square({x, y}, 40));
          break;
      }
      setText(row, "v" + std::to_string(i / 2));
      rows.push_back(row);
    }
    return rows;
  }
  std::string state() {
    std::ostringstream out;
    out << "fingerprint " << ch_ChartFingerprint(chart) << " live " << ch_FeatureCount(table()) << " lines "
        << chart->topology.tables->lines.live << " areas " << chart->topology.tables->areas.live << " nodes "
        << chart->topology.tables->nodes.live << " blocks";
    for (ChFeature* f = ch_NextFeature(table(), nullptr); f; f = ch_NextFeature(table(), f))
      out << ' ' << ch_AttrBlockUsers(table(), f->block);
    return out.str();
  }
};

TEST_F(DeleteQueriedTest, QuestionsFollowTheCountAndTheTree) {
  const auto rows = populate(300);
  doc->AddRemoveQueried(0, rows);
  struct Case {
    bool tree;
    std::string question;
    bool collapses;
  };
  const Case cases[] = {
      {false, "You are going to delete 300 object(s). Are you sure?", false},
      {true, "You are going to delete 300 object(s). Are you sure?\n\n(Warning: whole tree will be collapsed)", true},
  };
  const std::string before = state();
  for (const Case& c : cases) {
    qdoc().tree = c.tree;
    questions.clear();
    doc->calls.clear();
    answers = {kIdNo};
    doc->DeleteQueried(0);
    EXPECT_EQ(questions, std::vector<std::string>{c.question});
    EXPECT_EQ(state(), before) << "No deletes nothing";
    EXPECT_TRUE(doc->calls.empty());
  }
  doc->ClearQuerySet(0);
  doc->AddRemoveQueried(0, {rows[0]});
  ch_DeleteFeature(chart, rows[0]);
  questions.clear();
  doc->DeleteQueried(0);
  EXPECT_EQ(questions, std::vector<std::string>{"No queried objects - nothing to do!"});
}

TEST_F(DeleteQueriedTest, AtMostFiveHundredThousandGoAtOnceTheHighestFirst) {
  // The table sized at once, as a reader fills it (creating one by one
  // would search for a free user value each time).
  std::vector<std::int32_t> rows(500002);
  std::iota(rows.begin(), rows.end(), 0);
  ASSERT_EQ(ch_AllocFeatures(1651, table(), static_cast<std::int32_t>(rows.size()), paper), 0);
  for (const std::int32_t row : rows) ch_FeatureAt(table(), row)->flags |= kChFeatureLive;
  table()->liveCount = static_cast<std::int32_t>(rows.size());
  doc->AddRemoveQueried(0, rows);
  qdoc().tree = true;
  answers = {kIdYes};
  doc->DeleteQueried(0);
  EXPECT_EQ(questions, std::vector<std::string>{"You are going to delete 500002 object(s). Are you sure?"
                                                "\n\nAttention!!! Only first 500000 will be deleted!!!"
                                                "\n\n(Warning: whole tree will be collapsed)"});
  EXPECT_EQ(ch_FeatureCount(table()), 2);
  EXPECT_FALSE(ch_IsRowFree(table(), rows[0]));
  EXPECT_FALSE(ch_IsRowFree(table(), rows[1]));
  EXPECT_TRUE(ch_IsRowFree(table(), rows[2]));
}

TEST_F(DeleteQueriedTest, BulkAndLoggedDeletionLeaveTheSameChart) {
  const auto rows = populate(300);
  std::vector<std::int32_t> chosen;
  for (std::size_t i = 0; i < rows.size(); i += 2) chosen.push_back(rows[i]);  // 150 of them
  const std::vector<std::int32_t> more(rows.begin(), rows.begin() + 270);

  // The same deletion once logged (no tree) and once in bulk (a tree, more than 256).
  std::vector<std::string> results;
  for (const bool tree : {false, true}) {
    const std::string before = state();
    doc->AddRemoveQueried(0, more);
    qdoc().tree = tree;
    doc->calls.clear();
    qdoc().progress.clear();
    qdoc().progressSteps = 0;
    answers = {kIdYes};
    doc->DeleteQueried(0);
    results.push_back(state());
    // The deletion shows its progress; the logged one object by object.
    EXPECT_EQ(qdoc().progress, (std::vector<std::string>{"Deleting... 270", tree ? "finished after 0" : "finished after 270"}));
    std::vector<std::string> expected;
    if (tree) expected.push_back("Collapse");
    expected.insert(expected.end(), {"PushUndo", "Group 0"});
    if (!tree) expected.push_back("TreeLog");
    expected.insert(expected.end(), {"DropUnchangedUndo", "Presentation", "Redraw 1"});
    EXPECT_EQ(doc->calls, expected) << (tree ? "bulk" : "logged");
    EXPECT_FALSE(doc->QueriedSet(0).inUse);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->UndoCount(), 1u) << "one undo step";
    if (!tree) {
      EXPECT_GE(qdoc().loggedChanges, 270) << "every deleted object in the change log";
    }
    EXPECT_EQ(ch_FeatureCount(table()), 30);
    EXPECT_EQ(chart->topology.tables->lines.live, 10 + 0) << "lines of the deleted objects go";
    EXPECT_EQ(chart->topology.tables->nodes.live, static_cast<int>(rows.size() / 3 * 4)) << "nodes stay";
    // Back to the start for the other way.
    doc->calls.clear();
    ASSERT_EQ(doc->Undo(), 1);
    EXPECT_EQ(state(), before);
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace editor_test
