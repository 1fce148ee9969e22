#pragma once
// The windowed presenter of file dialogs: a non-native QFileDialog (object
// name "FileDialog"), modal to the active window, so that tests can find it
// and choose files in it. Qt's modality restores the owner and the focus.

#include "platform/ui/file_dialog.h"

namespace platform::ui {

// The presenter itself, for callers that wrap it.
FileDialogAnswer showWidgetFileDialog(const FileDialogRequest& request);
// Installs showWidgetFileDialog as the file dialog presenter.
void installWidgetFileDialogs();

}  // namespace platform::ui
