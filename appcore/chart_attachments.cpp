#include "appcore/chart_attachments.h"

#include <map>

namespace {

struct Attachments {
  GraphDict_t* outputObject = nullptr;
  kwxProc* script = nullptr;
};

// Charts are held and attached to on the user-interface thread only.
std::map<const _chart_*, Attachments>& attachmentTable() {
  static std::map<const _chart_*, Attachments> table;
  return table;
}

template <class Value>
Value* exchange(_chart_* chart, Value* Attachments::*field, Value* value) {
  if (!chart) return nullptr;
  auto& table = attachmentTable();
  Attachments& entry = table[chart];
  Value* previous = entry.*field;
  entry.*field = value;
  if (!entry.outputObject && !entry.script) table.erase(chart);
  return previous;
}

template <class Value>
Value* lookup(const _chart_* chart, Value* Attachments::*field) {
  const auto& table = attachmentTable();
  const auto found = table.find(chart);
  return found == table.end() ? nullptr : found->second.*field;
}

}  // namespace

GraphDict_t* SetChartOutputObject(_chart_* chart, GraphDict_t* object) {
  return exchange(chart, &Attachments::outputObject, object);
}

GraphDict_t* GetChartOutputObject(const _chart_* chart) { return lookup(chart, &Attachments::outputObject); }

kwxProc* ExchangeChartScript(_chart_* chart, kwxProc* script) { return exchange(chart, &Attachments::script, script); }

kwxProc* GetChartScript(const _chart_* chart) { return lookup(chart, &Attachments::script); }

void ForgetChartAttachments(_chart_* chart, GraphDict_t** object, kwxProc** script) {
  if (object) *object = GetChartOutputObject(chart);
  if (script) *script = GetChartScript(chart);
  attachmentTable().erase(chart);
}
