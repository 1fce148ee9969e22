// Passes I and II of the OpenStreetMap reader: the structure check with the
// counts, then the node and way tables with the counting run of the tag
// mapping and the ways' node lists for passes III and IV.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/geo_point.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_attributes.h"
#include "platform/win/c_locale.h"
#include "platform/win/parallel_jobs.h"

namespace osm_detail {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

void sendBytePosition(OsmReader& r) {
  const std::uint32_t position = r.progress.Scaled(r.byteIndex());
  if (position != r.lastProgressPosition) {
    r.lastProgressPosition = position;
    ConvProgressSet(r.job, static_cast<std::int32_t>(position));
  }
}

void readBounds(OsmReader& r, const char** attributes) {
  double minLat = 0, minLon = 0, maxLat = 0, maxLon = 0;
  const char* texts[] = {OsmAttribute(attributes, "minlat"), OsmAttribute(attributes, "minlon"),
                         OsmAttribute(attributes, "maxlat"), OsmAttribute(attributes, "maxlon")};
  if (!texts[0] || !texts[1] || !texts[2] || !texts[3] || !readDecimal(texts[0], &minLat) ||
      !readDecimal(texts[1], &minLon) || !readDecimal(texts[2], &maxLat) || !readDecimal(texts[3], &maxLon))
    r.fatal("wrong tag 'bounds'");
  const bool acrossMeridian = minLon >= 0 && maxLon <= 0;
  if (maxLat <= minLat || (maxLon <= minLon && !acrossMeridian) || minLat < -89 || maxLat > 89 || minLon < -180 ||
      maxLon > 180)
    r.fatal("wrong dataset bounds: %.6f:%.6f %.6f:%.6f", maxLat, minLon, minLat, maxLon);
  if (maxLon <= minLon && acrossMeridian) r.wrap |= 2;
  if (r.wrap && maxLon < 0) maxLon += 360;
  if ((r.wrap & 1) && minLon < 0) minLon = r.west;
  r.dataMinLat = minLat;
  r.dataMinLon = minLon;
  r.dataMaxLat = maxLat;
  r.dataMaxLon = maxLon;
}

void clearElement(OsmReader& r) { r.tags.Clear(); }

// Files come with their kinds in another order or their ids not ascending:
// the first element out of order ends the pass, and the load reads an
// ordered copy instead.
// Only the top-level elements count: one nested in another element is read
// where it stands.
void noteOrder(OsmReader& r, int rank, std::uint64_t id) {
  if (r.depth == 2 && !r.order.note(rank, id)) r.endPass();
}

void countWay(OsmReader& r, const char** attributes) {
  noteOrder(r, 1, ReadIdAttribute(attributes));
  r.seen |= kSeenWays;
  ++r.waysCounted;
  clearElement(r);
}

void countRelation(OsmReader& r, const char** attributes) {
  noteOrder(r, 2, ReadIdAttribute(attributes));
  r.seen |= kSeenRelations;
  ++r.relationsCounted;
  clearElement(r);
}

void structureNode(OsmReader& r, const char** attributes) {
  readNodeAttributes(r, attributes);
  noteOrder(r, 0, r.nodeId);
  r.seen |= kSeenNodes;
  r.minLat = std::min(r.minLat, r.nodeLat);
  r.maxLat = std::max(r.maxLat, r.nodeLat);
  r.minLon = std::min(r.minLon, r.nodeLon);
  r.maxLon = std::max(r.maxLon, r.nodeLon);
  clearElement(r);
}

bool insideBounds(const OsmReader& r, double lat, double lon) {
  return lat >= r.south && lat <= r.north && lon >= r.west && lon <= r.east;
}
bool insideBounds(const OsmReader& r) { return insideBounds(r, r.nodeLat, r.nodeLon); }

// A node's chart point, or none when the chart cannot take its coordinates.
struct ChartPoint {
  _xy_ point{};
  bool ok = false;
};

ChartPoint chartPointOf(const OsmReader& r, double lat, double lon) {
  ChartPoint out;
  out.ok = ConvGeoToChartPoint(r.chart, &out.point, {lat * kDegToRad, lon * kDegToRad}) != 0;
  return out;
}

// The counting run of the tag mapping over its tag list (a node's tags).
int countNodeObjects(OsmMapping& mapping, std::uint64_t id) {
  std::vector<std::uint32_t> entries;
  return MakeElementObjects(mapping, kOsmKindNode, entries, "node", id, false);
}

// What a stored node's counted objects make of it.
void addNodeObjects(OsmReader& r, OsmNodeRecord& record, int made) {
  if (made <= 0) return;
  r.objectsEstimate += made;
  BumpNodeUse(record);
  BumpNodeUse(record);
}

// The counting run of the tag mapping for a stored node with tags.
void mapNodeTags(OsmReader& r, OsmNodeRecord& record) {
  if (r.tags.Count() > 0) addNodeObjects(r, record, countNodeObjects(*r.mapping, r.nodeId));
}

// Whether a node's chart point goes into a record (the record's id is set
// apart).
bool placeNode(OsmNodeRecord& record, const ChartPoint& chartPoint) {
  return chartPoint.ok && SetNodePosition(record, chartPoint.point.x, chartPoint.point.y);
}

// The node's chart point into the next record of the node table.
void storeNode(OsmReader& r) {
  if (r.nodesLoaded >= static_cast<std::int64_t>(r.nodes.size()))
    r.fatal("node #%llu: the file has more nodes than its first reading counted", static_cast<unsigned long long>(r.nodeId));
  OsmNodeRecord& record = r.nodes[static_cast<std::size_t>(r.nodesLoaded)];
  if (!placeNode(record, chartPointOf(r, r.nodeLat, r.nodeLon)))
    r.fatal("node #%llu: cannot accept coordinates: %.6fs:%.6f", static_cast<unsigned long long>(r.nodeId), r.nodeLat,
            r.nodeLon);
  record.id = r.nodeId;
  mapNodeTags(r, record);
  ++r.nodesLoaded;
}

void sortNodesChecked(OsmReader& r) {
  SortById(r.nodes);
  for (std::size_t i = 1; i < r.nodes.size(); ++i) {
    if (r.nodes[i].id == r.nodes[i - 1].id) r.fatal("duplicated nodes id=%llu", static_cast<unsigned long long>(r.nodes[i].id));
  }
}

// At the first way (or the first relation of a file without ways): every
// node is read, and the table is sorted for the lookups of the nds.
void closeNodeTable(OsmReader& r, const char* kind) {
  if (r.nodesLoaded != r.nodesCounted)
    r.fatal("1st %s encountered, but loaded %lld nodes of %lld", kind, static_cast<long long>(r.nodesLoaded),
            static_cast<long long>(r.nodesCounted));
  sortNodesChecked(r);
  r.seen |= kSeenNodes | kSeenWays;
}

}  // namespace

