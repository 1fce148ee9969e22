#pragma once
// The conversion context of the map tool's commands that work on one map: the
// catalogue of maps the map is added to and the message text the command
// prints when it ends.

#include <string>

#include "kwlib/maptool/map/map_catalog.h"

namespace maptool {

struct ConversionContext {
  kwlib::maptool::KwMapCatalog catalog;
  std::string message;
};

// printf-style text appended to the context's message text.
void Context_Append(ConversionContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The relief model of the map built from its relief cells and saved as ".elv"
// beside the map or, with an output folder, in it under the map's name; the
// height factor is the coefficient text (1 without it). Messages go to the
// context; the first line announces the run.
bool CreateElevationFile(const char* coefficient, ConversionContext* context, const char* inFile,
                         const char* outFolder);

}  // namespace maptool
