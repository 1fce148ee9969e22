#pragma once
// The fuzz input as an ISO 8211 file over a memory block; the open leaves no
// message pending.

#include <cstdint>
#include <vector>

#include "formats/iso8211/iso8211.h"
#include "formats/s57log/s57_log.h"

namespace formats_fuzz {

class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size, const char* name) : m_bytes(data, data + size) {
    Iso8211Block block{m_bytes.data(), static_cast<std::int32_t>(m_bytes.size())};
    m_file = Iso8211_Open(name, ISO8211_STREAM_MEMORY, &block);
    S57Log_ClearError();
  }
  ~MemoryFile() {
    Iso8211_Close(m_file);
    S57Log_ClearError();
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  Iso8211File* get() const { return m_file; }

 private:
  std::vector<std::uint8_t> m_bytes;
  Iso8211File* m_file = nullptr;
};

// Walks at most maxRecords records, handing each to visit.
template <typename Visit>
void walkRecords(Iso8211File* file, Visit visit, int maxRecords = 10000) {
  Iso8211Record record;
  for (int n = 0; n < maxRecords && Iso8211_ReadRecord(file, &record); ++n) visit(record);
}

}  // namespace formats_fuzz
