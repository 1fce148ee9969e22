// The three point-object containers of a package: general POIs, traffic
// signs and speed cameras, each handed point by point to the container
// writer with its town and the attribute entries of its kind.

#include <map>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/object_classes.h"
#include "export/chart_edits/feature_rows.h"
#include "export/job/export_state.h"
#include "export/job/work_folder.h"
#include "export/pois/poi_export.h"
#include "export/pois/poi_index_builder.h"
#include "export/pois/poi_objects.h"

namespace {

// The length limit handed to PoiObjectWide for the name, the two town parts and each kText entry;
// kLongText entries ask with the larger limit below.
constexpr std::size_t kPoiTextMost = 254;
constexpr std::size_t kPoiLongTextMost = 32766;
constexpr std::int32_t kPoiName = city_plan::kAttrName;
constexpr std::int32_t kPoiStreet = city_plan::kAttrCityName;
constexpr std::int32_t kPoiHouse = city_plan::kAttrCountryName;
// A general point of this class is taken only when it has a name; points of other classes go in
// without one.
constexpr std::uint32_t kUnnamedPoiClass = city_plan::kClassPointOfInterest;
constexpr std::uint32_t kExcludedGeneralClass = city_plan::kClassSettlement;

// Value kinds of the entries handed to the container writer.
enum PoiEntryKind : std::uint32_t { kPoiInteger = 1, kPoiWideText = 4, kPoiList = 6 };

// How readEntry fetches a value. kText and kLongText both end as wide-text entries and differ only
// in the length limit.
enum class EntryRead { kInteger, kText, kLongText, kList };

// The code serves twice: it is the attribute looked up on the object and the code written into the
// entry. For kList only the second holds, since GetAttr20000List takes no code.
struct EntryRule {
  std::uint16_t code;
  EntryRead read;
};

// The entries of each container, in this order.
constexpr EntryRule kGeneralEntries[] = {
    {20000, EntryRead::kList},     {17506, EntryRead::kText},     {60040, EntryRead::kText},
    {60030, EntryRead::kText},     {61062, EntryRead::kText},     {61063, EntryRead::kText},
    {61064, EntryRead::kText},     {61065, EntryRead::kText},     {17502, EntryRead::kText},
    {17503, EntryRead::kText},     {17504, EntryRead::kText},     {17505, EntryRead::kText},
    {17519, EntryRead::kText},     {300, EntryRead::kLongText},   {102, EntryRead::kLongText},
    {17507, EntryRead::kInteger},  {17520, EntryRead::kInteger},  {17521, EntryRead::kInteger},
};
constexpr EntryRule kTrafficSignEntries[] = {
    {1705, EntryRead::kInteger}, {1706, EntryRead::kInteger}, {1707, EntryRead::kInteger},
    {1708, EntryRead::kInteger}, {60030, EntryRead::kText},   {102, EntryRead::kLongText},
};
constexpr EntryRule kSpeedCameraEntries[] = {
    {1705, EntryRead::kInteger}, {1706, EntryRead::kInteger}, {1707, EntryRead::kInteger},
    {1708, EntryRead::kInteger}, {1709, EntryRead::kInteger}, {1713, EntryRead::kInteger},
    {17501, EntryRead::kText},   {60030, EntryRead::kText},   {102, EntryRead::kLongText},
};

enum class ContainerKind { kGeneral, kTrafficSigns, kSpeedCameras };

// One row steers a whole pass: which objects are taken, which attributes go with them, and what is
// written and reported. Both failure texts must keep one %s for the path and timeLine one %d for
// the milliseconds, because they are used as format strings.
struct ContainerLayout {
  ContainerKind kind;
  const char* topic;
  const char* extension;
  const char* catalogueKey;
  const char* writeFailure;
  int writeError;
  const char* addFailure;
  int addError;
  const char* timeLine;
  const EntryRule* entries;
  std::size_t entryCount;
};

// The row order is the order of the passes and so of the catalogue lines. SavePoiContainers makes
// one builder per row, so a new row needs no other change there, but the progress total in
// SavePoisAndLists counts three passes.
const ContainerLayout kContainerLayouts[] = {
    {ContainerKind::kGeneral, "GeneralPOI", ".poi", "#mapPoi:", "*** cannot write POI container %s", 47,
     "*** cannot add POI container %s", 48, "TP Saving POIs: %d ms", kGeneralEntries, std::size(kGeneralEntries)},
    {ContainerKind::kTrafficSigns, "TrafficSign", ".tsn", "#traffSigns:", "*** cannot write traffic signs container %s",
     49, "*** cannot add traffic signs container %s", 50, "TP Saving traffic signs: %d ms", kTrafficSignEntries,
     std::size(kTrafficSignEntries)},
    {ContainerKind::kSpeedCameras, "Radars", ".scm", "#speedCams:", "*** cannot write speed cameras container %s", 51,
     "*** cannot add speed cameras container %s", 52, "TP Saving radars: %d ms", kSpeedCameraEntries,
     std::size(kSpeedCameraEntries)},
};

// Each kind is tested on its own, so an object whose class passes several tests goes into several
// containers.
bool belongsTo(ContainerKind kind, std::uint32_t objectClass, const DictHandle* dictionary) {
  const auto code = static_cast<std::int32_t>(objectClass);
  switch (kind) {
    case ContainerKind::kGeneral: return IsPoiClass(code) && objectClass != kExcludedGeneralClass;
    case ContainerKind::kTrafficSigns: return IsSpecialPoiClass(code, dictionary) != 0;
    case ContainerKind::kSpeedCameras: return ClassHasAttr1713(code, dictionary) != 0;
  }
  return false;
}

// Takes the text by value so that callers can move theirs in without a copy.
PoiAttr wideEntry(std::uint16_t code, std::u16string text) {
  PoiAttr entry;
  entry.code = code;
  entry.type = kPoiWideText;
  entry.wide = std::move(text);
  return entry;
}

// The entry of one attribute, when the object has it. An integer stored as
// -1 counts as absent: the container writer would refuse the whole point.
std::optional<PoiAttr> readEntry(const PoiExportInputs& in, const ChFeature* object, const EntryRule& rule) {
  switch (rule.read) {
    case EntryRead::kInteger: {
      const std::optional<std::int32_t> value = PoiObjectInteger(object, rule.code);
      if (!value || *value == -1) return std::nullopt;
      PoiAttr entry;
      entry.code = rule.code;
      entry.type = kPoiInteger;
      // The bit pattern is kept, so a stored -2 goes out as 4294967294.
      entry.word = static_cast<std::uint32_t>(*value);
      return entry;
    }
    case EntryRead::kText:
    case EntryRead::kLongText: {
      const std::size_t most = rule.read == EntryRead::kText ? kPoiTextMost : kPoiLongTextMost;
      std::optional<std::u16string> text = PoiObjectWide(in, object, rule.code, most);
      if (!text) return std::nullopt;
      return wideEntry(rule.code, std::move(*text));
    }
    case EntryRead::kList: {
      // The first element is the count and the values follow it: 2, 7, 9 gives the list 7, 9. The
      // 256 elements therefore leave room for 255 values.
      std::uint16_t values[256];
      if (!GetAttr20000List(object, in.chart->featureTable, values)) return std::nullopt;
      PoiAttr entry;
      entry.code = rule.code;
      entry.type = kPoiList;
      entry.list.assign(values + 1, values + 1 + values[0]);
      return entry;
    }
  }
  return std::nullopt;
}

// One count per thread, so no locking is needed. It is never set back, so a measurement takes the
// difference of two readings.
thread_local std::uint64_t t_townTextsCompared = 0;

// Stands in for the map's default equality so that comparisons can be counted. The map asks it
// only about texts whose hashes bring them together, which keeps the count near the number of
// points.
struct SameTown {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    ++t_townTextsCompared;
    return a == b;
  }
};

