// osm_box_cut: cuts an OpenStreetMap file into the boxes of a region list,
// all at once, as the country job's cut of a grid needs it.
//
//   osm_box_cut [--format FORMAT] [--generator TEXT] INPUT LIST FOLDER
//
// LIST holds a region a line, "file<TAB>title<TAB>"bbox": [west, south, east,
// north]"; each region's extract is FOLDER/<file>.osm, in FORMAT (osmium's
// notation, "osm,add_metadata=false" unless given), its header's generator
// TEXT. Exit code 0, or 1 with the reason on standard error.

#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "osmcut/box_cut.h"

namespace {

int usage() {
  std::cerr << "usage: osm_box_cut [--format FORMAT] [--generator TEXT] INPUT LIST FOLDER\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  osmcut::CutSettings settings;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if ((argument == "--format" || argument == "--generator") && k + 1 < argc)
      (argument == "--format" ? settings.format : settings.generator) = argv[++k];
    else if (argument.rfind("--", 0) == 0)
      return usage();
    else
      files.push_back(argument);
  }
  if (files.size() != 3) return usage();
  try {
    std::ifstream list(files[1]);
    if (!list) throw std::runtime_error("cannot read " + files[1]);
    osmcut::cutBoxes(files[0], osmcut::readRegionList(list), files[2], settings);
  } catch (const std::exception& error) {
    std::cerr << "osm_box_cut: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
