#pragma once
// The presentation passes the editor runs after a change: which charts'
// drawing depends on other objects, and the operations it sends.

struct _chart_;

namespace editor {

// The operations a presentation pass sends to a chart's handlers.
inline constexpr int kPresentRegisterGroups = 2000;
inline constexpr int kPresentReset = 2001;
inline constexpr int kPresentUpdate = 2003;
inline constexpr int kPresentEditChart = 2004;

// 1 when one of the chart's dictionaries makes its drawing depend on other
// objects (a version ending in 2 or 3, 64003 aside), else 0.
int HasPresentationDictionary(const _chart_* chart);

}  // namespace editor
