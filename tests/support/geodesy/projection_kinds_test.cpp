/*
 * Looks up projection codes with findProjectionKind and compares the rows found with a table of
 * thirteen codes and their families. One test walks the table and wants a row for each entry; the
 * other walks the 16-bit range and some wider values and wants null for codes outside the table.
 * Together they catch a missing row, a surplus row and a wrong family.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "support/geodesy/detail/projection_kinds.h"
#include "support/geodesy/projection.h"

namespace {

using geod_detail::findProjectionKind;
using geod_detail::ProjectionFamily;

// Every code the library knows, with its family.
const std::map<std::uint32_t, ProjectionFamily> kKnown = {
    {kGeodCodeSg, ProjectionFamily::Metric},         {kGeodCodeMU, ProjectionFamily::Metric},
    {kGeodCodeBl, ProjectionFamily::Metric},         {kGeodCodeCp, ProjectionFamily::Metric},
    {kGeodCodeSc, ProjectionFamily::Metric},         {kGeodCodeTs, ProjectionFamily::Metric},
    {kGeodCodeSl, ProjectionFamily::Azimuthal},      {kGeodCodeRm, ProjectionFamily::Mercator},
    {kGeodCodeMc, ProjectionFamily::RasterMercator}, {kGeodCode2m, ProjectionFamily::Mercator2},
    {kGeodCodeSd, ProjectionFamily::Grid},           {kGeodCodeCa, ProjectionFamily::Grid},
    {kGeodCode2d, ProjectionFamily::Grid},
};

TEST(GeodProjectionKinds, EachKnownCodeFindsItsOwnRow) {
  for (const auto& [code, family] : kKnown) {
    const geod_detail::ProjectionKind* kind = findProjectionKind(code);
    ASSERT_NE(kind, nullptr) << code;
    EXPECT_EQ(kind->code, code);
    EXPECT_EQ(kind->family, family) << code;
  }
}

// Any other code, two characters or wider, finds nothing, however close it
// lies to a known one.
TEST(GeodProjectionKinds, EveryOtherCodeFindsNone) {
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    if (kKnown.count(code)) continue;
    EXPECT_EQ(findProjectionKind(code), nullptr) << code;
  }
  // Adding 0x10000 or setting the top bit keeps the low 16 bits of a known code, so a lookup that
  // cut its argument to 16 bits would wrongly match.
  for (const auto& [code, family] : kKnown)
    for (const std::uint32_t wider : {code + 0x10000u, code | 0x80000000u, code * 0x10000u})
      EXPECT_EQ(findProjectionKind(wider), nullptr) << wider;
  EXPECT_EQ(findProjectionKind(0xFFFFFFFFu), nullptr);
}

}  // namespace
