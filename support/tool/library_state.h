#pragma once
// The counted init/release protocol shared by the tool, geodesy and dictionary
// libraries and the libraries built on them. Only the init that takes the use
// counter from 0 to 1 runs the start-up, and only the release that takes it
// back to 0 runs the shut-down; every other call only counts.

#include <cstdint>
#include <functional>

struct LibraryState {
  std::int32_t useCount = 0;
  std::int32_t initResult = 0;  // 1 once the start-up succeeded
};

// Counts the call, then runs versionsOk (may be empty) on every call; a false
// answer gives 0 with the counter already raised. A nested call returns the
// stored result; the first runs startup (true = ready). Returns 1 or 0.
int libraryInit(LibraryState& state, const std::function<bool()>& versionsOk,
                const std::function<bool()>& startup);

// Counts the release down; the last one runs shutdown and clears the result.
void libraryRelease(LibraryState& state, const std::function<void()>& shutdown);
