// The layers are checked, not hoped for: every quoted include and every link
// of every library folder (and of bench/) must point at a folder listed before
// it in the top-level CMakeLists.txt; the console programs see only the stream
// library and the platform layer and link no Qt; the stream library's shared
// core never reaches into one program's forms; the readers, the export and the
// output engine use none of each other; and a folder's detail/ headers are its
// own. The include path exports the repository root, so nothing but this test
// stops an upward include.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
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

// The layer a path lies in: its first folder, since every layer is a
// top-level folder.
std::string layerOf(const std::string& path) { return path.substr(0, path.find('/')); }

std::string joined(const std::vector<std::string>& folders) {
  std::string text;
  for (const auto& folder : folders) text += (text.empty() ? "" : ", ") + folder;
  return text;
}

// The folders the console programs may include besides their own.
const std::vector<std::string> kConsoleAllowed = {"platform", "kwlib"};
const std::vector<std::string> kConsolePrograms = {"maptool", "qc", "osmcut"};
// The folders whose libraries the console programs link: they may link only
// these besides their own, and nothing that brings Qt.
const std::vector<std::string> kConsoleLibraries = {"kwlib", "maptool", "qc", "osmcut"};
const std::vector<std::string> kConsoleLinkAllowed = {"platform", "support", "kwlib"};
// The stream library's per-program forms: neither sees the other, the shared
// core sees neither.
const std::vector<std::string> kProgramForms = {"kwlib/workbench/", "kwlib/maptool/"};
// The readers, the export and the output engine sit side by side on the
// conversion kernel: none includes or links another.
const std::vector<std::string> kSiblings = {"import/osm", "import/polish", "export", "output"};
// Folders outside the layer list whose sources and link lines are checked
// too; they may use every layer.
const std::vector<std::string> kCheckedAbove = {"bench"};

// The sibling a path lies in, or nothing.
std::optional<std::string> siblingOf(const std::string& path) {
  for (const auto& sibling : kSiblings)
    if (path == sibling || startsWith(path, sibling + "/")) return sibling;
  return std::nullopt;
}

std::optional<std::string> brokenSiblingRule(const std::string& including, const std::string& included) {
  const auto from = siblingOf(including);
  const auto to = siblingOf(included);
  if (!from || !to || *from == *to) return std::nullopt;
  return *from + " and " + *to + " are siblings on the conversion kernel (" + joined(kSiblings) +
         "): none uses another";
}

bool isHeader(const std::string& path) { return path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0; }

// The chart model's records behind its views: code that still indexes them
// includes them itself, in its source files, where every such use shows; a
// header elsewhere that passed them on would hide its includers' uses.
const std::string kChartRows = "chart/model";

// A detail/ folder holds what only the folder above it uses.
std::optional<std::string> brokenDetailRule(const std::vector<std::string>& order, const std::string& including,
                                            const std::string& included) {
  const auto at = included.find("/detail/");
  if (at == std::string::npos) return std::nullopt;
  const std::string owner = included.substr(0, at);
  if (std::find(order.begin(), order.end(), layerOf(owner)) == order.end()) return std::nullopt;
  if (startsWith(including, owner + "/")) return std::nullopt;
  if (owner == kChartRows && !isHeader(including)) return std::nullopt;
  if (owner == kChartRows)
    return "the detail/ headers of " + owner + " are private to its headers: a source file that reads the rows "
           "includes them itself";
  return "the detail/ headers of " + owner + " are private to it";
}

