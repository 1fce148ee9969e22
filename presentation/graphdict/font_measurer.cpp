/*
 * Holds the process-wide measurer pointer; replacing it first drops the cached faces, whose fonts
 * the previous measurer made.
 */
#include "presentation/graphdict/font_measurer.h"

namespace graphdict {

namespace {

FontMeasurer* g_fontMeasurer = nullptr;

}  // namespace

FontMeasurer* setFontMeasurer(FontMeasurer* measurer) {
  forgetMeasuredFaces();
  FontMeasurer* previous = g_fontMeasurer;
  g_fontMeasurer = measurer;
  return previous;
}

FontMeasurer* fontMeasurer() { return g_fontMeasurer; }

}  // namespace graphdict
