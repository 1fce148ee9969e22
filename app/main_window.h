#pragma once

#include <QMainWindow>

namespace app {

// The workbench's main frame.
class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace app
