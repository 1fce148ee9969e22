/*
 * Turns console text into links: one function resolves the element a line names in a chart, the
 * other searches upwards for the update log around a line. Both return nothing when there is no
 * answer.
 */
#include "app/console_links.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "workspace/object_reference.h"

namespace app {
namespace {

constexpr std::size_t kLongestLine = 1024;

}  // namespace

std::optional<ElementLink> ParseElementLink(std::string_view line, _chart_* chart) {
  ChElementRef element = 0;
  if (!chart || ParseObjectReference(line, nullptr, chart, &element) != kObjectReferenceElement) return std::nullopt;
  // The low byte of the reference is the kind; chRefIndex gives the index.
  return ElementLink{static_cast<int>(element & 0xFF), chRefIndex(element)};
}

std::optional<std::string> UpdateSourceAbove(const std::vector<std::string>& lines, std::size_t line) {
  for (std::size_t above = std::min(line, lines.size()); above-- > 0;) {
    const std::string text = lines[above].substr(0, kLongestLine);
    if (text.rfind("End of Update #", 0) == 0) return std::nullopt;
    int number = 0;
    int consumed = 0;
    // The number alone makes the result 1, so consumed still at 0 tells that " of <" did not
    // follow it.
    if (std::sscanf(text.c_str(), "Update #%d of <%n", &number, &consumed) != 1 || consumed == 0) continue;
    const std::size_t close = text.find('>', static_cast<std::size_t>(consumed));
    if (close == std::string::npos) continue;
    return text.substr(static_cast<std::size_t>(consumed), close - static_cast<std::size_t>(consumed));
  }
  return std::nullopt;
}

}  // namespace app
