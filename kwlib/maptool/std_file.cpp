/*
 * The extension and title helpers hand the file to the shared routines in kwlib::detail with
 * ExtensionRule::kMapTool, so the split between title and extension is decided there and these
 * forms only fix the rule.
 */
#include "kwlib/maptool/std_file.h"

#include <string>

#include "kwlib/files/std_file_ops.h"

namespace kwlib::maptool {

using kwlib::detail::ExtensionRule;

char* cStdFile_SetExt(cStdFile* file, const char* extension) {
  return kwlib::detail::setExtension(file, extension, ExtensionRule::kMapTool);
}

char16_t* cStdFile_SetWideExtBxml(cStdFile* file) {
  return kwlib::detail::setWideExtension(file, u".bxml", ExtensionRule::kMapTool);
}

const char* cStdFile_GetTitle(cStdFile* file) { return kwlib::detail::fileTitle(file, ExtensionRule::kMapTool); }

const char16_t* cStdFile_GetWideTitle(cStdFile* file) {
  return kwlib::detail::wideFileTitle(file, ExtensionRule::kMapTool);
}

const char* cStdFile_GetFileName(cStdFile* file) {
  const char* path = cStdFile_GetNarrowPath(file);
  if (!path) return nullptr;
  // The copy serves only to find the offset. Added to the stored path, it makes the result point
  // into the file's own text, valid while that path is unchanged.
  const std::string text = path;
  return path + kwlib::detail::componentStart(text);
}

char* cStdFile_GetExt(cStdFile* file) { return kwlib::detail::fileExtension(file, ExtensionRule::kMapTool); }

char16_t* cStdFile_GetWideExt(cStdFile* file) { return kwlib::detail::wideFileExtension(file, ExtensionRule::kMapTool); }

bool cStdFile_ReadAll(cStdFile* file, cArray* array, bool terminate) {
  return kwlib::detail::readAll(file, array, terminate, terminate);
}

}  // namespace kwlib::maptool