// A tag mapping of its own for a job that counts objects on another thread:
// the counting run reads nothing but the tags, the load's options and its
// name keys (no chart, no message).
struct CountingMapping {
  explicit CountingMapping(const OsmReader& r) : mapping(silent, tags, r.options) {
    mapping.nameKey = r.mapping->nameKey;
    mapping.streetKey = r.mapping->streetKey;
  }
  ConversionJob silent;
  OsmTagList tags;
  OsmMapping mapping;
};

// What the counting run of the tag mapping gives for a way.
struct WayMapping {
  bool tagged = false;
  int made = 0;
  bool entries = false;
  std::uint32_t first = 0;  // the first entry's value
  std::uint32_t kinds = 0;  // of all entries
};

namespace {

// The mapping's counting run over its tag list (a way's tags).
WayMapping mapWayTags(OsmMapping& mapping, std::uint64_t id) {
  WayMapping out;
  out.tagged = mapping.tags.Count() > 0;
  if (!out.tagged) return out;
  std::vector<std::uint32_t> entries;
  out.made = MakeElementObjects(mapping, kOsmKindWay, entries, "way", id, false);
  out.entries = !entries.empty();
  if (out.entries) out.first = osmEntryValue(entries[0]);
  for (const std::uint32_t e : entries) out.kinds |= osmEntryKind(e);
  return out;
}

}  // namespace