// Why the include breaks the layering, or nothing when it is allowed. Both
// paths are relative to the repository root; includes of folders outside the
// list (system headers, tests/) are not the layers' business.
std::optional<std::string> brokenRule(const std::vector<std::string>& order, const std::string& including,
                                      const std::string& included) {
  if (auto broken = brokenDetailRule(order, including, included)) return broken;
  if (auto broken = brokenSiblingRule(including, included)) return broken;
  const std::string from = layerOf(including);
  const std::string to = layerOf(included);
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

// One call of a CMakeLists.txt: the command and its arguments (quotes
// removed, comments and generator expressions dropped).
struct CMakeCall {
  std::string command;
  std::vector<std::string> arguments;
};

std::vector<CMakeCall> cmakeCalls(const std::string& text) {
  std::vector<CMakeCall> calls;
  std::size_t at = 0;
  const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (at < text.size()) {
    if (text[at] == '#') {
      at = text.find('\n', at);
      continue;
    }
    if (!isName(text[at])) {
      ++at;
      continue;
    }
    const std::size_t nameStart = at;
    while (at < text.size() && isName(text[at])) ++at;
    CMakeCall call{text.substr(nameStart, at - nameStart), {}};
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || text[at] != '(') continue;
    ++at;
    std::string word;
    const auto endWord = [&] {
      if (!word.empty() && !startsWith(word, "$<")) call.arguments.push_back(word);
      word.clear();
    };
    for (int depth = 1; at < text.size() && depth > 0; ++at) {
      const char c = text[at];
      if (c == '"') {
        const auto close = text.find('"', at + 1);
        word += text.substr(at + 1, close - at - 1);
        at = close == std::string::npos ? text.size() : close;
      } else if (c == '#') {
        endWord();
        at = text.find('\n', at);
        if (at == std::string::npos) at = text.size();
      } else if (c == '(') {
        ++depth;
        word += c;
      } else if (c == ')') {
        if (--depth > 0) word += c;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        endWord();
      } else {
        word += c;
      }
    }
    endWord();
    calls.push_back(std::move(call));
  }
  return calls;
}

// A library or program of the tree: its folder and what it links.
struct Target {
  std::string folder;
  std::vector<std::string> links;
};

// The arguments after any of the keywords up to the next keyword of the call.
std::vector<std::string> keywordArguments(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& wanted,
                                          const std::vector<std::string>& keywords) {
  std::vector<std::string> found;
  bool taking = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (std::count(keywords.begin(), keywords.end(), arguments[i])) {
      taking = std::count(wanted.begin(), wanted.end(), arguments[i]) > 0;
      continue;
    }
    if (taking) found.push_back(arguments[i]);
  }
  return found;
}

// Every target the CMakeLists.txt files below the folders define, by name.
std::map<std::string, Target> targetsOf(const fs::path& root, const std::vector<std::string>& folders) {
  std::map<std::string, Target> targets;
  const std::vector<std::string> keywords = {"SOURCES", "PUBLIC_DEPS", "PRIVATE_DEPS", "DEPS", "LABELS"};
  for (const auto& folder : folders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || entry.path().filename() != "CMakeLists.txt") continue;
      const std::string where = fs::relative(entry.path().parent_path(), root).generic_string();
      for (const auto& call : cmakeCalls(readText(entry.path()))) {
        if (call.arguments.empty()) continue;
        const std::string& name = call.arguments.front();
        if (call.command == "kw_library" || call.command == "kw_program") {
          targets[name].folder = where;
          for (const auto& link : keywordArguments(call.arguments, {"PUBLIC_DEPS", "PRIVATE_DEPS", "DEPS"}, keywords))
            targets[name].links.push_back(link);
        } else if (call.command == "add_library" || call.command == "add_executable") {
          targets[name].folder = where;
        } else if (call.command == "target_link_libraries") {
          for (std::size_t i = 1; i < call.arguments.size(); ++i) {
            const auto& link = call.arguments[i];
            if (link != "PUBLIC" && link != "PRIVATE" && link != "INTERFACE") targets[name].links.push_back(link);
          }
        }
      }
    }
  }
  return targets;
}

bool isQt(const std::string& link) { return startsWith(link, "Qt6::") || startsWith(link, "Qt::"); }

// The first Qt library the target reaches through its links, or nothing.
std::optional<std::string> qtReached(const std::map<std::string, Target>& targets, const std::string& name,
                                     std::vector<std::string>& seen) {
  if (std::count(seen.begin(), seen.end(), name)) return std::nullopt;
  seen.push_back(name);
  const auto target = targets.find(name);
  if (target == targets.end()) return std::nullopt;
  for (const auto& link : target->second.links) {
    if (isQt(link)) return link;
    if (auto qt = qtReached(targets, link, seen)) return qt;
  }
  return std::nullopt;
}

