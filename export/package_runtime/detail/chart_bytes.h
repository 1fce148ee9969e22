#pragma once
// One array of a run-time chart: bytes from the chart allocator, or a view
// into the chart's one block. Records and values inside are byte-packed and
// little-endian, read and written through platform/bytes, so the in-memory
// sizes are those the chart file's data size counts.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace runtime::detail {

class ChartBytes {
 public:
  ChartBytes() = default;
  ~ChartBytes() { release(); }
  ChartBytes(const ChartBytes&) = delete;
  ChartBytes& operator=(const ChartBytes&) = delete;

  std::uint8_t* data() { return m_data; }
  const std::uint8_t* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_capacity; }
  bool empty() const { return m_size == 0; }

  // Frees owned bytes; the array is empty afterwards.
  void release();
  // Borrows bytes of another array (the one block); nothing is freed later.
  void view(std::uint8_t* data, std::size_t size);
  // Exactly n zeroed bytes, replacing the content; false when memory fails.
  bool allocate(std::size_t n);
  // Appends n zeroed bytes, the capacity growing by half at least, to a
  // multiple of step; the offset of the new bytes, or false when memory
  // fails (content kept). From kMappedFrom bytes on, the array moves to
  // memory mapped in whole huge pages (jChartMem_Map).
  bool append(std::size_t n, std::size_t step, std::size_t* offset);
  // Drops the spare capacity; a failed reallocation keeps the old bytes. A
  // mapped array keeps its block: the pages past its bytes that were never
  // written hold no memory.
  void shrinkToFit();
  void swap(ChartBytes& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_owned, other.m_owned);
    std::swap(m_mapped, other.m_mapped);
  }
  // Drops bytes from the end (capacity kept).
  void truncate(std::size_t n) {
    if (n < m_size) m_size = n;
  }

  // An array filled piece by piece (the element pool of a large chart)
  // grows into a mapped block from this size on: its appends then fault in
  // a huge page at a time rather than page by page, and it grows by
  // remapping, its pages moved rather than copied into fresh pages of the
  // C run time's arena, which the copy would fault in one by one.
  static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

 private:
  // Moves the bytes to an owned block of at least `capacity` bytes.
  bool grow(std::size_t capacity);

  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
  bool m_owned = false;
  bool m_mapped = false;  // m_data is a jChartMem_Map block of m_capacity bytes
};

}  // namespace runtime::detail
