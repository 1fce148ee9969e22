#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/torvane_app.h"
#include "app/windowed_session.h"
#include "platform/gdi/fonts.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_support.h"
#include "platform/win/heap.h"

int main(int argc, char** argv) {
  platform::win::shareOneMallocArena();
  platform::win::growMallocHeapInHugePages();
  const std::vector<std::string> args(argv + 1, argv + argc);
  app::chooseQtPlatform(args);
  if (!app::isUnattendedRun(args) && !app::displayAvailable()) {
    std::fprintf(stderr, "Halvern: no display available (set DISPLAY, or run a -script: or -mp: command line)\n");
    return 1;
  }
  platform::gdi::FontConfigurationAhead fontConfiguration;
  QApplication application(argc, argv);
  fontConfiguration.wait();
  platform::ui::setDefaultCaption("Halvern");
  app::TorvaneApp torvane(appcore::RealStartupServices());
  if (!torvane.InitInstance(args)) return torvane.ExitInstance();
  if (torvane.RunUnattendedMode()) return torvane.ExitInstance();
  platform::ui::installQtScreenMetrics();
  {
    app::WindowedSession session(torvane.CommandLine());
    if (session.Start()) torvane.SetExitCode(session.Run());
  }
  return torvane.ExitInstance();
}
