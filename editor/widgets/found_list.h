#pragma once
// FoundList: the editor's layer of the found-objects pane. Objects are
// labelled with the editor's label flags (and their class title); contours
// and areas are left out while full topology is off; a paper chart's own
// item shows no attributes.

#include "workspace/widgets/ctx_found_list.h"

class FoundList : public CtxFoundList {
 public:
  using CtxFoundList::CtxFoundList;

  QModelIndex AddObjectItem(const QModelIndex& parent, _chart_* chart, std::uint32_t kind,
                            std::int32_t number) override;
  void UpdateAttributeList() override;
};
