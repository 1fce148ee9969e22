// The order check of pass I and the ordered copy of a file whose nodes,
// ways and relations come in another order.

#include "import/osm/detail/osm_element_order.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "convert/conv_text.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_attributes.h"

namespace osm_detail {

namespace {

// Indexed by rank, so the order here must match the numbers rankOf returns.
constexpr const char* kRankNames[kOrderRanks] = {"node", "way", "relation"};
constexpr std::size_t kReadBlock = 1 << 16;
// As the passes bound what the parser may hold unfinished: a tag far
// longer than any text of the map is not read whole.
constexpr std::uint64_t kLongestMarkupBytes = 1u << 16;
// Being below 0, it sorts these elements ahead of the nodes in the ordered copy.
constexpr int kNotRanked = -1;  // bounds and anything else at the top level

int rankOf(int kind) {
  switch (kind) {
    case kElemNode: return 0;
    case kElemWay: return 1;
    case kElemRelation: return 2;
    default: return kNotRanked;
  }
}

// One top-level element: its bytes in the source and its place in the order.
struct Element {
  std::uint64_t begin, end;
  std::uint64_t id;
  int rank;
};

struct Scan {
  XML_Parser parser = nullptr;
  std::vector<Element> elements;
  int depth = 0;
  // Kept from scanStart for scanEnd, which needs it when the element is a single empty-element
  // tag.
  std::uint64_t startEnd = 0;  // the end of the open element's start tag
  std::string error;
};

std::uint64_t byteIndex(XML_Parser parser) {
  const XML_Index index = XML_GetCurrentByteIndex(parser);
  return index < 0 ? 0 : static_cast<std::uint64_t>(index);
}

void stop(Scan& scan, const std::string& error) {
  // The first error is kept, since it names the cause.
  if (scan.error.empty()) scan.error = error;
  XML_StopParser(scan.parser, XML_FALSE);
}

void XMLCALL scanStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& scan = *static_cast<Scan*>(data);
  // Depth 1 is the root and depth 2 its children. Anything deeper lies within the byte range of
  // its parent and moves with it.
  if (++scan.depth != 2) return;
  const std::uint64_t begin = byteIndex(scan.parser);
  scan.startEnd = begin + static_cast<std::uint64_t>(XML_GetCurrentByteCount(scan.parser));
  const int rank = rankOf(OsmElementKindOf(name, kElemOsm));
  try {
    // The end stays 0 until scanEnd fills it in. Unranked elements share the id 0, so the stable
    // sort leaves them in file order.
    scan.elements.push_back({begin, 0, rank == kNotRanked ? 0 : ReadIdAttribute(attributes), rank});
  } catch (const std::bad_alloc&) {
    stop(scan, ConvFormat("no memory for the order of %zu elements", scan.elements.size()));
  } catch (const OsmStop& error) {
    // An id out of range: nothing may leave through the parser.
    stop(scan, error.message);
  }
}

void XMLCALL scanEnd(void* data, const XML_Char*) {
  auto& scan = *static_cast<Scan*>(data);
  if (scan.depth-- != 2 || scan.elements.empty()) return;
  // An empty-element tag ("<node .../>") has no end tag of its own.
  const int count = XML_GetCurrentByteCount(scan.parser);
  // A "</way>" at byte 500 ends the element at 506. A 30-byte "<node .../>" at byte 100 reports no
  // bytes for its end, so the 130 noted at its start is used.
  scan.elements.back().end = count > 0 ? byteIndex(scan.parser) + static_cast<std::uint64_t>(count) : scan.startEnd;
}

void XMLCALL refuseEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
  stop(*static_cast<Scan*>(data), "entity declarations are not accepted");
}

std::string parseError(const Scan& scan) {
  const std::string cause = scan.error.empty() ? XML_ErrorString(XML_GetErrorCode(scan.parser)) : scan.error;
  return ConvFormat("%s at line %llu", cause.c_str(),
                    static_cast<unsigned long long>(XML_GetCurrentLineNumber(scan.parser)));
}

