/*
 * Reads the input two or three times and writes the extracts during the last reading. cutBoxes
 * opens a writer per region, FirstPass fills the shared Membership with pairs of object id and
 * region number, and addParents widens its relations. ExtraWayPass runs only when a completed
 * relation needs a way the region lacks, because the nodes of such a way are seen only when the
 * ways are read again. WritePass then looks each object up in the finished sets. A region's number
 * is its position in the list, and boxes, sets and writers all rely on that.
 */
#include "osmcut/box_cut.h"

#include <osmium/handler.hpp>
#include <osmium/handler/check_order.hpp>
#include <osmium/index/relations_map.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/osm.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "osmcut/box_index.h"
#include "osmcut/region_sets.h"

namespace osmcut {

namespace {

using Regions = std::vector<RegionNumber>;

// The numbers of a "bbox": [...] region, or an error naming the line.
osmium::Box parseBox(const std::string& region, std::size_t lineNumber) {
  // Builds the error without throwing it, so that each check below has its own visible throw.
  const auto fail = [&](const std::string& why) {
    return std::runtime_error("line " + std::to_string(lineNumber) + " of the region list: " + why);
  };
  const auto key = region.find("\"bbox\"");
  const auto open = region.find('[', key == std::string::npos ? 0 : key);
  if (key == std::string::npos || open == std::string::npos) throw fail("the region is no \"bbox\"");
  double numbers[4];
  const char* at = region.c_str() + open + 1;
  for (int k = 0; k < 4; ++k) {
    char* end = nullptr;
    numbers[k] = std::strtod(at, &end);
    // If strtod reads nothing it leaves end at the start, which catches a missing number. The
    // finite test is needed because strtod also accepts "inf" and "nan".
    if (end == at || !std::isfinite(numbers[k])) throw fail("the box wants four numbers");
    while (*end == ' ') ++end;
    // The first three numbers must be followed by a comma and the fourth by the closing bracket,
    // so three or five numbers are refused. Text after the bracket is ignored.
    if (*end != (k == 3 ? ']' : ',')) throw fail("the box wants four numbers");
    at = end + 1;
  }
  // The corners as the osmium tool takes them: fixed-point, in order.
  const osmium::Location bottomLeft{numbers[0], numbers[1]};
  const osmium::Location topRight{numbers[2], numbers[3]};
  if (!bottomLeft.valid() || !topRight.valid() || !(bottomLeft < topRight))
    throw fail("the box's corners must be west, south, east, north");
  return osmium::Box{bottomLeft, topRight};
}

// std::unique drops only neighbouring repeats, hence the sort first: {3, 1, 3} becomes {1, 3}.
// Repeats are normal here, since several nodes of one way often lie in the same box.
void sortUnique(Regions& regions) {
  std::sort(regions.begin(), regions.end());
  regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
}

// What the passes learn: for each region its nodes inside, its ways with
// such a node, its relations, and the further nodes and ways that complete
// them (never one the region holds already).
struct Membership {
  // Within a region, insideNodes and extraNodes share no node, and ways and extraWays share no
  // way. WritePass appends both lists without removing repeats, so an overlap would write an
  // object twice into one extract.
  RegionSets insideNodes;
  RegionSets ways;
  RegionSets relations;
  RegionSets extraNodes;
  RegionSets extraWays;
};

// The first pass: nodes into boxes, ways and relations by their members.
// The nodes outside a region that complete its ways are taken here too.
class FirstPass : public osmium::handler::Handler {
 public:
  FirstPass(const BoxIndex& boxes, const CutSettings& settings, Membership& found)
      : boxes_(boxes), settings_(settings), found_(found) {}

  void node(const osmium::Node& node) {
    order_.node(node);
    refuseNegative(node);
    const osmium::Location location = node.location();
    // A node without a usable location lies in no box, yet it can still reach an extract as an
    // extra node of a way or relation.
    if (!location.valid()) return;
    boxes_.boxesHolding(location, scratch_);
    for (const RegionNumber region : scratch_) found_.insideNodes.add(node.positive_id(), region);
  }

