// "SizeStat": how the bytes of a map are spread over its members, as a plain
// text report beside the map (or in "OutFolder=") named "<map>.memstat.txt".

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/whole_file.h"
#include "maptool/command_paths.h"
#include "maptool/commands.h"
#include "maptool/conversion_context.h"
#include "maptool/console.h"

namespace mt = kwlib::maptool;

namespace maptool {
namespace {

// The values index the groups array in writeReport, so a new enumerator needs that array, sized 5,
// to grow with it. A member of kNone still gets its own line and counts in the total, but no group
// sum shows it.
enum class SizeGroup { kNone, kCells, kRouter, kSearch, kRoadInfo };

struct MemberKind {
  std::uint32_t kind;
  const char* label;
  SizeGroup group;
};

// Members with a catalogue key, by the catalogue field that names them.
constexpr MemberKind kMemberKinds[] = {
    {40, "Coverage", SizeGroup::kNone},           {42, "Inf Router", SizeGroup::kRouter},
    {44, "Ndx Router", SizeGroup::kRouter},        {46, "Nch Router", SizeGroup::kRouter},
    {48, "Nxi Router", SizeGroup::kRouter},        {52, "Atlas Towns Search", SizeGroup::kSearch},
    {56, "Streets Search", SizeGroup::kSearch},    {62, "Jam Statistic", SizeGroup::kNone},
    {64, "Towns Search", SizeGroup::kSearch},      {66, "POI Search", SizeGroup::kSearch},
    {70, "TraffSigns", SizeGroup::kSearch},        {72, "SpeedCams", SizeGroup::kRoadInfo},
    {85, "AddInfRouter", SizeGroup::kRouter},      {89, "AddNxiRouter", SizeGroup::kRouter},
    {92, "3DModels", SizeGroup::kNone},
};
// Unlike the kinds above, this field is read through the map itself and gives a cell index, not a
// member name.
constexpr std::uint32_t kFieldInfRouterCell = 43;

struct Member {
  std::string name;
  std::uint32_t size = 0;
};

// Collects the whole text in memory, so that WriteSizeStatistics can still drop it when the map
// turns out to be damaged.
class Report {
 public:
  // The arguments go on to snprintf as they are, so a std::string must be passed as c_str(). One
  // call adds at most 1023 characters; anything longer is cut.
  template <class... Args>
  void line(const char* format, Args... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    m_text += text;
  }
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

// An empty map has a total of 0 and gives 0.0 instead of a division by zero. A size of 250 in a
// total of 1000 gives 25.0.
double share(std::uint32_t size, std::uint32_t total) { return total ? double(size) / double(total) * 100.0 : 0.0; }

// Each limit belongs to the band above it: 7999 is Area, 8000 Line, 16000 Point and 20000 Text.
// writeReport repeats these limits for its sums, so both places must change together.
const char* priorityWord(std::int32_t priority) {
  return priority < 8000 ? "Area" : priority < 16000 ? "Line" : priority < 20000 ? "Point" : "Text";
}

// Changes only A to Z, whatever the locale, and leaves other bytes alone. Names from the archive,
// the catalogue and the cell table all pass through here, which makes the lookups between them
// ignore case.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The members of the map's archive in their order, with their sizes.
std::vector<Member> listMembers(mt::QnmMap* map) {
  std::vector<Member> members;
  const char* name = nullptr;
  for (bool more = map->reader()->FirstEntry(&name); more && name; more = map->reader()->NextEntry(&name)) {
    Member member;
    member.name = name;
    mt::MemberLocation location;
    // A member that is not found stays in the list with size 0. The caller asks the reader for a
    // fault afterwards to tell damage from a truly empty member.
    if (map->FindMember(&location, name)) member.size = location.size;
    members.push_back(member);
  }
  return members;
}

std::string reportPath(const std::string& input, const char* outFolder) {
  if (!outFolder) return PathWithExtension(input, ".memstat.txt");
  std::string folder = outFolder;
  // "out" becomes "out/", while "out/" stays as it is. An empty folder gets no separator, since
  // that would turn the relative path into one at the root.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + PathWithExtension(input.substr(PathFolder(input).size()), ".memstat.txt");
}

// Sizes come from the archive alone; the catalogue and the cell table only classify members,
// joined by lower-cased name. The report lists the known members first, then the sums, the scale
// entries and finally every member.
void writeReport(mt::KwMapCatalog* catalog, std::int32_t index, mt::QnmMap* map, Report* out) {
  const kwlib::catalog::MapTables& tables = map->tables();
  const std::vector<Member> members = listMembers(map);
  std::map<std::string, const MemberKind*> kindOf;  // lower-cased member name -> kind
  for (const MemberKind& kind : kMemberKinds) {
    mt::CatalogRecord record;
    // A field that is absent or not text is skipped. If two fields name the same member, emplace
    // keeps the one earlier in kMemberKinds.
    if (catalog->GetMemberInfo(index, &record, kind.kind) && record.kind == mt::kRecordText && record.text)
      kindOf.emplace(lowerAscii(record.text), &kind);
  }
  std::map<std::string, kwlib::catalog::QnmCell> cells;  // lower-cased cell name -> record
  for (std::uint32_t i = 0; i < tables.cells.count; ++i) {
    kwlib::catalog::QnmCell cell;
    if (kwlib::catalog::readCell(tables.cells, i, &cell))
      if (const char* name = kwlib::catalog::textAt(tables, cell.name)) cells.emplace(lowerAscii(name), cell);
  }
  // The total needs a pass of its own, because the lines of the next loop already print shares of
  // it.
  std::uint32_t total = 0;
  std::map<std::string, std::uint32_t> sizes;
  for (const Member& m : members) {
    total += m.size;
    sizes[lowerAscii(m.name)] = m.size;
  }
  std::uint32_t groups[5] = {}, content[3] = {}, priority[4] = {};  // roads, addresses, buildings
  for (const Member& m : members) {
    if (m.size == 0) continue;
    const std::string key = lowerAscii(m.name);
    // Cells are looked up first, so a member that is also named by a catalogue field counts as a
    // cell only and gets no labelled line.
    if (const auto cell = cells.find(key); cell != cells.end()) {
      groups[int(SizeGroup::kCells)] += m.size;
      const kwlib::catalog::QnmCell& c = cell->second;
      // The order decides: a positive height wins over both flags, and 0x20 over 0x10, so flags
      // 0x30 with height 0 count as an address. A cell with none of the three is left out, so
      // these sums can stay below the cell sum.
      if (c.areaHeight > 0) {
        content[2] += m.size;
      } else if (c.flags & 0x20) {
        content[1] += m.size;
      } else if (c.flags & 0x10) {
        content[0] += m.size;
      }
      const std::int32_t p = c.priority;
      // Every non-empty cell falls into exactly one band, so the four sums add up to the cell
      // group.
      priority[p < 8000 ? 0 : p < 16000 ? 1 : p < 20000 ? 2 : 3] += m.size;
      continue;
    }
    const auto kind = kindOf.find(key);
    // An unknown member remains in the total, so the group shares need not reach 100%.
    if (kind == kindOf.end()) continue;
    // A size of 1234 in a total of 10000 prints as length=00001234(12.34%).
    out->line("%-27s length=%08d(%.2f%%)\r\n", kind->second->label, static_cast<int>(m.size), share(m.size, total));
    groups[int(kind->second->group)] += m.size;
  }
  auto pair = [&](std::uint32_t size) { return std::make_pair(static_cast<int>(size), share(size, total)); };
  const auto [cellsSize, cellsShare] = pair(groups[int(SizeGroup::kCells)]);
  const auto [routerSize, routerShare] = pair(groups[int(SizeGroup::kRouter)]);
  const auto [searchSize, searchShare] = pair(groups[int(SizeGroup::kSearch)]);
  const auto [roadSize, roadShare] = pair(groups[int(SizeGroup::kRoadInfo)]);
  out->line("\r\nMap cells=%d(%.2f%%)  Router=%d(%.2f%%)  Search=%d(%.2f%%)  RoadInfo=%d(%.2f%%)\r\n", cellsSize,
            cellsShare, routerSize, routerShare, searchSize, searchShare, roadSize, roadShare);
  out->line("\r\nCells by types Roads=%d(%.2f%%)  Addresses=%d(%.2f%%)  Buildings=%d(%.2f%%)\r\n",
            static_cast<int>(content[0]), share(content[0], total), static_cast<int>(content[1]),
            share(content[1], total), static_cast<int>(content[2]), share(content[2], total));
  out->line("\r\nCells by draw prior Areas=%d(%.2f%%)  Lines=%d(%.2f%%)  Points=%d(%.2f%%)  Texts=%d(%.2f%%)\r\n",
            static_cast<int>(priority[0]), share(priority[0], total), static_cast<int>(priority[1]),
            share(priority[1], total), static_cast<int>(priority[2]), share(priority[2], total),
            static_cast<int>(priority[3]), share(priority[3], total));
  out->line("%s", "\r\n");
  // Scale entries of the visible layers that are not POI layers.
  const std::int32_t infRouterCell = map->Field(kFieldInfRouterCell);
  for (std::uint32_t l = 0; l < tables.layers.count; ++l) {
    kwlib::catalog::QnmLayer layer;
    if (!kwlib::catalog::readLayer(tables.layers, l, &layer) || !layer.visible || layer.poi) continue;
    // Groups are a half-open range: first 3 with count 2 visits 3 and 4, and a count of 0 visits
    // none.
    for (std::uint32_t g = layer.firstGroup; g < std::uint32_t(layer.firstGroup) + layer.groupCount; ++g) {
      kwlib::catalog::QnmCellGroup group;
      if (!kwlib::catalog::readGroup(tables.groups, g, &group)) continue;
      std::uint32_t sum = 0;
      for (std::uint32_t c = group.firstCell; c < std::uint32_t(group.firstCell) + group.cellCount; ++c) {
        kwlib::catalog::QnmCell cell;
        if (!kwlib::catalog::readCell(tables.cells, c, &cell) || std::int32_t(c) == infRouterCell) continue;
        const char* name = kwlib::catalog::textAt(tables, cell.name);
        if (!name || name[0] == '@') continue;
        // Nothing marks a cell as counted, so one that lies in two groups adds its size to both
        // scale lines.
        if (const auto size = sizes.find(lowerAscii(name)); size != sizes.end()) sum += size->second;
      }
      out->line("Scale size=%08d(%.2f%%) sclMin=%d sclMax=%d drawPrior=%d(%s)\r\n", static_cast<int>(sum),
                share(sum, total), group.firstScale, group.secondScale, group.priority, priorityWord(group.priority));
    }
  }
  out->line("\r\nCells size=%d\r\n", static_cast<int>(total));
  // Names are cut to 25 characters and right-aligned in 35 columns; empty members appear here too.
  for (const Member& m : members) out->line("%35.25s %d\r\n", m.name.c_str(), static_cast<int>(m.size));
  out->line("objs=%.2f chains=%.2f edges=%.2f nodes=%.2f coords=%.2f attrs=%.2f zCoords=%.2f strs=%.2f\r\n", 0.0, 0.0,
            0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}

}  // namespace

bool WriteSizeStatistics(const char* inputPath, const char* outFolder, ConversionContext* context) {
  const std::string input = inputPath ? inputPath : "";
  mt::KwMapCatalog& catalog = context->catalog;
  // A null path leaves the index at -1, which skips opening and ends in the "not loaded" error
  // with an empty name.
  const std::int32_t index = inputPath ? catalog.AddMap(inputPath) : -1;
  context->mapIndex = index;
  mt::QnmMap* map = index >= 0 ? catalog.OpenMap(index) : nullptr;
  // Releasing the map removes the output folder's binary XML caches,
  // whatever happened.
  const auto release = [&] { ReleaseMapFiles(context, inputPath, outFolder, nullptr); };
  if (!map || !map->reader()) {
    Context_Append(context, "\tError! Map '%s' is not loaded: %s.\n", input.c_str(),
                   mt::MapLoadFailure(input.c_str()).c_str());
    release();
    return false;
  }
  const std::string path = reportPath(input, outFolder);
  Report report;
  // Must run before the fault check below, as listing the members is what looks up their directory
  // entries.
  writeReport(&catalog, index, map, &report);
  // A member whose size cannot be taken (its directory entry refused) would
  // count as empty: the report would hide the damage.
  if (map->reader()->HasFault()) {
    Context_Append(context, "\tError! Map '%s' is damaged: %s.\n", input.c_str(),
                   kwlib::describeFault(map->reader()->LastFault()).c_str());
    release();
    return false;
  }
  const bool written = mt::StdFile_WriteWhole(path, report.text().data(), report.text().size());
  if (!written) Context_Append(context, "\tError! Output file '%s' is not created.\n", path.c_str());
  release();
  return written;
}

int runSizeStat(const RunContext& context) {
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  if (!inFile) return 1;
  const char* outFolder = GetKeyValue("OutFolder=", context.argc, context.argv, false);
  ConversionContext conversion;
  const bool written = WriteSizeStatistics(inFile, outFolder, &conversion);
  const std::string& message = conversion.message;
  // A message left in the context makes the command fail even when the report was written.
  if (written && message.empty()) return 0;
  print("%s", message.empty() ? "Error! Map is not tested." : message.c_str());
  return 1;
}

}  // namespace maptool
