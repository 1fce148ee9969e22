#pragma once
// The chart library started for a test program as the workbench starts it,
// with the build's program folder (its dictionaries and fonts; the fonts take
// a widget application). Every test that needs the started library goes
// through this one start-up, so a change of the program's start-up order
// reaches all of them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appcore/shell/library_startup.h"
#include "platform/win/files.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"

namespace kwtest {

// Starts the library into `startup`; a start-up error fails the test (call it
// under ASSERT_NO_FATAL_FAILURE). StopLibrary ends it.
inline void StartLibrary(const char* program, std::unique_ptr<appcore::LibraryStartup>& startup) {
  ensureWidgetApplication(program);
  platform::win::setProgramFolderForTesting(binaryDir() / "bin");
  startup = std::make_unique<appcore::LibraryStartup>(appcore::RealStartupServices());
  ASSERT_EQ(startup->start("", [](const std::string& text, unsigned) { ADD_FAILURE() << text; }), "");
}

inline void StopLibrary(std::unique_ptr<appcore::LibraryStartup>& startup) {
  startup.reset();
  platform::win::setProgramFolderForTesting({});
}

}  // namespace kwtest
