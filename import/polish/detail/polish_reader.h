#pragma once
// The state of one LoadPolishMap call, shared by the files of the reader:
// the passes (polish_load.cpp, polish_second_pass.cpp), the objects
// (polish_objects.cpp, polish_house_numbers.cpp) and the finishing steps
// (polish_finish.cpp, polish_restrictions.cpp).

#include <array>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "codes/city_plan_codes.h"
#include "convert/conversion_job.h"
#include "convert/conversion_message.h"
#include "import/polish/object_builder.h"
#include "import/polish/polish_lists.h"
#include "import/polish/polish_load.h"
#include "import/polish/polish_record.h"
#include "import/polish/polish_scheme.h"
#include "support/dictionary/dict_tree.h"

class DictHandle;
struct GraphDict_t;

namespace polish_detail {

// kPassive: a section the second pass knows and reads past ([DICTIONARY],
// [Highways], [ZipCodes]); kOther: any unknown section.
enum class Section { kNone, kHeader, kCountries, kRegions, kCities, kRestrict, kPoints, kLines, kAreas, kPassive, kOther };

inline bool isObjectSection(Section s) { return s == Section::kPoints || s == Section::kLines || s == Section::kAreas; }

// Templates the reader makes itself; their texts live in nodes it owns.
class OwnedTemplates {
 public:
  // A text node of one or more template texts (copied).
  const DictNode* texts(std::initializer_list<const char*> values);

 private:
  std::deque<std::vector<std::string>> m_texts;
  std::deque<std::vector<const char*>> m_pointers;
  std::deque<DictNode> m_nodes;
};

// The scheme's templates of one type node, made once per call.
struct TypeEntries {
  struct Entry {
    bool valid = false;
    ObjTemplate objTemplate;
    std::int32_t metric = -1;
  };
  std::vector<Entry> entries;
};

struct Reader {
  explicit Reader(ConversionJob& conversion) : job(conversion) {}

  // Arguments.
  ConversionJob& job;  // what the load reports to and asks of its host
  std::function<void(std::int32_t lineNumber)> secondPassLine;
  std::string path;
  const DictNode* scheme = nullptr;
  double scale = 10000;
  std::uint32_t flags = 0;
  _chart_** charts = nullptr;
  int chartCount = 0;

  DictHandle* dictionary = nullptr;
  std::int32_t dictionaryId = city_plan::kDictionaryId;
  std::uint32_t schemeCodePage = 0;
  std::ifstream file;
  std::string line;
  std::int32_t lineNumber = 0;
  std::int32_t lineCount = 0;

  PolishObjectRecord record;
  PolishAddressTables tables;
  PolishHeader header;
  double maxLat = -90, minLat = 90, minLon = 360, maxLon = -360;
  std::array<std::int64_t, kPolishLevels> pointCounts{};
  std::array<std::int64_t, kPolishLevels> lineCounts{};
  std::array<std::int64_t, kPolishLevels> areaCounts{};
  std::int32_t longestData = 0;
  std::vector<_xy_> points;  // a Data line's chart points

  std::vector<std::array<std::int32_t, 3>> turnPoints;  // node numbers + 1
  std::vector<std::array<std::int32_t, 2>> turnRoads;
  PolishTypeList unknownTypes;
  std::map<std::string, TypeEntries> typeEntries;

  OwnedTemplates ownedTexts;
  ObjTemplate addressTemplate;
  ObjTemplate defaultPointTemplate;
  ObjTemplate lineTemplate;
  ObjTemplate areaTemplate;
  ObjTemplate restrictionTemplate;
  GraphDict_t* graphLibrary = nullptr;
  std::string companionPath;

  std::int64_t startMs = 0;
  int currentPart = -1;  // the part Nod and Nodes= lines add to
  // What the object being built made: its rows and the nodes made for it.
  std::vector<std::int32_t> objectRows;
  std::vector<std::int32_t> objectNodes;

  _chart_* chartOfLevel(int level) const;
  // A line as it stands (summaries, timings).
  void print(const std::string& text) const;
  // A message record about the file, and one about the line being read.
  void report(ConvSeverity severity, ConvCode code, const std::string& text) const;
  void reportAtLine(ConvSeverity severity, ConvCode code, const std::string& text) const;
};

// Section headers and Data lines.
Section sectionOfHeader(const std::string& line);
bool isEndHeader(const std::string& line);
// The level of a "Data<n>=" line (n below 10) with its point list, or -1.
int dataLevel(const std::string& line, const char*& points);

// The passes and stages.
bool readFirstPass(Reader& r);
void deriveLevels(Reader& r);
bool createCharts(Reader& r);
void openGraphicLibrary(Reader& r);
void prepareTemplates(Reader& r);
void readSecondPass(Reader& r);
void buildObject(Reader& r, Section section);
void addLineHouseNumbers(Reader& r, _chart_* chart, int level, std::int32_t lastShown);
// The address template made at the node at the level; the new row or -1.
std::int32_t makeAddress(Reader& r, _chart_* chart, int level, std::int32_t lastShown, std::int32_t node);
void finishCharts(Reader& r);
void applyExternalRestrictions(Reader& r, _chart_* chart);
void applySectionRestrictions(Reader& r, _chart_* chart);

// The companion file of a source: the extension replaced by ".noturn", or
// ".noturn" appended to a name without one.
std::string companionPathOf(const std::string& path);
// The templates of a type node ("poi_%04X" ...), made on first use.
const TypeEntries& entriesOf(Reader& r, const std::string& typeName);
// Hooks.
void waitCursor(const Reader& r, bool on);
void secondPassLine(const Reader& r);

inline constexpr std::int32_t kAddressMarker = 19171107;
inline constexpr std::int32_t kAttrLabelText = city_plan::kAttrText;
inline constexpr double kDegreesToRadians = 0.017453292519943295;

}  // namespace polish_detail
