#pragma once
// The kit's plain cell files (run-time chart files), written from the
// published layout: masked counts and doubles, every section, the
// extreme-index blocks, and both extension blocks.

#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

struct KitPoint {
  std::int32_t x = 0, y = 0;
};

struct KitEdge {
  std::vector<KitPoint> vertices;
  std::vector<std::int32_t> mainHeights;     // written with bit 23: after the vertices, or
  bool interleavedHeights = false;           // each after its vertex (12-byte points)
  std::vector<std::int16_t> extensionHeights;  // written into extension block 1
};

struct KitLine {
  std::vector<std::uint32_t> words;  // edge index << 8 | flags
  bool flag = false;
};

struct KitAttribute {
  std::uint16_t code = 0;
  std::uint8_t type = 0;
  std::uint32_t value = 0;
};

struct KitFeature {
  std::uint16_t classCode = 0;
  std::uint16_t slot = 0;
  std::vector<KitAttribute> attributes;
};

struct KitReference {
  std::int32_t featurePlusOne = 0;
  std::uint32_t element = 0;
};

struct KitCell {
  std::uint16_t version = 337;
  std::uint32_t dictionary[4] = {1650, 0, 0, 0};
  std::vector<double> numbers;
  std::u16string texts;            // the text pool, terminators included
  std::string byteStrings;         // length-prefixed entries
  double centreLatitude = 0.96, centreLongitude = 0.65, scale = 50000;
  std::uint8_t projectionKind = 1;
  double mainLatitude = 0.96, pixelSize = 1.0;
  double window[4] = {0, 0, 1000, 1000};
  std::vector<KitPoint> nodes;     // nodes 1..
  std::vector<KitEdge> edges;      // edges 1..
  std::vector<KitLine> lines;      // lines 1..
  std::vector<std::vector<std::uint32_t>> areas;  // areas 1..
  std::vector<KitFeature> features;
  std::vector<KitReference> references;  // references 1..
  bool grid = false;
  std::int32_t gridValues[6] = {4, 3, 0, 0, 1000, 1000};

  // The mask the file uses: the data size as the writer computes it.
  std::uint32_t mask() const;
  std::string bytes() const;
};

// The size of the extreme-index block of a list of n items.
std::uint32_t kitExtremeBlockSize(std::uint32_t n, bool edge);

}  // namespace kwtest