  // Walks the nodes twice: first to collect the regions of the way, then to find the nodes each
  // region lacks. With nodes 1, 2, 3, where 1 is in region 0 and 3 in region 4, the way joins both
  // regions; node 1 becomes extra for 4, node 2 for 0 and 4, and node 3 for 0.
  void way(const osmium::Way& way) {
    order_.way(way);
    refuseNegative(way);
    // order_ refuses a node after a way, so insideNodes gets no more entries from here on and the
    // ranges kept in refRegions_ stay usable.
    found_.insideNodes.prepareLookups();
    Regions& regions = scratch_;
    regions.clear();
    refRegions_.clear();
    for (const auto& ref : way.nodes()) {
      refRegions_.push_back(found_.insideNodes.find(ref.positive_ref()));
      found_.insideNodes.appendRegions(refRegions_.back(), regions);
    }
    // A way that crosses a box without a node in it ends here. It can still be added later as a
    // member of a multipolygon or boundary.
    if (regions.empty()) return;
    sortUnique(regions);
    for (const RegionNumber region : regions) found_.ways.add(way.positive_id(), region);
    std::size_t k = 0;
    for (const auto& ref : way.nodes()) {
      const auto inside = refRegions_[k++];
      for (const RegionNumber region : regions)
        if (!found_.insideNodes.rangeHolds(inside, region)) found_.extraNodes.add(ref.positive_ref(), region);
    }
  }

  void relation(const osmium::Relation& relation) {
    order_.relation(relation);
    refuseNegative(relation);
    found_.ways.prepareLookups();
    // This must come before the early return below: a relation without a node or way in any region
    // may still be the parent of one that has some.
    parents_.add_members(relation);
    Regions& regions = scratch_;
    regions.clear();
    // Members that are relations are passed over here; addParents deals with them once all
    // relations are known.
    for (const auto& member : relation.members()) {
      if (member.type() == osmium::item_type::node)
        found_.insideNodes.appendRegions(found_.insideNodes.find(member.positive_ref()), regions);
      else if (member.type() == osmium::item_type::way)
        found_.ways.appendRegions(found_.ways.find(member.positive_ref()), regions);
    }
    if (regions.empty()) return;
    sortUnique(regions);
    for (const RegionNumber region : regions) found_.relations.add(relation.positive_id(), region);
    // Only relations found through their own nodes or ways get their members completed. A relation
    // that addParents brings in later is added alone.
    if (completesMembers(relation)) addMembers(relation, regions);
  }

  osmium::index::RelationsMapStash& parents() { return parents_; }

 private:
  // An editor's new elements (negative ids) would share the sets with the
  // positive ids of the same number: such a file is no extract to cut.
  static void refuseNegative(const osmium::OSMObject& object) {
    if (object.id() < 0)
      throw std::runtime_error(std::string(osmium::item_type_to_name(object.type())) + " " +
                               std::to_string(object.id()) + " has a negative id: the cut takes published data only");
  }

  bool completesMembers(const osmium::Relation& relation) const {
    // The pointer is null when the relation has no "type" tag, so it is tested before the
    // comparison with the strings.
    const char* type = relation.tags()["type"];
    return type && std::find(settings_.completeTypes.begin(), settings_.completeTypes.end(), type) !=
                       settings_.completeTypes.end();
  }

  // A multipolygon's or boundary's members go into every region it is in.
  void addMembers(const osmium::Relation& relation, const Regions& regions) {
    for (const auto& member : relation.members()) {
      const auto id = member.positive_ref();
      if (member.type() == osmium::item_type::node) {
        const auto inside = found_.insideNodes.find(id);
        for (const RegionNumber region : regions)
          if (!found_.insideNodes.rangeHolds(inside, region)) found_.extraNodes.add(id, region);
      } else if (member.type() == osmium::item_type::way) {
        // Only the way's id can be noted here, because the ways and their node lists have already
        // gone by. ExtraWayPass adds the nodes.
        const auto held = found_.ways.find(id);
        for (const RegionNumber region : regions)
          if (!found_.ways.rangeHolds(held, region)) found_.extraWays.add(id, region);
      }
    }
  }

