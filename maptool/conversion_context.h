#pragma once
// The conversion context of the map tool's commands that work on one map: the
// catalogue of maps the map is added to, the index of the map being worked
// on and the message text the command prints when it ends.

#include <string>

#include "kwlib/maptool/map/map_catalog.h"

namespace maptool {

struct ConversionContext {
  kwlib::maptool::KwMapCatalog catalog;
  std::string message;
  std::int32_t mapIndex = -1;
  // The folder the run keeps its loose member copies in, made for it alone
  // ("" when it made none): everything in it is the run's own.
  std::string looseFolder;
  // The bytes of the message that are notes: they tell what the run found
  // and did about it, and are no warning or error.
  std::size_t noteBytes = 0;
};

// printf-style text appended to the context's message text.
void Context_Append(ConversionContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same, as a note (counted in noteBytes).
void Context_Note(ConversionContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The relief model of the map built from its relief cells and saved as ".elv"
// beside the map or, with an output folder, in it under the map's name; the
// height factor is the coefficient text (1 without it). Messages go to the
// context; the first line announces the run.
bool CreateElevationFile(const char* coefficient, ConversionContext* context, const char* inFile,
                         const char* outFolder);

// The option texts of a map conversion, each the command line's value or null.
struct MapConversionOptions {
  const char* scaleMax = nullptr;         // "#scamax="
  const char* subVersion = nullptr;       // "#subversion="
  const char* scaleCoeffRoads = nullptr;  // "#scaleCoeffRoads="
  const char* scaleCoeffTowns = nullptr;  // "#scaleCoeffTowns="
  const char* compress = nullptr;         // "Compress="
  const char* overviewRoadSet = nullptr;  // "OvrRoadsSet="
  const char* overviewGenType = nullptr;  // "OvrGenType="
  const char* bitsRemove = nullptr;       // "BitsRemove="
  const char* ogl = nullptr;              // "Ogl="
  const char* scaleTableType = nullptr;   // "#scaleTableType="
  const char* coeff3dElev = nullptr;      // "Coeff3dElev="
  const char* coeff3dNorm = nullptr;      // "Coeff3dNorm="
};

// A packaged map (".qnm") converted into a cell container: ".kwmap" (net and
// web clear), ".kwnet" (net) or ".kwweb" (net and web), in the output folder
// or beside the map. The build flag normalises house texts of a street
// search built anew. Every message goes to the context's message text, whose
// first line announces the conversion. The container is written under a
// temporary name and renamed into place once whole and checked: a failure,
// a container that would lack a cell among them, leaves no output under the
// name and keeps an older one. Members the catalogue names that the
// container needs (kwlib/maptool/map/container_writer.h) are checked first.
bool ConvertMap(const char* programFolder, ConversionContext* context, bool net, bool web, bool buildFlag,
                const char* inputPath, const char* outputFolder, const MapConversionOptions& options);
// Deletes the loose member copies the run made (its folder of copies), then
// the binary XML caches ("*.bxml") of the three places, each taken as a
// folder. Files of the map's folder that the catalogue names are left: the
// run cannot tell a user's file from an earlier run's copy.
void ReleaseMapFiles(ConversionContext* context, const char* inputPath, const char* outputFolder,
                     const char* programFolder);

}  // namespace maptool
