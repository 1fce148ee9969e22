#pragma once
// The graphic dictionary behind the opaque handle.

#include <array>
#include <cstdint>
#include <deque>

#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_tree.h"

struct GraphDict_t {
  GraphDict_t() = default;
  GraphDict_t(const GraphDict_t&) = delete;
  GraphDict_t& operator=(const GraphDict_t&) = delete;
  ~GraphDict_t();

  DictTree* tree = nullptr;  // owned
  // A deque, so that adding a record for an inline font never moves the
  // records (each may point into itself).
  std::deque<GraphDictFontRecord> fonts;
  std::array<std::int32_t, GRAPHDICT_LEVEL_COUNT> levelScales{};
  std::array<std::int32_t, GRAPHDICT_ROAD_CLASS_COUNT> roadClassScales{};
};
