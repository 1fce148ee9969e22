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
  // fails (content kept).
  bool append(std::size_t n, std::size_t step, std::size_t* offset);
  // Drops the spare capacity; a failed reallocation keeps the old bytes.
  void shrinkToFit();
  void swap(ChartBytes& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_owned, other.m_owned);
  }
  // Drops bytes from the end (capacity kept).
  void truncate(std::size_t n) {
    if (n < m_size) m_size = n;
  }

 private:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
  bool m_owned = false;
};

}  // namespace runtime::detail
