#pragma once
// TestContext: the checker's state for one run of the test sections — the
// map under test, its member list with the referenced marks, the report and
// the two lists, and the line conventions every section writes by.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kwlib/workbench/map/qnm_map.h"
#include "qc/resources.h"

namespace qc {

class MemberReads;

namespace wb = kwlib::workbench;
using kwlib::workbench::QnmMap;
using kwlib::workbench::QnmValue;

// One member of the map's container; referenced once the catalogue or a test
// has named it.
struct MemberEntry {
  std::string name;
  bool referenced = false;
};

// Catalogue record numbers the sections read.
enum Record : std::uint32_t {
  kRecUniqueId = 2,
  kRecTitle = 3,
  kRecLocTitle = 4,
  kRecScale = 5,
  kRecScaMax = 6,
  kRecCentreLatitude = 12,
  kRecCentreLongitude = 13,
  kRecMainTown = 14,
  kRecOverviewMap = 15,
  kRecCopyright = 16,
  kRecCodePage = 17,
  kRecVersion = 18,
  kRecSubversion = 19,
  kRecRoadClassified = 28,
  kRecCoverage = 40,
  kRecInfRouter = 42,
  kRecInfRouterCell = 43,
  kRecResidentRouter = 46,
  kRecLoadableRouter = 48,
  kRecSearchGlobalTowns = 52,
  kRecRoads = 56,
  kRecJamStatData = 62,
  kRecMapTowns = 64,
  kRecMapPoi = 66,
  kRecTraffSigns = 70,
  kRecSpeedCams = 72,
  kRecRegionMap = 83,
  kRecSubRouter = 85,
  kRecLoadableSubRouter = 89,
};

// Record kinds as the catalogue reports them.
inline constexpr std::int32_t kKindAbsent = 0;
inline constexpr std::int32_t kKindNumber = 1;
inline constexpr std::int32_t kKindText = 5;

// Every report line is formatted into a buffer of this many units (the
// terminator included); longer lines are cut.
inline constexpr std::uint32_t kLineUnits = 8192;
// Member names, file names and titles are code page 1251 text.
inline constexpr std::uint32_t kNameCodePage = 1251;

class TestContext {
 public:
  explicit TestContext(const char* programPath);

  // The map under test and its index in the map set (-1 while none).
  void setMap(QnmMap* map, std::int32_t index) {
    m_map = map;
    m_mapIndex = index;
  }
  QnmMap* map() const { return m_map; }
  std::int32_t mapIndex() const { return m_mapIndex; }
  const std::string& programPath() const { return m_programPath; }

  // --- Report ------------------------------------------------------------------
  // Formats one line (wstr_Printf conventions: %s a UTF-16 text) and appends it.
  void line(const char16_t* format, ...);
  void append(std::u16string_view text) { m_report.append(text); }
  // A section's title line "\t<title> ->\r\n" and its closing empty line.
  void openSection(const char16_t* title);
  void closeSection() { m_report.append(u"\r\n"); }
  // Numbers as "%05d, " each, with "\r\n\t\t" before every tenth after the first.
  void appendNumberList(const std::vector<std::uint32_t>& numbers);
  std::u16string& report() { return m_report; }
  // The report as a text of its own size: a context that gathers the lines
  // of one part of the work hands them over without the room a whole
  // report is given.
  std::u16string reportText() const { return {m_report.begin(), m_report.end()}; }
  // Lines a job running beside the later sections gives: appendLines runs
  // at placeLater (waiting for the job, on this thread) and what it appends
  // goes where the report ended when this was called.
  void appendLater(std::function<void()> appendLines) { m_later.push_back({m_report.size(), std::move(appendLines)}); }
  // Places every line asked for later, in their places.
  void placeLater();
  std::u16string& poiList() { return m_poiList; }
  std::u16string& townList() { return m_townList; }

  // A narrow text of the map converted to UTF-16 with the code page.
  static std::u16string toWide(std::uint32_t codePage, std::string_view text);
  static std::u16string nameToWide(std::string_view text) { return toWide(kNameCodePage, text); }
  // A path of this system (UTF-8) as UTF-16.
  static std::u16string pathToWide(const std::string& path);

  // --- Members ----------------------------------------------------------------
  void addMember(const char* name) { m_members.push_back({name ? name : "", false}); }
  void sortMembers();
  // True when the member exists (names compared ignoring code page 1251 letter
  // case); marks it referenced and tells whether it was unreferenced before.
  bool findMember(const char* name, bool* wasUnreferenced = nullptr);
  // The same lookup without marking.
  bool hasMember(const char* name) const;
  const std::vector<MemberEntry>& members() const { return m_members; }

  // --- Catalogue records -----------------------------------------------------------
  QnmValue record(std::uint32_t number) const;
  std::int32_t numberRecord(std::uint32_t number, std::int32_t absent) const;
  const char* textRecord(std::uint32_t number) const;
  // The record, reported when absent, of another kind or (numbers) empty.
  QnmValue CheckRecord(std::uint32_t number, const char16_t* key, std::int32_t kind);
  // A record naming a member: reported when absent (with the severity word),
  // when its title differs from the map's (nameFlag) or when no such member exists.
  void CheckFileRecord(std::uint32_t number, const char16_t* key, const char16_t* severity, bool nameFlag);
  // The map file's title (name without folder and last extension).
  std::string mapTitle() const;
  // A stream over the member the record names: from the container, else a
  // file of that name beside the map; null when neither opens. The caller
  // deletes it.
  KwStream* openRecordStream(std::uint32_t number) const;

  // Set by the mandatory-file section: the address and street sections run.
  bool addressFlag = false;
  // The InfRouter cell's object and edge counts, -1 until it was loaded.
  std::int32_t routerObjects = -1;
  std::int32_t routerEdges = -1;
  // The member the cell tests are working on.
  std::string currentFile;
  // Started by the mandatory-file section on a map in a zip archive: every
  // member read beside the later sections, the cells' bytes kept for the
  // sections that load them.
  std::shared_ptr<MemberReads> memberReads;
  // The InfRouter statistics' lines of the main and the additional InfRouter
  // when the cell section worked them out beside its walk; a router without
  // lines here is tested in its own section.
  std::array<std::optional<std::u16string>, 2> routerStatistics;
  // Loads the resource catalogue "Resources.rsr" beside the program.
  ResourceLoader loadResources;
  // Called before each section with its 1-based number; tests use it to make
  // a section fail.
  std::function<void(int)> beforeSection;

 private:
  QnmMap* m_map = nullptr;
  std::int32_t m_mapIndex = -1;
  std::string m_programPath;
  std::vector<MemberEntry> m_members;
  std::u16string m_report;
  struct LaterLines {
    std::size_t at;
    std::function<void()> append;
  };
  std::vector<LaterLines> m_later;
  std::u16string m_poiList;
  std::u16string m_townList;
};

// Member names compared byte by byte after upper-casing code page 1251
// letters; a name that is a prefix of the other sorts first. -1, 0 or 1.
int compareMemberNames(const char* first, const char* second);
// The title of a path: the name without folder and last extension.
std::string fileTitle(const std::string& path);
// The path with its extension (after the last "." of the file name) replaced
// by the given one, or the extension appended when the name has none.
std::string withExtension(const std::string& path, const char* extension);

}  // namespace qc
