// "Poi file testing": the POI search through its name index (every POI
// with its attributes into the POI list, its code against the POI
// dictionary of "Resources.rsr" beside the program) and through its tiles
// (the same POIs, each inside its tile).

#include <memory>
#include <string>
#include <vector>

#include "kwlib/files/std_file.h"
#include "kwlib/text/text.h"
#include "qc/number_set.h"
#include "qc/search_reader.h"
#include "qc/sections.h"

namespace qc {
namespace {

// Longer attribute texts are reported.
constexpr std::size_t kLongPoiText = 300;
constexpr char16_t kTopicPrefix[] = u"topic:";

bool hasControlCharacter(const std::u16string& text) {
  // Units 0 to 31 count, so a tab or a line break inside a name is enough.
  for (char16_t c : text)
    if (c < u' ') return true;
  return false;
}

// The POI list's line of one POI and its attributes.
void listPoi(std::u16string& list, const PoiRecord& poi, const SearchItem& item) {
  char16_t buffer[kLineUnits];
  const auto add = [&](const char16_t* format, auto... values) {
    // Each piece is formatted on its own and appended, so only one piece has to fit the buffer and
    // not the whole line of a POI with many attributes.
    list.append(buffer, wstr_Printf(buffer, kLineUnits, format, values...));
  };
  add(u"\t\tPOI:%d. %s", static_cast<int>(poi.code), item.name.c_str());
  for (const PoiAttribute& attribute : poi.attributes) {
    switch (attribute.type) {
      case kPoiInteger:
      case kPoiLongInteger:
        add(u" Attr:%d. '%d'", static_cast<int>(attribute.code), attribute.integer);
        break;
      case kPoiText:
        add(u" Attr:%d. '%s'", static_cast<int>(attribute.code), attribute.text.c_str());
        break;
      case kPoiList:
        add(u" Attr:%d. ", static_cast<int>(attribute.code));
        // Every value is followed by a comma, the last one too: code 5 with the values 3 and 7
        // gives " Attr:5. '3','7',".
        for (std::uint16_t value : attribute.list) add(u"'%d',", static_cast<int>(value));
        break;
      default:
        break;
    }
  }
  add(u" Lat=%f Lon=%f\r\n", item.latitude, item.longitude);
}

// Compares the two ways into the POI search. semanticWalk() has to run first, because
// reportSemantic() prints its counts and spaceWalk() checks the tiles against m_countedNamed. The
// context, reader and resources are held by reference and must outlive the walk.
class PoiWalk {
 public:
  PoiWalk(TestContext& context, SearchReader& reader, const CheckerResources& resources)
      : m_context(context), m_reader(reader), m_resources(resources) {}

  void semanticWalk();
  void reportSemantic() const;
  void spaceWalk(SearchReader& tiles) const;

 private:
  void poi(const SearchItem& item);

