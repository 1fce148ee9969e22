// The layers are checked, not hoped for: every quoted include of every library
// folder must point at a folder listed before it in the top-level
// CMakeLists.txt, the console programs see only the stream library and the
// platform layer, and the stream library's shared core never reaches into one
// program's forms. The include path exports the repository root, so nothing
// but this test stops an upward include.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_paths.h"

namespace {

namespace fs = std::filesystem;

// The folders of the first kw_add_subdirectories(...) call, lowest layer first.
std::vector<std::string> layerOrder(const std::string& cmakeText) {
  const std::string call = "kw_add_subdirectories(";
  const auto start = cmakeText.find(call);
  if (start == std::string::npos) return {};
  const auto end = cmakeText.find(')', start);
  std::istringstream words(cmakeText.substr(start + call.size(), end - start - call.size()));
  std::vector<std::string> folders;
  for (std::string word; words >> word;) folders.push_back(word);
  return folders;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The listed folder a path lies in: the longest entry that is the path or a
// folder above it, so a nested layer ("formats/raster_view") can sit above
// the layers that follow its parent; the first component when none is listed.
std::string layerOf(const std::vector<std::string>& order, const std::string& path) {
  std::string best;
  for (const auto& folder : order) {
    if ((path == folder || startsWith(path, folder + "/")) && folder.size() > best.size()) best = folder;
  }
  return best.empty() ? path.substr(0, path.find('/')) : best;
}

std::string joined(const std::vector<std::string>& folders) {
  std::string text;
  for (const auto& folder : folders) text += (text.empty() ? "" : ", ") + folder;
  return text;
}

// The folders the console programs may include besides their own.
const std::vector<std::string> kConsoleAllowed = {"platform", "kwlib"};
const std::vector<std::string> kConsolePrograms = {"maptool", "qc"};
// The stream library's per-program forms: neither sees the other, the shared
// core sees neither.
const std::vector<std::string> kProgramForms = {"kwlib/workbench/", "kwlib/maptool/"};

// Why the include breaks the layering, or nothing when it is allowed. Both
// paths are relative to the repository root; includes of folders outside the
// list (system headers, tests/) are not the layers' business.
std::optional<std::string> brokenRule(const std::vector<std::string>& order, const std::string& including,
                                      const std::string& included) {
  const std::string from = layerOf(order, including);
  const std::string to = layerOf(order, included);
  const auto fromAt = std::find(order.begin(), order.end(), from);
  const auto toAt = std::find(order.begin(), order.end(), to);
  if (fromAt == order.end() || toAt == order.end()) return std::nullopt;
  if (toAt > fromAt)
    return from + " may include only folders listed before it in the top-level CMakeLists.txt (" +
           joined({order.begin(), fromAt}) + ")";
  if (std::count(kConsolePrograms.begin(), kConsolePrograms.end(), from) && to != from &&
      !std::count(kConsoleAllowed.begin(), kConsoleAllowed.end(), to))
    return "the console program " + from + " may include only " + joined(kConsoleAllowed) + " and itself";
  for (const auto& forms : kProgramForms) {
    if (!startsWith(included, forms) || startsWith(including, forms) || from != "kwlib") continue;
    return "only " + forms + " includes its own program forms; the shared stream library and the other "
           "program's forms stay independent of them";
  }
  return std::nullopt;
}

std::vector<std::string> quotedIncludes(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::ifstream in(file);
  std::vector<std::string> paths;
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, match, include)) paths.push_back(match[1]);
  return paths;
}

bool isSource(const fs::path& file) {
  const auto ext = file.extension();
  return ext == ".h" || ext == ".cpp" || ext == ".inc";
}

