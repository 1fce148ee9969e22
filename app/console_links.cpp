#include "app/console_links.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "appcore/coordinate_text.h"
#include "workspace/object_reference.h"

namespace app {
namespace {

constexpr std::size_t kLongestLine = 1024;

}  // namespace

std::optional<ElementLink> ParseElementLink(std::string_view line, _chart_* chart) {
  ChElementRef element = 0;
  if (!chart || ParseObjectReference(line, nullptr, chart, &element) != kObjectReferenceElement) return std::nullopt;
  return ElementLink{static_cast<int>(element & 0xFF), chRefIndex(element)};
}

std::optional<std::string> UpdateSourceAbove(const std::vector<std::string>& lines, std::size_t line) {
  for (std::size_t above = std::min(line, lines.size()); above-- > 0;) {
    const std::string text = lines[above].substr(0, kLongestLine);
    if (text.rfind("End of Update #", 0) == 0) return std::nullopt;
    int number = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "Update #%d of <%n", &number, &consumed) != 1 || consumed == 0) continue;
    const std::size_t close = text.find('>', static_cast<std::size_t>(consumed));
    if (close == std::string::npos) continue;
    return text.substr(static_cast<std::size_t>(consumed), close - static_cast<std::size_t>(consumed));
  }
  return std::nullopt;
}

std::optional<GeodGeoPoint> LinePosition(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line.substr(0, kLongestLine)) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  for (std::size_t k = 1; k + 1 < words.size(); ++k) {
    if (words[k] != ":") continue;
    GeodGeoPoint point;
    if (ParseCoordinateText(words[k - 1], &point.lat) && ParseCoordinateText(words[k + 1], &point.lon) &&
        std::fabs(point.lat) <= M_PI / 2)
      return point;
  }
  return std::nullopt;
}

}  // namespace app
