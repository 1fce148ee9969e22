// The catalogue's records (section 1) and the members every map must hold
// (section 2).

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kwlib/map/catalog_keys.h"
#include "kwlib/stream/fault.h"
#include "kwlib/workbench/data_reader.h"
#include "qc/sections.h"

namespace qc {
namespace {

namespace key = kwlib::catalog::key;

// Titles are stored in 32 bytes.
constexpr std::size_t kMaxTitleBytes = 32;
// Readers that test the members at once; more gain little on one disk.
constexpr std::size_t kMemberTestThreads = 4;

void checkInfRouter(TestContext& context) {
  const char* name = context.textRecord(kRecInfRouter);
  if (!name || !context.hasMember(name)) context.line(u"\t\tError! No InfRouter file in map\r\n");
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
  } else if (!context.findMember(globalTowns)) {
    context.line(u"\t\tError! Map does not contain '%s' referenced in catalog record '#searchGlobalTowns:'\r\n",
                 TestContext::nameToWide(globalTowns).c_str());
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
  context.CheckFileRecord(kRecMapPoi, key::wide(key::kMapPoi).c_str(), u"Error", true);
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

// A member read whole: whether it was read and, when damaged, the reason.
struct MemberTest {
  bool done = false;
  std::optional<std::string> damage;
};

MemberTest testMember(kwlib::workbench::KwDataReader& reader, cArray& bytes, const char* name) {
  reader.ClearFault();
  if (reader.ReadMember(false, name, 0, 0, &bytes, false) || !reader.HasFault()) return {true, std::nullopt};
  return {true, kwlib::describeFault(reader.LastFault())};
}

// Inflating every member is most of the checker's work on a large map, so
// the members are shared out to a few readers of their own (each with its
// own archive handle) on as many threads. A member no thread got to stays
// not done.
std::vector<MemberTest> testMembersInParallel(const char* path, const std::vector<MemberEntry>& members) {
  std::vector<MemberTest> tests(members.size());
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>({kMemberTestThreads, cores, members.size()});
  if (!path || threads < 2) return tests;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    try {
      kwlib::workbench::KwDataReaderZip reader;
      if (!reader.Open(path)) return;
      cArray bytes;
      cArray_Init(&bytes, 1, 65536);
      for (std::size_t k; (k = next.fetch_add(1)) < members.size();)
        tests[k] = testMember(reader, bytes, members[k].name.c_str());
      cArray_Free(&bytes);
    } catch (const std::bad_alloc&) {
      // What this thread left is read again on the caller's reader.
    }
  };
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked: those running share all the members.
  }
  for (std::thread& thread : pool) thread.join();
  return tests;
}

// Every member is read whole once, so one that fails its CRC-32, does not
// inflate or lies about its size is named whichever section reads it (some
// read a member only in part, some not at all, and a failed read there looks
// like a missing member). The lines follow the members' order. Reading every
// member is as much work as all later sections: it runs beside them, and
// its lines take their place here once it is done.
void reportDamagedMembers(TestContext& context) {
  auto* reader = context.map() ? context.map()->reader() : nullptr;
  if (!reader) return;
  const std::vector<MemberEntry> members = context.members();
  const bool zip = dynamic_cast<kwlib::workbench::KwDataReaderZip*>(reader) != nullptr;
  auto tests = std::make_shared<std::future<std::vector<MemberTest>>>();
  if (zip) {
    try {
      *tests = std::async(std::launch::async, [path = std::string(reader->GetPath()), members] {
        return testMembersInParallel(path.c_str(), members);
      });
    } catch (const std::system_error&) {
      // No thread: the members are read below on the map's reader.
    }
  }
  context.appendLater([&context, reader, members, tests] {
    std::vector<MemberTest> done = tests->valid() ? tests->get() : std::vector<MemberTest>();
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
