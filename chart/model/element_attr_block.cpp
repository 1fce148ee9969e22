#include "chart/model/element_attr_block.h"

// No stored form of the identifier and attribute block is readable by this
// build: every block is refused as of unknown form, so a load never takes in
// data it cannot check.
int ch_ReadElementAttrs(const std::uint8_t* /*block*/, std::size_t /*blockLength*/, ChTopology* /*topology*/) {
  return CH_BAD_TABLES;
}
