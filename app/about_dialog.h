#pragma once
// The "About Halvern" box: description, version and copyright of the program.

#include <QDialog>

namespace app {

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

// The version line of the box.
inline constexpr const char* kAboutVersionText = "Version 1.2 (Build 487)";

}  // namespace app
