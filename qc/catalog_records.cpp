// The catalogue's records (section 1) and the members every map must hold
// (section 2).

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kwlib/map/catalog_keys.h"
#include "kwlib/workbench/data_reader.h"
#include "qc/member_reads.h"
#include "qc/sections.h"

namespace qc {
namespace {

namespace key = kwlib::catalog::key;

// Titles are stored in 32 bytes.
constexpr std::size_t kMaxTitleBytes = 32;
// Readers that read the members at once; more gain little on one disk.
constexpr std::size_t kMemberReadThreads = 4;

void checkInfRouter(TestContext& context) {
  const char* name = context.textRecord(kRecInfRouter);
  if (!name || !context.hasMember(name)) context.line(u"\t\tError! No InfRouter file in map\r\n");
}

// An overview map is not checked for the street, town and sign searches and
// the jam statistics of a detailed map, but what its catalogue names of them
// is referenced all the same (the export writes them into an overview map too).
void markDetailedMembersNamed(TestContext& context) {
  for (const Record record : {kRecRoads, kRecJamStatData, kRecMapTowns, kRecTraffSigns, kRecSpeedCams})
    if (const char* name = context.textRecord(record)) context.findMember(name);
}

// A map names either its overview map (a detailed or region map) or the
// atlas town search (an overview map).
void checkMapKind(TestContext& context) {
  const bool overview = context.record(kRecOverviewMap).kind != kKindAbsent;
  const char* globalTowns = context.textRecord(kRecSearchGlobalTowns);
  const bool region = context.numberRecord(kRecRegionMap, 0) == 1;
  if (overview && globalTowns) {
    context.line(u"\t\tError! Catalog contains both '#overviewMap:' and '#searchGlobalTowns:'\r\n");
  } else if (overview && region) {
    context.line(u"\t\tError! Map is region map, but does not contain record '#searchGlobalTowns:'\r\n");
  } else if (overview) {
    context.CheckFileRecord(kRecRoads, key::wide(key::kRoads).c_str(), u"Error", true);
    context.CheckFileRecord(kRecJamStatData, key::wide(key::kJamStatData).c_str(), u"Warning", true);
    context.CheckRecord(kRecMainTown, key::wide(key::kMainTown).c_str(), kKindText);
    context.CheckFileRecord(kRecMapTowns, key::wideName(key::kMapTowns).c_str(), u"Error", false);
    context.CheckFileRecord(kRecMapPoi, key::wideName(key::kMapPoi).c_str(), u"Warning", false);
    context.CheckFileRecord(kRecTraffSigns, key::wideName(key::kTraffSigns).c_str(), u"Warning", false);
    context.CheckFileRecord(kRecSpeedCams, key::wideName(key::kSpeedCams).c_str(), u"Warning", false);
  } else if (!globalTowns) {
    context.line(u"\t\tError! Catalog does not contain neither '#overviewMap:' nor '#searchGlobalTowns:'\r\n");
  } else {
    if (!context.findMember(globalTowns))
      context.line(u"\t\tError! Map does not contain '%s' referenced in catalog record '#searchGlobalTowns:'\r\n",
                   TestContext::nameToWide(globalTowns).c_str());
    markDetailedMembersNamed(context);
  }
}

void checkTitle(TestContext& context, std::uint32_t record, const char16_t* key, const char16_t* tooLong,
                std::uint32_t codePage) {
  const QnmValue value = context.CheckRecord(record, key, kKindText);
  if (value.kind == kKindText && std::strlen(value.text) > kMaxTitleBytes)
    context.line(tooLong, TestContext::toWide(codePage, value.text).c_str());
}

}  // namespace

void TestCatalogRecords(TestContext& context) {
  checkInfRouter(context);
  checkMapKind(context);
  // A map without points of interest names no POI search; one it names must be there.
  if (context.textRecord(kRecMapPoi)) context.CheckFileRecord(kRecMapPoi, key::wide(key::kMapPoi).c_str(), u"Error", true);
  context.CheckFileRecord(kRecCoverage, key::wide(key::kCoverage).c_str(), u"Error", false);
  context.CheckRecord(kRecRoadClassified, key::wide(key::kRoadClassified).c_str(), kKindNumber);
  context.CheckRecord(kRecCodePage, key::wide(key::kCodePage).c_str(), kKindNumber);
  checkTitle(context, kRecTitle, key::wide(key::kTitle).c_str(),
             u"\t\tError! '#title:' has record '%s' longer than 32.\r\n", kNameCodePage);
  const auto codePage = static_cast<std::uint32_t>(context.numberRecord(kRecCodePage, kNameCodePage));
  checkTitle(context, kRecLocTitle, key::wide(key::kLocTitle).c_str(),
             u"\t\tError! '#loctitle:' has record '%s' longer than 32.\r\n", codePage);
  context.CheckRecord(kRecScale, key::wide(key::kScale).c_str(), kKindNumber);
  context.CheckRecord(kRecScaMax, key::wide(key::kScaMax).c_str(), kKindNumber);
  context.CheckRecord(kRecCopyright, key::wide(key::kCopyright).c_str(), kKindText);
  context.CheckRecord(kRecVersion, key::wide(key::kVersion).c_str(), kKindNumber);
  context.CheckRecord(kRecSubversion, key::wide(key::kSubversion).c_str(), kKindNumber);
  context.CheckRecord(kRecUniqueId, key::wide(key::kUniqueId).c_str(), kKindNumber);
}

namespace {

// Starts the member reads on a map in a zip archive, wanting what the cell
// section loads: the cells and the additional InfRouter (only plain cells
// open from bytes; the main InfRouter is a cell).
void startMemberReads(TestContext& context) {
  auto* reader = context.map()->reader();
  if (!dynamic_cast<kwlib::workbench::KwDataReaderZip*>(reader)) return;
  const std::vector<MemberEntry>& entries = context.members();
  const std::size_t threads =
      std::min<std::size_t>({kMemberReadThreads, std::max(1u, std::thread::hardware_concurrency()), entries.size()});
  if (threads < 2) return;
  std::vector<std::string> members, wanted;
  for (const MemberEntry& entry : entries) members.push_back(entry.name);
  if (!context.map()->HasCodedCells()) {
    wanted = CellMembers(context);
    if (const char* additional = InfRouterName(context, false)) wanted.emplace_back(additional);
  }
  context.memberReads =
      std::make_shared<MemberReads>(reader->GetPath(), members, wanted, static_cast<unsigned>(threads));
}

// Every member is read whole once, so one that fails its CRC-32, does not
// inflate or lies about its size is named whichever section reads it (some
// read a member only in part, some not at all, and a failed read there looks
// like a missing member). The lines follow the members' order. Reading every
// member is as much work as all later sections: it runs beside them, handing
// the cells it reads to the sections that load them, and its lines take
// their place here once it is done.
void reportDamagedMembers(TestContext& context) {
  auto* reader = context.map() ? context.map()->reader() : nullptr;
  if (!reader) return;
  const std::vector<MemberEntry> members = context.members();
  startMemberReads(context);
  context.appendLater([&context, reader, members, reads = context.memberReads] {
    std::vector<MemberTest> done = reads ? reads->tests() : std::vector<MemberTest>();
    done.resize(members.size());
    cArray bytes;
    cArray_Init(&bytes, 1, 65536);
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (!done[k].done) done[k] = testMember(*reader, bytes, members[k].name.c_str());
      if (!done[k].damage) continue;
      context.line(u"\t\tError! File '%s' is damaged: %s\r\n", TestContext::nameToWide(members[k].name).c_str(),
                   TestContext::pathToWide(*done[k].damage).c_str());
    }
    cArray_Free(&bytes);
    reader->ClearFault();
  });
}

}  // namespace

void TestMandatoryFiles(TestContext& context) {
  if (context.record(kRecOverviewMap).kind != kKindAbsent) {
    context.addressFlag = true;
    if (!context.findMember("address")) {
      context.line(u"\t\tError! Map does not contain 'address' file that contain buildings number.\r\n");
      context.addressFlag = false;
    }
  }
  if (!context.findMember("Router.ndx"))
    context.line(u"\t\tError! Map does not contain 'Router.ndx' file or or letter mix\r\n");
  if (!context.findMember("Catalog"))
    context.line(u"\t\tError! Map does not contain 'catalog' file or or letter mix\r\n");
  reportDamagedMembers(context);
}

}  // namespace qc
