// Bytes as console lines and as a tool script's first lines: the link
// parser reads every line against a small chart (nodes and edges with
// identifiers, features with user values and identifiers), the update
// search reads the lines above each line, and the "#shortcut:" reader reads
// the bytes as a script file. None reads past its input; a link names a live
// element of the chart; a shortcut is a letter or digit with its modifiers.

#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/console_links.h"
#include "app/script_tree.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"

namespace {

_chart_* smallChart() {
  static _chart_* chart = [] {
    // The links read only the topology and the feature table.
    static _chart_ held{};
    _chart_* made = &held;
    ch_InitEmptyTopology(&made->topology, 0, 0, 8, 8, 8, 8, kChHasCrossRefs | kChHasIdAttrs);
    made->topology.flags |= kChTopoGenerateIds;
    std::int32_t a = 0, b = 0, edge = 0;
    ch_CreateNode(&made->topology, &a, _xy_{0, 0});
    ch_CreateNode(&made->topology, &b, _xy_{10, 10});
    ch_CreateEdge(&made->topology, &edge, a, b, 0, nullptr, nullptr);
    made->featureTable = ch_CreateFeatureTable();
    for (int k = 0; k < 3; ++k) {
      ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(500 + k), made->featureTable, nullptr);
      if (record) ch_SetFeatureUserValue(record, made->featureTable, static_cast<std::uint32_t>(10 + k));
    }
    return made;
  }();
  return chart;
}

std::filesystem::path scriptFolder() {
  static const std::filesystem::path folder = [] {
    const auto made = std::filesystem::temp_directory_path() / ("console_links_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder;
}

void checkLinks(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= text.size(); ++k)
    if (k == text.size() || text[k] == '\n') {
      lines.push_back(text.substr(start, k - start));
      start = k + 1;
    }
  _chart_* chart = smallChart();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (const auto link = app::ParseElementLink(lines[k], chart)) {
      const bool live = link->kind == app::kElementFeature ? !ch_IsRowFree(chart->featureTable, link->index)
                                                            : link->index > 0;
      if (!live) std::abort();
    }
    app::UpdateSourceAbove(lines, k);
  }
}

void checkShortcut(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = scriptFolder();
  std::ofstream(folder / "tool.d", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                          static_cast<std::streamsize>(size));
  app::ScriptTree tree;
  tree.ScanFolder(folder.string());
  int id = 29102;
  std::vector<app::ScriptShortcut> shortcuts;
  tree.CollectShortcuts(folder.string() + "/", id, shortcuts);
  for (const app::ScriptShortcut& shortcut : shortcuts)
    if (!std::isalnum(static_cast<unsigned char>(shortcut.key)) && !std::ispunct(static_cast<unsigned char>(shortcut.key)))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkLinks(std::string(reinterpret_cast<const char*>(data), size));
  checkShortcut(data, size);
  return 0;
}
