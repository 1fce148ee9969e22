#pragma once
// Decisions made before Qt starts: whether the command line asks for an
// unattended run, and which Qt platform that run can use.

#include <string>
#include <vector>

namespace app {

// True when the command line selects a script or batch run ("-script:…",
// "-mp:…", or with '/').
bool isUnattendedRun(const std::vector<std::string>& args);

// True when a windowed run can reach a display (or a platform was chosen
// explicitly through QT_QPA_PLATFORM).
bool displayAvailable();

// Unattended runs never need a display: without one they use Qt's offscreen
// platform. Without a runtime folder (XDG_RUNTIME_DIR) they get a private
// one for the run, removed when the program ends. Call before the
// QApplication is made.
void chooseQtPlatform(const std::vector<std::string>& args);

// The one-line usage text.
const char* usageLine();

}  // namespace app
