// Pass I on several threads: the file is cut into parts at lines that begin
// a top-level node, way or relation, each part is parsed by a parser of its
// own inside a stand-in 'osm' element, and what the parts kept is joined in
// file order into the state one parse of the whole file leaves. A cut is
// trusted only when the part before it parsed as whole elements (a cut in a
// comment, a CDATA section or an element makes that part fail); anything
// else that one parse would treat differently (a failing part, a bounds
// element after the header, elements out of order, a document type, another
// encoding, a record that one parse would drop) sends the pass back to the
// single parse, which also reports any error as usual.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/conv_callbacks.h"
#include "convert/conversion_job.h"
#include "import/osm/detail/osm_reader.h"
#include "platform/win/parallel_jobs.h"

namespace osm_detail {

namespace {

constexpr std::uint64_t kDefaultPartBytes = std::uint64_t{4} << 20;
constexpr unsigned kPartsPerThread = 3;
// The parts share nothing until they are joined and each parser holds only
// its read buffer, so pass I may take more threads than the other steps.
constexpr unsigned kMostPartThreads = 8;
// How far after its aimed place a cut, or after the file's start the first
// top-level element, is looked for. Below the allocator's mapping threshold:
// freeing a larger read buffer raises it, and the element tape's blocks would
// then stay in the worker threads' heaps after the last pass frees them.
constexpr std::size_t kCutSearch = 60000;
constexpr std::size_t kLongestElementStart = 10;  // blanks aside: "<relation" and one more
constexpr char kStandInStart[] = "<osm>";
constexpr char kStandInEnd[] = "</osm>";

struct FilePart {
  std::uint64_t begin = 0, end = 0;
  ConversionJob silent;  // a part reports nothing: a failing part sends the pass back to one parse
  std::unique_ptr<OsmReader> reader;
  OsmFilePart note;
  bool parsed = false;
  unsigned long endLine = 0;  // where its parse ended (lines counted from the part's start)
  std::uint64_t endOffset = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A line that begins (after blanks) a node, way or relation element.
bool beginsElement(const char* at, const char* end) {
  while (at < end && isBlank(*at)) ++at;
  for (const std::string_view name : {"<node", "<way", "<relation"}) {
    if (static_cast<std::size_t>(end - at) <= name.size() || std::string_view(at, name.size()) != name) continue;
    const char next = at[name.size()];
    return isBlank(next) || next == '\r' || next == '\n' || next == '/' || next == '>';
  }
  return false;
}

// The first line start at or after from that begins a top-level element
// (0 when none is found within the search distance).
std::uint64_t elementLineAt(std::FILE* file, std::uint64_t from, std::uint64_t length) {
  const std::uint64_t first = from == 0 ? 0 : from - 1;  // the byte before a line start
  const std::uint64_t size = std::min<std::uint64_t>(length - first, kCutSearch + kLongestElementStart + 16);
  std::string window(static_cast<std::size_t>(size), '\0');
  if (std::fseek(file, static_cast<long>(first), SEEK_SET) != 0 ||
      std::fread(window.data(), 1, window.size(), file) != window.size())
    return 0;
  const char* const begin = window.data();
  const char* const end = begin + window.size();
  const bool toFileEnd = first + size == length;
  for (const char* line = from == 0 ? begin : nullptr;;) {
    if (line) {
      if (!toFileEnd && static_cast<std::size_t>(end - line) < kLongestElementStart + 8) return 0;
      if (beginsElement(line, end)) return first + static_cast<std::uint64_t>(line - begin);
    }
    const char* scanFrom = line ? line : begin;
    const void* newline = std::memchr(scanFrom, '\n', static_cast<std::size_t>(end - scanFrom));
    if (!newline || static_cast<const char*>(newline) + 1 - begin > static_cast<std::ptrdiff_t>(kCutSearch)) return 0;
    line = static_cast<const char*>(newline) + 1;
  }
}

std::string lowered(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// A header the stand-in parsers read like one parse does: UTF-8 (declared
// or by default) and no document type, whose declarations could add default
// attributes or entities to the elements of any part.
bool plainHeader(std::string head) {
  if (head.find("<!DOCTYPE") != std::string::npos || head.find('\0') != std::string::npos) return false;
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
  if (head.empty() || head[0] != '<') return false;  // a UTF-16 byte order mark, or text before the root
  if (head.rfind("<?xml", 0) != 0) return true;
  const std::string declaration = head.substr(0, head.find("?>"));
  const std::size_t encoding = declaration.find("encoding");
  if (encoding == std::string::npos) return true;
  const std::size_t quote = declaration.find_first_of("\"'", encoding);
  if (quote == std::string::npos) return false;
  const std::size_t close = declaration.find(declaration[quote], quote + 1);
  return close != std::string::npos && lowered(declaration.substr(quote + 1, close - quote - 1)) == "utf-8";
}

// The parts' bounds: the header up to the first top-level element, then
// about equal parts; empty when the file does not allow cutting.
std::vector<std::uint64_t> cutPlaces(std::FILE* file, std::uint64_t length, unsigned threads, std::uint64_t partBytes) {
  const std::uint64_t headerEnd = elementLineAt(file, 0, length);
  if (headerEnd == 0) return {};
  std::string head(static_cast<std::size_t>(headerEnd), '\0');
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(head.data(), 1, head.size(), file) != head.size() ||
      !plainHeader(head))
    return {};
  const std::uint64_t body = length - headerEnd;
  const std::uint64_t parts = std::min<std::uint64_t>(threads * kPartsPerThread, body / partBytes);
  std::vector<std::uint64_t> cuts = {0, headerEnd};
  for (std::uint64_t k = 1; k < parts; ++k) {
    const std::uint64_t cut = elementLineAt(file, headerEnd + body / parts * k, length);
    if (cut > cuts.back()) cuts.push_back(cut);
  }
  cuts.push_back(length);
  return cuts.size() >= 4 ? cuts : std::vector<std::uint64_t>{};  // the header and two parts at least
}

void setUpPart(const OsmReader& r, FilePart& part, bool continues) {
  part.reader = std::make_unique<OsmReader>(part.silent, r.options);
  OsmReader& reader = *part.reader;
  reader.north = r.north;
  reader.west = r.west;
  reader.south = r.south;
  reader.east = r.east;
  reader.wrap = r.wrap;
  reader.part = &part.note;
  part.note.continues = continues;
  reader.byteShift = part.begin - (continues ? std::strlen(kStandInStart) : 0);
}

void parsePart(FilePart& part, const char* path, bool last) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return;
  OsmReader& reader = *part.reader;
  part.parsed = reader.valid() && std::fseek(file, static_cast<long>(part.begin), SEEK_SET) == 0 &&
                reader.parsePart(file, part.end - part.begin, part.note.continues ? kStandInStart : "",
                                 last ? "" : kStandInEnd, structureStart, structureEnd);
  std::fclose(file);
  part.endLine = reader.lineNumber();
  part.endOffset = reader.byteIndex();
}

enum class RunState { kNotBegun, kOpen, kClosed };

// Whether a part's elements (in order within the part) follow those of the
// parts before it in order, which then include them.
bool continuesOrder(OsmElementOrder& before, const OsmElementOrder& part) {
  for (int rank = 0; rank < kOrderRanks; ++rank) {
    if (!(part.ranksSeen & (1u << rank))) continue;
    if (!before.note(rank, part.firstIds[rank]) || !before.note(rank, part.lastIds[rank])) return false;
  }
  return true;
}

// Whether the parts join into what one parse gives: each part whole, the
// header without nodes, ways and relations, every later part beginning with
// an element one parse accepts in the order it has reached, and nothing one
// parse would take apart from the kept node run and element tape.
bool partsJoin(const std::vector<std::unique_ptr<FilePart>>& parts) {
  const OsmReader& head = *parts[0]->reader;
  if (!parts[0]->parsed || head.seen != 0) return false;
  std::uint32_t seen = 0;
  RunState run = RunState::kNotBegun;
  OsmElementOrder order;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    const FilePart& part = *parts[k];
    const OsmReader& reader = *part.reader;
    if (!part.parsed || !part.note.started || part.note.boundsSeen || !reader.nodeRun.plain ||
        !reader.elementTape.plain || !continuesOrder(order, reader.order))
      return false;
    switch (part.note.firstKind) {
      case kElemNode:
        if ((seen != 0 && seen != kSeenNodes) || run == RunState::kClosed) return false;
        run = reader.nodeRun.closed ? RunState::kClosed : RunState::kOpen;
        break;
      case kElemWay:
        if ((seen != kSeenNodes && seen != (kSeenNodes | kSeenWays)) || run == RunState::kNotBegun) return false;
        run = RunState::kClosed;
        break;
      case kElemRelation:
        if ((seen != (kSeenNodes | kSeenWays) && seen != (kSeenNodes | kSeenWays | kSeenRelations)) ||
            run == RunState::kNotBegun)
          return false;
        run = RunState::kClosed;
        break;
      default: return false;
    }
    seen = reader.seen;
  }
  return true;
}

void closeRun(OsmReader& r, std::uint64_t offset, unsigned long line) {
  r.nodeRun.open = false;
  r.nodeRun.closed = true;
  r.nodeRun.resumeOffset = offset;
  r.nodeRun.resumeLine = line;
  r.elementTape.open = true;
}

// A part's node run after the run so far (lines counted from lineBase).
void appendRun(OsmReader& r, OsmNodeRun& added, unsigned long lineBase) {
  OsmNodeRun& run = r.nodeRun;
  if (!run.open) {
    run.open = true;
    run.wrap = added.wrap;
    run.startOffset = added.startOffset;
    run.startLine = added.startLine + lineBase;
  }
  for (OsmNodeRun::Tagged tagged : added.tagged) {
    tagged.ordinal += run.count;
    tagged.line += lineBase;
    tagged.tagsEnd += run.tagText.size();
    run.tagged.push_back(tagged);
  }
  run.tagText += added.tagText;
  for (OsmNodeRun::Block& block : added.chunks) run.chunks.push_back(std::move(block));
  run.inside.insert(run.inside.end(), added.inside.begin(), added.inside.end());
  releaseStorage(added.chunks);
  run.count += added.count;
  run.lastId = added.lastId;
  if (added.closed) closeRun(r, added.resumeOffset, added.resumeLine + lineBase);
}

// The parts' results into the reader, in file order, as one parse of the
// file leaves them; the reader's place is where that parse ended.
void joinParts(OsmReader& r, std::vector<std::unique_ptr<FilePart>>& parts) {
  const OsmReader& head = *parts[0]->reader;
  r.wrap = head.wrap;
  r.dataMinLat = head.dataMinLat;
  r.dataMinLon = head.dataMinLon;
  r.dataMaxLat = head.dataMaxLat;
  r.dataMaxLon = head.dataMaxLon;
  unsigned long lineBase = parts[0]->endLine - 1;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    FilePart& part = *parts[k];
    OsmReader& p = *part.reader;
    r.nodesCounted += p.nodesCounted;
    r.waysCounted += p.waysCounted;
    r.relationsCounted += p.relationsCounted;
    r.minLat = std::min(r.minLat, p.minLat);
    r.maxLat = std::max(r.maxLat, p.maxLat);
    r.minLon = std::min(r.minLon, p.minLon);
    r.maxLon = std::max(r.maxLon, p.maxLon);
    r.seen = p.seen;
    if (p.nodeRun.count > 0) {
      r.nodeId = p.nodeId;
      r.nodeLat = p.nodeLat;
      r.nodeLon = p.nodeLon;
    }
    if (part.note.firstKind == kElemNode) appendRun(r, p.nodeRun, lineBase);
    else if (r.nodeRun.open) closeRun(r, part.note.firstOffset, part.note.firstLine + lineBase);
    r.elementTape.nds += p.elementTape.nds;
    for (OsmElementTape::Block& block : p.elementTape.chunks) {
      block.line += lineBase;
      r.elementTape.chunks.push_back(std::move(block));
    }
    releaseStorage(p.elementTape.chunks);
    if (k + 1 == parts.size()) {
      r.replaying = true;  // until the next pass starts
      r.replayLine = part.endLine + lineBase;
      r.replayOffset = part.endOffset;
    }
    lineBase += part.endLine - 1;
    part.reader.reset();
  }
}

