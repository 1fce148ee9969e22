#pragma once
// Record pool of the triangulator: a chain of blocks, the first of 1024
// records and each next one twice as large, handed out from the newest block;
// released records are reused first. Nothing goes back to the system before
// the pool is destroyed, so record addresses stay valid for the mesh's life.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "kwlib/maptool/geometry/result_error.h"

namespace kwgeom::detail {

inline constexpr std::uint32_t kFirstPoolBlockRecords = 1024;

// Record needs a `next` pointer to its own type (the free list runs through it).
template <class Record>
class RecordPool {
 public:
  // Makes sure `n` records can be taken without allocating, so that an update
  // of the mesh either fails before it starts or runs to its end.
  void reserve(std::uint32_t n) {
    while (m_freeCount + (m_blockSize - m_blockUsed) < n) addBlock();
  }

  Record* take() {
    if (m_free != nullptr) {
      Record* record = m_free;
      m_free = record->next;
      --m_freeCount;
      *record = Record{};
      return record;
    }
    if (m_blockUsed == m_blockSize) addBlock();
    Record* record = &m_blocks.back()[m_blockUsed++];
    *record = Record{};
    return record;
  }

  void give(Record* record) {
    record->next = m_free;
    m_free = record;
    ++m_freeCount;
  }

  std::size_t blockCount() const { return m_blocks.size(); }
  // Test hook: further blocks fail as a failed allocation would.
  void limitBlocks(std::size_t blocks) { m_blockLimit = blocks; }

 private:
  static std::uint32_t blockRecords(std::size_t index) { return kFirstPoolBlockRecords << index; }

  void addBlock() {
    if (m_blocks.size() >= m_blockLimit || m_blocks.size() >= 20)
      throw ResultError(kResultOutOfMemory, "triangulator record pool exhausted");
    const std::uint32_t size = blockRecords(m_blocks.size());
    try {
      m_blocks.push_back(std::make_unique<Record[]>(size));
    } catch (const std::bad_alloc&) {
      throw ResultError(kResultOutOfMemory, "out of memory for triangulator records");
    }
    // What the previous block never handed out joins the free list.
    if (m_blocks.size() > 1) {
      Record* previous = m_blocks[m_blocks.size() - 2].get();
      for (std::uint32_t i = m_blockUsed; i < m_blockSize; ++i) give(&previous[i]);
    }
    m_blockSize = size;
    m_blockUsed = 0;
  }

  std::vector<std::unique_ptr<Record[]>> m_blocks;
  std::uint32_t m_blockSize = 0;
  std::uint32_t m_blockUsed = 0;
  Record* m_free = nullptr;
  std::uint32_t m_freeCount = 0;
  std::size_t m_blockLimit = SIZE_MAX;
};

}  // namespace kwgeom::detail
