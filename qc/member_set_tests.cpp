// The member set against the catalogue: the old POI text files ("#*" lines)
// and their lines, the layers, scale ranges and cells against the cell
// members, and the members nothing refers to.

#include <cstring>
#include <string>
#include <string_view>

#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/text.h"
#include "qc/cursor_cell.h"
#include "qc/sections.h"

namespace qc {
namespace {

namespace catalog = kwlib::catalog;

// Number texts are kept to this many characters.
constexpr std::size_t kNumberTextChars = 31;
// A POI line's coordinates must end within this many bytes of its start.
constexpr std::ptrdiff_t kMaxPoiLineBytes = 240;

// Null in gives null out, so calls can be chained and a single check at the end covers a text with
// too few bars.
const char* afterBars(const char* text) { return text ? str_AfterDelims("|", text, nullptr, nullptr) : nullptr; }

// One data line of a POI text file: name "|" coordinate "|" coordinate ...
void checkPoiLine(TestContext& context, const std::u16string& file, const std::string& line, int number) {
  // The coordinates are found by counting bars: the first follows one bar, the second follows two.
  // The name before them is not kept.
  const char* first = afterBars(line.c_str());
  const char* second = afterBars(first);
  // A line that starts with a bar has an empty name. It is reported here, but its coordinates are
  // still checked when both are present; only a missing coordinate ends the checks.
  if (line[0] == '|' || !first || !second)
    context.line(u"\t\tError! In '%s' poi file the string number %d is incorrect.\r\n", file.c_str(), number);
  if (!first || !second) return;
  const char* firstEnd = nullptr;
  const char* secondEnd = nullptr;
  const double a = kwlib::workbench::str_ToDouble(first, &firstEnd);
  const double b = kwlib::workbench::str_ToDouble(second, &secondEnd);
  const auto numberText = [](const char* begin, const char* end) {
    // The text shown is what the number parser consumed, cut to 31 characters, so a number written
    // with 40 digits appears as its first 31.
    return TestContext::nameToWide(std::string_view(begin, std::min<std::size_t>(end - begin, kNumberTextChars)));
  };
  const std::u16string aText = numberText(first, firstEnd), bText = numberText(second, secondEnd);
  // Either coordinate being exactly 0 is enough for the report. The length check below runs all
  // the same, so one line can give both errors.
  if (a == 0 || b == 0) {
    context.line(u"\t\tError! In '%s' poi file the string number %d with coords %s,%s has incorrect coordinates.\r\n",
                 file.c_str(), number, aText.c_str(), bText.c_str());
  }
  // Measured from the start of the line to the end of the second number, so text after the
  // coordinates does not count. A number ending 240 bytes in passes, one ending 241 bytes in is
  // reported.
  if (secondEnd - line.c_str() > kMaxPoiLineBytes) {
    context.line(u"\t\tError! In '%s' poi file the string number %d with coords %s,%s is too long. "
                 u"\u041C\u0430x. 240 symbols.\r\n",
                 file.c_str(), number, aText.c_str(), bText.c_str());
  }
}

// A single zero edge is enough for the box to count as not filled in.
bool boxIncomplete(const catalog::Box& box) { return box.west == 0 || box.south == 0 || box.east == 0 || box.north == 0; }

}  // namespace

// False means that a file name could not be read from the catalogue's tables. Missing or faulty
// POI files only add lines to the report, and the result stays true.
bool TestOldPoiFiles(TestContext& context) {
  const catalog::MapTables& tables = context.map()->tables();
  // The export lists the objects of each category it met: a region without
  // points of interest and settlements has none to list.
  if (tables.stars.count == 0) {
    context.line(u"\t\tMap contains no poi files.\r\n");
    return true;
  }
  for (std::uint32_t i = 0; i < tables.stars.count; ++i) {
    const char* name = catalog::textAt(tables, catalog::offsetAt(tables.stars, i));
    if (!name) return false;
    if (!context.findMember(name))
      context.line(u"\t\tError! POI file '%s' is not found in the map\r\n", TestContext::nameToWide(name).c_str());
    TestPoiTextFile(context, name);
  }
  return true;
}

void TestPoiTextFile(TestContext& context, const char* name) {
  const std::u16string file = TestContext::nameToWide(name);
  std::string bytes;
  // Reading is kept apart from CheckPoiText(), so that the same checks can run on bytes obtained
  // in another way.
  if (!readMember(context, name, &bytes)) {
    context.line(u"\t\tError! Poi file '%s' is not open\r\n", file.c_str());
    return;
  }
  CheckPoiText(context, name, bytes);
}

void CheckPoiText(TestContext& context, const char* name, const std::string& bytes) {
  const std::u16string file = TestContext::nameToWide(name);
  // Going through c_str() ends the text at the first zero byte; anything after it is not checked.
  const std::string text(bytes.c_str());
  // Fewer than two bars in the whole text means that no line can hold two coordinates, so one
  // message replaces an error for every line.
  if (!afterBars(afterBars(text.c_str()))) {
    context.line(u"\t\tError! Poi file '%s' is not parsed\r\n", file.c_str());
    return;
  }
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Skipping a run of line ends treats "\r\n" as one break and passes over blank lines without
    // counting them. The line cut out below is therefore never empty, which checkPoiLine() relies
    // on when it looks at line[0].
    const std::size_t start = text.find_first_not_of("\r\n", at);
    if (start == std::string::npos) break;
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    // The first non-empty line is counted but not checked. In "head\r\nA|1|2\r\n\r\nB|3" the line
    // A is number 2 and passes, and B is number 3 and is reported for its missing second
    // coordinate.
    if (++number > 1) checkPoiLine(context, file, text.substr(start, end - start), number);
    at = end;
  }
}

