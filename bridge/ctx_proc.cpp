#include "bridge/ctx_proc.h"

std::span<const char* const> CtxProc::BuiltinNames() { return {}; }

int CtxProc::ResolveUnknownName(std::string_view) { return -1; }

void CtxProc::RegisterBuiltins() {
  kwxComDB::RegisterBuiltins();
  RegisterTable(kCtxBase, BuiltinNames());
}

int CtxProc::CallBuiltin(int id) { return kwxComDB::CallBuiltin(id); }