// Why a link of a library breaks the layering, or nothing.
std::optional<std::string> brokenLinkRule(const std::vector<std::string>& order,
                                          const std::map<std::string, Target>& targets, const std::string& name,
                                          const std::string& link) {
  const std::string& folder = targets.at(name).folder;
  const std::string from = layerOf(folder);
  const bool console = std::count(kConsoleLibraries.begin(), kConsoleLibraries.end(), from) > 0;
  if (console) {
    std::vector<std::string> seen = {name};
    if (isQt(link)) return "the console library " + name + " links " + link + "; the console programs link no Qt";
    if (auto qt = qtReached(targets, link, seen))
      return "the console library " + name + " links " + *qt + " through " + link +
             "; the console programs link no Qt";
  }
  const auto linked = targets.find(link);
  if (linked == targets.end()) return std::nullopt;
  const std::string to = layerOf(linked->second.folder);
  if (console && to != from && !std::count(kConsoleLinkAllowed.begin(), kConsoleLinkAllowed.end(), to))
    return "the console library " + name + " may link only " + joined(kConsoleLinkAllowed) + " and its own folder";
  return brokenRule(order, folder + "/CMakeLists.txt", linked->second.folder + "/CMakeLists.txt");
}

// Every broken rule of the tree at root: each quoted include of a source and
// each link of a target in the listed folders and those checked above them.
std::vector<std::string> layerFaults(const fs::path& root, std::size_t* includesChecked = nullptr,
                                     std::size_t* linksChecked = nullptr) {
  const auto order = layerOrder(readText(root / "CMakeLists.txt"));
  std::vector<std::string> folders = order;
  folders.insert(folders.end(), kCheckedAbove.begin(), kCheckedAbove.end());
  std::vector<std::string> faults;
  std::size_t includes = 0, links = 0;
  for (const auto& folder : folders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || !isSource(entry.path())) continue;
      const std::string including = fs::relative(entry.path(), root).generic_string();
      for (const auto& included : quotedIncludes(entry.path())) {
        ++includes;
        if (auto broken = brokenRule(order, including, included))
          faults.push_back(including + " includes " + included + ": " + *broken);
      }
    }
  }
  const auto targets = targetsOf(root, folders);
  for (const auto& [name, target] : targets) {
    for (const auto& link : target.links) {
      ++links;
      if (auto broken = brokenLinkRule(order, targets, name, link))
        faults.push_back(target.folder + ": " + name + " links " + link + ": " + *broken);
    }
  }
  if (includesChecked) *includesChecked = includes;
  if (linksChecked) *linksChecked = links;
  return faults;
}

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(LayerOrder, RulesNameWhatTheyForbid) {
  const std::vector<std::string> order = {"platform", "support", "chart",  "formats", "presentation",
                                          "raster_view", "script", "kwlib", "appcore", "convert",
                                          "import", "export", "output", "app", "maptool", "qc"};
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
      {"drawn rasters on the drawing library", "raster_view/a.cpp", "presentation/draw/views.h", nullptr},
      {"drawn rasters on the pictures", "raster_view/a.cpp", "formats/raster/picture.h", nullptr},
      {"the pictures on their drawing", "formats/raster/a.cpp", "raster_view/b.h", "formats may include only"},
      {"drawn rasters upward", "raster_view/a.cpp", "script/core/vm.h", "raster_view may include only"},
      {"a folder on its own detail", "kwlib/array/a.cpp", "kwlib/array/detail/array_ops.h", nullptr},
      {"a detail header on its siblings", "kwlib/array/detail/a.h", "kwlib/array/detail/b.h", nullptr},
      {"a sub-folder on its parent's detail", "kwlib/array/sort/a.cpp", "kwlib/array/detail/array_ops.h", nullptr},
      {"a neighbour on a detail header", "kwlib/text/a.cpp", "kwlib/array/detail/array_ops.h",
       "kwlib/array are private"},
      {"a folder named like the owner", "kwlib/array2/a.cpp", "kwlib/array/detail/array_ops.h", "private"},
      {"the chart model on its rows", "chart/model/topology.h", "chart/model/detail/element_rows.h", nullptr},
      {"a source above the chart on its rows", "workspace/ctx_tree_view.cpp", "chart/model/detail/element_rows.h",
       nullptr},
      {"a chart folder's source on the model's rows", "chart/geometry/rings.cpp", "chart/model/detail/feature_rows.h",
       nullptr},
      {"a header above the chart on its rows", "workspace/ctx_tree_view.h", "chart/model/detail/element_rows.h",
       "the detail/ headers of chart/model are private to its headers"},
      {"a chart folder's header on the model's rows", "chart/geometry/rings.h", "chart/model/detail/feature_rows.h",
       "chart/model are private to its headers"},
      {"a detail header of another folder on the model's rows", "chart/geometry/detail/walks.h",
       "chart/model/detail/element_rows.h", "chart/model are private to its headers"},
      {"a model header on its rows", "chart/model/element_view.h", "chart/model/detail/element_rows.h", nullptr},
      {"a folder named like the model on its rows", "chart/model2/rows.h", "chart/model/detail/element_rows.h",
       "private"},
      {"a sibling on its own folder", "export/route_index/a.cpp", "export/pois/poi_export.h", nullptr},
      {"a sibling on its neighbour", "import/polish/a.cpp", "import/osm/tag_mapping.h", "siblings"},
      {"the importer on the kernel", "import/osm/a.cpp", "convert/conv_text.h", nullptr},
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
  // The console programs close the list.
  EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()), kConsolePrograms);
  // A layer nested in a lower folder would hide above folders its parent lies below.
  for (const auto& folder : order)
    EXPECT_EQ(folder.find('/'), std::string::npos) << folder << " is not a top-level folder";
  const auto at = [&](const char* folder) { return std::find(order.begin(), order.end(), folder) - order.begin(); };
  EXPECT_LT(at("support"), at("chart"));
  EXPECT_LT(at("script"), at("kwlib"));
  EXPECT_LT(at("kwlib"), at("app"));
}

