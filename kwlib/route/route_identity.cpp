/*
 * Compares, reads and writes the stored head that ties a route file to its map; both stream
 * functions go through the shared route stream helpers and return no result.
 */
#include "kwlib/route/route_identity.h"

#include "kwlib/route/detail/route_stream.h"

bool RouteMapIdentity_Matches(const RouteMapIdentity& stored, const RouteMapIdentity& expected) {
  if (stored.uniqueId != expected.uniqueId || stored.version != expected.version) return false;
  // Zero on either side matches: 0 against 500 passes, 400 against 500 fails.
  return stored.edgeCount == 0 || expected.edgeCount == 0 || stored.edgeCount == expected.edgeCount;
}

void RouteMapIdentity_Read(KwIo::CBinStream* stream, RouteMapIdentity* identity) {
  KwIo::Record12 record;
  KwIo::ReadRecord12(*stream, &record);
  *identity = RouteMapIdentity{record.first, record.second, record.third, record.fourth};
}

// The order and widths fix the layout: 4 + 2 + 2 + 4 = 12 bytes.
void RouteMapIdentity_Write(KwIo::CBinStream* stream, const RouteMapIdentity& identity) {
  kwroute::detail::RouteOut out(stream);
  out.u32(identity.uniqueId);
  out.u16(identity.version);
  out.u16(identity.subVersion);
  out.u32(identity.edgeCount);
}
