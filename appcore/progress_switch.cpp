/*
 * Holds one process-wide progress flag; the setter returns the former value for later restoring.
 */
#include "appcore/progress_switch.h"

namespace {

int g_progressEnabled = 0;

}  // namespace

int GetProgressEnabled() { return g_progressEnabled; }

int SetProgressEnabled(int value) {
  const int previous = g_progressEnabled;
  g_progressEnabled = value != 0 ? 1 : 0;
  return previous;
}
