#pragma once
// What a console line says about chart elements, without a window: the
// element a line names ("node [vc-123]", "edge [...]", "[fe-12]",
// "[??-42-1]", "[US-1234-5]") and the update log a line belongs to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


struct _chart_;

namespace app {

// Element kinds of console lines.
inline constexpr int kElementNode = 1;
inline constexpr int kElementEdge = 2;
inline constexpr int kElementFeature = 64;

struct ElementLink {
  int kind = 0;             // kElementNode, kElementEdge or kElementFeature
  std::int32_t index = 0;   // node or edge index, feature row
  bool operator==(const ElementLink&) const = default;
};

// The element of the chart the line names. The first pattern found decides:
// when it does not resolve, the line has no link.
std::optional<ElementLink> ParseElementLink(std::string_view line, _chart_* chart);

// The chart name of the update log the line belongs to: the lines above it
// read upwards to the first "Update #<n> of <name>" (an "End of Update #"
// line first: none). Lines count at most 1024 characters.
std::optional<std::string> UpdateSourceAbove(const std::vector<std::string>& lines, std::size_t line);

// Longer console texts are not searched for an update log.
inline constexpr std::size_t kUpdateContextTextLimit = 32767;

}  // namespace app
