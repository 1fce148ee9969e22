// The cut of an OpenStreetMap extract into boxes, all of them in one run:
// each box's extract holds its nodes (a node on a shared edge belongs to
// every box that holds it), the ways with a node in it complete with all
// their nodes, the relations with a node or way of it as a member and their
// parents, and of the multipolygons and boundaries among those relations
// every member way with its nodes and every member node. The extracts equal
// those of the "smart" cut of the osmium command line tool byte for byte.

#ifndef OSMCUT_BOX_CUT_H
#define OSMCUT_BOX_CUT_H

#include <osmium/osm/box.hpp>

#include <istream>
#include <string>
#include <vector>

namespace osmcut {

struct BoxRegion {
  std::string file;  // the extract's name in the output folder, without ".osm"
  osmium::Box box;
};

// The regions of a list as the country job writes it, a line each:
// "file<TAB>title<TAB>"bbox": [west, south, east, north]". Throws
// std::runtime_error naming the line of a region that is no box.
std::vector<BoxRegion> readRegionList(std::istream& list);

struct CutSettings {
  // The output format in osmium's notation ("osm,add_metadata=false").
  std::string format = "osm,add_metadata=false";
  // The header's "generator".
  std::string generator = "osm_box_cut";
  // The relation types whose members all go with them.
  std::vector<std::string> completeTypes = {"multipolygon", "boundary"};
};

// Writes folder/<file>.osm for every region. Throws std::runtime_error (an
// input out of order says it "expects the input file to be ordered").
void cutBoxes(const std::string& input, const std::vector<BoxRegion>& regions, const std::string& folder,
              const CutSettings& settings);

}  // namespace osmcut

#endif  // OSMCUT_BOX_CUT_H
