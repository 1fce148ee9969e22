#pragma once
// What a view does to a chart that leaves it, shared by removing a chart and
// closing the view.

#include "presentation/draw/views.h"

namespace draw::detail {

// Unlinks the chart's group copy, tells the chart 1004, destroys its
// presentation and releases the view's reference on it.
void releaseViewChart(ZizEdovive& view, ViewChartEntry& entry);

}  // namespace draw::detail
