/*
 * Loads a package, has the index builder build its town search and writes the result next to it.
 * The builder passes through Init, Build, Write and Destroy in that order, and Write runs only
 * when Build succeeds.
 */
#include "export/addresses/town_search.h"

#include <filesystem>

#include "export/addresses/address_search.h"
#include "kwlib/workbench/search/town_index_builder.h"

namespace wb = kwlib::workbench;

int BuildTownSearch(const char* packagePath, std::string* message) {
  PackageMapSet package(packagePath);
  if (package.index < 0) {
    *message = std::string("town search corrupted: cannot load ") + packagePath;
    return 0;
  }
  const std::string output = std::filesystem::path(packagePath).replace_extension(".tnm").string();
  wb::TownIndexBuilder builder;
  wb::TownIndexBuilder_Init(&builder);
  std::uint32_t towns = 0;
  int result = 1;
  if (!wb::TownIndexBuilder_Build(&builder, &package.set, package.index, &towns) ||
      !wb::TownIndexBuilder_Write(&builder, output)) {
    if (!message->empty()) message->push_back('\n');
    *message += "town search corrupted: cannot create " + output;
    result = 0;
  }
  // Reached after a failed build or write as well, so the builder is released on both ways out.
  wb::TownIndexBuilder_Destroy(&builder);
  return result;
}

std::string InfRouterChartPath(const std::string& packagePath) {
  // The size test comes first because compare throws when its start lies beyond the end.
  const bool qnm = packagePath.size() >= 4 && packagePath.compare(packagePath.size() - 4, 4, ".qnm") == 0;
  return (qnm ? packagePath.substr(0, packagePath.size() - 4) : packagePath) + "--InfRouter.dcf";
}
