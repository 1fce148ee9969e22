/*
 * Starts a library on first use and stops it on the last release; a failed init still raises the
 * counter, so it too needs a matching release.
 */
#include "support/tool/library_state.h"

int libraryInit(LibraryState& state, const std::function<bool()>& versionsOk,
                const std::function<bool()>& startup) {
  ++state.useCount;
  if (versionsOk && !versionsOk()) return 0;
  if (state.useCount > 1) return state.initResult;
  if (startup && !startup()) return 0;
  state.initResult = 1;
  return 1;
}

void libraryRelease(LibraryState& state, const std::function<void()>& shutdown) {
  --state.useCount;
  if (state.useCount > 0) return;
  if (shutdown) shutdown();
  state.initResult = 0;
}