// Town texts handed to one container and their indexes, each text once. Kept
// by text: a search of every town handed over, for each point, grew with the
// square of a map whose points lie in ever more towns.
class PoiTownList {
 public:
  // Returns the builder's index for the town, adding the text at its first use. An empty text is a
  // town like any other.
  std::int32_t indexOf(PoiIndexBuilder* builder, const std::u16string& town) {
    if (const auto known = m_towns.find(town); known != m_towns.end()) return known->second;
    const std::int32_t index = PoiIndexBuilder_AddTown(builder, town);
    // A negative index means the builder's town table is full. It is not kept, and
    // PoiIndexBuilder_AddPoi then refuses the point that comes with it.
    if (index >= 0) m_towns.emplace(town, index);
    return index;
  }
  // The indexes hold for one builder only, so the list must be emptied before the next container
  // is filled; otherwise points would name towns their own builder never received.
  void clear() { m_towns.clear(); }

 private:
  std::unordered_map<std::u16string, std::int32_t, std::hash<std::u16string>, SameTown> m_towns;
};

// The point's town: street and house place ("61063, 61064"), else the map's
// search name, local title or title.
std::u16string townOf(const PoiExportInputs& in, const ChFeature* object) {
  const std::optional<std::u16string> street = PoiObjectWide(in, object, kPoiStreet, kPoiTextMost);
  const std::optional<std::u16string> place = PoiObjectWide(in, object, kPoiHouse, kPoiTextMost);
  // Street "Main St 4" and place "Delft" give "Main St 4, Delft"; with just one of them present,
  // that one stands alone.
  if (street && place) return *street + u", " + *place;
  if (street) return *street;
  if (place) return *place;
  // The title is the last resort and is taken even when empty. These names are in the export code
  // page, unlike the texts above, and so need converting.
  const std::string& mapName = !in.searchName.empty() ? in.searchName : !in.locTitle.empty() ? in.locTitle : in.title;
  return ConvTextToUtf16(mapName, static_cast<std::uint32_t>(in.codePage));
}

