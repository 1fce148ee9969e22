#pragma once
// A private copy of a user or reference list that an operation walks while
// the original changes under it: up to 255 entries on the stack, longer lists
// in a scratch block. And a plain scratch array.

#include <cstdint>
#include <cstring>

#include "chart/model/scratch_cache.h"
#include "chart/model/topology.h"

namespace chart::model::detail {

class ListCopy {
 public:
  static constexpr std::int32_t kInline = 255;

  ListCopy(ChTopology* topology, const std::uint32_t* list, std::int32_t count)
      : m_topology(topology), m_count(count > 0 && list ? count : 0) {
    m_data = m_inline;
    if (m_count > kInline) {
      m_data = static_cast<std::uint32_t*>(ch_TempAlloc(topology, static_cast<std::size_t>(m_count) * 4));
      if (!m_data) {
        m_count = 0;
        return;
      }
    }
    if (m_count > 0) std::memcpy(m_data, list, static_cast<std::size_t>(m_count) * 4);
  }
  ~ListCopy() {
    if (m_data && m_data != m_inline) ch_TempFree(m_topology, m_data);
  }
  ListCopy(const ListCopy&) = delete;
  ListCopy& operator=(const ListCopy&) = delete;

  // False when a long list found no scratch block.
  bool ok() const { return m_data != nullptr; }
  std::int32_t count() const { return m_count; }
  std::uint32_t operator[](std::int32_t i) const { return m_data[i]; }

 private:
  ChTopology* m_topology;
  std::uint32_t m_inline[kInline];
  std::uint32_t* m_data = nullptr;
  std::int32_t m_count;
};

// A scratch block of n values of T (at least one), returned when it goes.
template <class T>
class ScratchArray {
 public:
  ScratchArray(ChTopology* topology, std::int32_t n)
      : m_topology(topology),
        m_data(static_cast<T*>(ch_TempAlloc(topology, sizeof(T) * static_cast<std::size_t>(n > 0 ? n : 1)))) {}
  ~ScratchArray() {
    if (m_data) ch_TempFree(m_topology, m_data);
  }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;

  bool ok() const { return m_data != nullptr; }
  T* data() const { return m_data; }
  T& operator[](std::int32_t i) const { return m_data[i]; }

 private:
  ChTopology* m_topology;
  T* m_data;
};

}  // namespace chart::model::detail
