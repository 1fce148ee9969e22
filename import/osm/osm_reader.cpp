// The reader of one OpenStreetMap load: the expat parser run over the file
// once per pass (jumping over the node run where a pass replays it), the
// element stack, fatal stops and warnings.

#include "import/osm/detail/osm_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"

namespace osm_detail {

namespace {

constexpr int kParseBlock = 51200;
constexpr std::size_t kFirstListCapacity = 2048;

// The parser scans a token it holds unfinished (a long attribute value)
// again from its start whenever more bytes come: feeding at least as many
// bytes as it holds keeps the scans of one token linear in its length.
int nextParseBlock(std::uint64_t held) {
  constexpr std::uint64_t kLargestBlock = 1u << 30;
  return static_cast<int>(std::clamp<std::uint64_t>(held, kParseBlock, kLargestBlock));
}

// The longest markup (a tag from its "<" to its ">") the parser may hold
// unfinished. The map keeps a tag value as a text of at most 254 characters
// (1016 bytes of UTF-8), and an OpenStreetMap tag holds 255: a tag far longer
// is not a map's, and holding it whole (the parser keeps it, and copies of
// its values follow) took memory without bound.
constexpr std::uint64_t kLongestMarkupBytes = 1u << 16;
constexpr const char* kMarkupTooLong = "a tag longer than 65536 bytes (its values are longer than any text of the map)";

// Entity declarations can make a small file expand without limit or read
// other files: an OpenStreetMap file needs none, so any is refused.
void XMLCALL refuseEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
  auto* reader = static_cast<OsmReader*>(data);
  reader->errorText = "entity declarations are not accepted";
  reader->stopped = true;
  XML_StopParser(reader->parser, XML_FALSE);
}

template <typename Call>
void guardedHandler(OsmReader* reader, Call call) {
  if (reader->stopped) return;
  try {
    call();
  } catch (const OsmStop& stop) {
    reader->errorText = stop.message;
    reader->stopped = true;
    XML_StopParser(reader->parser, XML_FALSE);
  } catch (...) {
    reader->failure = std::current_exception();
    reader->stopped = true;
    XML_StopParser(reader->parser, XML_FALSE);
  }
}

void XMLCALL startHandler(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* reader = static_cast<OsmReader*>(data);
  guardedHandler(reader, [&] { reader->passStart(*reader, name, attributes); });
}

void XMLCALL endHandler(void* data, const XML_Char* name) {
  auto* reader = static_cast<OsmReader*>(data);
  guardedHandler(reader, [&] { reader->passEnd(*reader, name); });
}

bool nameIs(const char* name, const char* lowerName) {
  if (!name || !*name) return false;
  const char first = name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
  return first == lowerName[0] && std::string_view(name + 1) == std::string_view(lowerName + 1);
}

}  // namespace

OsmReader::OsmReader(ConversionJob& conversion, std::uint32_t loadOptions)
    : job(conversion), options(loadOptions), progress(conversion) {
  parser = XML_ParserCreate(nullptr);
  nds.reserve(kFirstListCapacity);
  members.reserve(kFirstListCapacity);
  mapping = std::make_unique<OsmMapping>(conversion, tags, loadOptions);
  mapping->lineNumber = [this] { return lineNumber(); };
  mapping->byteOffset = [this] { return byteIndex(); };
}

OsmReader::~OsmReader() {
  if (parser) XML_ParserFree(parser);
}

void OsmReader::resetForPass() {
  seen = 0;
  depth = 0;
  relationIndex = 0;
  stopped = false;
  errorText.clear();
  failure = nullptr;
  lastProgressPosition = 0xFFFFFFFF;
  tags.Clear();
  skippedRun = false;
  replaying = false;
  passNd = nullptr;
  passTag = nullptr;
  XML_ParserReset(parser, nullptr);
}

