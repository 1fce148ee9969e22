#include "workspace/ctx_options.h"

#include "support/tool/options.h"

CtxOptionsRecord& CtxProgramOptions() {
  static CtxOptionsRecord record;
  return record;
}

std::vector<std::pair<int, int>> OptionsOfPage(CtxOptionsPage page, const CtxOptionsRecord& r) {
  switch (page) {
    case kOptionsGeneral: return {{1, r.verbosity}};
    case kOptionsLoader: return {{21, r.ignoreCatalogue}, {18, r.checkCrc}, {8, r.metaObjectsFirst}};
    case kOptionsConverter:
      return {{2, r.keepBothVersions}, {5, r.useHeuristics}, {14, r.changeDepareLimits}, {16, r.compositeObjects}};
    case kOptionsSaver:
      return {{4, r.createCatalogue}, {20, r.createReadme}, {12, r.cartographicObjects}, {3, r.agencyCode},
              {10, r.navigationalPurpose}};
    case kOptionsTests:
      return {{9, r.applicationProfile}, {17, r.fixProblems}, {15, r.emptyMandatoryValues}, {7, r.geometrySearch}};
    default: return {};
  }
}

void ApplyOptionsPage(CtxOptionsPage page, const CtxOptionsRecord& record, const CtxOptionWriter& write) {
  for (const auto& [option, value] : OptionsOfPage(page, record)) {
    if (write) write(option, value);
    else Tool_SetOption(option, value);
  }
}
