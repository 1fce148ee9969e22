// "CrtElevat": the relief model of one map stored as its elevation file.

#include <cstdarg>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/relief/relief_extraction.h"
#include "maptool/command_paths.h"
#include "maptool/commands.h"
#include "maptool/console.h"
#include "maptool/conversion_context.h"

using kwlib::maptool::str_ToDouble;

namespace maptool {
namespace {

std::string elevationPath(const std::string& inFile, const char* outFolder) {
  const std::string path = PathWithExtension(inFile, ".elv");
  if (!outFolder || !*outFolder) return path;
  std::string folder = outFolder;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + path.substr(PathFolder(path).size());
}

}  // namespace

void Context_Append(ConversionContext* context, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  context->message += formatText(format, arguments);
  va_end(arguments);
}

void Context_Note(ConversionContext* context, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string note = formatText(format, arguments);
  va_end(arguments);
  context->message += note;
  context->noteBytes += note.size();
}

bool CreateElevationFile(const char* coefficient, ConversionContext* context, const char* inFile,
                         const char* outFolder) {
  const std::string name = inFile ? inFile : "";
  Context_Append(context, "Creation of elevation file from '%s'. BN=%d.\n", name.c_str(), kBuildNumber);
  const std::int32_t index = context->catalog.AddMap(name.c_str());
  if (index == -1) {
    Context_Append(context, "\tError!. Map '%s' is not loaded.\n", name.c_str());
    return false;
  }
  kwlib::maptool::QnmMap* map = context->catalog.OpenMap(index);
  if (index < 0 || index >= context->catalog.Count() || map == nullptr) return false;
  KwHeightAnalyzer analyzer;
  const float factor = coefficient ? static_cast<float>(str_ToDouble(coefficient)) : 1.0f;
  bool found = false;
  if (!Relief_Extract(map, &analyzer, nullptr, factor, &found) || !found) {
    Context_Append(context, "\tError! In map '%s' the refief data are not loaded.\n", name.c_str());
    return false;
  }
  const std::string path = elevationPath(name, outFolder);
  if (analyzer.save(path.c_str())) return true;
  Context_Append(context, "\tError! Relief analizer '%s' is not stored.\n", path.c_str());
  return false;
}

int runCrtElevat(const RunContext& context) {
  const char* coefficient = GetKeyValue("Coeff3dElev=", context.argc, context.argv, false);
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  if (!inFile) return 1;
  const char* outFolder = GetKeyValue("OutFolder=", context.argc, context.argv, false);
  ConversionContext conversion;
  const bool converted = CreateElevationFile(coefficient, &conversion, inFile, outFolder);
  const std::size_t opening = conversion.message.find('\n');
  // The opening line is always there: success adds nothing after it.
  const bool onlyOpening = opening != std::string::npos && opening + 1 == conversion.message.size();
  if (!conversion.message.empty()) print("%s", conversion.message.c_str());
  else if (!converted) print("%s", "\tError! Elevation file is not converted.\n");
  return converted && onlyOpening ? 0 : 1;
}

}  // namespace maptool
