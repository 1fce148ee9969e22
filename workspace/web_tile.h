#pragma once
// WebTile: one web-map tile of a document's backdrop, made by the fetch
// thread, drawn by the sheet views and freed by the document, all under the
// document's tile lock.

#include <QImage>

#include <cstdint>

#include "support/geodesy/geod_types.h"

struct WebTile {
  // States (the low three bits); flag 1 marks a tile with a picture.
  static constexpr int kLoading = 0;
  static constexpr int kConnectError = 2;
  static constexpr int kLoaded = 3;
  static constexpr int kLoadError = 4;
  static constexpr int kFromCache = 5;
  static constexpr int kHasPicture = 1;
  static constexpr int kFromWeb = 2;
  static constexpr int kFromCacheFlag = 4;
  // A finished tile wanted again; drawing clears it.
  static constexpr int kWanted = 8;

  int id = 0;  // unique within the process, from 1
  QImage picture;
  GeodGeoPoint northWest;  // radians
  GeodGeoPoint southEast;
  int provider = 0;
  int zoom = 0;
  int column = 0;
  int row = 0;
  int width = 0;  // the picture's size in pixels
  int height = 0;
  std::uint32_t time = 0;  // seconds since 1970 of creation or the last touch
  int state = kLoading;

  bool HasPicture() const { return (state & kHasPicture) != 0; }
};
