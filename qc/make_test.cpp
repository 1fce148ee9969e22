#include "qc/make_test.h"

#include <cstring>
#include <string>

#include "platform/win/codepage.h"
#include "qc/sections.h"

namespace qc {
namespace {

// A byte of a code page 1251 name as one UTF-16 unit: the letters and the
// few signs the name test can meet; other bytes stand as they are.
char16_t nameCharacterToWide(unsigned char byte) {
  if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
  switch (byte) {
    case 0x85: return 0x2026;
    case 0xA8: return 0x0401;
    case 0xB8: return 0x0451;
    case 0xB9: return 0x2116;
    default: return byte;
  }
}

bool allowedInMapName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == '\\' || c == '_';
}

// The map's title may hold only letters, digits, "-", "/", "\" and "_"; the
// first other character is reported and ends the test. File names are UTF-8
// here; a title that is not is taken as code page 1251 bytes.
void testMapName(TestContext& context) {
  const std::string title = context.mapTitle();
  std::u16string characters;
  try {
    characters = platform::win::decode(title, platform::win::kCodePageUtf8, {true}).text;
  } catch (const platform::win::CodePageError&) {
    characters.clear();
    for (char c : title) characters += nameCharacterToWide(static_cast<unsigned char>(c));
  }
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] < 0x80 && allowedInMapName(static_cast<unsigned char>(characters[i]))) continue;
    context.line(u"\t\tError! File name in position %d contains not allowed symbol '%c'\r\n", static_cast<int>(i),
                 static_cast<int>(characters[i]));
    break;
  }
  context.closeSection();
}

// The member list from the container's directory; false when the container
// lists no member at all.
bool listMembers(TestContext& context) {
  auto* reader = context.map()->reader();
  const char* name = nullptr;
  if (!reader || !reader->GetFirstName(&name)) return false;
  do context.addMember(name);
  while (reader->GetNextName(&name));
  context.sortMembers();
  return true;
}

void reportVersion(TestContext& context) {
  context.line(u"Map '%s' has been testing. Version %d, SubVersion %d.\r\n",
               TestContext::pathToWide(context.map()->path()).c_str(), context.numberRecord(kRecVersion, -1),
               context.numberRecord(kRecSubversion, -1));
}

// Sections the frame runs in order; a section returning false stops the test.
using Section = bool (*)(TestContext&);

struct SectionEntry {
  const char16_t* title;
  Section run;
};

bool catalogSection(TestContext& context) {
  if (!TestCatalogText(context)) return false;
  TestCatalogRecords(context);
  return true;
}
bool mandatorySection(TestContext& context) {
  TestMandatoryFiles(context);
  return true;
}
bool referenceSection(TestContext& context) {
  TestUnreferenced(context);
  return true;
}
bool cellSection(TestContext& context) { return TestCells(context, &context.routerObjects, &context.routerEdges); }
bool routeIndexSection(TestContext& context) {
  TestRouteIndex(context, context.routerEdges);
  return true;
}
bool routerStatisticsSection(TestContext& context) {
  TestInfRouters(context);
  return true;
}
bool coverageSection(TestContext& context) {
  TestCoverage(context);
  return true;
}
bool jamSection(TestContext& context) {
  TestJamStatistics(context);
  return true;
}
bool addressSection(TestContext& context) {
  TestAddressFile(context, context.routerObjects);
  return true;
}
bool poiSection(TestContext& context) {
  TestPoi(context);
  return true;
}
bool atlasTownSection(TestContext& context) {
  TestAtlasTowns(context);
  return true;
}

bool hasGlobalTowns(TestContext& context) { return context.textRecord(kRecSearchGlobalTowns) != nullptr; }
bool hasAddress(TestContext& context) { return context.addressFlag; }
// Every detailed map has streets to search, whether or not it holds house
// numbers: a missing "address" member is reported on its own and does not
// hide the streets.
bool isDetailedMap(TestContext& context) { return context.record(kRecOverviewMap).kind != kKindAbsent; }
bool always(TestContext&) { return true; }

struct FrameStep {
  SectionEntry section;
  bool (*runs)(TestContext&);
};

constexpr FrameStep kFrame[] = {
    {{u"General catalog records testing", catalogSection}, always},
    {{u"Mandatory files presence testing", mandatorySection}, always},
    {{u"Old text poi files set testing", TestOldPoiFiles}, always},
    {{u"Qnm files set testing", TestCellSet}, always},
    {{u"File reference integrity testing", referenceSection}, always},
    {{u"Qnm loading and content iteration testing", cellSection}, always},
    {{u"Router.ndx file testing", routeIndexSection}, always},
    {{u"Infrouters statistics", routerStatisticsSection}, always},
    {{u"Address file testing", addressSection}, hasAddress},
    {{u"Coverage file testing", coverageSection}, always},
    {{u"Poi file testing", poiSection}, always},
    {{u"Stat jam file testing", jamSection}, always},
    {{u"Altas town search testing", atlasTownSection}, hasGlobalTowns},
    {{u"Map town search testing", TestMapTowns}, always},
    {{u"Testing of street search system", TestStreetSearch}, isDetailedMap},
};
static_assert(std::size(kFrame) == 15, "the report has fifteen sections");

}  // namespace

bool MakeTest(TestContext& context, QnmMap* map, std::int32_t index) {
  context.setMap(map, index);
  if (!map || index < 0) return false;
  // Lines of work done beside the sections go in their places however the
  // sections end.
  struct PlaceLater {
    TestContext& context;
    ~PlaceLater() { context.placeLater(); }
  } placeLater{context};
  try {
    reportVersion(context);
    testMapName(context);
    if (!listMembers(context)) return false;
    int number = 0;
    for (const FrameStep& step : kFrame) {
      ++number;
      if (!step.runs(context)) continue;
      if (context.beforeSection) context.beforeSection(number);
      context.openSection(step.section.title);
      if (!step.section.run(context)) return false;
      context.closeSection();
    }
  } catch (...) {
    context.append(u"\r\nIn catch of 'MakeTest'\r\n");
  }
  return true;
}

}  // namespace qc
