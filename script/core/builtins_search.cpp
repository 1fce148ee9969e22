// Directory-search built-ins over the search records of interpreter_handles.cpp.
// Illegal handles give the failure values of the tables (0, 0.0 or the empty
// text) after their report.

#include "script/core/interpreter.h"

int kwxProc::Builtin_ffindfirst_1() {
  PushInt(FindFirst(PopText()));
  return 0;
}

int kwxProc::Builtin_ffindnext_1() {
  PushInt(FindNext(PopInt()));
  return 0;
}

int kwxProc::Builtin_ffindclose_1() {
  PushInt(FindClose(PopInt()));
  return 0;
}

int kwxProc::Builtin_ffindname_1() {
  PushStr(FindName(PopInt()));
  return 0;
}

int kwxProc::Builtin_ffindcreate_1() {
  const kwxFindFile* record = FindFileFromHandle(PopInt());
  PushDouble(record ? DateOfSeconds(record->data.createTime) : 0.0);
  return 0;
}

// "ffindaccess*1" gives the last write and "ffindwrite*1" the last access:
// scripts rely on the swap the original made.
int kwxProc::Builtin_ffindaccess_1() {
  const kwxFindFile* record = FindFileFromHandle(PopInt());
  PushDouble(record ? DateOfSeconds(record->data.writeTime) : 0.0);
  return 0;
}

int kwxProc::Builtin_ffindwrite_1() {
  const kwxFindFile* record = FindFileFromHandle(PopInt());
  PushDouble(record ? DateOfSeconds(record->data.accessTime) : 0.0);
  return 0;
}

int kwxProc::Builtin_ffindsize_1() {
  const kwxFindFile* record = FindFileFromHandle(PopInt());
  PushInt(record ? static_cast<std::int32_t>(record->data.sizeBytes) : 0);
  return 0;
}

int kwxProc::Builtin_ffindattrib_1() {
  const kwxFindFile* record = FindFileFromHandle(PopInt());
  PushInt(record ? static_cast<std::int32_t>(record->data.attrib) : 0);
  return 0;
}
