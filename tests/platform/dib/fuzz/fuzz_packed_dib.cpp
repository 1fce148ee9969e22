// Packed DIB blocks of any content: an accepted block must let every pixel be
// read without leaving the block.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dib/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto block = std::as_bytes(std::span(data, size));
  const auto view = platform::dib::DibView::fromPacked(block);
  if (!view) return 0;
  std::uint32_t sink = 0;
  // Large accepted pictures are sampled, not walked whole.
  const std::int32_t stepX = view->width() / 64 + 1;
  const std::int32_t stepY = view->height() / 64 + 1;
  for (std::int32_t y = 0; y < view->height(); y += stepY) {
    for (std::int32_t x = 0; x < view->width(); x += stepX) sink ^= view->rgbAt(x, y);
  }
  sink ^= view->rgbAt(view->width() - 1, view->height() - 1);
  return static_cast<int>(sink & 0);
}
