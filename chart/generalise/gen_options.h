#pragma once
// The options of a generalisation run, and the process-wide copy the option
// dialogs keep between calls.

#include <cstdint>

struct CMetricGenOptions {
  std::int32_t algorithm = 0;              // 0 to 3, see GenAlgorithm
  double tolerance = 100.0;                // chart units in a run; map millimetres in the dialogs
  double angle = 0.3141592653589793;       // radians (pi / 10)
  std::int32_t window = 3;                 // McMaster window, odd, 3 to 15
  std::int32_t side = 0;                   // 0 middle, 1 right, 2 left
  std::int32_t repeat = 1;                 // McMaster passes
  std::int32_t closed = 0;                 // treat lines as closed in McMaster smoothing
  double tension = 0.5;                    // spline coefficient
};

// The process-wide options the dialogs edit (defaults at start). One thread
// (the user-interface thread) uses them.
CMetricGenOptions& Gen_SharedOptions();
