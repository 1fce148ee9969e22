#pragma once
// Start-up and exit of the drawing library: after the chart-opening library
// and before the presentation procedures, each counted. The first start
// installs the private fonts and the global presentation tables, the
// group-name table and the store folder of presentation libraries, and lets
// graphic dictionaries measure fonts on the device; the last exit undoes it.

inline constexpr int DRAW_LIBRARY_VERSION = 1001;
inline constexpr int DRAW_LOAD_LIBRARY_VERSION = 3;  // the chart-opening library it was written for

// 1 ready, 0 failed ("Incorrect Load.lib" shown for another chart-opening
// library; the call still counts and needs its Draw_Exit).
int Draw_Init();
void Draw_Exit();
int Draw_GetVersion();

namespace draw {

// The chart-opening library's version function Draw_Init checks; tests
// replace it. Returns the previous one.
using VersionFunction = int (*)();
VersionFunction setLoadVersionFunction(VersionFunction function);

}  // namespace draw
