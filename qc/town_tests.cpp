// "Altas town search testing" and "Map town search testing" with the town
// list.

#include "kwlib/text/text.h"
#include "qc/number_set.h"
#include "qc/search_reader.h"
#include "qc/sections.h"
#include "qc/town_list.h"

namespace qc {
namespace {

// A town line of the town list is padded to this many characters before its
// street count.
constexpr std::size_t kTownLineColumn = 70;

}  // namespace

void TestAtlasTowns(TestContext& context) {
  SearchReader reader;
  if (!SearchReader_Open(reader, context, kRecSearchGlobalTowns)) {
    context.line(u"\t\tError! Atlas town search is not initialized.\r\n");
    return;
  }
  int items = 0;
  bool consistent = true;
  SearchItem item;
  for (bool more = SearchReader_FirstItem(reader, &item); more; more = SearchReader_NextItem(reader, &item)) {
    ++items;
    if (!item.regionKnown || item.regionName.empty()) consistent = false;
  }
  if (!consistent || !reader.itemsComplete()) context.line(u"\t\tError! It has incorrect records.\r\n");
  const auto regions = static_cast<int>(reader.regionCount());
  context.line(u"\t\tScanned %d items in %d regions.\r\n", items, regions);
  context.line(u"\t\tThe map has the following %d regions\r\n", regions);
  for (std::uint32_t position = 0; position < reader.regionCount(); ++position) {
    std::uint32_t region = 0;
    const char16_t* name = SearchReader_RegionName(reader, position, &region);
    context.line(u"\t\t\t%s.\r\n", name ? name : u"");
  }
}

bool TestMapTowns(TestContext& context) {
  TownList towns;
  std::uint32_t regions = 0;
  if (!towns.BuildTownList(context, &regions)) {
    context.line(u"\t\tError! Map towns testing in not initialized.\r\n");
    return true;
  }
  const std::u16string messages = towns.CheckTownList();
  context.line(u"\t\tMap contain %d towns, %d with Addresses .\r\n", static_cast<int>(towns.towns().size()),
               static_cast<int>(regions));
  context.append(u"\r\n");
  context.append(messages);
  context.append(u"\r\n");
  SearchReader reader;
  if (!SearchReader_Open(reader, context, kRecMapTowns)) {
    context.line(u"\t\tError! Map towns search is not initialized.\r\n");
    return true;
  }
  NumberSet seen;
  std::u16string& list = context.townList();
  char16_t buffer[kLineUnits];
  SearchItem item;
  for (bool more = SearchReader_FirstItem(reader, &item); more; more = SearchReader_NextItem(reader, &item)) {
    bool added = false;
    if (!seen.mark(SearchReader_ItemNumber(item), &added)) return false;
    if (!added) continue;
    std::u16string line(buffer, wstr_Printf(buffer, kLineUnits, u"\t\t'%s'", item.name.c_str()));
    if (line.size() < kTownLineColumn) line.resize(kTownLineColumn, u' ');
    list += line;
    list.append(buffer, wstr_Printf(buffer, kLineUnits, u"has '%d' streets. Lat=%f Lon=%f\r\n",
                                    static_cast<int>(item.recordWord & 0xFFFF), item.latitude, item.longitude));
  }
  list.push_back(u'\0');
  return true;
}

}  // namespace qc