// Threads for the parts: the job's choice, else every hardware thread up to
// kMostPartThreads (the result is the same for any number).
unsigned partThreads(const OsmReader& r) {
  if (r.threads) return r.threads;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostPartThreads);
}

// True when the parts were parsed and joined into the reader; false leaves
// the reader as it was.
bool parseInParts(OsmReader& r, std::FILE* file, const char* path, std::uint64_t length) {
  const unsigned threads = partThreads(r);
  const std::uint64_t partBytes = std::max<std::uint64_t>(r.partBytes ? r.partBytes : kDefaultPartBytes, 1);
  if (threads < 2 || length < 2 * partBytes) return false;
  const std::vector<std::uint64_t> cuts = cutPlaces(file, length, threads, partBytes);
  if (cuts.empty()) return false;
  std::vector<std::unique_ptr<FilePart>> parts;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    parts.push_back(std::make_unique<FilePart>());
    parts.back()->begin = cuts[k];
    parts.back()->end = cuts[k + 1];
  }
  // The header first: its bounds decide how the nodes' longitudes are read.
  setUpPart(r, *parts[0], false);
  parsePart(*parts[0], path, false);
  if (!parts[0]->parsed || parts[0]->reader->seen != 0) return false;
  for (std::size_t k = 1; k < parts.size(); ++k) setUpPart(*parts[0]->reader, *parts[k], true);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::uint64_t> done{parts[0]->end};
  ParallelJobs_Run(parts.size() - 1, threads, [&](std::size_t i) {
    FilePart& part = *parts[i + 1];
    parsePart(part, path, i + 2 == parts.size());
    done += part.end - part.begin;
    if (std::this_thread::get_id() != caller) return;
    const std::uint32_t position = r.progress.Scaled(done);
    if (position == r.lastProgressPosition) return;
    r.lastProgressPosition = position;
    ConvProgressSet(r.job, static_cast<std::int32_t>(position));
  });
  if (!partsJoin(parts)) return false;
  joinParts(r, parts);
  r.parsedParts = static_cast<std::uint32_t>(parts.size());
  return true;
}

}  // namespace

unsigned readerThreads(const OsmReader& r) { return r.threads ? r.threads : ParallelJobs_Threads(); }

bool runStructurePass(OsmReader& r, std::FILE* file, const char* path, std::uint64_t length) {
  if (parseInParts(r, file, path, length)) return true;
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    ConvReportCannotOpen(r.job, path);
    return false;
  }
  r.lastProgressPosition = 0xFFFFFFFF;
  r.parsedParts = 1;
  return r.runPass(file, structureStart, structureEnd);
}

}  // namespace osm_detail
