#include "kwlib/stream/stream.h"

#include "platform/win/codepage.h"

bool KwStream_ReadExact(KwStream* stream, void* buffer, std::uint32_t n) {
  const std::int32_t count = stream->Read(buffer, n);
  return count >= 0 && static_cast<std::uint32_t>(count) == n;
}

void KwStreamPtr_Delete(KwStream** stream) {
  if (!stream) return;
  delete *stream;
  *stream = nullptr;
}

std::string KwStream::FaultPath() {
  const char16_t* path = GetWidePath();
  return path ? platform::win::utf16ToUtf8(path) : std::string();
}
