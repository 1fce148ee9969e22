#pragma once
// Laying the picture of one memory device context over another's with an
// opacity, leaving out the pixels of one key colour: the chart view shows
// its overlay image over the chart image this way.

#include <cstddef>
#include <span>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

// Blends the bitmaps selected into the two source contexts (percentage 0:
// the first picture, 100: the second) into a new bitmap selected into the
// destination; returns the bitmap the destination held before. The source
// contexts keep their bitmaps.
platform::gdi::HGDIOBJ BlendDCBitmaps(platform::gdi::HDC reference, platform::gdi::HDC first,
                                      platform::gdi::HDC second, int percentage, platform::gdi::HDC destination,
                                      platform::gdi::COLORREF keyColour);

// The bitmap as a packed device-independent bitmap in its own depth:
// header, colour table, rows. Empty when it cannot be read.
std::vector<std::byte> Blend_GetDib(platform::gdi::HBITMAP bitmap);

// A new bitmap of the first picture's size: each pixel the first picture's
// where the second shows the key colour or has no pixel (a smaller second
// picture), else (p × second + (100 − p) × first) / 100 per channel.
// Pictures of every depth are decoded by their real depth; 16-bit pixels
// as 5-5-5 with each channel times 8. Null when the first picture cannot be
// read or the bitmap cannot be made.
platform::gdi::HBITMAP Blend_MakeBitmap(platform::gdi::HDC reference, std::span<const std::byte> first,
                                        std::span<const std::byte> second, int percentage,
                                        platform::gdi::COLORREF keyColour);
