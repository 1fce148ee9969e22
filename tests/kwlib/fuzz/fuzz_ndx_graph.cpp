// Any bytes as a stored route graph: counts beyond the bytes are refused, and
// the turns of a graph that loads can be walked.

#include <cstddef>
#include <cstdint>

#include "kwlib/route/ndx_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KwIo::CBinStreamReadMemBuf stream(data, static_cast<std::uint32_t>(size));
  jRgNdxDralt graph;
  if (!graph.load(&stream, true, RouteMapIdentity{})) return 0;
  for (std::uint32_t d = 0; d < 2 * graph.edgeCount() && d < 64; ++d)
    for (bool more = graph.turnsBegin(d, true, 0); more; more = graph.turnsNext()) graph.turnTarget();
  return 0;
}
