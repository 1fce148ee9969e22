#include "app/main_window.h"

namespace app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainFrame");
  setWindowTitle("Halvern");
  resize(1024, 768);
}

}  // namespace app
