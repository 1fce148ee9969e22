// Reads arbitrary bytes as the "DSPM" and the "Pasp" stream of a DCF file: a
// stream that reads must write back to a stream that reads the same.

#include <cstdint>
#include <span>

#include "formats/dcf/params_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  formats::dcf::StoredParams params;
  for (bool pasp : {false, true}) {
    const bool read = pasp ? formats::dcf::readPaspStream(stream, params) : formats::dcf::readParamsStream(stream, params);
    if (!read) continue;
    formats::dcf::StoredParams again;
    if (!formats::dcf::readParamsStream(formats::dcf::writeParamsStream(params), again)) __builtin_trap();
    if (again.texts != params.texts) __builtin_trap();
  }
  return 0;
}
