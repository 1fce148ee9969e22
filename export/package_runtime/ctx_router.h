#pragma once
// jCtxRouter: the turn graph of a package's router chart ("Router.ndx"),
// built from the loaded router cell: per edge the road reference that
// covers it, a class-and-cost word per direction and a length word, and for
// every directed road edge the list of turns at the node it arrives at (the
// U-turn first). The graph is held in the stored layout of the route
// graph record (kwlib/route/ndx_graph.h), which writes it.
//
// AddRouterNdxToQNM builds it for a finished package and adds the file.

#include <cstdint>
#include <string>
#include <vector>

#include "kwlib/route/ndx_graph.h"

struct ConversionJob;

class jChart;
class jCatalog;

// AddRouterNdxToQNM results.
enum RouterNdxResult : int {
  kRouterNdxAdded = 0,
  kRouterNdxNoMemory = 1,
  kRouterNdxNoCatalog = 2,
  kRouterNdxNoRouterCell = 3,
  kRouterNdxChartNotLoaded = 4,
  kRouterNdxNotBuilt = 5,
  kRouterNdxNotWritten = 6,
  kRouterNdxNotAdded = 8,
};

inline constexpr std::uint32_t kRouterCostNone = 0x3FFFFF;
inline constexpr std::uint32_t kRouterClosed = 1u << 30;
inline constexpr std::uint32_t kRouterForbidden = 1u << 31;
inline constexpr std::uint32_t kRouterTurnStraight = 1;
inline constexpr std::uint32_t kRouterTurnLeft = 2;
inline constexpr std::uint32_t kRouterTurnRight = 6;
inline constexpr std::uint32_t kRouterTurnBack = 255;

// The header fields of the index, as the package's catalogue gives them.
struct RouterNdxHeader {
  std::string title, localTitle, copyright;
  std::int32_t scale = 0, codePage = 0, version = 0, subVersion = 0;
  static RouterNdxHeader Of(const jCatalog& catalog);
  bool operator==(const RouterNdxHeader&) const = default;
};

class jCtxRouter {
 public:
  // False (and an empty graph) when memory fails, a node has more than 255
  // road-edge ends or an edge is 2^24 chart units or longer. The edges are
  // worked on up to threads threads; the graph is the same with any number.
  bool Build(const jChart& chart, unsigned threads = 1);
  // Writes the stored graph with the catalogue's header fields; true when
  // the whole file was written and closed.
  bool WriteNdx(const std::string& path, const jCatalog& catalog) const;
  bool WriteNdx(const std::string& path, const RouterNdxHeader& header) const;
  void Release();
  const jRgNdxDralt& Graph() const { return m_graph; }

 private:
  jRgNdxDralt m_graph;
};

// Builds the route graph of the package's router cell, writes it beside the
// package and adds it as a member under the job (ZipReplaceFiles with the
// job); a RouterNdxResult. A package with a damaged member (one that does not
// inflate, fails its CRC-32 or lies about its size) is left as it is:
// kRouterNdxNoCatalog, and the job is told which member.
int AddRouterNdxToQNM(ConversionJob& job, const char* packagePath);

// AddRouterNdxToQNM in two steps, for a caller that reads the package on
// other threads meanwhile: the first only reads the package (as it stands on
// disk) and writes the index file beside it (its path in ndxPath;
// kRouterNdxAdded when written, a partly written file removed; the graph
// built on up to threads threads); the second, given that result, adds the
// file to the package and removes it.
int WriteRouterNdxBeside(const char* packagePath, std::string* ndxPath, unsigned threads = 1);
int AddWrittenRouterNdx(ConversionJob& job, const char* packagePath, int written, const std::string& ndxPath);

// The index written before the package is finished, from the router cell's
// file as it goes into the package and the header its catalogue is
// expected to give: what it was built from, to be checked against the
// package when finished.
struct RouterNdxAhead {
  int result = kRouterNdxNotBuilt;  // a RouterNdxResult
  std::uint32_t cellCrc = 0;        // of the cell file's bytes
  std::uint64_t cellSize = 0;
  RouterNdxHeader header;
  std::string ndxPath;  // where WriteRouterNdxBeside writes the package's index
};
RouterNdxAhead WriteRouterNdxOfCell(const char* packagePath, const char* cellFile, const RouterNdxHeader& header,
                                    unsigned threads);
// True when the index written ahead is the file WriteRouterNdxBeside would
// write for the package as it stands: its catalogue gives the same header,
// its router cell member holds the bytes the index was built from, and the
// index goes to the same place. The router cell's member name in
// cellMember.
bool RouterNdxAheadFits(const char* packagePath, const RouterNdxAhead& ahead, std::string* cellMember = nullptr);
// The bytes of the cell file the index was built from; false when they are
// no longer those (their CRC-32 or size differ) or cannot be read.
bool ReadRouterNdxAheadCell(const char* cellFile, const RouterNdxAhead& ahead, std::vector<std::uint8_t>* bytes);
