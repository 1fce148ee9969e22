#pragma once
// The console's text rules, without a window: the prefix of a message by its
// code and the limit past which the console takes no more text.

#include <cstdint>
#include <string>

namespace app {

// " ERROR LG0012: " for positive codes, " Warning GG0300: " for negative
// ones ("LG" up to 200, "GG" up to 5000, "TG" beyond); nothing for 0.
std::string MessagePrefix(std::int32_t code);

// The notice the console shows once it is full.
inline constexpr const char* kConsoleFullNotice =
    "\r\n\r\n*** Too many messages... No memory to show the rest... ***\r\n";

// The console's text: lines appended until the limit, then the notice once,
// then nothing until it is cleared.
class ConsoleText {
 public:
  explicit ConsoleText(std::size_t limit) : m_limit(limit) {}
  // The text to append for a line (with its line break), empty when the
  // console takes no more.
  std::string Append(const std::string& line);
  void Clear() {
    m_length = 0;
    m_stopped = false;
  }
  bool Stopped() const { return m_stopped; }

 private:
  std::size_t m_limit;
  std::size_t m_length = 0;
  bool m_stopped = false;
};

}  // namespace app
