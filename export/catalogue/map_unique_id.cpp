#include "export/catalogue/map_unique_id.h"

#include <cstring>

void UidHash_Init(ToolRipemd160State& state) { state = Tool_Ripemd160InitSystemOrder(); }

void UidHash_Final(std::uint32_t length, const std::uint8_t* rest, ToolRipemd160State& state,
                   std::uint32_t lengthHigh) {
  Tool_Ripemd160Final(state, rest, length, lengthHigh);
}

namespace {

// A byte of a full block as the identifier reads it: sign-extended, so a
// byte above 127 sets every bit above its own place in the word.
std::uint32_t signExtendedByte(const char* text, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(text[at])));
}

}  // namespace

std::uint32_t MapUniqueId(const char* text) {
  const std::size_t length = std::strlen(text);
  ToolRipemd160State state;
  UidHash_Init(state);
  std::size_t done = 0;
  for (; length - done >= TOOL_RIPEMD160_BLOCK; done += TOOL_RIPEMD160_BLOCK) {
    std::uint32_t words[16];
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t at = done + 4 * i;
      words[i] = ((signExtendedByte(text, at + 3) << 8 | signExtendedByte(text, at + 2)) << 8 |
                  signExtendedByte(text, at + 1))
                     << 8 |
                 signExtendedByte(text, at);
    }
    Tool_Ripemd160Compress(state, words);
  }
  UidHash_Final(static_cast<std::uint32_t>(length), reinterpret_cast<const std::uint8_t*>(text + done), state, 0);
  return (state[0] ^ state[2] ^ state[4]) + (state[1] ^ state[3]);
}