// One pass over the objects for one container; the number of points taken.
int fillContainer(ConversionJob& job, const PoiExportInputs& in, const ContainerLayout& layout,
                  PoiIndexBuilder* builder, PoiTownList& towns) {
  int taken = 0;
  // Whether a class belongs is asked of its dictionary once a pass: the
  // search of the class's attributes for each point made a third of the
  // containers' work.
  std::map<std::pair<const DictHandle*, std::uint32_t>, bool> classBelongs;
  for (const std::int32_t row : chart::model::FeatureRows(in.chart->featureTable).liveRows()) {
    // Stepped before any test, so each live row counts once per pass whether or not it is taken,
    // which is how SavePoisAndLists reckons its total.
    ConvProgressStep(job);
    const ChFeature* object = PoiLevelObject(in, row);
    if (!object || chart::model::FeatureRow(object).geometryElementKind() != kChKindNode) continue;
    const auto objectClass = static_cast<std::uint32_t>(ch_GetFeatureCode(object));
    const DictHandle* dictionary = PoiObjectDictionary(in.chart, object);
    // The false is a placeholder: added tells that the pair is new, and only then is the real
    // answer worked out and stored. The dictionary is part of the key because the answer for a
    // class can depend on it.
    const auto [known, added] = classBelongs.try_emplace({dictionary, objectClass}, false);
    if (added) known->second = belongsTo(layout.kind, objectClass, dictionary);
    if (!known->second) continue;
    double latitude = 0, longitude = 0;
    if (!PoiObjectPosition(in.chart, object, false, &latitude, &longitude)) continue;
    std::vector<PoiAttr> entries;
    // -1 means no name. Signs and cameras keep it, so their records carry an empty name and give
    // no word entries to search by.
    std::int32_t nameIndex = -1;
    if (layout.kind == ContainerKind::kGeneral) {
      std::optional<std::u16string> name = PoiObjectWide(in, object, kPoiName, kPoiTextMost);
      if (!name && objectClass == kUnnamedPoiClass) continue;
      // The name goes in first, so its index is 0. PoiIndexBuilder_AddPoi moves the entry at that
      // index to the name place of the record and leaves it out of the attributes.
      if (name) {
        entries.push_back(wideEntry(kPoiName, std::move(*name)));
        nameIndex = 0;
      }
    }
    // Looked up only after the tests above, so an object they skip leaves no unused town in the
    // container.
    const std::int32_t town = towns.indexOf(builder, townOf(in, object));
    for (std::size_t i = 0; i < layout.entryCount; ++i)
      if (std::optional<PoiAttr> entry = readEntry(in, object, layout.entries[i])) entries.push_back(std::move(*entry));
    // Adds 1 for an accepted point and 0 for a refused one, so a pass whose points are all refused
    // counts as empty and writes no file.
    taken += PoiIndexBuilder_AddPoi(builder, latitude, longitude, town, objectClass, entries, nameIndex);
  }
  return taken;
}