  TestContext& m_context;
  SearchReader& m_reader;
  const CheckerResources& m_resources;
  NumberSet m_seen;
  std::uint32_t m_counted = 0;
  std::uint32_t m_countedNamed = 0;
  // Once cleared it stays cleared; many bad records still give the single line written by
  // reportSemantic().
  bool m_consistent = true;
};

void PoiWalk::semanticWalk() {
  for (std::uint32_t region = 0; region < m_reader.regionCount(); ++region)
    if (!m_reader.regionName(region)) m_consistent = false;
  SearchItem item;
  for (bool more = SearchReader_FirstItem(m_reader, &item); more; more = SearchReader_NextItem(m_reader, &item)) {
    // Tested before the repeats are dropped, so every item the index yields is checked, even when
    // its POI has been met already.
    if (!item.regionKnown || hasControlCharacter(item.name)) m_consistent = false;
    bool added = false;
    // If the set cannot grow, repeats can no longer be told apart, so the walk ends and the
    // records are reported as incorrect.
    if (!m_seen.mark(SearchReader_ItemNumber(item), &added)) {
      m_consistent = false;
      break;
    }
    // An item number met before is passed over, so a POI the index yields several times is counted
    // and listed once.
    if (!added) continue;
    ++m_counted;
    if (!item.name.empty()) ++m_countedNamed;
    if (m_reader.header().kind == kSearchKindObject) poi(item);
  }
  // The loop ends in the same way at the last item and at one that cannot be read; this tells the
  // two apart.
  if (!m_reader.itemsComplete()) m_consistent = false;
  // The zero becomes part of the list's text, so the POI lines have to be added before it.
  m_context.poiList().push_back(u'\0');
}

void PoiWalk::poi(const SearchItem& item) {
  PoiRecord record;
  // A POI whose attributes cannot be read is left out of the list, though semanticWalk() has
  // already counted it.
  if (!SearchReader_PoiAttributes(m_reader, item.record, &record)) {
    m_consistent = false;
    return;
  }
  for (const PoiAttribute& attribute : record.attributes) {
    if (attribute.type != kPoiText) continue;
    // A text of 300 units passes and one of 301 gives the warning. The number in the warning is
    // the attribute's code, not the POI's.
    if (attribute.text.size() > kLongPoiText)
      m_context.line(u"\t\tWarning! POI object '%d' has too long string %s.\r\n", static_cast<int>(attribute.code),
                     attribute.text.c_str());
    if (hasControlCharacter(attribute.text)) m_consistent = false;
  }
  listPoi(m_context.poiList(), record, item);
  // The error goes into the POI list, right below the line of the POI it concerns, and not into
  // the report.
  if (!m_resources.knowsPoiCode(record.code)) {
    char16_t buffer[64];
    // The fixed text takes 36 units and an int at most 11, so the line and its closing zero fit
    // into 64.
    m_context.poiList().append(
        buffer, wstr_Printf(buffer, 64, u"\t\tError! Unknown POI object code %d.\r\n", static_cast<int>(record.code)));
  }
}

void PoiWalk::reportSemantic() const {
  if (!m_consistent) m_context.line(u"\t\tError! It has incorrect records.\r\n");
  // The number of regions printed is one less than the reader's count: 5 regions are shown as 4.
  m_context.line(u"\t\tScanned %d regions, %d pois.\r\n\r\n", static_cast<int>(m_reader.regionCount()) - 1,
                 static_cast<int>(m_counted));
  const std::vector<std::uint16_t>& codes = m_reader.classCodes();
  m_context.line(u"\t\tMap contains %d POI codes.\r\n", static_cast<int>(codes.size()));
  m_context.append(u"\t\t");
  m_context.appendNumberList(std::vector<std::uint32_t>(codes.begin(), codes.end()));
  m_context.append(u"\r\n");
}

// The tiles must number the grid's cells, hold the POIs the name index
// holds, and each POI must lie inside its tile. A POI without a name has no
// word to be found by, so only the named POIs of both must agree.
void PoiWalk::spaceWalk(SearchReader& tiles) const {
  const SearchHeader& header = tiles.header();
  std::uint64_t inTiles = 0, unnamed = 0, outside = 0;
  // A grid of 4 columns and 3 rows needs exactly 12 tiles. On a mismatch no tile is read, inTiles
  // stays 0, and the comparison at the end also reports an error if the name index had named POIs.
  if (tiles.tileCount() != std::uint32_t{header.columns} * header.rows) {
    m_context.line(u"\t\tError! Poi container has incorrect space indexes.\r\n");
  } else {
    bool readable = true;
    for (std::uint32_t tile = 0; tile < tiles.tileCount() && readable; ++tile) {
      // Tiles that are not usable add nothing to the totals, and their frames are not asked for.
      if (!tiles.tileUsable(tile)) continue;
      const std::optional<TileFrame> frame = SearchReader_TileFrame(tiles, tile);
      if (!frame) {
        m_context.line(u"\t\tError! Poi container has incorrect space indexes.\r\n");
        break;
      }
      inTiles += tiles.tilePoiCount(tile);
      // Starts at 0 for each tile and is carried from one record to the next, so the records must
      // be read in order and none may be skipped.
      std::uint32_t position = 0;
      PoiRecord record;
      for (std::uint32_t k = 0; k < tiles.tilePoiCount(tile); ++k) {
        if (!SearchReader_TileItem(tiles, tile, &position, &record)) {
          m_context.line(u"\t\tError! Poi container has incorrect records.\r\n");
          readable = false;
          break;
        }
        if (record.name.empty()) ++unnamed;
        // The edges belong to the tile: a POI exactly on the western or northern edge is inside.
        if (record.longitude < frame->west || record.longitude > frame->east || record.latitude < frame->south ||
            record.latitude > frame->north)
          ++outside;
      }
    }
  }
  if (outside > 0)
    m_context.line(u"\t\tError! %d Poi records are outside the tile space structures.\r\n", static_cast<int>(outside));
  // With 10 POIs in the tiles, 2 of them unnamed, the name index must have given 8 named ones. The
  // difference cannot fall below zero, since an unnamed record is counted only in a tile whose
  // count was already added.
  if (inTiles - unnamed != m_countedNamed)
    m_context.line(u"\t\tError! Poi container has inconsistances in semantic and space indexes.\r\n");
}

// The dictionary named by the topic text ("topic:" and its name).
bool selectTopic(const SearchReader& reader, CheckerResources& resources) {
  const std::u16string topic = reader.topic();
  const std::u16string prefix(kTopicPrefix);
  // Needs version 6 or later and the prefix in either case. "Topic:food" then selects the
  // dictionary "food", the 6 units of the prefix being cut off.
  if (reader.header().version <= 5 || !wstr_HasPrefixNoCase(topic.c_str(), prefix.c_str())) return false;
  return resources.selectDictionary(std::u16string_view(topic).substr(prefix.size()));
}

std::string resourcesPath(const std::string& programPath) {
  cStdFile path;
  cStdFile_InitPath(&path, programPath.c_str(), false);
  const char* folder = cStdFile_GetFolder(&path);
  // No separator is put in, so the folder text has to end with one. Without a folder the bare file
  // name is left, which is looked for in the current directory. The result is built before the
  // path is freed, while the folder text is still valid.
  std::string result = std::string(folder ? folder : "") + "Resources.rsr";
  cStdFile_Free(&path);
  return result;
}

}  // namespace

void TestPoi(TestContext& context) {
  // A map of a region without points of interest has no POI search.
  if (!context.textRecord(kRecMapPoi)) {
    context.line(u"\t\tMap contains no POI search.\r\n");
    return;
  }
  SearchReader reader;
  if (!SearchReader_Open(reader, context, kRecMapPoi)) {
    context.line(u"\t\tError! Poi container is not initialized for saerching. ErrCode=%d.\r\n", reader.error());
    return;
  }
  std::unique_ptr<CheckerResources> resources;
  // The loader is a callback that may be unset; that case ends in the same message as a file that
  // did not load.
  if (context.loadResources) resources = context.loadResources(resourcesPath(context.programPath()));
  if (!resources) {
    context.line(u"\t\tError! File 'Resources.rsr' must be in the folder folder %s .\r\n",
                 TestContext::pathToWide(context.programPath()).c_str());
    return;
  }
  if (!selectTopic(reader, *resources)) {
    context.line(u"\t\tError! File 'Resources.rsr' does not contain needed dictionary.\r\n");
    return;
  }
  PoiWalk walk(context, reader, *resources);
  walk.semanticWalk();
  walk.reportSemantic();
  // A second reader serves the tiles. It is opened only after the name index has been reported, so
  // a failure here leaves those results in the report.
  SearchReader tiles;
  if (!SearchReader_OpenTiles(tiles, context, kRecMapPoi)) {
    context.line(u"\t\tError! Poi container is not initialized for drawing.\r\n");
    return;
  }
  walk.spaceWalk(tiles);
}

}  // namespace qc
