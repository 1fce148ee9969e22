#pragma once
// The checker's test sections. Each appends its findings to the context's
// report; those that return bool stop the whole test on false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qc/test_context.h"

namespace qc {

class CursorCell;
class MemberReads;

// Copies "Catalog" beside the map (".ctlg") and checks its characters line by
// line. False when it cannot be read or holds no "#".
bool TestCatalogText(TestContext& context);
// The line checks of TestCatalogText on the member's bytes.
bool CheckCatalogText(TestContext& context, const std::string& bytes);
// The catalogue's records (section 1, after the text test).
void TestCatalogRecords(TestContext& context);
// "address", "Router.ndx" and "Catalog" (section 2); sets the address flag.
// Starts reading every member beside the later sections.
void TestMandatoryFiles(TestContext& context);

// The "#*" POI text files: false only when a listed name cannot be read.
bool TestOldPoiFiles(TestContext& context);
void TestPoiTextFile(TestContext& context, const char* name);
// The line checks of TestPoiTextFile on the member's bytes.
void CheckPoiText(TestContext& context, const char* name, const std::string& bytes);
// Layers, scale ranges and cells against the members: false on a damaged
// layer structure.
bool TestCellSet(TestContext& context);
void TestUnreferenced(TestContext& context);

// Every cell loaded and walked; the InfRouter cell's object and edge counts
// (-1 when it was not loaded). False when a cell name cannot be resolved.
// A cell's bytes come from the context's member reads when they hold them.
bool TestCells(TestContext& context, std::int32_t* routerObjects, std::int32_t* routerEdges);
// The members TestCells loads, in its order: the catalogue's cells as far as
// their names resolve.
std::vector<std::string> CellMembers(const TestContext& context);
// The route index header against the catalogue and the InfRouter's edges.
void TestRouteIndex(TestContext& context, std::int32_t routerEdges);
// Its checks on the first bytes of the member, whose whole length is given.
void CheckRouteIndexHeader(TestContext& context, const std::vector<std::uint8_t>& bytes, std::uint64_t memberBytes,
                           std::int32_t routerEdges);
// The catalogue's name of the main (or the additional) InfRouter, or null.
const char* InfRouterName(const TestContext& context, bool main);
// Edge count and road length of the main (or the additional) InfRouter.
void TestInfRouter(TestContext& context, bool main);
// TestInfRouter's lines of the InfRouter of that name, opened already.
std::u16string InfRouterStatistics(CursorCell& cell, const std::string& name, bool main);
// The same on the InfRouter opened on its own from the bytes the member reads
// hand over; none when they hand none or the bytes are no cell.
std::optional<std::u16string> InfRouterStatistics(MemberReads& reads, const std::string& name, bool main);
// The section: both InfRouters' lines, as the cell section worked them out
// beside its walk (context.routerStatistics), else by TestInfRouter.
void TestInfRouters(TestContext& context);
void TestCoverage(TestContext& context);
void TestJamStatistics(TestContext& context);

// The building-number member "address" against the InfRouter's object count.
void TestAddressFile(TestContext& context, std::int32_t routerObjects);
// Its checks on the member's bytes (a copy: counted blocks are marked in it).
void CheckAddressBytes(TestContext& context, std::string bytes, std::int32_t routerObjects);
// Every street of the street search ("#roads:") with its buildings and
// crossings, and the regions; false only when the street numbers cannot be kept.
bool TestStreetSearch(TestContext& context);
// The POI search ("#mapPoi:") through its name index and its tiles, and the
// POI list.
void TestPoi(TestContext& context);
// The atlas town search ("#searchGlobalTowns:").
void TestAtlasTowns(TestContext& context);
// The map's town list against its size and letters, and the town search
// ("#mapTowns:") into the town list; false only when the town numbers
// cannot be kept.
bool TestMapTowns(TestContext& context);

// Reads a member of the map under test whole; false when it cannot be read.
bool readMember(TestContext& context, const char* name, std::string* bytes);

}  // namespace qc
