/*
 * Forwards the workbench's extension, title and read-all helpers to shared routines in detail,
 * fixing the arguments that set its behaviour: the kWorkbench extension rule and the last flag of
 * readAll.
 */
#include "kwlib/workbench/std_file.h"

#include "kwlib/files/std_file_ops.h"

namespace kwlib::workbench {

using detail::ExtensionRule;

char* cStdFile_SetExt(cStdFile* file, const char* extension) {
  return detail::setExtension(file, extension, ExtensionRule::kWorkbench);
}

const char* cStdFile_GetTitle(cStdFile* file) { return detail::fileTitle(file, ExtensionRule::kWorkbench); }

char* cStdFile_GetExt(cStdFile* file) { return detail::fileExtension(file, ExtensionRule::kWorkbench); }

bool cStdFile_ReadAll(cStdFile* file, cArray* array, bool terminate) {
  return detail::readAll(file, array, terminate, true);
}

}  // namespace kwlib::workbench
