// The catalogue's records (section 1) and the members every map must hold
// (section 2).

#include <cstring>

#include "qc/sections.h"

namespace qc {
namespace {

// Titles are stored in 32 bytes.
constexpr std::size_t kMaxTitleBytes = 32;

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
    context.checkFileRecord(kRecRoads, u"#roads:", u"Error", true);
    context.checkFileRecord(kRecJamStatData, u"#jamStatData:", u"Warning", true);
    context.checkRecord(kRecMainTown, u"#mainTown:", kKindText);
    context.checkFileRecord(kRecMapTowns, u"#mapTowns", u"Error", false);
    context.checkFileRecord(kRecMapPoi, u"#mapPoi", u"Warning", false);
    context.checkFileRecord(kRecTraffSigns, u"#traffSigns", u"Warning", false);
    context.checkFileRecord(kRecSpeedCams, u"#speedCams", u"Warning", false);
  } else if (!globalTowns) {
    context.line(u"\t\tError! Catalog does not contain neither '#overviewMap:' nor '#searchGlobalTowns:'\r\n");
  } else if (!context.findMember(globalTowns)) {
    context.line(u"\t\tError! Map does not contain '%s' referenced in catalog record '#searchGlobalTowns:'\r\n",
                 TestContext::nameToWide(globalTowns).c_str());
  }
}

void checkTitle(TestContext& context, std::uint32_t record, const char16_t* key, const char16_t* tooLong,
                std::uint32_t codePage) {
  const QnmValue value = context.checkRecord(record, key, kKindText);
  if (value.kind == kKindText && std::strlen(value.text) > kMaxTitleBytes)
    context.line(tooLong, TestContext::toWide(codePage, value.text).c_str());
}

}  // namespace

void TestCatalogRecords(TestContext& context) {
  checkInfRouter(context);
  checkMapKind(context);
  context.checkFileRecord(kRecMapPoi, u"#mapPoi:", u"Error", true);
  context.checkFileRecord(kRecCoverage, u"#coverage:", u"Error", false);
  context.checkRecord(kRecRoadClassified, u"#roadClassified:", kKindNumber);
  context.checkRecord(kRecCodePage, u"#codepage:", kKindNumber);
  checkTitle(context, kRecTitle, u"#title:", u"\t\tError! '#title:' has record '%s' longer than 32.\r\n",
             kNameCodePage);
  const auto codePage = static_cast<std::uint32_t>(context.numberRecord(kRecCodePage, kNameCodePage));
  checkTitle(context, kRecLocTitle, u"#loctitle:", u"\t\tError! '#loctitle:' has record '%s' longer than 32.\r\n",
             codePage);
  context.checkRecord(kRecScale, u"#scale:", kKindNumber);
  context.checkRecord(kRecScaMax, u"#scamax:", kKindNumber);
  context.checkRecord(kRecCopyright, u"#copyright:", kKindText);
  context.checkRecord(kRecVersion, u"#version:", kKindNumber);
  context.checkRecord(kRecSubversion, u"#subversion:", kKindNumber);
  context.checkRecord(kRecUniqueId, u"#uniqueid:", kKindNumber);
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
}

}  // namespace qc