// The top-level elements of the source in file order; false with the error.
bool scanElements(std::FILE* source, Scan& scan) {
  // Owns the parser for the length of this function; scan.parser is only a borrowed pointer and
  // must not be used after the return.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                       XML_ParserFree);
  if (!parser) {
    scan.error = "no memory for the parser";
    return false;
  }
  scan.parser = parser.get();
  XML_SetUserData(scan.parser, &scan);
  XML_SetElementHandler(scan.parser, scanStart, scanEnd);
  XML_SetEntityDeclHandler(scan.parser, refuseEntity);
  std::uint64_t fed = 0;
  for (;;) {
    void* buffer = XML_GetBuffer(scan.parser, static_cast<int>(kReadBlock));
    if (!buffer) {
      scan.error = "no memory for the parser";
      return false;
    }
    const std::size_t n = std::fread(buffer, 1, kReadBlock, source);
    // A short block ends the input. A file of an exact multiple of 65536 bytes takes one more
    // round, with 0 bytes, to finish the parse.
    const bool last = n < kReadBlock;
    fed += n;
    // Bytes fed less the parser's position is what it still holds unfinished. One block is allowed
    // on top of the limit, 131072 bytes in all, because input arrives in whole blocks.
    if (XML_ParseBuffer(scan.parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR ||
        fed - byteIndex(scan.parser) > kLongestMarkupBytes + kReadBlock) {
      // With neither an own error nor one from expat, the length bound ended the loop.
      if (scan.error.empty() && XML_GetErrorCode(scan.parser) == XML_ERROR_NONE)
        scan.error = "a tag longer than 65536 bytes (its values are longer than any text of the map)";
      scan.error = parseError(scan);
      return false;
    }
    if (last) break;
  }
  if (scan.elements.empty()) {
    scan.error = "no node, way or relation";
    return false;
  }
  return true;
}

// Copies the bytes [begin, end) of the source to the target.
bool copyBytes(std::FILE* source, std::FILE* target, std::uint64_t begin, std::uint64_t end, std::vector<char>& buffer) {
  // The range is half-open, so equal ends copy nothing.
  if (std::fseek(source, static_cast<long>(begin), SEEK_SET) != 0) return false;
  for (std::uint64_t left = end - begin; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (std::fread(buffer.data(), 1, n, source) != n || std::fwrite(buffer.data(), 1, n, target) != n) return false;
    left -= n;
  }
  return true;
}

bool writeOrdered(std::FILE* source, std::FILE* target, const std::vector<Element>& inFileOrder,
                  const std::vector<Element>& ordered) {
  std::vector<char> buffer(kReadBlock);
  if (std::fseek(source, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(source);
  if (length < 0) return false;
  // Everything ahead of the first element, such as the root's start tag, is kept as it stands. The
  // list must not be empty, which scanElements ensures.
  if (!copyBytes(source, target, 0, inFileOrder.front().begin, buffer)) return false;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // What stood between the elements in the source is not copied; this line break and indent
    // replace it.
    if (i > 0 && std::fputs("\n  ", target) == EOF) return false;
    if (!copyBytes(source, target, ordered[i].begin, ordered[i].end, buffer)) return false;
  }
  // The tail follows the element that came last in the file, which need not be the last one in
  // sorted order.
  return copyBytes(source, target, inFileOrder.back().end, static_cast<std::uint64_t>(length), buffer);
}

}  // namespace

bool OsmElementOrder::note(int rank, std::uint64_t id) {
  // Once a disorder is recorded its message stays, and further calls fail at once.
  if (!disorder.empty()) return false;
  const std::uint32_t bit = 1u << rank;
  // The bits of the ranks above this one. With three ranks, a way has bit 2, and ~3 & 7 leaves 4,
  // the relations; for a node 6 remains, ways and relations.
  const std::uint32_t later = ~((bit << 1) - 1) & ((1u << kOrderRanks) - 1);
  if (ranksSeen & later) {
    int after = kOrderRanks - 1;
    while (!(ranksSeen & (1u << after))) --after;
    disorder = ConvFormat("%s %lld after %s %lld", kRankNames[rank], static_cast<long long>(id),
                          kRankNames[after], static_cast<long long>(lastIds[after]));
    return false;
  }
  // Equal ids pass. The comparison is unsigned, so negative ids come after positive ones, and -2
  // before -1; the sort of the copy uses the same order.
  if ((ranksSeen & bit) && id < lastIds[rank]) {
    disorder = ConvFormat("%s %lld after %s %lld", kRankNames[rank], static_cast<long long>(id),
                          kRankNames[rank], static_cast<long long>(lastIds[rank]));
    return false;
  }
  if (!(ranksSeen & bit)) firstIds[rank] = id;
  ranksSeen |= bit;
  lastIds[rank] = id;
  return true;
}

bool WriteOrderedOsmCopy(std::FILE* source, std::FILE* target, std::string& error) {
  Scan scan;
  if (std::fseek(source, 0, SEEK_SET) != 0 || !scanElements(source, scan)) {
    error = scan.error.empty() ? "cannot read the file again" : scan.error;
    return false;
  }
  std::vector<Element> ordered;
  try {
    // Both orders are needed: the sorted one for the elements, the file's own for the text before
    // and after them.
    ordered = scan.elements;
  } catch (const std::bad_alloc&) {
    error = ConvFormat("no memory for the order of %zu elements", scan.elements.size());
    return false;
  }
  // Stable, so elements of one kind with the same id keep their file order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Element& a, const Element& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.id < b.id;
  });
  // Flushed here so that a write failing only when the buffer is emptied is still reported.
  if (!writeOrdered(source, target, scan.elements, ordered) || std::fflush(target) != 0) {
    error = "cannot write the ordered copy";
    return false;
  }
  return true;
}

}  // namespace osm_detail