// Writes the container into the work folder, then adds that file to the package. Either failure
// sets its error number, prints its line and returns, and the caller goes on with the next
// container.
void writeContainer(ConversionJob& job, const PoiExportInputs& in, const ContainerLayout& layout,
                    PoiIndexBuilder* builder, std::string& catalogueLines) {
  const std::string fileName = PoiContainerFileName(in.outputPath, layout.extension);
  const std::string path = in.workFolder + "/" + fileName;
  if (PoiIndexBuilder_Write(builder, path) != 1) {
    SetExportErrorNumber(job, layout.writeError);
    ConvPrint(job, ConvFormat(layout.writeFailure, path.c_str()).c_str());
    return;
  }
  if (!AddWorkFileToPackage(job, in.outputPath, path)) {
    SetExportErrorNumber(job, layout.addError);
    ConvPrint(job, ConvFormat(layout.addFailure, path.c_str()).c_str());
    return;
  }
  // Reached only once the member is accepted, so the catalogue does not name a container that
  // failed. A line reads "#mapPoi:city.poi".
  catalogueLines += layout.catalogueKey + fileName + "\n";
}

}  // namespace

std::uint64_t PoiTownTextsCompared() { return t_townTextsCompared; }

void SavePoiContainers(ConversionJob& job, const PoiExportInputs& in, std::string& catalogueLines) {
  if (!in.chart || !in.chart->featureTable) return;
  // All builders are initialised before the try block, so the destroying loop at the end meets
  // valid ones even when memory runs out in the first pass.
  PoiIndexBuilder builders[std::size(kContainerLayouts)];
  for (PoiIndexBuilder& builder : builders) PoiIndexBuilder_Init(&builder);
  try {
    PoiTownList towns;
    for (std::size_t c = 0; c < std::size(kContainerLayouts); ++c) {
      const ContainerLayout& layout = kContainerLayouts[c];
      const std::int64_t start = PoiNowNs();
      PoiIndexBuilder_Start(&builders[c], layout.topic);
      // A container without points leaves neither a file nor a catalogue line, though its time is
      // still printed.
      if (fillContainer(job, in, layout, &builders[c], towns) > 0)
        writeContainer(job, in, layout, &builders[c], catalogueLines);
      ConvPrint(job, ConvFormat(layout.timeLine, PoiElapsedMs(start)).c_str());
      towns.clear();
    }
  } catch (const std::bad_alloc&) {
    // Containers finished before the shortage keep their files and catalogue lines; the one in
    // work and those after it are dropped.
    SetExportErrorNumber(job, 46);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kNoMemory, "no memory to write POI");
    // The lists are written per category of this table, so emptying it leaves SavePoiLists none to
    // write after the failure.
    if (in.categories) in.categories->clear();
  }
  for (PoiIndexBuilder& builder : builders) PoiIndexBuilder_Destroy(&builder);
}
