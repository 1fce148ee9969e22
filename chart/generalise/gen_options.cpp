/*
 * Keeps one options record, built on first call, for all callers.
 */
#include "chart/generalise/gen_options.h"

CMetricGenOptions& Gen_SharedOptions() {
  static CMetricGenOptions options;
  return options;
}
