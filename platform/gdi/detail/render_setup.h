#pragma once
// Turning the context's objects and modes into painter settings. Render
// hints are chosen here and nowhere else, so every picture (and every golden
// image of the tests) is drawn the same way.

#include <QBrush>
#include <QPainter>
#include <QPen>

#include "platform/gdi/detail/device_context_impl.h"

namespace platform::gdi::detail {

// Aliased lines and fills, as the platform drew them; no smoothing of scaled pixels.
void configurePainter(QPainter& painter);

// The selected pen and brush as the painter draws them (Qt::NoPen and
// Qt::NoBrush for the null objects or stale handles).
QPen penFor(const DcState& state);
QBrush brushFor(const DcState& state, HBRUSH brush);
inline QBrush brushFor(const DcState& state) { return brushFor(state, state.brush); }

// Sets pen, brush, background and mix mode for one primitive; false when the
// mix mode draws nothing.
bool preparePainter(QPainter& painter, const DcState& state, bool withPen, bool withBrush);

}  // namespace platform::gdi::detail
