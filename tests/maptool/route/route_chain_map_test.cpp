// The conversion's route-index chain on a kit map: the cache read from the
// map's "#residentRouter:" member and the graph from its "Router.ndx", the
// map's identity from its catalogue.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "maptool/search/search_data.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/route/route_chain.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace mt = kwlib::maptool;

constexpr std::uint32_t kResidentRouterField = 46;

std::string text(const routefixture::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(RouteChainOnAMap, TheMembersOfAMapGoThroughTheConversionChain) {
  kwtest::TempFolder folder;
  kwtest::CatalogText catalog;
  catalog.key("#uniqueid:", "4660").key("#version:", "3").key("#subversion:", "1").key("#residentRouter:", "r.nch");
  catalog.extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2);
  const std::string path = (folder.path() / "m.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", catalog.text()},
                                     {"r.nch", text(routefixture::StoredCache().write())},
                                     {"Router.ndx", text(routefixture::chainGraph().write())},
                                     {"c.qnm", "cell"}}));
  mt::KwMapCatalog maps;
  const std::int32_t index = maps.AddMap(path.c_str());
  ASSERT_EQ(index, 0);
  const mt::QnmMap* map = maps.OpenMap(index);
  const RouteMapIdentity identity{static_cast<std::uint32_t>(map->Field(mt::kFieldUniqueId)),
                                  static_cast<std::uint16_t>(map->Field(mt::kFieldVersion)),
                                  static_cast<std::uint16_t>(map->Field(mt::kFieldSubversion)), 0};
  // The map's reader serves one member at a time: the graph is read first.
  std::string graph;
  ASSERT_TRUE(KwMapCatalog_ReadMember(&maps, index, "Router.ndx", &graph));
  KwIo::CBinStreamReadMemBuf graphStream(reinterpret_cast<const std::uint8_t*>(graph.data()),
                                         static_cast<std::uint32_t>(graph.size()));
  // The cache is read as the conversion reads it: through the member's binary
  // stream, strictly forward.
  KwIo::CBinStream* cache = nullptr;
  ASSERT_TRUE(maps.OpenMemberBinStream(index, kResidentRouterField, &cache));
  routefixture::checkConversionChain(cache, &graphStream, identity);
  delete cache;

  // Another map's identity does not read the cache.
  KwIo::CBinStream* again = nullptr;
  ASSERT_TRUE(maps.OpenMemberBinStream(index, kResidentRouterField, &again));
  EXPECT_EQ(jRgNdxCache::load(again, RouteMapIdentity{4661, 3, 1, 0}), nullptr);
  delete again;
}

}  // namespace
