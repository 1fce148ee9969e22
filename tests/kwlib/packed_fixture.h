#pragma once
// Hand-made packed streams ("WKPZ"), so the decoders are tested against the
// format itself rather than against our own writer.

#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

class PackedBuilder {
 public:
  explicit PackedBuilder(std::uint32_t total, std::uint16_t method = 1, std::uint16_t flags = 1) {
    m_bytes = "WKPZ";
    u32(total);
    u16(method);
    u16(flags);
  }
  PackedBuilder& stored(const std::string& data) {
    m_bytes += "WKPZ";
    u32(static_cast<std::uint32_t>(data.size()));
    u32(0);
    m_bytes += data;
    return *this;
  }
  PackedBuilder& packed(std::uint32_t raw, const std::string& data) {
    m_bytes += "WKPZ";
    u32(raw);
    u32(static_cast<std::uint32_t>(data.size()));
    m_bytes += data;
    return *this;
  }
  PackedBuilder& raw(const std::string& bytes) {
    m_bytes += bytes;
    return *this;
  }
  const std::string& bytes() const { return m_bytes; }

 private:
  void u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>(value >> (8 * i)));
  }
  void u16(std::uint16_t value) {
    m_bytes.push_back(static_cast<char>(value));
    m_bytes.push_back(static_cast<char>(value >> 8));
  }
  std::string m_bytes;
};

// "aaaa" as one literal and a match of three at distance one.
inline std::string lzfFourA() { return std::string("\x00" "a" "\x20\x00", 4); }

}  // namespace kwtest
