// Every class of the interpreter chain against the reference list of built-in
// keys (tests/data/script/builtin_keys.txt): its rows in id order, their
// runners, what registration through the most derived class makes of them,
// and the group runners' cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bridge/application_proc.h"
#include "bridge/builtin_call.h"
#include "tests/common/test_paths.h"
#include "tests/script/core/test_proc.h"

namespace builtin_rows_test {

// One row as the checks see it, whatever class it belongs to.
struct RowView {
  std::string key;  // "-" for a retired place, as the list writes it
  bool hasRunner = false;
  bool runsGroup = false;
  int arity = 0;
};

struct Level {
  std::string name;
  int base = 0;
  std::vector<RowView> rows;
};

template <class Owner>
Level levelOf(const char* name, int base) {
  Level level{name, base, {}};
  for (const BuiltinRow<Owner>& row : Owner::Builtins()) {
    level.rows.push_back({row.key.Retired() ? "-" : std::string(row.key.View()),
                          row.run != nullptr || row.runGroup != nullptr, row.runGroup != nullptr, row.key.Arity()});
  }
  return level;
}

// The chain from its base to the workbench's class.
std::vector<Level> chain() {
  return {levelOf<kwxProc>("kwxProc", kwxProc::kBuiltinBase),
          levelOf<kwxWin32>("kwxWin32", kwxWin32::kWin32Base),
          levelOf<kwxComDB>("kwxComDB", kwxComDB::kComDBBase),
          levelOf<CtxProc>("CtxProc", CtxProc::kCtxBase),
          levelOf<kwxComAuto>("kwxComAuto", kwxComAuto::kComAutoBase),
          levelOf<ApplicationProc>("ApplicationProc", ApplicationProc::kApplicationBase)};
}

// The list's blocks: "[class base]" and one key a line; '#' starts a comment.
std::vector<Level> referenceList() {
  std::ifstream in(kwtest::testDataDir() / "script" / "builtin_keys.txt");
  EXPECT_TRUE(in) << "builtin_keys.txt is missing";
  std::vector<Level> blocks;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      std::istringstream header(line.substr(1, line.find(']') - 1));
      Level& block = blocks.emplace_back();
      header >> block.name >> std::hex >> block.base;
      continue;
    }
    if (blocks.empty()) {
      ADD_FAILURE() << "a key before the first block: " << line;
      continue;
    }
    blocks.back().rows.push_back({line});
  }
  return blocks;
}

std::string idText(int id) {
  std::ostringstream text;
  text << "0x" << std::hex << id;
  return text.str();
}

TEST(BuiltinRows, EveryClassHasTheRowsOfTheReferenceList) {
  const std::vector<Level> levels = chain();
  const std::vector<Level> reference = referenceList();
  ASSERT_EQ(reference.size(), levels.size());
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const Level& level = levels[l];
    const Level& expected = reference[l];
    EXPECT_EQ(level.name, expected.name);
    EXPECT_EQ(idText(level.base), idText(expected.base)) << level.name;
    // A key that differs in its name or its number of arguments, a row
    // missing or added without its line: the ids of the rows after it move.
    EXPECT_EQ(level.rows.size(), expected.rows.size()) << level.name;
    for (std::size_t k = 0; k < std::min(level.rows.size(), expected.rows.size()); ++k) {
      EXPECT_EQ(level.rows[k].key, expected.rows[k].key)
          << level.name << " row " << k << ", id " << idText(level.base + static_cast<int>(k) + 1);
    }
  }
}

TEST(BuiltinRows, EveryRowHasARunnerAndNoClassRepeatsAKey) {
  // The one repeat the chart context's table has always had: the earlier row
  // keeps the key.
  const std::set<std::pair<std::string, std::string>> knownRepeats = {{"CtxProc", "chUpdateArea*2"}};
  for (const Level& level : chain()) {
    std::set<std::string> seen;
    for (std::size_t k = 0; k < level.rows.size(); ++k) {
      const RowView& row = level.rows[k];
      if (row.key == "-") {
        EXPECT_FALSE(row.hasRunner) << level.name << " retired row " << k;
        continue;
      }
      EXPECT_TRUE(row.hasRunner) << level.name << " " << row.key;
      if (!seen.insert(row.key).second) {
        EXPECT_TRUE(knownRepeats.contains({level.name, row.key})) << level.name << " repeats " << row.key;
      }
    }
  }
}

