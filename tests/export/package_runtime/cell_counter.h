/*
 * Runs a whole chart held in memory through the cell reader with a handler that accepts every
 * callback, so a test can ask whether the bytes parse and how many features and references they
 * declare. The caller owns the counter and reads its two fields after the call.
 */
#pragma once
// Reads a run-time chart file with the stream library's cell reader (the
// reader of packaged-map cells) and keeps its feature and reference counts.

#include <cstdint>
#include <span>
#include <string>

#include "kwlib/cell/cell_file.h"

namespace runtime_test {

struct CellCounter : kwlib::cell::CellHandler {
  // Nothing here sets these back to zero: a counter used for a second file keeps the old counts
  // until the callbacks overwrite them, so take a fresh one per file.
  std::uint32_t referenceCount = 0, featureCount = 0;
  bool header(const kwlib::cell::CellHeader&) override { return true; }
  bool numbers(std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  bool texts(std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  bool byteStrings(std::span<const std::uint8_t>) override { return true; }
  bool projection(const kwlib::cell::CellProjection&) override { return true; }
  bool nodes(std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  bool beginEdges(std::uint32_t, std::uint64_t, std::uint32_t) override { return true; }
  bool edge(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t, bool,
            const kwlib::cell::ExtremeIndices&) override {
    return true;
  }
  bool beginLines(std::uint32_t, std::uint64_t) override { return true; }
  bool line(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t, bool,
            const kwlib::cell::ExtremeIndices&) override {
    return true;
  }
  bool beginAreas(std::uint32_t) override { return true; }
  bool area(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  // Keeps the count announced before the features; calls of feature() are not tallied against it.
  bool beginFeatures(std::uint32_t count) override {
    featureCount = count;
    return true;
  }
  bool feature(std::uint32_t, std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) override { return true; }
  // Assigns rather than adds, so a second call would replace the first count.
  bool references(std::span<const std::uint8_t>, std::uint32_t count) override {
    referenceCount = count;
    return true;
  }
  bool heights(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  bool grid(const std::int32_t (&)[6]) override { return true; }
};

// True when the cell reader takes the whole file.
inline bool readsAsCell(const std::string& bytes, CellCounter* counter, kwlib::StreamFault* fault) {
  // The reader gets a view of the string's own bytes, not a copy. The counter is dereferenced
  // unchecked and must not be null.
  return kwlib::cell::readCellFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, *counter,
                                   fault);
}

}  // namespace runtime_test
