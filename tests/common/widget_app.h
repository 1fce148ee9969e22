#pragma once
// The widget application of a test program: made on the first call under the
// given program name, and kept until the process ends.

#include <QApplication>

#include <string>

namespace kwtest {

inline void ensureWidgetApplication(const char* programName) {
  if (QApplication::instance()) return;
  static int argc = 1;
  static std::string name;
  name = programName;
  static char* argv[] = {name.data(), nullptr};
  new QApplication(argc, argv);  // lives until the process ends
}

}  // namespace kwtest