  const BoxIndex& boxes_;
  const CutSettings& settings_;
  Membership& found_;
  osmium::handler::CheckOrder order_;
  osmium::index::RelationsMapStash parents_;
  // Shared by the three callbacks to save allocations. Each one starts by emptying it, so nothing
  // may be kept in it from one object to the next.
  Regions scratch_;
  std::vector<RegionSets::Range> refRegions_;
};

// A relation in a region brings its parents (and theirs) into it.
void addParents(osmium::index::RelationsMapStash& stash, RegionSets& relations) {
  const auto parents = stash.build_member_to_parent_index();
  relations.prepareLookups();
  // A separate list of work still to do, so that relations can grow while this one is used up.
  std::vector<std::pair<osmium::unsigned_object_id_type, RegionNumber>> pending = relations.entries();
  std::unordered_set<std::uint64_t> seen;
  for (const auto& [id, region] : pending) seen.insert(RegionSets::key(id, region));
  // A pair is marked as seen before it is queued, so it is queued once at most and the loop ends
  // even if relations contain each other. If 7 and 9 are members of one another and 7 is in region
  // 2, then 9 is added and its parent 7 is already seen.
  while (!pending.empty()) {
    const auto [id, region] = pending.back();
    pending.pop_back();
    parents.for_each_parent(id, [&](osmium::unsigned_object_id_type parent) {
      if (!seen.insert(RegionSets::key(parent, region)).second) return;
      relations.add(parent, region);
      pending.emplace_back(parent, region);
    });
  }
  relations.prepareLookups();
}

// The second pass, over the ways only: the nodes of the ways that only
// complete a multipolygon or boundary of a region.
class ExtraWayPass : public osmium::handler::Handler {
 public:
  explicit ExtraWayPass(Membership& found) : found_(found) {}

  // The way itself is already in extraWays; only its nodes are added, and only for the regions
  // that took it as an extra.
  void way(const osmium::Way& way) {
    regions_.clear();
    found_.extraWays.appendRegions(found_.extraWays.find(way.positive_id()), regions_);
    if (regions_.empty()) return;
    for (const auto& ref : way.nodes()) {
      const auto inside = found_.insideNodes.find(ref.positive_ref());
      for (const RegionNumber region : regions_)
        if (!found_.insideNodes.rangeHolds(inside, region)) found_.extraNodes.add(ref.positive_ref(), region);
    }
  }

 private:
  Membership& found_;
  Regions regions_;
};

// The last pass: every element into the extracts that hold it, in the
// input's order.
class WritePass : public osmium::handler::Handler {
 public:
  WritePass(const Membership& found, std::vector<std::unique_ptr<osmium::io::Writer>>& writers)
      : found_(found), writers_(writers) {}

  void node(const osmium::Node& node) { write(node, found_.insideNodes, found_.extraNodes); }
  void way(const osmium::Way& way) { write(way, found_.ways, found_.extraWays); }
  // Relations have no separate completing set, so the same set is passed twice, and write()
  // compares the addresses to avoid appending its regions twice.
  void relation(const osmium::Relation& relation) { write(relation, found_.relations, found_.relations); }

 private:
  void write(const osmium::OSMObject& object, const RegionSets& held, const RegionSets& completing) {
    regions_.clear();
    held.appendRegions(held.find(object.positive_id()), regions_);
    if (&completing != &held) completing.appendRegions(completing.find(object.positive_id()), regions_);
    for (const RegionNumber region : regions_) (*writers_[region])(object);
  }

