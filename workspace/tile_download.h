#pragma once
// The download of web-map tiles, in a library of its own that the fetch
// thread opens at its first pass: Qt's network library, which it needs, is
// then mapped only by a workbench that shows web tiles, not at every start.
// The calls have C names so that the fetch thread finds them by name.

#include <atomic>

class QImage;

// Results of a download.
inline constexpr int kTileDownloaded = 0;
inline constexpr int kTileAborted = 1;
inline constexpr int kTileCannotOpen = -3;
inline constexpr int kTileReadFailed = -5;
inline constexpr int kTileTooLarge = -6;
inline constexpr int kTileNotPicture = -7;

// The value of the fetch thread's state while a pass may go on.
inline constexpr int kTilePassRunning = 2;

extern "C" {
// A network session of one fetch pass (without a proxy), made and used on
// the thread of that pass; null when none could be made.
using TileSessionOpenCall = void* (*)();
using TileSessionCloseCall = void (*)(void* session);
// Fetches the address into the picture: kTileDownloaded, kTileAborted when
// the state left kTilePassRunning, or the negative code of the failure.
using TileDownloadCall = int (*)(void* session, const char* address, const std::atomic<int>* state, QImage* picture);
}

// The library's file name and its calls' names.
inline constexpr const char* kTileDownloadLibrary = "libworkspace_tile_download.so";
inline constexpr const char* kTileSessionOpenName = "kwTileSessionOpen";
inline constexpr const char* kTileSessionCloseName = "kwTileSessionClose";
inline constexpr const char* kTileDownloadName = "kwTileDownload";
