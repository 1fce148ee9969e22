#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    // The script and batch command lines are not available in this build yet.
    std::fprintf(stderr, "%s\n", app::usageLine());
    return 1;
  }
  app::chooseQtPlatform(args);
  if (!app::displayAvailable()) {
    std::fprintf(stderr, "Halvern: no display available (set DISPLAY, or run a script: or mp: command line)\n");
    return 1;
  }
  QApplication application(argc, argv);
  app::MainWindow window;
  window.showMaximized();
  return application.exec();
}
