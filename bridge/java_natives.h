#pragma once
// What every native of the Java bridge shares: finding its interpreter, the
// crossing of texts, numbers and objects, the registration of a class's
// natives, and the guard that turns any failure into the native's failure
// value with no Java exception left pending. Private to the bridge.

#include <jni.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/application_proc.h"
#include "bridge/builtin_call.h"
#include "bridge/java_host.h"

namespace java_bridge {

inline constexpr const char* kChartClass = "zizedovive/Chart";

// A JNI boolean of an operation's result: true when it is not 0.
inline jboolean Truth(std::int64_t value) { return value != 0 ? JNI_TRUE : JNI_FALSE; }

// Thrown inside a native to give its failure value.
struct NativeFailure : std::exception {};

// One entry of a class's table of natives.
#define KW_NATIVE(name, signature, function) \
  JNINativeMethod { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(&function) }

// Registers each method on its own, so a class that declares only some of
// them still gets those (a missing one leaves no exception pending).
void RegisterEach(JNIEnv* env, jclass cls, std::span<const JNINativeMethod> methods);
// The natives of each bridge class, registered as the host finds the class.
void RegisterContextNatives(JNIEnv* env, jclass cls);
void RegisterConsoleStreamNatives(JNIEnv* env, jclass cls);
void RegisterDictNatives(JNIEnv* env, jclass cls);
void RegisterChartNatives(JNIEnv* env, jclass cls);
void RegisterApplicationNatives(JNIEnv* env, jclass cls);

// The interpreter id in the static int field "ctx" of a class (inherited
// fields count); NativeFailure when there is none.
std::int32_t ContextIdOfClass(JNIEnv* env, jclass cls);
std::int32_t ContextIdOf(JNIEnv* env, jobject object);
// An int field of an object ("ch" of a chart, "ds" of a dictionary);
// NativeFailure for a null object or a missing field.
std::int32_t IntFieldOf(JNIEnv* env, jobject object, const char* name);

// NativeFailure when a JNI call before left a Java exception pending.
inline void NoPending(JNIEnv* env) {
  if (env->ExceptionCheck()) throw NativeFailure();
}

// The interpreter work of a native, on the document's thread; the result
// of work(ApplicationProc&). NativeFailure when the id names no interpreter.
template <class Work>
auto WithInterpreter(std::int32_t id, Work&& work) {
  using Result = decltype(work(std::declval<ApplicationProc&>()));
  std::optional<Result> result;
  JavaHost::Instance().OnDocumentThread([&] {
    ApplicationProc* interpreter = JavaHost::Instance().InterpreterOf(id);
    if (!interpreter) throw NativeFailure();
    result.emplace(work(*interpreter));
  });
  return std::move(*result);
}

// Runs a native's body; any failure inside (a NativeFailure, an exception of
// an interpreter operation in error mode 3, a Java exception raised by a JNI
// call) gives the failure value, and no Java exception stays pending.
template <class Result, class Body>
Result Guarded(JNIEnv* env, Result failure, Body&& body) {
  Result result = failure;
  try {
    result = body();
  } catch (...) {
    result = failure;
  }
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    result = failure;
  }
  return result;
}

// --- Texts ----------------------------------------------------------------------
// A Java string as UTF-8; nothing for null. A failing read leaves its Java
// exception pending (NoPending then refuses to go on).
std::optional<std::string> TextOf(JNIEnv* env, jstring text);
// The same with null read as an empty text.
std::string TextOrEmpty(JNIEnv* env, jstring text);
std::u16string WideTextOf(JNIEnv* env, jstring text);
// New Java strings of UTF-16, UTF-8 (a byte that is no UTF-8 read as
// Latin-1) and page-coded text (the process's legacy page).
jstring NewWideText(JNIEnv* env, std::u16string_view text);
jstring NewUtf8Text(JNIEnv* env, std::string_view text);
jstring NewPageText(JNIEnv* env, std::string_view text);

// --- Objects --------------------------------------------------------------------
// A new object of a class through its "(I)V" constructor; null for 0.
jobject NewWithInt(JNIEnv* env, jclass cls, std::int32_t value);
jobject NewWithInt(JNIEnv* env, const char* className, std::int32_t value);
// Writes the doubles "x" and "y" of a vertex object (looked up in its class).
void SetVertex(JNIEnv* env, jobject vertex, double x, double y);

// A Java object as a script value: null the empty value; String a text;
// Integer, Short, Byte an integer; Double, Float a real. Nothing for any
// other class.
std::optional<kwxVariant> JavaToValue(JNIEnv* env, jobject object);
// A script value as a boxed Java object (Integer, Double, String), else null.
// The largest double becomes Double.MAX_VALUE, the smallest normal double
// Double.MIN_VALUE, as Java programs test for them.
jobject ValueToJava(JNIEnv* env, const kwxVariant& value);

}  // namespace java_bridge
