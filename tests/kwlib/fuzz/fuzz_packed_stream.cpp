// Packed streams ("WKPZ") of any content through both programs' decoders,
// whole and piece by piece.

#include <cstddef>
#include <cstdint>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/workbench/packed_stream.h"

using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedStream_Begin;
using kwlib::maptool::PackedStream_FreeState;
using kwlib::maptool::PackedStream_InitState;
using kwlib::maptool::PackedStream_Read;
using kwlib::maptool::PackedStream_ReadNext;

namespace {

struct Bytes {
  Bytes(const std::uint8_t* data, std::size_t size) {
    cArray_Init(&array, 1, 4);
    cArray_Assign(&array, static_cast<std::uint32_t>(size), data);
  }
  ~Bytes() { cArray_Free(&array); }
  cArray array;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  {
    Bytes source(data, size), result(nullptr, 0);
    KwStreamMemory in(&source.array), out(&result.array);
    kwlib::workbench::PackedStream_Decode(&in, &out);
    PackedStream_Read(&in, &out);  // the map tool's whole-stream reader (from the same position)
    in.Rewind();
    PackedStream_Read(&in, &out);
  }
  {
    Bytes source(data, size);
    KwStreamMemory in(&source.array);
    PackedStreamState state;
    kwlib::workbench::PackedStreamState_Init(&state);
    char buffer[777];
    if (kwlib::workbench::PackedStream_Restart(&state, &in))
      while (kwlib::workbench::PackedStream_Read(&state, &in, buffer, sizeof buffer) > 0) {
      }
    kwlib::workbench::PackedStreamState_Free(&state);
  }
  {
    Bytes source(data, size);
    KwStreamMemory in(&source.array);
    PackedStreamState state;
    PackedStream_InitState(&state);
    std::uint16_t method = 0;
    char buffer[333];
    if (PackedStream_Begin(&in, &method, &state))
      while (PackedStream_ReadNext(&state, method, &in, buffer, sizeof buffer) > 0) {
      }
    PackedStream_FreeState(&state);
  }
  return 0;
}