TEST(LayerOrder, CMakeCallsKeepTheirArgumentsAndDropCommentsAndQuotes) {
  const auto calls = cmakeCalls(
      "# kw_library(commented out)\n"
      "set(pattern \"/cell/(a|b)\\\\.cpp$\")\n"
      "kw_library(name SOURCES ${sources}  # a comment\n"
      "  PUBLIC_DEPS one $<TARGET_FILE:x> two)\n");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command, "set");
  EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"pattern", "/cell/(a|b)\\\\.cpp$"}));
  EXPECT_EQ(calls[1].arguments,
            (std::vector<std::string>{"name", "SOURCES", "${sources}", "PUBLIC_DEPS", "one", "two"}));
}

// A small tree that keeps every rule; each case adds one file that breaks
// one of them, and the walk must report exactly that file.
class LayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root() / "CMakeLists.txt",
              "kw_add_subdirectories(\n  platform support chart kwlib convert import export\n"
              "  output app maptool qc)\n");
    writeFile(root() / "platform/gdi/CMakeLists.txt", "kw_library(platform_gdi SOURCES dc.cpp PUBLIC_DEPS Qt6::Gui)\n");
    writeFile(root() / "platform/win/CMakeLists.txt", "kw_library(platform_win SOURCES files.cpp)\n");
    writeFile(root() / "support/tool/CMakeLists.txt", "kw_library(support_tool SOURCES tool.cpp)\n");
    writeFile(root() / "chart/model/CMakeLists.txt",
              "kw_library(chart_model SOURCES model.cpp PUBLIC_DEPS support_tool)\n");
    writeFile(root() / "kwlib/CMakeLists.txt",
              "kw_library(kwlib SOURCES a.cpp PUBLIC_DEPS platform_win support_tool PRIVATE_DEPS ZLIB::ZLIB)\n");
    writeFile(root() / "kwlib/files/detail/os_path.h", "#pragma once\n");
    writeFile(root() / "kwlib/files/std_file.cpp", "#include \"kwlib/files/detail/os_path.h\"\n");
    writeFile(root() / "convert/CMakeLists.txt", "kw_library(convert SOURCES a.cpp PUBLIC_DEPS chart_model)\n");
    writeFile(root() / "convert/conv_text.h", "#pragma once\n");
    writeFile(root() / "import/osm/CMakeLists.txt", "kw_library(import_osm SOURCES a.cpp PUBLIC_DEPS convert)\n");
    writeFile(root() / "import/osm/reader.cpp", "#include \"convert/conv_text.h\"\n");
    writeFile(root() / "import/polish/polish.h", "#pragma once\n");
    writeFile(root() / "export/CMakeLists.txt",
              "kw_library(export SOURCES a.cpp PUBLIC_DEPS convert kwlib)\ntarget_link_libraries(export PUBLIC "
              "platform_gdi)\n");
    writeFile(root() / "output/engine/engine.h", "#pragma once\n");
    writeFile(root() / "app/CMakeLists.txt", "kw_program(Halvern SOURCES main.cpp DEPS export import_osm)\n");
    writeFile(root() / "qc/CMakeLists.txt", "kw_library(qc_checker SOURCES a.cpp PUBLIC_DEPS kwlib platform_win)\n");
    writeFile(root() / "bench/osm/CMakeLists.txt", "kw_program(osm_bench SOURCES bench.cpp DEPS import_osm)\n");
    writeFile(root() / "bench/osm/bench.cpp", "#include \"import/osm/reader.h\"\n");
  }
  const fs::path& root() const { return m_scratch.path(); }

 private:
  kwtest::ScratchFolder m_scratch{"layer_fixture"};
};