fs::path sourceRoot() { return kwtest::testDataDir().parent_path().parent_path(); }

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LayerOrder, RulesNameWhatTheyForbid) {
  const std::vector<std::string> order = {"platform", "support", "chart",  "formats", "presentation",
                                          "formats/raster_view", "script", "kwlib", "app", "maptool", "qc"};
  struct Case {
    const char* name;
    const char* including;
    const char* included;
    const char* ruleMentions;  // null: allowed
  };
  const Case cases[] = {
      {"downward", "chart/model/a.cpp", "support/tool/tool.h", nullptr},
      {"same folder", "kwlib/text/a.cpp", "kwlib/array/c_array.h", nullptr},
      {"upward", "support/tool/a.cpp", "chart/model/model.h", "support may include only"},
      {"upward names the allowed folders", "chart/x.h", "kwlib/a.h", "(platform, support)"},
      {"lowest reaches nothing above", "platform/win/a.cpp", "support/x.h", "()"},
      {"outside the list", "kwlib/a.cpp", "tests/common/test_paths.h", nullptr},
      {"system header", "kwlib/a.cpp", "zlib.h", nullptr},
      {"console program on the stream library", "maptool/commands.cpp", "kwlib/maptool/kwlib.h", nullptr},
      {"console program on the platform", "qc/main.cpp", "platform/win/files.h", nullptr},
      {"console program on support", "maptool/a.cpp", "support/tool/tool.h", "console program maptool"},
      {"console program on the workbench", "maptool/a.cpp", "app/main_window.h", "console program maptool"},
      {"one console program on the other", "qc/main.cpp", "maptool/commands.h", "console program qc"},
      {"shared core on a program's forms", "kwlib/text/a.cpp", "kwlib/workbench/text.h", "kwlib/workbench/"},
      {"one program's forms on the other's", "kwlib/maptool/a.cpp", "kwlib/workbench/text.h", "kwlib/workbench/"},
      {"program forms on the core", "kwlib/workbench/a.cpp", "kwlib/text/text.h", nullptr},
      {"program forms on themselves", "kwlib/maptool/a.cpp", "kwlib/maptool/text/text.h", nullptr},
      {"a program using its forms", "maptool/a.cpp", "kwlib/maptool/kwlib.h", nullptr},
      {"a nested layer on the layers before it", "formats/raster_view/a.cpp", "presentation/draw/views.h", nullptr},
      {"a nested layer on its parent", "formats/raster_view/a.cpp", "formats/raster/picture.h", nullptr},
      {"a parent on its nested layer", "formats/raster/a.cpp", "formats/raster_view/b.h", "formats may include only"},
      {"a nested layer upward", "formats/raster_view/a.cpp", "script/core/vm.h", "formats/raster_view may include only"},
  };
  for (const auto& c : cases) {
    const auto broken = brokenRule(order, c.including, c.included);
    if (!c.ruleMentions) {
      EXPECT_FALSE(broken) << c.name << ": " << broken.value_or("");
    } else {
      ASSERT_TRUE(broken) << c.name;
      EXPECT_NE(broken->find(c.ruleMentions), std::string::npos) << c.name << ": " << *broken;
    }
  }
}

TEST(LayerOrder, TopLevelListStartsWithThePlatformAndEndsWithTheConsolePrograms) {
  const auto order = layerOrder(readText(sourceRoot() / "CMakeLists.txt"));
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(order.front(), "platform");
  EXPECT_EQ(order[order.size() - 2], "maptool");
  EXPECT_EQ(order.back(), "qc");
  const auto at = [&](const char* folder) { return std::find(order.begin(), order.end(), folder) - order.begin(); };
  EXPECT_LT(at("support"), at("chart"));
  EXPECT_LT(at("script"), at("kwlib"));
  EXPECT_LT(at("kwlib"), at("app"));
}

TEST(LayerOrder, EveryLibraryIncludesOnlyFoldersBelowIt) {
  const fs::path root = sourceRoot();
  const auto order = layerOrder(readText(root / "CMakeLists.txt"));
  ASSERT_FALSE(order.empty());
  std::vector<std::string> faults;
  std::size_t checked = 0;
  for (const auto& folder : order) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || !isSource(entry.path())) continue;
      const std::string including = fs::relative(entry.path(), root).generic_string();
      for (const auto& included : quotedIncludes(entry.path())) {
        ++checked;
        if (auto broken = brokenRule(order, including, included))
          faults.push_back(including + " includes " + included + ": " + *broken);
      }
    }
  }
  EXPECT_GT(checked, 100u) << "the walk found almost no includes; is the source root right?";
  for (const auto& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