// The counting run of the tag mapping for the tape's ways, made on other
// threads, a block of the tape per job, beside the jobs that store the
// kept nodes: each job's own mapping gives what the pass's would.
class OsmWayMappings {
 public:
  explicit OsmWayMappings(const OsmReader& r) : m_r(r), m_blocks(r.elementTape.chunks.size()) {}
  std::size_t blocks() const { return m_blocks.size(); }
  // The mappings of the ways that begin in this block of the tape.
  void make(std::size_t block) {
    CountingMapping counting(m_r);
    std::vector<WayMapping>& out = m_blocks[block];
    forEachTapeWay(m_r.elementTape, block, [&](TapeWayStep step, const char* key, const char* value) {
      if (step == TapeWayStep::kStart) counting.tags.Clear();
      else if (step == TapeWayStep::kTag) AddTag(key, value, counting.tags);
      else out.push_back(mapWayTags(counting.mapping, 0));
    });
  }
  // The mapping of the tape's next way, in tape order.
  const WayMapping* next() {
    while (m_block < m_blocks.size() && m_inBlock >= m_blocks[m_block].size()) {
      releaseStorage(m_blocks[m_block++]);
      m_inBlock = 0;
    }
    return m_block < m_blocks.size() ? &m_blocks[m_block][m_inBlock++] : nullptr;
  }

 private:
  const OsmReader& m_r;
  std::vector<std::vector<WayMapping>> m_blocks;  // the ways begun in each block of the tape
  std::size_t m_block = 0, m_inBlock = 0;
};

void tablesTag(OsmReader& r, const char* key, const char* value) {
  if (r.wayMappings && r.parentKind() == kElemWay) return;
  elementTag(r, key, value);
}

namespace {

void storeWay(OsmReader& r) {
  if (r.waysLoaded >= static_cast<std::int64_t>(r.ways.size()))
    r.fatal("way #%llu: the file has more ways than its first reading counted", static_cast<unsigned long long>(r.wayId));
  OsmWayRecord& way = r.ways[static_cast<std::size_t>(r.waysLoaded)];
  way.id = r.wayId;
  const WayMapping* ahead = r.wayMappings ? r.wayMappings->next() : nullptr;
  if (r.wayMappings && !ahead) r.fatal("way #%llu: not kept by the first reading", static_cast<unsigned long long>(r.wayId));
  const WayMapping mapped = ahead ? *ahead : mapWayTags(*r.mapping, r.wayId);
  if (mapped.tagged) {
    if (mapped.made > 0 && mapped.entries) {
      r.objectsEstimate += mapped.made;
      SetWayObject(way, r.checked24(mapped.first, "object class"));
      way.use = (way.use & ~0x0Fu) | (mapped.kinds & 0x0F);
    }
  } else if (r.options & kOsmOptUnknowns) {
    ++r.objectsEstimate;
    SetWayObject(way, city_plan::kClassUnmappedLine);
    way.use = (way.use & ~0x0Bu) | kChKindLine;
  }
  ++r.waysLoaded;
}

}  // namespace

// strtod alone would also take hexadecimal ("0x10"), "inf" and "nan", and a
// value that underflows ("1e-400") to 0. Each node has two numbers, so the
// syntax is checked and the usual value gathered in one walk: without an
// exponent, with at most 2^53 as its digits and 22 decimals, both numbers of
// the quotient are exact doubles and the division rounds once, to the value
// strtod gives; other numbers go to strtod. The digits are gathered while
// they are checked (past 19 of them the wrapped sum is not used).
bool readDecimal(const char* text, double* value) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kLargestExact = std::uint64_t{1} << 53;
  constexpr std::ptrdiff_t kDigitsWithoutOverflow = 19;
  if (!text) return false;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const char* at = text;
  const bool negative = *at == '-';
  if (*at == '+' || *at == '-') ++at;
  std::uint64_t digits = 0;
  const auto gatherDigits = [&] {
    for (; isDigit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
  };
  const char* const whole = at;
  gatherDigits();
  const char* const wholeEnd = at;
  const char* fraction = at;
  if (*at == '.') {
    fraction = ++at;
    gatherDigits();
  }
  const char* const fractionEnd = at;
  if (wholeEnd == whole && fractionEnd == fraction) return false;
  bool exact = true;
  if (*at == 'e' || *at == 'E') {
    exact = false;
    ++at;
    if (*at == '+' || *at == '-') ++at;
    if (!isDigit(*at)) return false;
    while (isDigit(*at)) ++at;
  }
  while (*at == ' ' || *at == '\t') ++at;
  if (*at != 0) return false;
  const std::ptrdiff_t decimals = fractionEnd - fraction;
  if (exact && decimals < static_cast<std::ptrdiff_t>(std::size(kPowersOfTen)) &&
      (wholeEnd - whole) + decimals <= kDigitsWithoutOverflow && digits <= kLargestExact) {
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
    *value = negative ? -magnitude : magnitude;
    return true;
  }
  errno = 0;
  *value = platform::win::cStrtod(text, nullptr);
  return errno != ERANGE && std::isfinite(*value);
}

