#pragma once
// Start-up and shut-down of the tool library, on the counted protocol that
// every library shares (library_state.h): only the first init starts the
// named-object store, only the last release stops it.

// The tool library's version number, checked by the libraries built on it.
inline constexpr int TOOL_LIBRARY_VERSION = 1;

// 1 when the library is ready, 0 when it is not (the store was already
// started or its root could not be set up). After a failed start-up every
// further init gives 0 until releases have balanced the inits.
int Tool_InitLibrary();
void Tool_ReleaseLibrary();
int Tool_LibraryVersion();
