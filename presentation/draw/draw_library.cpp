/*
 * Starts and stops the drawing library through the shared library state. Draw_Init passes on a
 * version check of the Load library and the start routine, Draw_Exit the stop routine. Starting
 * sets the font measurer last, after fonts, group names and presentation container; stopping
 * clears it first and removes the fonts last.
 */
#include "presentation/draw/draw_library.h"

#include "formats/registry/load_library.h"
#include "presentation/draw/draw_fonts.h"
#include "presentation/draw/group_names.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/fontmeasure/gdi_font_measurer.h"
#include "support/tool/library_state.h"
#include "support/tool/version_check.h"

namespace {

LibraryState g_drawState;
draw::VersionFunction g_loadVersion = Load_LibraryVersion;

bool loadVersionMatches() {
  return libraryVersionsMatch({{"Load", g_loadVersion, DRAW_LOAD_LIBRARY_VERSION}});
}

// Missing font files only leave their faces absent: start-up goes on.
bool startDrawLibrary() {
  Draw_InstallFonts();
  Draw_CreateGroupNameTable();
  Draw_CreatePresentationContainer();
  Draw_ProbeDigitsFont();
  graphdict::setFontMeasurer(&graphdict::gdiFontMeasurer());
  return true;
}

void stopDrawLibrary() {
  graphdict::setFontMeasurer(nullptr);
  Draw_FreeGroupNameTable();
  Draw_RemovePresentationContainer();
  Draw_RemoveFonts();
}

}  // namespace

int Draw_Init() { return libraryInit(g_drawState, loadVersionMatches, startDrawLibrary); }

void Draw_Exit() { libraryRelease(g_drawState, stopDrawLibrary); }

int Draw_GetVersion() { return DRAW_LIBRARY_VERSION; }

namespace draw {

// Returns the function it replaces so that the caller can put it back. The version check reads the
// pointer when it runs, so a replacement must be set before Draw_Init.
VersionFunction setLoadVersionFunction(VersionFunction function) {
  const VersionFunction previous = g_loadVersion;
  g_loadVersion = function;
  return previous;
}

}  // namespace draw