void readNodeAttributes(OsmReader& r, const char** attributes) {
  // One walk over the attributes for the three (a node has eight or so),
  // told apart by their letters: every node of the file comes here.
  const char *id = nullptr, *lat = nullptr, *lon = nullptr;
  for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
    const char* name = a[0];
    if (!id && name[0] == 'i' && name[1] == 'd' && name[2] == 0) id = a[1];
    else if (name[0] != 'l' || name[1] == 0 || name[2] == 0 || name[3] != 0) continue;
    else if (!lat && name[1] == 'a' && name[2] == 't') lat = a[1];
    else if (!lon && name[1] == 'o' && name[2] == 'n') lon = a[1];
  }
  if (!id) r.fatal("cannot find node ID");
  if (!lat || !lon) r.fatal("cannot find node coordinates");
  double latitude = 0, longitude = 0;
  const bool latOk = readDecimal(lat, &latitude);
  const bool lonOk = readDecimal(lon, &longitude);
  if (!latOk || !lonOk || std::fabs(latitude) > 90 || std::fabs(longitude) > 180)
    r.fatal("cannot accept node #%s coordinates: %.6f:%.6f", id, latOk ? latitude : 0.0, lonOk ? longitude : 0.0);
  if (r.wrap && longitude < 0) longitude += 360;
  r.nodeId = OsmParseId(id);
  r.nodeLat = latitude;
  r.nodeLon = longitude;
}

void appendMember(OsmReader& r, const char** attributes, bool passTwo) {
  const char* type = OsmAttribute(attributes, "type");
  const char* ref = OsmAttribute(attributes, "ref");
  const char* role = OsmAttribute(attributes, "role");
  if (!type && !ref && !role) {
    r.warning("relation #%llu has no type-ref-role, ignored", static_cast<unsigned long long>(r.relationId));
    return;
  }
  OsmMember member;
  member.id = ref ? OsmParseId(ref) : 0;
  const std::string_view t = type ? type : "";
  if (t == "node") member.flags = kMemberNode;
  else if (t == "way") member.flags = kMemberWay;
  else if (t == "relation") member.flags = kMemberRelation;
  else if ((r.options & kOsmOptVerbose) && !r.reportedTypes.Has(t)) {
    r.reportedTypes.Add(t, "");
    if (passTwo) r.warning("unknown type '%s'", type ? type : "");
    else r.warning("relation #%llu: unknown type '%s'", static_cast<unsigned long long>(r.relationId), type ? type : "");
  }
  if (role) {
    const std::string_view v(role);
    const auto same = [&](std::string_view name) { return passTwo ? v == name : sameText(v, name); };
    if (v.empty() || same("outer")) member.flags |= kRoleOuter;
    else if (same("inner")) member.flags |= kRoleInner;
    else if (same("from")) member.flags |= kRoleFrom;
    else if (same("via")) member.flags |= kRoleVia;
    else if (same("to")) member.flags |= kRoleTo;
    else if (same("house")) member.flags |= kRoleHouse;
    else if (same("street")) member.flags |= kRoleStreet;
    else if (same("admin_centre") || v == "admin_center") member.flags |= kRoleAdminCentre;
    else if (same("label")) member.flags |= kRoleLabel;
  }
  try {
    if (r.members.size() == r.members.capacity()) r.members.reserve(r.members.capacity() + 2048);
    r.members.push_back(member);
  } catch (const std::bad_alloc&) {
    if (passTwo)
      r.fatal("relation #%llu: too many members (>%u)", static_cast<unsigned long long>(r.relationId),
              static_cast<unsigned>(r.members.size()));
    r.fatal("relation #%llu: too many members", static_cast<unsigned long long>(r.relationId));
  }
}

