#include "platform/ui/file_dialog_widget.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/ui/qt_support.h"

namespace platform::ui {

FileDialogAnswer showWidgetFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("FileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(!request.open           ? QFileDialog::AnyFile
                     : request.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
  QStringList filters;
  for (const std::string& name : toQtNameFilters(request.filter)) filters << QString::fromStdString(name);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
    dialog.selectNameFilter(filters[index - 1]);
  }
  const QString name = QString::fromStdString(request.fileName);
  const QFileInfo given(name);
  if (!request.folder.empty()) dialog.setDirectory(QString::fromStdString(request.folder));
  else if (given.isAbsolute()) dialog.setDirectory(given.absolutePath());
  if (!name.isEmpty()) dialog.selectFile(given.isAbsolute() && request.folder.empty() ? given.fileName() : name);

  FileDialogAnswer answer;
  answer.filterIndex = request.filterIndex;
  const ArrowWhileAsking asking;
  if (dialog.exec() != QDialog::Accepted) return answer;
  for (const QString& path : dialog.selectedFiles()) answer.paths.push_back(QDir::toNativeSeparators(path).toStdString());
  const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  if (chosen >= 0) answer.filterIndex = chosen + 1;
  answer.result = answer.paths.empty() ? kFileDialogCancel : kFileDialogOk;
  return answer;
}

void installWidgetFileDialogs() { setFileDialogPresenter(showWidgetFileDialog); }

}  // namespace platform::ui
