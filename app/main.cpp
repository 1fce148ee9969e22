#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/torvane_app.h"
#include "app/torvane_doc.h"
#include "app/torvane_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_support.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  app::chooseQtPlatform(args);
  if (!app::isUnattendedRun(args) && !app::displayAvailable()) {
    std::fprintf(stderr, "Halvern: no display available (set DISPLAY, or run a -script: or -mp: command line)\n");
    return 1;
  }
  QApplication application(argc, argv);
  platform::ui::setDefaultCaption("Halvern");
  app::TorvaneApp torvane(appcore::RealStartupServices());
  if (!torvane.InitInstance(args)) return torvane.ExitInstance();
  if (torvane.RunUnattendedMode()) return torvane.ExitInstance();
  platform::ui::installQtScreenMetrics();
  {
    app::TorvaneDoc document;
    if (!document.OnNewDocument()) return torvane.ExitInstance();
    document.SetWritesSettingsOnClose(true);
    app::MainWindow window;
    auto* view = new app::TorvaneView(&window);
    window.setCentralWidget(view);
    view->SetDocument(&document);
    view->OnInitialUpdate();
    const std::string& path = torvane.CommandLine().fileToOpen;
    const bool opened = !path.empty() && document.OpenChartFile(path) != nullptr;
    window.showMaximized();
    // A chart given on the command line is shown at its own scale, where it
    // is drawn, once the view has its size.
    if (opened)
      QTimer::singleShot(0, view, [&document] {
        if (document.ZoomToChart(nullptr)) document.DoViewCommand(kCmdOriginalScale, nullptr);
        document.UpdateViews(1);
      });
    torvane.SetExitCode(application.exec());
    view->SetDocument(nullptr);
    document.OnCloseDocument();
  }
  return torvane.ExitInstance();
}
