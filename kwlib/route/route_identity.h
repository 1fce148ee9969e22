#pragma once
// RouteMapIdentity: the 12 bytes at the head of every route-index file of a
// map (u32 unique identifier, u16 version, u16 sub-version, u32 edge count or
// 0 when not known). Readers compare the stored identity with the map's.

#include <cstdint>

#include "kwlib/stream/bin_stream.h"

struct RouteMapIdentity {
  std::uint32_t uniqueId = 0;
  std::uint16_t version = 0;
  std::uint16_t subVersion = 0;
  std::uint32_t edgeCount = 0;
};

// Same unique identifier and version, and the same edge count when both know
// one; the sub-version is carried but never compared.
bool RouteMapIdentity_Matches(const RouteMapIdentity& stored, const RouteMapIdentity& expected);
// Failures stay in the stream's state.
void RouteMapIdentity_Read(KwIo::CBinStream* stream, RouteMapIdentity* identity);
void RouteMapIdentity_Write(KwIo::CBinStream* stream, const RouteMapIdentity& identity);
