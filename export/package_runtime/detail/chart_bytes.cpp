/*
 * Manages one byte array in one of three states: borrowed through view, on the chart heap, or in a
 * mapped block. m_owned and m_mapped record the state and so decide how the bytes are resized and
 * freed. append gets its room from grow, which can move the block, so it hands out an offset
 * instead of a pointer.
 */
#include "export/package_runtime/detail/chart_bytes.h"

#include <algorithm>
#include <cstring>

#include "export/package_runtime/chart_memory.h"

namespace runtime::detail {

void ChartBytes::release() {
  if (m_owned && m_mapped) jChartMem_Unmap(m_data, m_capacity);
  else if (m_owned) jChartMem_Free(m_data);
  m_data = nullptr;
  m_size = m_capacity = 0;
  m_owned = m_mapped = false;
}

void ChartBytes::view(std::uint8_t* data, std::size_t size) {
  // Runs first, so data must not point into this array's own owned block.
  release();
  m_data = data;
  m_size = m_capacity = size;
}

bool ChartBytes::allocate(std::size_t n) {
  release();
  if (n == 0) return true;
  m_data = static_cast<std::uint8_t*>(jChartMem_Calloc(n, 1, __FILE__, __LINE__));
  if (m_data == nullptr) return false;
  m_size = m_capacity = n;
  m_owned = true;
  return true;
}

bool ChartBytes::append(std::size_t n, std::size_t step, std::size_t* offset) {
  if (n > SIZE_MAX / 2 - m_size) return false;
  const std::size_t need = m_size + n;
  if (need > m_capacity) {
    if (!m_owned && m_data != nullptr) return false;  // a view does not grow
    // With step 12, 100 bytes round up to 111 / 12 * 12 = 108.
    const auto roundedUp = [step](std::size_t size) { return step > 1 ? (size + step - 1) / step * step : size; };
    // Grown by half again at least: a store appended to piece by piece is
    // moved a few times, not once per step. Short of memory for that, just
    // what is needed.
    const std::size_t grown = roundedUp(std::max(need, m_capacity + m_capacity / 2));
    // With capacity 1000, need 1004 and step 8, the first try asks for 1504 bytes and the second
    // for 1008.
    if (!grow(grown) && !(grown > roundedUp(need) && grow(roundedUp(need)))) return false;
  }
  // The room can hold stale bytes, left by truncate or a reallocation.
  if (n > 0) std::memset(m_data + m_size, 0, n);
  *offset = m_size;
  m_size = need;
  return true;
}

bool ChartBytes::grow(std::size_t capacity) {
  if (capacity < kMappedFrom && !m_mapped) {
    auto* resized = static_cast<std::uint8_t*>(jChartMem_Realloc(m_data, capacity, __FILE__, __LINE__));
    if (resized == nullptr) return false;
    m_data = resized;
    m_capacity = capacity;
    m_owned = true;
    return true;
  }
  if (m_mapped) {
    auto* grown = static_cast<std::uint8_t*>(jChartMem_Remap(m_data, m_capacity, capacity, __FILE__, __LINE__));
    if (grown == nullptr) return false;
    m_data = grown;
    // The rounded length is kept because unmapping and the next remap need it.
    m_capacity = jChartMem_MappedBytes(capacity);
    return true;
  }
  auto* mapped = static_cast<std::uint8_t*>(jChartMem_Map(capacity, __FILE__, __LINE__));
  if (mapped == nullptr) return false;
  if (m_size > 0) std::memcpy(mapped, m_data, m_size);
  // Saved here because release() sets m_size to zero.
  const std::size_t size = m_size;
  release();
  m_data = mapped;
  m_size = size;
  m_capacity = jChartMem_MappedBytes(capacity);
  m_owned = m_mapped = true;
  return true;
}

void ChartBytes::shrinkToFit() {
  if (!m_owned || m_mapped || m_capacity == m_size) return;
  if (m_size == 0) {
    release();
    return;
  }
  auto* resized = static_cast<std::uint8_t*>(jChartMem_Realloc(m_data, m_size, __FILE__, __LINE__));
  if (resized == nullptr) return;
  m_data = resized;
  m_capacity = m_size;
}

}  // namespace runtime::detail