TEST_F(LayerFixture, TheCleanTreePasses) {
  std::size_t includes = 0, links = 0;
  const auto faults = layerFaults(root(), &includes, &links);
  EXPECT_TRUE(faults.empty()) << joined(faults);
  EXPECT_EQ(includes, 3u);
  EXPECT_EQ(links, 15u);
}

TEST_F(LayerFixture, EachBrokenRuleIsReportedWhereItIsBroken) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    const char* faultMentions;
  };
  const Case cases[] = {
      {"a sibling include", "import/osm/relations.cpp", "#include \"import/polish/polish.h\"\n",
       "import/osm/relations.cpp includes import/polish/polish.h: import/osm and import/polish are siblings"},
      {"the export on the output engine", "export/styles.cpp", "#include \"output/engine/engine.h\"\n",
       "export and output are siblings"},
      {"a foreign detail include across layers", "export/package_runtime/zip_members.cpp",
       "#include \"kwlib/files/detail/os_path.h\"\n", "the detail/ headers of kwlib/files are private to it"},
      {"a foreign detail include in one layer", "kwlib/stream/bin_stream.cpp",
       "#include \"kwlib/files/detail/os_path.h\"\n", "kwlib/stream/bin_stream.cpp includes"},
      {"a bench on a detail header", "bench/osm/timing.cpp", "#include \"kwlib/files/detail/os_path.h\"\n",
       "bench/osm/timing.cpp includes"},
      {"a workbench header on the chart's rows", "app/chart_tree.h", "#include \"chart/model/detail/element_rows.h\"\n",
       "app/chart_tree.h includes chart/model/detail/element_rows.h: the detail/ headers of chart/model are private"},
      {"an upward link line", "chart/algorithms/CMakeLists.txt",
       "kw_library(chart_algorithms SOURCES a.cpp PUBLIC_DEPS chart_model)\ntarget_link_libraries(chart_algorithms "
       "PRIVATE convert)\n",
       "chart/algorithms: chart_algorithms links convert: chart may include only"},
      {"a sibling link line", "import/polish/CMakeLists.txt",
       "kw_library(import_polish SOURCES a.cpp PUBLIC_DEPS convert import_osm)\n",
       "import_polish links import_osm: import/polish and import/osm are siblings"},
      {"a console library linking Qt", "maptool/CMakeLists.txt",
       "kw_library(maptool SOURCES a.cpp PUBLIC_DEPS kwlib Qt6::Core)\n",
       "the console library maptool links Qt6::Core"},
      {"a console library reaching Qt through a platform library", "qc/gui/CMakeLists.txt",
       "kw_library(qc_view SOURCES a.cpp PUBLIC_DEPS platform_gdi)\n",
       "the console library qc_view links Qt6::Gui through platform_gdi"},
      {"a console library linking the chart engine", "kwlib/map/CMakeLists.txt",
       "kw_library(kwlib_map SOURCES a.cpp PUBLIC_DEPS kwlib chart_model)\n",
       "the console library kwlib_map may link only platform, support, kwlib"},
  };
  for (const auto& c : cases) {
    const fs::path file = root() / c.file;
    writeFile(file, c.text);
    const auto faults = layerFaults(root());
    fs::remove(file);
    ASSERT_EQ(faults.size(), 1u) << c.name << ": " << joined(faults);
    EXPECT_NE(faults.front().find(c.faultMentions), std::string::npos) << c.name << ": " << faults.front();
  }
}

TEST(LayerOrder, EveryLibraryIncludesAndLinksOnlyWhatItsLayerMay) {
  std::size_t includes = 0, links = 0;
  const auto faults = layerFaults(sourceRoot(), &includes, &links);
  EXPECT_GT(includes, 100u) << "the walk found almost no includes; is the source root right?";
  EXPECT_GT(links, 100u) << "the walk found almost no link lines; is the source root right?";
  for (const auto& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
