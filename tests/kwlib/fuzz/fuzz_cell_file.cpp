// Plain cell files of any content through the shared cell reader, with a
// handler that touches every byte it is given.

#include <cstddef>
#include <cstdint>

#include "kwlib/cell/cell_file.h"

namespace {

struct TouchingHandler final : kwlib::cell::CellHandler {
  std::uint32_t sum = 0;
  bool touch(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) sum += b;
    return true;
  }
  bool header(const kwlib::cell::CellHeader&) override { return true; }
  bool numbers(std::span<const std::uint8_t> d, std::uint32_t) override { return touch(d); }
  bool texts(std::span<const std::uint8_t> d, std::uint32_t) override { return touch(d); }
  bool byteStrings(std::span<const std::uint8_t> d) override { return touch(d); }
  bool projection(const kwlib::cell::CellProjection&) override { return true; }
  bool nodes(std::span<const std::uint8_t> d, std::uint32_t) override { return touch(d); }
  bool beginEdges(std::uint32_t, std::uint64_t, std::uint32_t) override { return true; }
  bool edge(std::uint32_t, std::span<const std::uint8_t> d, std::uint32_t, bool, const kwlib::cell::ExtremeIndices&) override {
    return touch(d);
  }
  bool beginLines(std::uint32_t, std::uint64_t) override { return true; }
  bool line(std::uint32_t, std::span<const std::uint8_t> d, std::uint32_t, bool, const kwlib::cell::ExtremeIndices&) override {
    return touch(d);
  }
  bool beginAreas(std::uint32_t) override { return true; }
  bool area(std::uint32_t, std::span<const std::uint8_t> d, std::uint32_t) override { return touch(d); }
  bool beginFeatures(std::uint32_t) override { return true; }
  bool feature(std::uint32_t, std::uint16_t, std::uint16_t, std::span<const std::uint8_t> d) override { return touch(d); }
  bool references(std::span<const std::uint8_t> d, std::uint32_t) override { return touch(d); }
  bool heights(std::uint32_t, std::span<const std::uint8_t> d, std::uint32_t) override { return touch(d); }
  bool grid(const std::int32_t (&)[6]) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TouchingHandler handler;
  kwlib::StreamFault fault;
  kwlib::cell::readCellFile({data, size}, handler, &fault);
  return 0;
}
