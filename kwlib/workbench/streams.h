#pragma once
// The workbench's memory and file streams. They differ from the map tool's
// only in ReadAll: the memory stream does not offer its content whole, and the
// file stream reports the file's length + 2 (the two bytes after the data).

#include <cstdint>

#include "kwlib/stream/stream_bin_file.h"
#include "kwlib/stream/stream_kw_file.h"
#include "kwlib/stream/stream_memory.h"

namespace kwlib::workbench {

class KwStreamMemory final : public StreamMemoryBase {
 public:
  explicit KwStreamMemory(cArray* array) : StreamMemoryBase(array) {}
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool) override {
    if (outSize) *outSize = 0;
    return nullptr;
  }
};

class KwStreamBinFile final : public StreamBinFileBase {
 public:
  // The file's bytes and 2 more (zero with terminate) appended to the buffer;
  // the size reported is the buffer's count. Opens and closes a closed file.
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool terminate) override;
};

}  // namespace kwlib::workbench