bool OsmReader::runPass(std::FILE* file, StartHandler start, EndHandler end, NodeRunReplay replay) {
  passStart = start;
  passEnd = end;
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, startHandler, endHandler);
  XML_SetEntityDeclHandler(parser, refuseEntity);
  skippedRun = false;
  // With a replay the parser reads the file up to the node run, the replay
  // stands in for the run, and the parser goes on after it, unless the
  // element tape stands in for the rest.
  const bool jumps = replay && nodeRun.usable(wrap);
  std::uint64_t fed = 0;
  int block = kParseBlock;
  for (;;) {
    std::size_t wanted = static_cast<std::size_t>(block);
    if (jumps && !skippedRun) {
      wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, nodeRun.startOffset - fed));
      if (wanted == 0) {
        if (!replay(*this, file)) return false;
        if (elementTape.usable()) return replayElementTape(*this);
        if (std::fseek(file, static_cast<long>(nodeRun.resumeOffset), SEEK_SET) != 0) {
          reportStop("cannot read the file again");
          return false;
        }
        skippedRun = true;
        continue;
      }
    }
    void* buffer = XML_GetBuffer(parser, block);
    if (!buffer) {
      ConvReport(job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kNoMemory, "cannot allocate buffer")
                          .inFile(mapping->path)
                          .about("OSM parser error"));
      return false;
    }
    const std::size_t n = std::fread(buffer, 1, wanted, file);
    const bool last = n < wanted;
    const XML_Status status = XML_ParseBuffer(parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    fed += n;
    block = nextParseBlock(fed - parsedBytes());
    if (failure) std::rethrow_exception(failure);
    if (status != XML_STATUS_ERROR && fed - parsedBytes() > kLongestMarkupBytes) {
      reportStop(kMarkupTooLong);
      return false;
    }
    if (status == XML_STATUS_ERROR) {
      if (XML_GetErrorCode(parser) == XML_ERROR_ABORTED && errorText.empty()) return true;
      reportStop(errorText.empty() ? XML_ErrorString(XML_GetErrorCode(parser)) : errorText);
      return false;
    }
    if (last) return true;
  }
}

void OsmReader::reportStop(const std::string& text) {
  ConvReport(job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kDamagedInput, text)
                      .inFile(mapping->path)
                      .atLine(lineNumber() & 0xFFFFFFFFu)
                      .atOffset(byteIndex())
                      .about("OSM parser error"));
}

std::uint64_t OsmReader::parsedBytes() const {
  const XML_Index index = parser ? XML_GetCurrentByteIndex(parser) : 0;
  return index < 0 ? 0 : static_cast<std::uint64_t>(index);
}

bool OsmReader::pastRun() const { return skippedRun && parsedBytes() >= nodeRun.startOffset; }

unsigned long OsmReader::lineNumber() const {
  if (replaying) return replayLine;
  const unsigned long line = parser ? static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)) : 0;
  return pastRun() ? line + (nodeRun.resumeLine - nodeRun.startLine) : line;
}

std::uint64_t OsmReader::byteIndex() const {
  if (replaying) return replayOffset;
  return byteShift + (pastRun() ? parsedBytes() + (nodeRun.resumeOffset - nodeRun.startOffset) : parsedBytes());
}

bool OsmReader::parsePart(std::FILE* file, std::uint64_t length, const char* before, const char* after,
                          StartHandler start, EndHandler end) {
  passStart = start;
  passEnd = end;
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, startHandler, endHandler);
  XML_SetEntityDeclHandler(parser, refuseEntity);
  const auto fed = [this](XML_Status status) { return status == XML_STATUS_OK && !stopped && !failure; };
  const std::size_t lead = std::strlen(before);
  if (!fed(XML_Parse(parser, before, static_cast<int>(lead), XML_FALSE))) return false;
  std::uint64_t left = length, read = lead;
  int block = kParseBlock;
  while (left > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(block), left));
    void* buffer = XML_GetBuffer(parser, static_cast<int>(wanted));
    if (!buffer || std::fread(buffer, 1, wanted, file) != wanted) return false;
    if (!fed(XML_ParseBuffer(parser, static_cast<int>(wanted), XML_FALSE))) return false;
    left -= wanted;
    read += wanted;
    // Reported by the one-part reading this leaves it to.
    if (read - parsedBytes() > kLongestMarkupBytes) return false;
    block = nextParseBlock(read - parsedBytes());
  }
  return fed(XML_Parse(parser, after, static_cast<int>(std::strlen(after)), XML_TRUE));
}

namespace {

struct NodeEndSearch {
  XML_Parser parser;
  std::uint64_t left;
  unsigned long line = 0;
  std::uint64_t offset = 0;
  bool found = false;
};

void XMLCALL countNodeEnd(void* data, const XML_Char* name) {
  auto* search = static_cast<NodeEndSearch*>(data);
  if (!nameIs(name, "node")) return;
  if (search->left-- > 0) return;
  search->line = static_cast<unsigned long>(XML_GetCurrentLineNumber(search->parser));
  const XML_Index index = XML_GetCurrentByteIndex(search->parser);
  search->offset = index < 0 ? 0 : static_cast<std::uint64_t>(index);
  search->found = true;
  XML_StopParser(search->parser, XML_FALSE);
}

}  // namespace

bool OsmReader::locateNodeEnd(std::FILE* file, std::uint64_t ordinal, unsigned long* line, std::uint64_t* offset) {
  NodeEndSearch search{XML_ParserCreate(nullptr), ordinal};
  if (!search.parser || std::fseek(file, 0, SEEK_SET) != 0) {
    if (search.parser) XML_ParserFree(search.parser);
    return false;
  }
  XML_SetUserData(search.parser, &search);
  XML_SetEndElementHandler(search.parser, countNodeEnd);
  char buffer[kParseBlock];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    const bool last = n < sizeof buffer;
    if (XML_Parse(search.parser, buffer, static_cast<int>(n), last) != XML_STATUS_OK || last) break;
  }
  XML_ParserFree(search.parser);
  *line = search.line;
  *offset = search.offset;
  return search.found;
}

