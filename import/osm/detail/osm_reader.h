#pragma once
// The state of one OpenStreetMap load, shared by the parser driver, the
// passes, the way geometry, the relations and the finishing step.

#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "chart/model/chart_handle.h"
#include "import/osm/detail/osm_element_order.h"
#include "import/osm/osm_progress.h"
#include "import/osm/osm_records.h"
#include "import/osm/osm_tag_list.h"
#include "import/osm/tag_mapping.h"
#include "platform/win/heap.h"
#include "platform/win/pages_ahead.h"

class DictHandle;

namespace osm_detail {

// Element kinds on the reader's element stack.
enum OsmElementKind : int {
  kElemOther = 0,
  kElemOsm = 1,
  kElemBounds = 2,
  kElemNode = 3,
  kElemWay = 4,
  kElemRelation = 5,
  kElemNd = 6,
  kElemTag = 7,
  kElemMember = 8,
};

// The kind of an element by its name (first letter in either case) and its
// parent's kind.
int OsmElementKindOf(const char* name, int parent);

inline constexpr int kMaxNesting = 16;
inline constexpr std::uint32_t kSeenNodes = 1;
inline constexpr std::uint32_t kSeenWays = 2;
inline constexpr std::uint32_t kSeenRelations = 4;

// Member flag words.
inline constexpr std::uint16_t kMemberNode = 0x1000;
inline constexpr std::uint16_t kMemberWay = 0x2000;
inline constexpr std::uint16_t kMemberRelation = 0x4000;
inline constexpr std::uint16_t kRoleOuter = 1;
inline constexpr std::uint16_t kRoleInner = 2;
inline constexpr std::uint16_t kRoleFrom = 4;
inline constexpr std::uint16_t kRoleVia = 8;
inline constexpr std::uint16_t kRoleTo = 16;
inline constexpr std::uint16_t kRoleHouse = 32;
inline constexpr std::uint16_t kRoleStreet = 64;
inline constexpr std::uint16_t kRoleAdminCentre = 512;
inline constexpr std::uint16_t kRoleLabel = 1024;

// An OSM id for "%llu".
inline unsigned long long idText(std::uint64_t id) { return static_cast<unsigned long long>(id); }

struct OsmMember {
  std::uint64_t id = 0;
  std::uint16_t flags = 0;
};

// Report counters of the turn restrictions.
struct RestrictionCounters {
  std::int32_t applied = 0, ignored = 0, complex = 0, noConnection = 0, noFrom = 0, noTo = 0, multiplied = 0,
               ambiguous = 0, warnings = 0, barriers = 0;
};

class OsmReader;

// The allocator of the node run's and the element tape's blocks: the process
// heap, which maps blocks of a megabyte and more. The blocks are filled by
// the first pass's threads and freed by later passes on the load's thread;
// from malloc they would stay in the arena of the thread that filled them,
// where nothing else reuses the memory the load's thread freed.
template <typename T>
struct OsmBlockAllocator {
  using value_type = T;
  OsmBlockAllocator() = default;
  template <typename U>
  OsmBlockAllocator(const OsmBlockAllocator<U>&) {}
  T* allocate(std::size_t n) { return allocateWith(n, 0); }
  void deallocate(T* block, std::size_t) { platform::win::heapFree(platform::win::processHeap(), block); }
  friend bool operator==(const OsmBlockAllocator&, const OsmBlockAllocator&) { return true; }
  friend bool operator!=(const OsmBlockAllocator&, const OsmBlockAllocator&) { return false; }

