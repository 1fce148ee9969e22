// kwxWin32's dialog built-ins and its file dialogs with their folder memory.
// Dialogs run modally on the script's thread; in unattended runs (nobody to
// ask, platform/ui) every dialog gives its cancel answer without showing.

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include <algorithm>

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_support.h"
#include "script/core/ansi_text.h"
#include "script/win32/detail/win32_builtins.h"
#include "script/win32/kwx_win32.h"
#include "script/win32/list_dialogs.h"
#include "script/win32/main_window.h"
#include "script/win32/params_dialog.h"

namespace {

namespace B = script::win32::detail;

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;
// Open-file-name flags: -1 stands for hide-read-only and overwrite-prompt.
constexpr int kOverwritePrompt = 0x2;
constexpr int kDefaultFileFlags = 0x6;

QString qText(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

// "Text files|*.txt;*.log|All|*.*||" as Qt writes filters (platform/ui's converter).
QString qtFilter(std::u16string_view filter) {
  return QString::fromStdString(platform::ui::toQtFilter(qText(filter).toStdString()));
}

// The folder of a chosen path: up to its last separator.
std::string folderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

struct FileDialogRequest {
  QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
  QString folder, fileName, suffix, filter;
  int flags = kDefaultFileFlags;
};

// The chosen paths, or none on Cancel.
std::optional<QStringList> runFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(script::win32::mainWindow());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.acceptMode);
  dialog.setFileMode(request.fileMode);
  if (!request.filter.isEmpty()) dialog.setNameFilter(request.filter);
  // Without a folder the current one, not the last folder of any dialog.
  dialog.setDirectory(request.folder.isEmpty() ? QDir::currentPath() : request.folder);
  if (!request.suffix.isEmpty()) dialog.setDefaultSuffix(request.suffix);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (!(request.flags & kOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles();
}

}  // namespace

// --- Folder memory -------------------------------------------------------------

std::string kwxWin32::FindFolderKey() const {
  std::string key = FormatPosition();
  const std::size_t open = key.find('['), close = key.find(']');
  if (open == std::string::npos || close == std::string::npos || open == 0 || close == 0 || close < open) return key;
  return key.erase(open + 1, close - open - 1);
}

std::string kwxWin32::RememberedFolder(std::string_view key) const {
  for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
    if (sameText(it->first, key)) return it->second;
  return {};
}

void kwxWin32::RememberFolder(std::string_view key, std::string_view folder) {
  for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
    if (!sameText(it->first, key)) continue;
    if (!sameText(it->second, folder)) it->second.assign(folder);
    return;
  }
  m_folders.emplace_back(std::string(key), std::string(folder));
}

// --- File dialogs ------------------------------------------------------------------

namespace {

// Runs a file dialog in the given folder, else the one remembered for the
// running call site, and remembers the folder of the first chosen file.
std::optional<QStringList> askForFiles(kwxWin32& proc, FileDialogRequest request, std::u16string_view folder) {
  const std::string key = proc.FindFolderKey();
  request.folder = folder.empty() ? QString::fromStdString(proc.RememberedFolder(key)) : qText(folder);
  std::optional<QStringList> chosen;
  if (script::win32::canAskUser()) {
    const platform::ui::ArrowWhileAsking asking;
    chosen = runFileDialog(request);
  }
  if (chosen) proc.RememberFolder(key, folderOf(chosen->front().toStdString()));
  return chosen;
}

int givePath(kwxVariant& path, const std::optional<QStringList>& chosen) {
  if (!chosen) return kDialogCancel;
  path.InitText(chosen->front().toStdString());
  return kDialogOk;
}

FileDialogRequest namedFileRequest(std::u16string_view extension, std::u16string_view fileName, int flags,
                                   std::u16string_view filter) {
  FileDialogRequest request;
  request.fileName = qText(fileName);
  request.suffix = qText(extension);
  request.flags = flags == -1 ? kDefaultFileFlags : flags;
  request.filter = qtFilter(filter);
  return request;
}

}  // namespace

int kwxWin32::OpenFileDlg(kwxVariant& path, std::u16string_view folder, std::u16string_view filter) {
  FileDialogRequest request;
  request.filter = qtFilter(filter);
  return givePath(path, askForFiles(*this, request, folder));
}

int kwxWin32::OpenFileDlgEx(kwxVariant& path, std::u16string_view extension, std::u16string_view fileName, int flags,
                            std::u16string_view filter) {
  return givePath(path, askForFiles(*this, namedFileRequest(extension, fileName, flags, filter), {}));
}

int kwxWin32::SaveFileDlg(kwxVariant& path, std::u16string_view extension, std::u16string_view fileName, int flags,
                          std::u16string_view filter) {
  FileDialogRequest request = namedFileRequest(extension, fileName, flags, filter);
  request.acceptMode = QFileDialog::AcceptSave;
  request.fileMode = QFileDialog::AnyFile;
  return givePath(path, askForFiles(*this, request, {}));
}