TEST(BuiltinRows, NamesReachTheLastClassThatHasThem) {
  // Expected ids: a class's first row of a key, replaced by a later class's.
  std::map<std::string, int> expected;
  std::map<std::string, std::vector<std::string>> classesOf;
  for (const Level& level : chain()) {
    std::set<std::string> own;
    for (std::size_t k = 0; k < level.rows.size(); ++k) {
      const std::string& key = level.rows[k].key;
      if (key == "-" || !own.insert(key).second) continue;
      expected[key] = level.base + static_cast<int>(k) + 1;
      classesOf[key].push_back(level.name);
    }
  }
  script_test::Recording<ApplicationProc> proc;
  for (const auto& [key, id] : expected) EXPECT_EQ(idText(proc.LookupBuiltin(key)), idText(id)) << key;
  // A key in two classes hides the lower one's built-in from scripts: only
  // the two the workbench replaces on purpose may.
  std::map<std::string, std::vector<std::string>> shared;
  for (const auto& [key, classes] : classesOf)
    if (classes.size() > 1) shared[key] = classes;
  const std::map<std::string, std::vector<std::string>> replaced = {
      {"GetStartPath*0", {"kwxProc", "ApplicationProc"}},
      {"chUpdatePresentation*1", {"CtxProc", "ApplicationProc"}},
  };
  EXPECT_EQ(shared, replaced);
}

TEST(BuiltinRows, TheIdsHostsFindWhenCompiledAreThoseScriptsReach) {
  // The Java natives run the built-ins of these two tables by ids found when
  // they are compiled: each must be the id a script's call of the key runs.
  script_test::Recording<ApplicationProc> proc;
  int keys = 0;
  for (const Level& level : chain()) {
    if (level.name != "CtxProc" && level.name != "ApplicationProc") continue;
    for (const RowView& row : level.rows) {
      if (row.key == "-") continue;
      ++keys;
      EXPECT_EQ(idText(java_bridge::NativeBuiltinId(row.key)), idText(proc.LookupBuiltin(row.key))) << row.key;
    }
  }
  EXPECT_GT(keys, 100);
  EXPECT_EQ(java_bridge::NativeBuiltinId("StrLen*1"), 0);  // a key of another class
  // The application's row of a key both tables have.
  static_assert(java_bridge::BuiltinCall("chUpdatePresentation*1").id ==
                ApplicationProc::kApplicationBase +
                    BuiltinPosition(ApplicationProc::kBuiltinRows, "chUpdatePresentation*1"));
}

TEST(BuiltinRows, GroupRowsReachACaseOfTheirGroup) {
  // A group runner answers -1 for a row it has no case for. Called with
  // zeros, every grouped built-in either runs or stops at an argument of
  // another type, neither of which is -1; none of them draws on a device,
  // asks the user or touches a file with these arguments.
  script_test::Recording<ApplicationProc> proc;
  int groupRows = 0;
  for (const Level& level : chain()) {
    for (std::size_t k = 0; k < level.rows.size(); ++k) {
      const RowView& row = level.rows[k];
      if (!row.runsGroup) continue;
      ++groupRows;
      const int depth = proc.ValueStack().Count();
      for (int a = 0; a < row.arity; ++a) proc.PushInt(0);
      const int id = level.base + static_cast<int>(k) + 1;
      EXPECT_NE(proc.CallBuiltin(id), -1) << level.name << " " << row.key << ": its group has no case for it";
      while (proc.ValueStack().Count() > depth) proc.ValueStack().Drop();
    }
  }
  EXPECT_GT(groupRows, 0);
}

}  // namespace builtin_rows_test
