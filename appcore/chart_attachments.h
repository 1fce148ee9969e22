#pragma once
// What the workbench attaches to a chart it holds: the output object (the
// graphic dictionary its paper-chart objects and the packaged-map export are
// drawn with) and the script object whose functions the converter's rules
// call. The chart handle has no slot for them, so they are kept in a
// process-wide table keyed by the chart; the document forgets a chart's
// entries when it lets the chart go.

struct _chart_;
struct GraphDict_t;
class kwxProc;

// Replaces the chart's output object; returns the previous one (the caller
// owns it).
GraphDict_t* SetChartOutputObject(_chart_* chart, GraphDict_t* object);
GraphDict_t* GetChartOutputObject(const _chart_* chart);
// Replaces the script object attached to the chart; returns the previous one.
kwxProc* ExchangeChartScript(_chart_* chart, kwxProc* script);
kwxProc* GetChartScript(const _chart_* chart);
// Drops both entries of the chart and returns them through the pointers
// (either may be null) so the caller can free them.
void ForgetChartAttachments(_chart_* chart, GraphDict_t** object, kwxProc** script);
