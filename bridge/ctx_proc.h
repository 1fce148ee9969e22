#pragma once
// CtxProc: the chart-context layer of the interpreter chain, between the
// database layer and the automation layer. Its table of built-ins starts at
// the id base 0x101400; the chart built-ins are added with the chart-context
// work, and until then every id passes down.

#include <cstdint>
#include <span>

#include "bridge/script_document.h"
#include "script/db/kwx_com_db.h"

class CtxProc : public kwxComDB {
 public:
  static constexpr std::int32_t kCtxBase = 0x101400;

  static std::span<const char* const> BuiltinNames();

  int ResolveUnknownName(std::string_view name) override;
  void RegisterBuiltins() override;
  int CallBuiltin(int id) override;

  // Called by the host before a run: per-run state starts afresh.
  virtual void PrepareRun() {}

  // The document whose charts this interpreter's scripts see (null: none).
  void SetDocument(ScriptDocument* document) { m_document = document; }
  ScriptDocument* GetDocument() const { return m_document; }
  // True when the handle names a chart of the document (either chart context).
  bool IsDatasetHandle(std::uint32_t handle) const;
  // The chart of a dataset handle, or null after "illegal dataset handle: %x"
  // reported by the error mode.
  _chart_* DatasetOf(std::uint32_t handle);

 protected:
  // A failure of this layer, reported by the error mode with this table.
  void ReportCtxError(std::string message);

 private:
  ScriptDocument* m_document = nullptr;
};