// ---- Pass I ----------------------------------------------------------------------------

namespace {

// A part after the first begins with a top-level node, way or relation: the
// state the file's parse would be in there is taken from that element (the
// join of the parts checks that the parts before agree).
void notePartElement(OsmReader& r, int kind) {
  OsmFilePart& part = *r.part;
  if (kind == kElemBounds) part.boundsSeen = true;
  if (part.started || r.depth != 2) return;
  part.started = true;
  part.firstKind = kind;
  part.firstLine = r.lineNumber();
  part.firstOffset = r.byteIndex();
  if (!part.continues) return;
  if (kind == kElemWay) r.seen = kSeenNodes;
  if (kind == kElemRelation) r.seen = kSeenNodes | kSeenWays;
  if (kind == kElemWay || kind == kElemRelation) r.elementTape.open = true;
}

}  // namespace

void structureStart(OsmReader& r, const char* name, const char** attributes) {
  sendBytePosition(r);
  const int kind = r.pushElement(name);
  if (r.part) notePartElement(r, kind);
  recordRunStart(r, kind);
  recordTapeStart(r, kind, attributes);
  switch (kind) {
    case kElemBounds: readBounds(r, attributes); break;
    case kElemNode: structureNode(r, attributes); break;
    case kElemWay: countWay(r, attributes); break;
    case kElemRelation: countRelation(r, attributes); break;
    case kElemTag: AddTagFromAttributes(attributes, r.tags); break;
    default: break;
  }
}

void structureEnd(OsmReader& r, const char*) {
  const int kind = r.parentKind();
  recordTapeEnd(r, kind);
  r.popElement();
  if (kind == kElemNode) {
    const bool inside = insideBounds(r);
    r.nodesCounted += inside;
    recordRunNode(r, inside);
  }
  if (kind == kElemNode || kind == kElemWay || kind == kElemRelation) clearElement(r);
}

// ---- Pass II ---------------------------------------------------------------------------

void tablesStart(OsmReader& r, const char* name, const char** attributes) {
  const int kind = r.pushElement(name);
  recordWayNodeStep(r, kind);
  switch (kind) {
    case kElemNode:
      r.progress.Step();
      clearElement(r);
      if (r.seen == 0) r.seen = kSeenNodes;
      else if (r.seen != kSeenNodes) r.fatal("unexpected tag 'node'");
      readNodeAttributes(r, attributes);
      break;
    case kElemWay:
      r.progress.Step();
      clearElement(r);
      r.wayId = ReadIdAttribute(attributes);
      if (r.seen & kSeenRelations) r.fatal("unexpected tag 'way'");
      if (!(r.seen & kSeenWays)) closeNodeTable(r, "way");
      break;
    case kElemRelation:
      r.progress.Step();
      clearElement(r);
      r.relationId = ReadIdAttribute(attributes);
      r.members.clear();
      if (!(r.seen & kSeenRelations)) {
        if (!(r.seen & kSeenWays)) closeNodeTable(r, "relation");
        if (r.waysLoaded != r.waysCounted)
          r.fatal("1st relation encountered, but loaded %lld ways of %lld", static_cast<long long>(r.waysLoaded),
                  static_cast<long long>(r.waysCounted));
        SortById(r.ways);
        r.seen |= kSeenRelations;
      }
      break;
    case kElemNd:
      if (r.depth >= 2 && r.stack[r.depth - 2] == kElemWay) recordWayNd(r, attributes);
      break;
    case kElemMember: appendMember(r, attributes, true); break;
    case kElemTag: AddTagFromAttributes(attributes, r.tags); break;
    default: break;
  }
}

