// "CrtKWMap", "CrtKWNet" and "CrtKWWeb": a packaged map converted into a cell
// container of the command's kind.

#include <strings.h>

#include "maptool/commands.h"
#include "maptool/console.h"
#include "maptool/conversion_context.h"

namespace maptool {
namespace {

enum class ContainerKind { kMap, kNet, kWeb };

// "ConvBuild=" turns the build option off only with a value beginning "no".
bool buildFlagOf(const char* value) { return !(value && strncasecmp(value, "no", 2) == 0); }

// The option keys a command reads; the others are passed as nothing.
MapConversionOptions conversionOptions(const RunContext& context, ContainerKind kind) {
  const auto key = [&](const char* name) { return GetKeyValue(name, context.argc, context.argv, false); };
  MapConversionOptions options;
  options.compress = key("Compress=");
  if (kind == ContainerKind::kMap) return options;
  options.subVersion = key("#subversion=");
  options.overviewRoadSet = key("OvrRoadsSet=");
  options.overviewGenType = key("OvrGenType=");
  options.bitsRemove = key("BitsRemove=");
  options.scaleTableType = key("#scaleTableType=");
  options.coeff3dElev = key("Coeff3dElev=");
  options.coeff3dNorm = key("Coeff3dNorm=");
  if (kind == ContainerKind::kNet) {
    options.ogl = key("Ogl=");
  } else {
    options.scaleCoeffRoads = key("#scaleCoeffRoads=");
    options.scaleCoeffTowns = key("#scaleCoeffTowns=");
  }
  return options;
}

int runConversion(const RunContext& context, ContainerKind kind) {
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  if (!inFile) return 1;
  const char* outFolder = GetKeyValue("OutFolder=", context.argc, context.argv, false);
  MapConversionOptions options = conversionOptions(context, kind);
  options.scaleMax = GetKeyValue("#scamax=", context.argc, context.argv, false);
  const bool buildFlag = buildFlagOf(GetKeyValue("ConvBuild=", context.argc, context.argv, false));
  ConversionContext conversion;
  const bool net = kind != ContainerKind::kMap, web = kind == ContainerKind::kWeb;
  const bool converted =
      ConvertMap(context.programFolder.c_str(), &conversion, net, web, buildFlag, inFile, outFolder, options);
  // The announcing line is always there: a conversion that added nothing
  // after it but notes succeeded without a warning.
  const std::size_t opening = conversion.message.find('\n');
  const bool onlyOpening =
      opening != std::string::npos && opening + 1 + conversion.noteBytes == conversion.message.size();
  if (!conversion.message.empty()) print("%s", conversion.message.c_str());
  else if (!converted)
    print("%s", kind == ContainerKind::kMap ? "Error! Map is not converted in kwmap format.\n" : "\tError! Map is not converted.\n");
  return converted && onlyOpening ? 0 : 1;
}

}  // namespace

int runCrtKWMap(const RunContext& context) { return runConversion(context, ContainerKind::kMap); }
int runCrtKWNet(const RunContext& context) { return runConversion(context, ContainerKind::kNet); }
int runCrtKWWeb(const RunContext& context) { return runConversion(context, ContainerKind::kWeb); }

}  // namespace maptool