 protected:
  static T* allocateWith(std::size_t n, std::uint32_t flags) {
    void* block = n <= SIZE_MAX / sizeof(T)
                      ? platform::win::heapAlloc(platform::win::processHeap(), n * sizeof(T), flags)
                      : nullptr;
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
};

// The allocator of a block whose elements are written after it was sized:
// an element made without a value is left as it is instead of zeroed, so
// growing the block costs nothing before the writes.
template <typename T>
struct OsmUninitialisedAllocator : OsmBlockAllocator<T> {
  OsmUninitialisedAllocator() = default;
  template <typename U>
  OsmUninitialisedAllocator(const OsmUninitialisedAllocator<U>&) {}
  template <typename U>
  void construct(U*) {}
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The allocator of the node table: its blocks come zeroed (a large one
// mapped from the system) and an entry made without a value is left as it
// is, so a page of the table becomes resident only when the table pass
// writes its first node there. That pass frees the node run as it goes:
// filling the whole table with zeros up front would hold both at once. Only
// for a table sized once on a new block (entries a shrink left behind would
// not be zeroed again).
template <typename T>
struct OsmZeroedTableAllocator : OsmUninitialisedAllocator<T> {
  OsmZeroedTableAllocator() = default;
  template <typename U>
  OsmZeroedTableAllocator(const OsmZeroedTableAllocator<U>&) {}
  T* allocate(std::size_t n) { return OsmBlockAllocator<T>::allocateWith(n, platform::win::kHeapZeroMemory); }
};
using OsmNodeTable = std::vector<OsmNodeRecord, OsmZeroedTableAllocator<OsmNodeRecord>>;

// The index of the first node of the id-sorted table whose id is not below
// id (the table's size when there is none), as std::lower_bound finds it,
// searched outward from the index near: a way's nodes mostly lie close
// together in the table, so strides doubling from near bracket the answer
// within a few records next to each other, where a halving of the whole
// table (tens of megabytes in a big file) misses the cache at most steps.
std::size_t firstNodeNotBelow(const OsmNodeTable& nodes, std::uint64_t id, std::size_t near);
// The index of the node with this id, or the table's size when there is
// none; guess is the index after the one found last (a way's next node often
// follows it), tried first and moved on past what is found.
std::size_t nodeIndexNear(const OsmNodeTable& nodes, std::uint64_t id, std::size_t& guess);

// The address points of the loaded chart by the node or way they came from
// (row of each), built once per load for the associated streets.
struct OsmAddressIndex {
  bool built = false;
  std::vector<std::pair<std::uint64_t, std::int32_t>> nodes, ways;
};
class OsmRefLookups;
class OsmWayMappings;

// The node lists of the ways as the junction passes read them (cleared at
// each way start, an nd directly inside a way appended, taken at each way
// end, nothing after the first relation), recorded while the tables pass
// reads the file, so those passes walk memory instead of parsing it again.
struct OsmWayNodeLists {
  static constexpr std::uint32_t kMissingNode = 0xFFFFFFFF;
  bool closed = false;           // a relation started: the junction passes end there
  std::uint64_t progressSteps = 0;  // node and way starts before it
  std::vector<std::uint64_t> wayIds;  // the current way id at each way end
  std::vector<std::size_t> ends;      // where each list ends in nodeIndices
  std::vector<std::uint32_t> nodeIndices;  // index into the node table, or kMissingNode
  std::size_t listed = 0;  // the nds recorded, whose indices nodeIndices will hold
  // The refs of the last nds recorded, not looked up yet: a batch at a time
  // is looked up on other threads while the pass goes on (the node table no
  // longer changes once ways come), and the batches' indices are appended
  // to nodeIndices in order; all of them once lookUpPendingRefs returned.
  std::vector<std::uint64_t> pendingRefs;
  std::shared_ptr<OsmRefLookups> lookups;
  // Each list's way in the way table, found once (on several threads) for
  // the passes after II; kMissingNode where the table has no such way.
  std::vector<std::uint32_t> wayRows;
  std::size_t geometryWay = 0;  // the list the geometry pass reads next
};

// What pass I keeps of the run of nodes at the head of the file, so passes
// II and V read it from memory and parse only the rest: every node's id and
// coordinates (file order, in blocks so recording never copies), the tags of
// the tagged ones with the place their end tag was parsed at, and where the
// run starts and the element after it begins. Kept only when no node, way or
// relation in the run is nested in another element and a way or relation
// follows it.
struct OsmNodeRun {
  struct Node {
    std::uint64_t id;
    double lat, lon;
  };
  struct Tagged {
    std::uint64_t id;
    std::uint64_t ordinal;  // among the run's nodes
    unsigned long line;
    std::uint64_t offset;
    std::size_t tagsEnd;  // end of its keys and values in tagText
  };
  static constexpr std::size_t kBlock = 65536;
  using Block = std::vector<Node, OsmBlockAllocator<Node>>;

  bool open = false, closed = false, plain = true;
  std::uint32_t wrap = 0;  // the longitude wrap its coordinates were read with
  std::uint64_t startOffset = 0, resumeOffset = 0;
  unsigned long startLine = 0, resumeLine = 0;
  std::uint64_t count = 0, lastId = 0;
  std::vector<Block> chunks;  // blocks, freed as pass II reads them
  platform::win::PagesAhead pagesAhead;  // of the block being filled
  std::vector<std::size_t> inside;  // the nodes of each block inside the load's bounds
  std::vector<Tagged> tagged;
  std::string tagText;  // key, zero, value, zero, ...

  bool usable(std::uint32_t finalWrap) const { return closed && plain && count > 0 && wrap == finalWrap; }
};

// What pass I keeps of the ways and relations after the node run, so that
// passes II and V need not parse them again: every element's start and end
// with the attributes those passes read (values zero-terminated), the place
// of each way and relation start and end and of each member, and the place
// the parse ended at; in blocks, which the last pass frees as it goes. Kept
// only when the section holds ways with nd and tag children and relations
// with member and tag children, nothing else and nothing deeper.
struct OsmElementTape {
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  // Places are steps from the place before; a block's first step is from
  // the place it holds (so blocks recorded apart can be joined). A record is
  // written into room it was given first, so that room is not zeroed.
  using Bytes = std::vector<char, OsmUninitialisedAllocator<char>>;
  struct Block {
    Bytes bytes;
    std::uint64_t line = 0, offset = 0;
  };
  bool open = false, plain = true;
  std::vector<Block> chunks;  // the blocks
  platform::win::PagesAhead pagesAhead;  // of the block being filled
  std::uint64_t nds = 0;  // nd records kept
  unsigned long endLine = 0;
  std::uint64_t endOffset = 0;
  std::uint64_t lastLine = 0, lastOffset = 0;  // the place before, while writing or replaying
  bool usable() const { return plain && !open && !chunks.empty(); }
};

// Frees a container's memory: clearing it, or assigning an empty one, keeps
// its buffer.
template <typename Container>
void releaseStorage(Container& container) {
  Container().swap(container);
}

// A pass's way through the node run: called where the run starts, with the
// parser stopped before it; false after a fatal error was reported.
using NodeRunReplay = bool (*)(OsmReader& reader, std::FILE* file);

using StartHandler = void (*)(OsmReader& reader, const char* name, const char** attributes);
using EndHandler = void (*)(OsmReader& reader, const char* name);
// What a pass does with the ref of an nd directly inside a way, which the
// element tape's replay hands over without the element's start and end
// (their only effect in the passes that set one).
using NdHandler = void (*)(OsmReader& reader, std::uint64_t ref);
// The same for a tag inside a way or relation: its "k" and "v" (null when
// missing).
using TagHandler = void (*)(OsmReader& reader, const char* key, const char* value);

// Raised by a handler to stop the pass with a fatal message (an empty
// message ends the pass early without an error).
struct OsmStop {
  std::string message;
};

// What pass I notes when it reads one part of the file on its own (a run
// of whole top-level elements, parsed inside a stand-in 'osm' element): the
// first top-level element, its place, and whether a bounds element came.
struct OsmFilePart {
  bool continues = false;  // not the file's first part
  bool started = false;
  int firstKind = kElemOther;
  unsigned long firstLine = 0;
  std::uint64_t firstOffset = 0;
  bool boundsSeen = false;
};

class OsmReader {
 public:
  OsmReader(ConversionJob& conversion, std::uint32_t loadOptions);
  ~OsmReader();
  OsmReader(const OsmReader&) = delete;
  OsmReader& operator=(const OsmReader&) = delete;

  bool valid() const { return parser != nullptr; }
  // One pass over the open file with the given handlers: true when it ran to
  // its end or was ended early without an error; false after the error line
  // was printed.
  bool runPass(std::FILE* file, StartHandler start, EndHandler end, NodeRunReplay replay = nullptr);
  void resetForPass();
  // The place in the file of the event being handled (the recorded place
  // while a node of the run is replayed).
  unsigned long lineNumber() const;
  std::uint64_t byteIndex() const;
  // Reports a fatal stop at the current place, as a parse error is.
  void reportStop(const std::string& text);
  // The parser's own byte count (the node run left out when it jumped).
  std::uint64_t parsedBytes() const;
  bool pastRun() const;
  // The place of the end tag of the given node (counted from 0) found by
  // parsing the file from its start; false when it has no such node.
  bool locateNodeEnd(std::FILE* file, std::uint64_t ordinal, unsigned long* line, std::uint64_t* offset);
  // One part of the file (length bytes from the file's place) parsed with
  // the given handlers, with before and after fed around it; places count
  // from the part's start (byteShift set by the caller). True when it parsed
  // without an error or stop; nothing is reported.
  bool parsePart(std::FILE* file, std::uint64_t length, const char* before, const char* after, StartHandler start,
                 EndHandler end);

  // Element stack: classifies a start tag and pushes it; throws on nesting.
  int pushElement(const char* name);
  void popElement();
  int parentKind() const { return depth > 0 ? stack[depth - 1] : kElemOther; }

  [[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Ends the pass early without an error.
  [[noreturn]] void endPass();
  void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Lookups in the sorted tables; null when missing.
  OsmNodeRecord* findNode(std::uint64_t id);
  OsmWayRecord* findWay(std::uint64_t id);
  std::int64_t nodeIndex(const OsmNodeRecord* node) const { return node - nodes.data(); }
  // A 24-bit field value, checked against the limit (fatal naming what).
  std::uint32_t checked24(std::uint64_t value, const char* what);

  ConversionJob& job;  // what the load reports to and asks of its host
  XML_Parser parser = nullptr;
  StartHandler passStart = nullptr;
  EndHandler passEnd = nullptr;
  NdHandler passNd = nullptr;  // null: nds replayed through passStart and passEnd
  TagHandler passTag = nullptr;  // null: tags likewise
  std::exception_ptr failure;
  std::string errorText;
  bool stopped = false;

  std::uint32_t options;
  std::string nameKey, streetKey;
  std::uint32_t seen = 0;
  OsmElementOrder order;  // pass I's check of the element order
  int stack[kMaxNesting] = {};
  int depth = 0;

  std::int64_t nodesCounted = 0, nodesLoaded = 0, waysCounted = 0, waysLoaded = 0, relationsCounted = 0;
  std::int64_t relationIndex = 0, edgeEstimate = 0, objectsEstimate = 0;
  RestrictionCounters restrictions;

  double north = 90, west = -180, south = -90, east = 180;
  std::uint32_t wrap = 0;
  double dataMinLat = 0, dataMinLon = 0, dataMaxLat = 0, dataMaxLon = 0;
  double minLat = 7200, minLon = 7200, maxLat = -7200, maxLon = -7200;

  _chart_* chart = nullptr;
  DictHandle* dictionary = nullptr;

  OsmNodeTable nodes;
  std::size_t nextNodeGuess = 0;  // the node after the one findNode found last
  std::vector<OsmWayRecord> ways;
  std::vector<std::uint32_t> relationSlots;
  std::uint32_t max24 = 0xFFFFFF;
  // The threads the passes share work on (0: the builder's number), the
  // least bytes of a first-pass part (0: the default) and how many parts the
  // first pass parsed the file in.
  unsigned threads = 0;
  std::uint64_t partBytes = 0;
  std::uint32_t parsedParts = 0;
  // What a pass that is not a load keeps beside the reader (the
  // reformatting's output), for its handlers.
  void* passState = nullptr;
  OsmAddressIndex addressIndex;
  OsmWayNodeLists wayNodeLists;
  OsmNodeRun nodeRun;
  OsmElementTape elementTape;
  // The counting run of the tag mapping for the tape's ways, made on other
  // threads beside the kept nodes (null: made at each way).
  std::shared_ptr<OsmWayMappings> wayMappings;
  bool releaseTape = false;  // the pass is the tape's last reader
  bool skippedRun = false;  // the pass's parser jumped over the node run
  bool replaying = false;
  unsigned long replayLine = 0;
  std::uint64_t replayOffset = 0;
  // Added to the parser's byte index: a part's file offset less the text fed
  // before it.
  std::uint64_t byteShift = 0;
  OsmFilePart* part = nullptr;  // while pass I reads one part of the file

  OsmProgress progress;
  std::uint32_t lastProgressPosition = 0xFFFFFFFF;

  std::uint64_t nodeId = 0, wayId = 0, relationId = 0;
  double nodeLat = 0, nodeLon = 0;
  bool nodeInside = false;
  std::vector<std::uint64_t> nds;
  std::vector<OsmMember> members;
  std::vector<_xy_> points;
  std::vector<ChElementRef> wayEdges;
  std::vector<ChElementRef> references;
  // Way contours whose geometry checks wait for checkPutOffContours, in the
  // order the ways asked for them, each with the area made on it (or 0).
  struct PutOffCheck {
    std::int32_t line;
    std::int32_t area;
  };
  std::vector<PutOffCheck> putOffChecks;
  std::vector<std::uint32_t> wayEntries;  // the objects of the way being placed

  OsmTagList tags;
  OsmTagList reportedTypes;
  std::unique_ptr<OsmMapping> mapping;
};

// The threads the load's parallel steps use (the job's number, else the
// builder's).
unsigned readerThreads(const OsmReader& r);

// Start/end handlers of the passes.
void structureStart(OsmReader& r, const char* name, const char** attributes);
void structureEnd(OsmReader& r, const char* name);
// Pass I over the open file (its length given): on several threads, a part
// of the file each, where the file allows, else as one parse. False after
// the error was reported.
bool runStructurePass(OsmReader& r, std::FILE* file, const char* path, std::uint64_t length);
void tablesStart(OsmReader& r, const char* name, const char** attributes);
void tablesEnd(OsmReader& r, const char* name);

// The node table indices of every nd the tables pass recorded, into
// nodeIndices (the batches looked up while it ran finished first).
void lookUpPendingRefs(OsmReader& r);
// The junction passes over the node lists the tables pass recorded: which
// nodes end edges, then the gaps and the edge count. false after a fatal
// error (its text in r.errorText).
bool markAllJunctions(OsmReader& r);
bool walkAllGaps(OsmReader& r);
void geometryStart(OsmReader& r, const char* name, const char** attributes);
void geometryEnd(OsmReader& r, const char* name);

// The node run: recorded by pass I, read by passes II and V.
void recordRunStart(OsmReader& r, int kind);
void recordRunNode(OsmReader& r, bool inside);
// Every node of the run in file order (its coordinates while kept, null
// after) with the tags of a tagged one in r.tags and the reader's place at
// its end tag; an OsmStop from visit is reported at the node's place and
// ends the walk with false.
using RunNodeVisit = std::function<void(const OsmNodeRun::Node* node, const OsmNodeRun::Tagged* tagged)>;
// With releaseBlocks each block of coordinates is freed once its nodes were
// visited (for the pass that reads them last); with taggedOnly an untagged
// node only steps the progress (for a pass that does nothing else with it),
// but the one with the ordinal alsoVisit.
bool forEachRunNode(OsmReader& r, std::FILE* file, const RunNodeVisit& visit, bool releaseBlocks = false,
                    bool taggedOnly = false, std::uint64_t alsoVisit = UINT64_MAX);
bool replayTableNodes(OsmReader& r, std::FILE* file);
bool replayGeometryNodes(OsmReader& r, std::FILE* file);
// The element tape: kept by pass I after the node run, replayed through the
// pass's own handlers; false after a fatal error was reported.
void recordTapeStart(OsmReader& r, int kind, const char** attributes);
void recordTapeEnd(OsmReader& r, int kind);
void closeElementTape(OsmReader& r);
bool replayElementTape(OsmReader& r);
// The ways whose start the given block of the tape holds, in tape order (a
// way's records may run on into the next blocks): a way's start, each of its
// tags (key and value valid during the call; a missing one null), its end.
enum class TapeWayStep { kStart, kTag, kEnd };
using TapeWayVisit = std::function<void(TapeWayStep step, const char* key, const char* value)>;
void forEachTapeWay(const OsmElementTape& tape, std::size_t block, const TapeWayVisit& visit);

// Shared steps of the passes.
// A decimal number ("C" locale): an optional sign, digits with an optional
// fraction and an optional exponent, blanks after; false for any other text
// or a number that is not finite. The value is the one strtod reads.
bool readDecimal(const char* text, double* value);
// Reads "id", "lat", "lon" of a node (fatal texts of passes I and II).
void readNodeAttributes(OsmReader& r, const char** attributes);
void appendMember(OsmReader& r, const char** attributes, bool passTwo);
void appendWayNd(OsmReader& r, const char** attributes);
// The nd handlers of passes II and V (what their start and end handlers do
// with an nd directly inside a way).
void tablesNd(OsmReader& r, std::uint64_t ref);
void geometryNd(OsmReader& r, std::uint64_t ref);
// What the start and end handlers of passes II and V do with a tag inside a
// way or relation.
void elementTag(OsmReader& r, const char* key, const char* value);
// The same in the tables pass: a way's tags are left out where its mapping
// was made ahead.
void tablesTag(OsmReader& r, const char* key, const char* value);
// What the tables pass keeps of the ways' node lists for the junction passes.
void recordWayNodeStep(OsmReader& r, int kind);
void recordWayNd(OsmReader& r, const char** attributes);
void recordWayNodeList(OsmReader& r);
// The node table entries of the way being built (kMissingNode where the node
// is missing), as recorded by the junction passes, when they are kept for it
// and hold this way's nds; else null. way: its record when the lists found it
// (else left as it is).
const std::uint32_t* recordedWayNodes(OsmReader& r, OsmWayRecord** way = nullptr);
// Asks memory for the node records of the way after the one recordedWayNodes
// gave last: they lie anywhere in the node table, and read only when that
// way comes, each would be waited for.
void prefetchNextWayNodes(const OsmReader& r);
void relationTablesEnd(OsmReader& r);
void relationGeometryEnd(OsmReader& r);
void wayGeometryEnd(OsmReader& r);
// Creating run for a tagged node; false after a fatal error.
void attachNodeObjects(OsmReader& r, std::uint64_t id);
// The chart node of an OSM node record (created when needed).
std::int32_t chartNodeOf(OsmReader& r, OsmNodeRecord& node, const char* kindText, std::uint64_t elementId);
// Links nodes at equal positions (after pass III).
void linkTwinNodes(OsmReader& r);
// The restriction resolver over the listed restriction objects; false with
// the error in r.errorText (the resolver stops, the finishing step goes on).
bool ResolveRestrictions(OsmReader& r, const std::vector<std::int32_t>& rows);
void RemoveDuplicateRestrictions(OsmReader& r);
// The topology clean-up of the finishing step.
std::int32_t RemoveDuplicateContours(OsmReader& r);
void TestAreaTopology(OsmReader& r);
std::int32_t RemoveDuplicateAreas(OsmReader& r);
void MakeLayeredRoads3D(OsmReader& r);
int ClearDegenerateEdges(OsmReader& r);
// The geometry checks of the way contours put off so far: searched on the
// load's threads, then written in the order they were asked for, as if each
// had been checked then (the areas made on them meanwhile get their ring
// status as made on a checked contour). Before anything reads the contours'
// flags: the relations, the end of pass V.
void checkPutOffContours(OsmReader& r);
// Puts the contour's check off (the area made on it, if any, goes into the
// last entry of r.putOffChecks).
void putOffContourCheck(OsmReader& r, std::int32_t line);
// For every box, the earlier ones (latest first) that can hold it or lie in
// it: the pairs of areas whose priorities are compared.
std::vector<std::vector<std::uint32_t>> earlierNestedBoxes(const std::vector<ChExtent>& boxes);
void OptimizeAreaPriorities(OsmReader& r);

// The finishing step; false with the error in r.errorText.
bool finishOsmLoad(OsmReader& r);

}  // namespace osm_detail