// Picked by the first letter (in either case), as nameIs compares it; the
// rest is compared in place (every element of the file comes here).
int OsmElementKindOf(const char* name, int parent) {
  if (!name || !*name) return kElemOther;
  const char first = name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
  const auto restIs = [name](const char* rest) { return std::strcmp(name + 1, rest) == 0; };
  switch (first) {
    case 'o': return restIs("sm") ? kElemOsm : kElemOther;
    case 'b': return restIs("ounds") ? kElemBounds : kElemOther;
    case 'n':
      if (name[1] == 'd' && name[2] == 0) return kElemNd;
      return restIs("ode") ? kElemNode : kElemOther;
    case 'w': return restIs("ay") ? kElemWay : kElemOther;
    case 'r': return restIs("elation") ? kElemRelation : kElemOther;
    case 't':
      return name[1] == 'a' && name[2] == 'g' && name[3] == 0 &&
                     (parent == kElemNode || parent == kElemWay || parent == kElemRelation)
                 ? kElemTag
                 : kElemOther;
    case 'm': return restIs("ember") && parent == kElemRelation ? kElemMember : kElemOther;
    default: return kElemOther;
  }
}

int OsmReader::pushElement(const char* name) {
  const int kind = OsmElementKindOf(name, parentKind());
  if (depth >= kMaxNesting) fatal("too long nesting");
  if (depth == 0 && kind != kElemOsm) fatal("no 'osm' tag");
  stack[depth++] = kind;
  return kind;
}

void OsmReader::popElement() {
  if (depth > 0) --depth;
}

void OsmReader::fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = ConvFormatV(format, args);
  va_end(args);
  throw OsmStop{text.empty() ? std::string(" ") : text};
}

void OsmReader::endPass() { throw OsmStop{}; }

void OsmReader::warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string body = ConvFormatV(format, args);
  va_end(args);
  OsmPrintWarning(*mapping, body);
}

std::size_t firstNodeNotBelow(const OsmNodeTable& nodes, std::uint64_t id, std::size_t near) {
  const std::size_t size = nodes.size();
  // The answer lies in [low, high): every node before low has a smaller id,
  // and so has none from high on.
  std::size_t low = 0, high = std::min(near, size);
  std::size_t stride = 1;
  if (high < size && nodes[high].id < id) {
    std::size_t below = high;
    while (stride < size - below && nodes[below + stride].id < id) {
      below += stride;
      stride *= 2;
    }
    low = below + 1;
    high = stride < size - below ? below + stride : size;
  } else {
    while (stride <= high && nodes[high - stride].id >= id) {
      high -= stride;
      stride *= 2;
    }
    low = stride <= high ? high - stride + 1 : 0;
  }
  const auto at = std::lower_bound(nodes.begin() + static_cast<std::ptrdiff_t>(low),
                                   nodes.begin() + static_cast<std::ptrdiff_t>(high), id,
                                   [](const OsmNodeRecord& n, std::uint64_t key) { return n.id < key; });
  return static_cast<std::size_t>(at - nodes.begin());
}

std::size_t nodeIndexNear(const OsmNodeTable& nodes, std::uint64_t id, std::size_t& guess) {
  // A way's next node is often the one after the last found (one lookup in
  // five on the sample region), so that one is tried before the search.
  if (guess < nodes.size() && nodes[guess].id == id) return guess++;
  const std::size_t at = firstNodeNotBelow(nodes, id, guess);
  if (at == nodes.size() || nodes[at].id != id) return nodes.size();
  guess = at + 1;
  return at;
}

OsmNodeRecord* OsmReader::findNode(std::uint64_t id) {
  const std::size_t at = nodeIndexNear(nodes, id, nextNodeGuess);
  return at == nodes.size() ? nullptr : &nodes[at];
}

OsmWayRecord* OsmReader::findWay(std::uint64_t id) {
  const auto at = std::lower_bound(ways.begin(), ways.end(), id,
                                   [](const OsmWayRecord& w, std::uint64_t key) { return w.id < key; });
  return at != ways.end() && at->id == id ? &*at : nullptr;
}

std::uint32_t OsmReader::checked24(std::uint64_t value, const char* what) {
  if (value > max24) fatal("%s %llu does not fit its 24-bit field (limit %u)", what, static_cast<unsigned long long>(value), max24);
  return static_cast<std::uint32_t>(value);
}

}  // namespace osm_detail
