#pragma once
// Presentation libraries: one word table set per library name, shared by
// every chart presented with that name through the store folder
// "Presentation Library Container". Charts with a feature table use "S-52",
// charts without one "Empty". A library lives from the first open of its
// name to the close that brings its use count to 0, and its tables only
// grow meanwhile, so one style record keeps one word in every chart.

#include <cstdint>
#include <string>

#include "presentation/draw/pres_words.h"

inline constexpr const char* DRAW_PRESENTATION_CONTAINER = "Presentation Library Container";
inline constexpr int DRAW_PRESENTATION_ENTRY_TYPE = 100003;
inline constexpr const char* DRAW_S52_LIBRARY = "S-52";
inline constexpr const char* DRAW_EMPTY_LIBRARY = "Empty";
// Palette entries of the other libraries' colours follow those of "S-52".
inline constexpr std::int32_t DRAW_OTHER_LIBRARY_PALETTE_OFFSET = 100;

struct _chart_;

struct PresentationLibrary {
  std::string name;
  std::int32_t paletteOffset = 0;  // added to the palette-index colours of its styles
  PresTables tables;
  std::int32_t useCount = 0;
};

// The store folder of the libraries (made at start-up, removed at exit with
// every library left in it). Codes of Tool_RegCreateFolder / _RemoveFolder.
int Draw_CreatePresentationContainer();
int Draw_RemovePresentationContainer();

// The library of that name (letter case aside), made on first use; counts
// one use. Null without the container or when it cannot be made.
PresentationLibrary* Draw_OpenPresentationLibrary(const char* name);
// "S-52" for a chart with a feature table, "Empty" for one without; null
// for a null chart. What a chart added to a view is presented with.
PresentationLibrary* Draw_OpenChartPresentation(const _chart_* chart);
// 0; DRAW_ERR_NO_FOLDER without the container; DRAW_ERR_NOT_FOUND for an
// unknown name. The last close frees the library.
int Draw_ClosePresentationLibrary(const char* name);
