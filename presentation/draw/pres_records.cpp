/*
 * Computes the stamp that tells whether a chart changed since its presentation was built, and
 * empties a presentation for rebuilding.
 */
#include "presentation/draw/pres_records.h"

#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_types.h"
#include "chart/model/topology.h"

std::int32_t Pres_ChartStamp(const _chart_* chart) {
  if (!chart || !chart->featureTable) return 0;
  const std::uint32_t geometry = chart::model::Elements(&chart->topology).modifications();
  // Change counter 3 and geometry count 5 give 3 * 256 + 5 = 773.
  return static_cast<std::int32_t>(chart->featureTable->changeCounter * 256u + geometry);
}

void Draw_ClearPresentation(ViewChartPresentation* presentation) {
  if (!presentation) return;
  // The items live on this heap, so their pointer goes with it; the library and edition fields
  // stay.
  if (presentation->heap) Tool_HeapDestroy(presentation->heap);
  presentation->heap = nullptr;
  presentation->items = nullptr;
  presentation->itemCount = 0;
  presentation->stamp = 0;
}