namespace {

// The run's nodes inside the bounds go into the node table on several
// threads, a stretch of a block of the run per job: a node's record is the
// one after those of the nodes inside before it (pass I counted them per
// block), and its point depends on nothing but its coordinates, so each job
// writes its own records, the same whatever the number of threads; a job
// also counts its tagged nodes' objects (with a mapping of its own). What
// must keep file order stays on the pass's thread: adding up those counts,
// and the first node that cannot be stored, stored again there so that it
// is reported as a parsed one is.
class RunNodeStore {
 public:
  static constexpr std::size_t kOutside = SIZE_MAX;

  explicit RunNodeStore(OsmReader& r)
      : m_r(r),
        m_firsts(r.nodeRun.chunks.size() + 1, 0),
        m_firstRecords(r.nodeRun.chunks.size() + 1, 0),
        m_tagged(r.nodeRun.tagged.size(), kOutside),
        m_taggedMade(r.nodeRun.tagged.size(), 0) {
    const OsmNodeRun& run = r.nodeRun;
    for (std::size_t b = 0; b < run.chunks.size(); ++b) {
      m_firsts[b + 1] = m_firsts[b] + run.chunks[b].size();
      m_firstRecords[b + 1] = m_firstRecords[b] + run.inside[b];
      for (std::size_t first = 0; first < run.chunks[b].size(); first += kStretch) m_stretches.push_back({b, first});
    }
    m_failures.resize(m_stretches.size());
  }

  // Stores the nodes, and makes the ways' mappings (when given) in the same
  // jobs; the ordinal of the first node that could not be stored (the run's
  // count when none).
  std::uint64_t store(OsmWayMappings* ways) {
    const std::size_t nodeJobs = m_stretches.size(), wayJobs = ways ? ways->blocks() : 0;
    ParallelJobs_Run(nodeJobs + wayJobs, readerThreads(m_r), [&](std::size_t job) {
      if (job < nodeJobs) storeStretch(job);
      else ways->make(job - nodeJobs);
    });
    for (const Failure& failure : m_failures)
      if (failure.ordinal != kOutside) {
        m_failedRecord = failure.record;
        return failure.ordinal;
      }
    return m_r.nodeRun.count;
  }
  // The record of the k-th tagged node (kOutside when it lies outside the
  // bounds), of the node that could not be stored, and the records filled.
  std::size_t taggedRecord(std::size_t k) const { return m_tagged[k]; }
  int taggedMade(std::size_t k) const { return m_taggedMade[k]; }
  std::size_t failedRecord() const { return m_failedRecord; }
  std::size_t stored() const { return m_firstRecords.back(); }

 private:
  // A job's share of a block: short enough that no job holds the others up
  // long (its first record comes from the nodes inside before it in the
  // block, counted again by the job).
  static constexpr std::size_t kStretch = std::size_t{1} << 13;
  struct Stretch {
    std::size_t block, first;
  };
  struct Failure {
    std::size_t ordinal = kOutside, record = 0;
  };

  // The objects the tagged node k counts, by a mapping of the job's own.
  int countTagged(CountingMapping& counting, std::size_t k) const {
    const OsmNodeRun& run = m_r.nodeRun;
    counting.tags.Clear();
    for (std::size_t at = k == 0 ? 0 : run.tagged[k - 1].tagsEnd; at < run.tagged[k].tagsEnd;) {
      const char* key = run.tagText.data() + at;
      const char* value = key + std::char_traits<char>::length(key) + 1;
      counting.tags.Add(key, value);
      at = static_cast<std::size_t>(value - run.tagText.data()) + std::char_traits<char>::length(value) + 1;
    }
    return countNodeObjects(counting.mapping, run.tagged[k].id);
  }

