// "Crt3DModels": the 3D model file of a folder of model folders, with its log
// and texture conflicts beside it.

#include "kwlib/maptool/kwlib.h"
#include "maptool/command_paths.h"
#include "maptool/commands.h"
#include "maptool/console.h"
#include "maptool/models/model_set.h"

namespace maptool {

int runCrt3DModels(const RunContext& context) {
  const char* folder = GetKeyValue("InFolder=", context.argc, context.argv, true);
  const char* outFile = GetKeyValue("OutFile=", context.argc, context.argv, true);
  if (!folder || !outFile) return 1;
  print("3D models from '%s' are converting\nin '%s'file.\n", folder, outFile);
  models::ModelSetBuilder builder;
  std::string log, errors;
  const bool built = models::BuildModelSet(&log, outFile, &builder, folder, &errors);
  WriteCommandFile(PathWithExtension(outFile, ".log"), log);
  if (!errors.empty()) WriteCommandFile(PathWithExtension(outFile, ".err"), errors);
  // A failed build ends with 1, so scripts see it.
  return built ? 0 : 1;
}

}  // namespace maptool
