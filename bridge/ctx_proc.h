#pragma once
// CtxProc: the chart-context layer of the interpreter chain, between the
// database layer and the automation layer. Its table of built-ins starts at
// the id base 0x101400; the chart built-ins are added with the chart-context
// work, and until then every id passes down.

#include <cstdint>
#include <span>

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
};