  void storeStretch(std::size_t job) {
    const auto [b, first] = m_stretches[job];
    std::optional<CountingMapping> counting;
    const auto& tagged = m_r.nodeRun.tagged;
    const OsmNodeRun::Block& nodes = m_r.nodeRun.chunks[b];
    std::size_t record = m_firstRecords[b];
    for (std::size_t i = 0; i < first; ++i) record += insideBounds(m_r, nodes[i].lat, nodes[i].lon);
    auto nextTagged = std::lower_bound(tagged.begin(), tagged.end(), m_firsts[b] + first,
                                       [](const OsmNodeRun::Tagged& t, std::size_t ordinal) { return t.ordinal < ordinal; });
    const std::size_t end = std::min(nodes.size(), first + kStretch);
    for (std::size_t i = first; i < end; ++i) {
      const OsmNodeRun::Node& node = nodes[i];
      const std::size_t ordinal = m_firsts[b] + i;
      const bool isTagged = nextTagged != tagged.end() && nextTagged->ordinal == ordinal;
      if (!insideBounds(m_r, node.lat, node.lon)) {
        nextTagged += isTagged;
        continue;
      }
      // Made aside and written whole: the table's pages are new, and a page
      // read before it is written is faulted in twice, the second time
      // with every thread's processor told to forget it.
      OsmNodeRecord stored{};
      if (record >= m_firstRecords[b + 1] || record >= m_r.nodes.size() ||
          !placeNode(stored, chartPointOf(m_r, node.lat, node.lon))) {
        m_failures[job] = {ordinal, record};
        return;
      }
      stored.id = node.id;
      m_r.nodes[record] = stored;
      if (isTagged) {
        const auto k = static_cast<std::size_t>(nextTagged++ - tagged.begin());
        if (!counting) counting.emplace(m_r);
        m_tagged[k] = record;
        m_taggedMade[k] = countTagged(*counting, k);
      }
      ++record;
    }
  }

  OsmReader& m_r;
  std::vector<std::size_t> m_firsts;  // the ordinal of each block's first node, then the count
  std::vector<std::size_t> m_firstRecords;  // the first record of each block's nodes, then the count
  std::vector<std::size_t> m_tagged;
  std::vector<int> m_taggedMade;
  std::vector<Stretch> m_stretches;  // in file order
  std::vector<Failure> m_failures;  // the first of each stretch
  std::size_t m_failedRecord = 0;
};

}  // namespace

// The node run as tablesStart and tablesEnd read it from the file.
bool replayTableNodes(OsmReader& r, std::FILE* file) {
  // The ways after the run come from the element tape: their mapping is
  // made beside the nodes, when the load has threads to spare; their nds'
  // node table indices take the room they need at once (growing step by
  // step would hold the old and the new copy together).
  if (r.elementTape.usable()) {
    if (readerThreads(r) > 1) r.wayMappings = std::make_shared<OsmWayMappings>(r);
    r.wayNodeLists.nodeIndices.reserve(static_cast<std::size_t>(r.elementTape.nds));
  }
  RunNodeStore store(r);
  const std::uint64_t failed = store.store(r.wayMappings.get());
  if (r.seen == 0 && r.nodeRun.count > 0) r.seen = kSeenNodes;
  const OsmNodeRun::Tagged* const firstTagged = r.nodeRun.tagged.data();
  const bool read = forEachRunNode(
      r, file,
      [&](const OsmNodeRun::Node* node, const OsmNodeRun::Tagged* tagged) {
        r.progress.Step();
        r.nodeId = node->id;
        r.nodeLat = node->lat;
        r.nodeLon = node->lon;
        if (!tagged || tagged->ordinal == failed) {
          r.nodesLoaded = static_cast<std::int64_t>(store.failedRecord());
          storeNode(r);  // refused again, as when parsed
        } else if (const auto k = static_cast<std::size_t>(tagged - firstTagged);
                   store.taggedRecord(k) != RunNodeStore::kOutside) {
          addNodeObjects(r, r.nodes[store.taggedRecord(k)], store.taggedMade(k));
        }
        clearElement(r);
        r.nodeId = 0;
      },
      true, true, failed);
  if (read) r.nodesLoaded = static_cast<std::int64_t>(store.stored());
  // Pass V needs only the tagged nodes.
  releaseStorage(r.nodeRun.chunks);
  return read;
}

void tablesEnd(OsmReader& r, const char*) {
  const int kind = r.parentKind();
  r.popElement();
  switch (kind) {
    case kElemNode:
      if (insideBounds(r)) storeNode(r);
      clearElement(r);
      r.nodeId = 0;
      break;
    case kElemWay:
      recordWayNodeList(r);
      storeWay(r);
      clearElement(r);
      break;
    case kElemRelation: relationTablesEnd(r); break;
    default: break;
  }
}

}  // namespace osm_detail
