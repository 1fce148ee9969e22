#pragma once
// The workbench's options record behind the "Options" sheet: what the user
// last applied in this run (every field 0 at program start; neither read
// from the tool library nor saved), and the tool library options each page
// of the sheet writes from it, in the page's order.

#include <functional>
#include <utility>
#include <vector>

struct CtxOptionsRecord {
  int palette = 0;
  int ignoreCatalogue = 0;
  int checkCrc = 0;
  int metaObjectsFirst = 0;
  int verbosity = 0;
  int keepBothVersions = 0;
  int useHeuristics = 0;
  int createCatalogue = 0;
  int createReadme = 0;
  int agencyCode = 0;
  int applicationProfile = 0;
  int navigationalPurpose = 0;
  int changeDepareLimits = 0;
  int emptyMandatoryValues = 0;
  int compositeObjects = 0;
  int cartographicObjects = 0;
  int processIndicator = 0;
  int fixProblems = 0;
  int detailedTg1Test = 0;
  int geometrySearch = 0;
};

// The program's one record.
CtxOptionsRecord& CtxProgramOptions();

// The sheet's pages, in order.
enum CtxOptionsPage { kOptionsGeneral, kOptionsLoader, kOptionsConverter, kOptionsSaver, kOptionsTests, kOptionsPages };

// The (option, value) pairs the page writes, in order.
std::vector<std::pair<int, int>> OptionsOfPage(CtxOptionsPage page, const CtxOptionsRecord& record);

// Where applied options go (the tool library's options unless a caller says otherwise).
using CtxOptionWriter = std::function<void(int option, int value)>;
void ApplyOptionsPage(CtxOptionsPage page, const CtxOptionsRecord& record, const CtxOptionWriter& write);