  const Membership& found_;
  std::vector<std::unique_ptr<osmium::io::Writer>>& writers_;
  Regions regions_;
};

// Each extract's buffer before it goes to be encoded: hundreds of extracts
// are written at once, and the default of 10 MiB each held gigabytes.
constexpr std::size_t kWriterBufferBytes = 1 << 20;

std::vector<std::unique_ptr<osmium::io::Writer>> openExtracts(const std::vector<BoxRegion>& regions,
                                                              const std::string& folder,
                                                              const CutSettings& settings) {
  osmium::io::Header header;
  header.set("generator", settings.generator);
  std::vector<std::unique_ptr<osmium::io::Writer>> writers;
  // Writers are added in list order, because WritePass uses the region number as the index into
  // this vector.
  for (const BoxRegion& region : regions) {
    const osmium::io::File file{folder + "/" + region.file + ".osm", settings.format};
    writers.push_back(std::make_unique<osmium::io::Writer>(file, header, osmium::io::overwrite::allow));
    writers.back()->set_buffer_size(kWriterBufferBytes);
  }
  return writers;
}

// Each call opens the input anew and reads it from the start, so the input must be something that
// can be read repeatedly, such as a file and not a pipe. The explicit close lets a late reading
// error reach the caller.
template <typename Handler>
void readWith(const std::string& input, osmium::osm_entity_bits::type entities, Handler& handler) {
  osmium::io::Reader reader{input, entities, osmium::io::read_meta::no};
  osmium::apply(reader, handler);
  reader.close();
}

}  // namespace

std::vector<BoxRegion> readRegionList(std::istream& list) {
  std::vector<BoxRegion> regions;
  std::string line;
  for (std::size_t number = 1; std::getline(list, line); ++number) {
    // Empty lines are skipped but still counted, so the numbers in error messages match the list.
    if (line.empty()) continue;
    const auto firstTab = line.find('\t');
    // For "berlin<TAB>Berlin<TAB>..." the first tab is at 6, which gives the file name "berlin",
    // and the box is read from what follows the second tab. The title is not used and may be
    // empty, but the file name may not.
    const auto secondTab = firstTab == std::string::npos ? firstTab : line.find('\t', firstTab + 1);
    if (secondTab == std::string::npos || firstTab == 0)
      throw std::runtime_error("line " + std::to_string(number) + " of the region list: want file, title, region");
    regions.push_back({line.substr(0, firstTab), parseBox(line.substr(secondTab + 1), number)});
  }
  if (regions.size() > kMostRegions) throw std::runtime_error("more regions than one cut holds");
  return regions;
}

void cutBoxes(const std::string& input, const std::vector<BoxRegion>& regions, const std::string& folder,
              const CutSettings& settings) {
  if (regions.size() > kMostRegions) throw std::runtime_error("more regions than one cut holds");
  std::vector<osmium::Box> boxes;
  for (const BoxRegion& region : regions) boxes.push_back(region.box);
  const BoxIndex index(boxes);
  auto writers = openExtracts(regions, folder, settings);
  Membership found;
  try {
    FirstPass first(index, settings, found);
    readWith(input, osmium::osm_entity_bits::nwr, first);
    // The handlers make these sets ready only when a way or relation arrives. An input without any
    // would otherwise reach WritePass with sets not prepared for lookups.
    found.insideNodes.prepareLookups();
    found.ways.prepareLookups();
    addParents(first.parents(), found.relations);
  } catch (const osmium::out_of_order_error& error) {
    // Only the first pass checks the order, so only it can end here. The later passes read the
    // same input and rely on that check.
    throw std::runtime_error(std::string(error.what()) +
                             " The cut expects the input file to be ordered: first nodes, then ways, then relations,"
                             " each by id.");
  }
  found.extraWays.prepareLookups();
  // Without extra ways this reading of the whole input is saved.
  if (!found.extraWays.empty()) {
    ExtraWayPass second(found);
    readWith(input, osmium::osm_entity_bits::way, second);
  }
  // Both earlier passes add to extraNodes, so it is complete only now.
  found.extraNodes.prepareLookups();
  WritePass last(found, writers);
  readWith(input, osmium::osm_entity_bits::nwr, last);
  // Closing writes out what is still buffered and reports a failure as an exception, which a
  // destructor would not do.
  for (auto& writer : writers) writer->close();
}

}  // namespace osmcut
