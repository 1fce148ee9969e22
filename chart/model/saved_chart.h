#pragma once
// A chart kept unopened in the form a duplicate of it is filled from. A
// tracked chart may keep its baseline so until the baseline is asked for:
// making it costs the save alone.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chart/model/feature_table.h"
#include "support/geodesy/projection.h"
#include "support/tool/tool_heap.h"

// A chart as its duplicate is made of it: the topology in its stored form
// (the duplicate reads it back, so it holds what a saved and reopened chart
// holds), a copy of the feature table and what the chart handle carries.
struct ChSavedDuplicate {
  // A stored block handed out by a save, freed when it goes.
  struct SavedChartBlock {
    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    SavedChartBlock() = default;
    SavedChartBlock(const SavedChartBlock&) = delete;
    SavedChartBlock& operator=(const SavedChartBlock&) = delete;
    ~SavedChartBlock() {
      if (bytes) Tool_HeapFree(Tool_ProcessHeap(), bytes);
    }
  };

  std::string name;
  GeodProjection projection{};
  std::uint32_t ringConvention = 0;
  SavedChartBlock topology;
  SavedChartBlock attrs;
  ChFeatureTable* featureTable = nullptr;
  ChSavedDuplicate() = default;
  ChSavedDuplicate(const ChSavedDuplicate&) = delete;
  ChSavedDuplicate& operator=(const ChSavedDuplicate&) = delete;
  ~ChSavedDuplicate() { ch_DestroyFeatureTable(featureTable); }
};

// Null is ignored.
void ch_FreeSavedDuplicate(ChSavedDuplicate* saved);