bool TestCellSet(TestContext& context) {
  const catalog::MapTables& tables = context.map()->tables();
  // The default of -1 equals no cell index, so the scale check below is passed over when the
  // catalogue has no such record.
  const std::int32_t infRouterCell = context.numberRecord(kRecInfRouterCell, -1);
  std::uint32_t visited = 0;
  for (std::uint32_t l = 0; l < tables.layers.count; ++l) {
    catalog::QnmLayer layer;
    if (!catalog::readLayer(tables.layers, l, &layer)) return false;
    const char* layerName = catalog::textAt(tables, layer.name);
    if (!layerName) return false;
    for (std::uint32_t g = layer.firstGroup; g < std::uint32_t{layer.firstGroup} + layer.groupCount; ++g) {
      catalog::QnmCellGroup group;
      if (!catalog::readGroup(tables.groups, g, &group)) return false;
      for (std::uint32_t c = group.firstCell; c < std::uint32_t{group.firstCell} + group.cellCount; ++c) {
        catalog::QnmCell cell;
        if (!catalog::readCell(tables.cells, c, &cell)) return false;
        const char* cellName = catalog::textAt(tables, cell.name);
        if (!cellName) return false;
        // Counts visits through the layers: groups of 2, 3 and 4 cells give 9, which must equal
        // the size of the cell table.
        ++visited;
        if (boxIncomplete(cell.box)) {
          context.line(u"\t\tError! QNM file '%s' record in the layer '%s' is not completed\r\n",
                       TestContext::nameToWide(cellName).c_str(), TestContext::nameToWide(layerName).c_str());
        }
        // A second scale of -1 is what the message calls MAX, so the pair 0 and -1 is the one
        // accepted.
        if (static_cast<std::int32_t>(c) == infRouterCell && (group.firstScale != 0 || group.secondScale != -1)) {
          context.line(u"\t\tError! InfRouter has incorrect min,max scales - '%d','%d'. Must be '0','MAX'\r\n",
                       group.firstScale, group.secondScale);
        }
      }
    }
  }
  if (visited != tables.cells.count)
    context.line(u"\t\tError! In catalog not all the cells are subdevided among layers\r\n");
  // Walks the cell table itself and not the layers, so that cells no layer lists are looked up
  // too.
  for (std::uint32_t c = 0; c < tables.cells.count; ++c) {
    catalog::QnmCell cell;
    if (!catalog::readCell(tables.cells, c, &cell)) return false;
    const char* cellName = catalog::textAt(tables, cell.name);
    if (!cellName) return false;
    const char* member = memberNameOfCell(context, cellName);
    // findMember() tells through this flag whether the member had no reference before this lookup.
    // Of two cells that name the same member, the first finds it set and the second is reported.
    // An earlier lookup of a cell's member would bring the same report.
    bool unreferenced = false;
    if (!context.findMember(member, &unreferenced)) {
      context.line(u"\t\tError! QNM file '%s' is not found in the map\r\n", TestContext::nameToWide(member).c_str());
    } else if (!unreferenced) {
      context.line(u"\t\tError! QNM file '%s' is referenced several times\r\n",
                   TestContext::nameToWide(member).c_str());
    }
  }
  return true;
}

void TestUnreferenced(TestContext& context) {
  // The route index files and the additional router are named by the
  // catalogue's member keys but looked at by no other test: they are
  // referenced all the same.
  for (const std::uint32_t record : {kRecResidentRouter, kRecLoadableRouter, kRecSubRouter, kRecLoadableSubRouter})
    context.findMember(context.textRecord(record));
  // Relies on the marks left by findMember() in the other tests, so it has to run after them;
  // otherwise members they use would be listed as well.
  for (const MemberEntry& member : context.members()) {
    if (member.referenced || compareMemberNames(member.name.c_str(), "address") == 0) continue;
    context.line(u"\t\tError! File '%s' is not referenced in catalog\r\n",
                 TestContext::nameToWide(member.name).c_str());
  }
}

}  // namespace qc