int kwxWin32::OpenMultiFileDlg(std::u16string_view folder, std::u16string_view filter) {
  FileDialogRequest request;
  request.fileMode = QFileDialog::ExistingFiles;
  request.filter = qtFilter(filter);
  const std::optional<QStringList> chosen = askForFiles(*this, request, folder);
  if (!chosen) return 0;
  const int handle = NewArray();
  if (handle == 0) return 0;
  for (const QString& file : *chosen) {
    kwxVariant value;
    value.InitText(file.toStdString());
    ArrayAppend(handle, value);
  }
  return handle;
}

// --- The built-ins --------------------------------------------------------------------

int kwxWin32::RunDialog(int position) {
  switch (position) {
    case B::MessageBox_2: {
      const int type = PopInt();
      const std::string text = PopText();
      const platform::ui::ArrowWhileAsking asking;
      PushInt(platform::ui::messageBox(text, {}, static_cast<std::uint32_t>(type)));
      return 0;
    }
    case B::ListDlg_2: case B::MultiListDlg_2: {
      const std::u16string items(PopStringView());
      const QString caption = QString::fromStdString(PopText());
      const platform::ui::ArrowWhileAsking asking;
      int result = 0;
      if (script::win32::canAskUser() && position == B::ListDlg_2) {
        script::win32::ListDlg dialog(caption, items, script::win32::mainWindow());
        if (dialog.exec() == QDialog::Accepted) result = dialog.Selected() + 1;
      } else if (script::win32::canAskUser()) {
        script::win32::MultiListDlg dialog(caption, items, script::win32::mainWindow());
        if (dialog.exec() == QDialog::Accepted && !dialog.Chosen().empty()) {
          result = NewArray();
          for (const int chosen : dialog.Chosen()) {
            kwxVariant value;
            value.InitInt(chosen);
            ArrayAppend(result, value);
          }
        }
      }
      PushInt(result);
      return 0;
    }
    case B::ParamsDlg_2: {
      const int handle = PopInt();
      const QString caption = QString::fromStdString(PopText());
      // An invalid handle is an empty parameter list (after its report).
      const int size = std::max(ArSize(handle), 0);
      std::vector<std::u16string> entries;
      for (int i = 1; i <= size; ++i) entries.push_back(ArrayItem(handle, i).ToWideString());
      const platform::ui::ArrowWhileAsking asking;
      int result = 0;
      if (script::win32::canAskUser()) {
        script::win32::ParamsDlg dialog(caption, entries, script::win32::mainWindow());
        if (dialog.exec() == QDialog::Accepted) {
          const std::vector<std::u16string>& values = dialog.Values();
          for (int i = 1; i <= size; ++i) {
            kwxVariant value;
            value.InitWideText(values[static_cast<std::size_t>(i - 1)]);
            ArrayFromHandle(handle)->items[static_cast<std::size_t>(i - 1)] = value;
          }
          result = 1;
        }
      }
      PushInt(result);
      return 0;
    }
    case B::OpenFileDlg_3: {
      const std::u16string filter(PopStringView());
      const std::u16string folder(PopStringView());
      PushInt(OpenFileDlg(PopVarRef(), folder, filter));
      return 0;
    }
    case B::OpenFileDlg_5: case B::SaveFileDlg_5: {
      const std::u16string filter(PopStringView());
      const int flags = PopInt();
      const std::u16string fileName(PopStringView());
      const std::u16string extension(PopStringView());
      kwxVariant& path = PopVarRef();
      if (position == B::SaveFileDlg_5) PushInt(SaveFileDlg(path, extension, fileName, flags, filter));
      else if (extension.empty() && fileName.empty()) PushInt(OpenFileDlg(path, {}, filter));
      else PushInt(OpenFileDlgEx(path, extension, fileName, flags, filter));
      return 0;
    }
    case B::OpenMultiFileDlg_2: {
      const std::u16string filter(PopStringView());
      PushInt(OpenMultiFileDlg(PopStringView(), filter));
      return 0;
    }
    case B::SelectFolderDlg_4: {
      const std::u16string initial(PopStringView());
      const std::u16string root(PopStringView());
      const std::u16string title(PopStringView());
      kwxVariant& path = PopVarRef();
      PushInt(SelectFolder(path, title, root, initial));
      return 0;
    }
    default:
      return -1;
  }
}

int kwxWin32::SelectFolder(kwxVariant& path, std::u16string_view title, std::u16string_view root,
                           std::u16string_view initial) {
  if (!root.empty() && !QDir(qText(root)).exists()) return 0;
  if (!script::win32::canAskUser()) return 0;
  // A trailing separator goes, except the one of a root ("/", "C:\").
  QString start = qText(initial.empty() ? root : initial);
  if (start.size() > 1 && (start.endsWith(u'/') || start.endsWith(u'\\')) && !start.endsWith(QStringLiteral(":\\")) &&
      !start.endsWith(QStringLiteral(":/")))
    start.chop(1);
  QFileDialog dialog(script::win32::mainWindow(), title.empty() ? QStringLiteral("Open") : qText(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!start.isEmpty()) dialog.setDirectory(start);
  const platform::ui::ArrowWhileAsking asking;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  path.InitText(dialog.selectedFiles().front().toStdString());
  return 1;
}
