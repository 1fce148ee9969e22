#pragma once
// Region helpers shared by the region objects and the clipping of contexts.

#include <QRegion>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi::detail {

// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int regionComplexity(const QRegion& region);
// The rectangle (right and bottom outside) in device pixels, normalised and kept in the guard box.
QRegion regionOfRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
// Applies RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY; false for another mode.
bool combineRegions(const QRegion& first, const QRegion& second, int mode, QRegion& result);

}  // namespace platform::gdi::detail
