// The rules every native of the Java bridge follows: how it finds its
// interpreter, how texts, numbers and objects cross, how it fails.

#include "bridge/java_natives.h"

#include <cfloat>
#include <vector>

#include "platform/win/codepage.h"

namespace java_bridge {

// Methods are registered one at a time so that a failure concerns a single entry: when the class
// does not declare one of them, the resulting Java exception is cleared and the loop goes on.
// Without the clearing, the next RegisterNatives call would run with an exception pending, which
// JNI does not allow.
void RegisterEach(JNIEnv* env, jclass cls, std::span<const JNINativeMethod> methods) {
  for (const JNINativeMethod& method : methods) {
    if (env->RegisterNatives(cls, &method, 1) != JNI_OK && env->ExceptionCheck()) env->ExceptionClear();
  }
}

// Reads the interpreter id from the static int "ctx". A null class throws without raising a Java
// exception here, whereas a failed field lookup leaves the machine's own exception pending beside
// the C++ one.
std::int32_t ContextIdOfClass(JNIEnv* env, jclass cls) {
  if (!cls) throw NativeFailure();
  jfieldID field = env->GetStaticFieldID(cls, "ctx", "I");
  if (!field) throw NativeFailure();
  return env->GetStaticIntField(cls, field);
}

std::int32_t ContextIdOf(JNIEnv* env, jobject object) {
  if (!object) throw NativeFailure();
  jclass cls = env->GetObjectClass(object);
  const std::int32_t id = ContextIdOfClass(env, cls);
  env->DeleteLocalRef(cls);
  return id;
}

std::int32_t IntFieldOf(JNIEnv* env, jobject object, const char* name) {
  if (!object) throw NativeFailure();
  jclass cls = env->GetObjectClass(object);
  jfieldID field = env->GetFieldID(cls, name, "I");
  // The class reference can go before the field ID is used, because the object itself keeps its
  // class loaded and the ID valid.
  env->DeleteLocalRef(cls);
  if (!field) throw NativeFailure();
  return env->GetIntField(object, field);
}

// --- Texts ----------------------------------------------------------------------------

std::u16string WideTextOf(JNIEnv* env, jstring text) {
  // Null and the empty string both come out as empty text here; callers that must tell them apart
  // use TextOf, which gives nullopt for null.
  if (!text) return {};
  const jsize length = env->GetStringLength(text);
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  static_assert(sizeof(jchar) == sizeof(char16_t));
  // A failure leaves its exception pending; the native's guard sees it.
  env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(wide.data()));
  return wide;
}

std::optional<std::string> TextOf(JNIEnv* env, jstring text) {
  if (!text) return std::nullopt;
  return platform::win::utf16ToUtf8(WideTextOf(env, text));
}

std::string TextOrEmpty(JNIEnv* env, jstring text) { return TextOf(env, text).value_or(std::string()); }

jstring NewWideText(JNIEnv* env, std::u16string_view text) {
  // The length is passed explicitly, so zero characters inside the text are kept.
  jstring result = env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
  if (!result) throw NativeFailure();
  return result;
}

namespace {

// The length of the UTF-8 sequence at the start of bytes, 0 when none is there.
std::size_t utf8SequenceAt(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                           : (lead & 0xF8) == 0xF0   ? 4
                                                                     : 0;
  // A lead byte below 0xC2 could only start an overlong two-byte form. The bytes C3 A9 give 2,
  // while C3 alone at the end of the text gives 0. The caller must pass at least one byte, since
  // the first is read unchecked.
  if (length == 0 || length > bytes.size() || (length == 2 && lead < 0xC2)) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

jstring NewUtf8Text(JNIEnv* env, std::string_view text) {
  // Valid runs are decoded; a stray byte stands for itself, so nothing
  // reaches the machine that it would have to reject.
  std::u16string wide;
  while (!text.empty()) {
    const std::size_t length = utf8SequenceAt(text);
    if (length == 0) {
      // The cast through unsigned char prevents sign extension: a stray E9 becomes U+00E9, not
      // U+FFE9. Only this one byte is dropped, so decoding resumes at the very next one.
      wide += static_cast<char16_t>(static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    wide += platform::win::utf8ToUtf16(text.substr(0, length));
    text.remove_prefix(length);
  }
  return NewWideText(env, wide);
}

// For bytes in the ANSI code page; UTF-8 bytes belong in NewUtf8Text, as the two decode anything
// beyond ASCII differently.
jstring NewPageText(JNIEnv* env, std::string_view text) {
  return NewWideText(env, platform::win::toUtf16(text, platform::win::ansiCodePage()));
}

// --- Objects --------------------------------------------------------------------------

jobject NewWithInt(JNIEnv* env, jclass cls, std::int32_t value) {
  // Zero stands for no object and becomes Java null. It is tested before the class, so a null
  // class is an error only for a nonzero value.
  if (value == 0) return nullptr;
  if (!cls) throw NativeFailure();
  jmethodID constructor = env->GetMethodID(cls, "<init>", "(I)V");
  if (!constructor) throw NativeFailure();
  jobject object = env->NewObject(cls, constructor, static_cast<jint>(value));
  if (!object) throw NativeFailure();
  return object;
}

jobject NewWithInt(JNIEnv* env, const char* className, std::int32_t value) {
  if (value == 0) return nullptr;
  jclass cls = env->FindClass(className);
  if (!cls) throw NativeFailure();
  jobject object = NewWithInt(env, cls, value);
  env->DeleteLocalRef(cls);
  return object;
}

void SetVertex(JNIEnv* env, jobject vertex, double x, double y) {
  if (!vertex) throw NativeFailure();
  jclass cls = env->GetObjectClass(vertex);
  jfieldID xField = env->GetFieldID(cls, "x", "D");
  // The second lookup is skipped after a failed first one, because GetFieldID must not be called
  // with an exception pending. Both IDs are known before either field is written, so a failed
  // lookup never leaves the vertex half changed.
  jfieldID yField = xField ? env->GetFieldID(cls, "y", "D") : nullptr;
  env->DeleteLocalRef(cls);
  if (!xField || !yField) throw NativeFailure();
  env->SetDoubleField(vertex, xField, x);
  env->SetDoubleField(vertex, yField, y);
}

namespace {

// The class name of an object ("java.lang.Integer").
std::string ClassNameOf(JNIEnv* env, jobject object) {
  jclass cls = env->GetObjectClass(object);
  jclass classClass = env->FindClass("java/lang/Class");
  if (!classClass) throw NativeFailure();
  jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
  if (!getName) throw NativeFailure();
  auto name = static_cast<jstring>(env->CallObjectMethod(cls, getName));
  // The pending exception is tested first, since the result of a call that threw has no meaning.
  if (env->ExceptionCheck() || !name) throw NativeFailure();
  std::string result = TextOrEmpty(env, name);
  env->DeleteLocalRef(name);
  env->DeleteLocalRef(classClass);
  env->DeleteLocalRef(cls);
  return result;
}

// The caller supplies the JNI call because each result type has its own function (CallIntMethod,
// CallDoubleMethod); the lookup and the exception check stay common, and the value's type follows
// from the call.
template <class Call>
auto CallUnboxing(JNIEnv* env, jobject object, const char* name, const char* signature, Call call) {
  jclass cls = env->GetObjectClass(object);
  jmethodID method = env->GetMethodID(cls, name, signature);
  env->DeleteLocalRef(cls);
  if (!method) throw NativeFailure();
  auto value = call(method);
  if (env->ExceptionCheck()) throw NativeFailure();
  return value;
}

// Texts handed to the interpreter are cut at its text limit.
constexpr std::size_t kMaxValueChars = 65534;

}  // namespace

// Has three outcomes: Java null gives a default value, a supported class its converted value, and
// any other class nullopt, so callers must not take nullopt for null. Long, Boolean and Character
// are among the classes turned down.
std::optional<kwxVariant> JavaToValue(JNIEnv* env, jobject object) {
  kwxVariant value;
  if (!object) return value;
  const std::string name = ClassNameOf(env, object);
  constexpr std::string_view kPrefix = "java.lang.";
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const std::string_view simple = std::string_view(name).substr(kPrefix.size());
  if (simple == "String") {
    std::u16string text = WideTextOf(env, static_cast<jstring>(object));
    // The limit counts UTF-16 units, not bytes: a text of 70,000 units keeps its first 65,534.
    if (text.size() > kMaxValueChars) text.resize(kMaxValueChars);
    value.InitWideText(text);
  } else if (simple == "Integer" || simple == "Short" || simple == "Byte") {
    value.InitInt(CallUnboxing(env, object, "intValue", "()I",
                               [&](jmethodID method) { return env->CallIntMethod(object, method); }));
  } else if (simple == "Double" || simple == "Float") {
    value.InitDouble(CallUnboxing(env, object, "doubleValue", "()D",
                                  [&](jmethodID method) { return env->CallDoubleMethod(object, method); }));
  } else {
    return std::nullopt;
  }
  return value;
}

namespace {

// NewObjectA reads the argument from a jvalue union, so one helper serves int and double. The
// signature must name the union member the caller filled: "(I)V" with i, "(D)V" with d.
jobject NewBoxed(JNIEnv* env, const char* className, const char* signature, jvalue argument) {
  jclass cls = env->FindClass(className);
  if (!cls) throw NativeFailure();
  jmethodID constructor = env->GetMethodID(cls, "<init>", signature);
  if (!constructor) throw NativeFailure();
  jobject object = env->NewObjectA(cls, constructor, &argument);
  env->DeleteLocalRef(cls);
  if (!object) throw NativeFailure();
  return object;
}

double JavaDoubleConstant(JNIEnv* env, const char* name) {
  jclass cls = env->FindClass("java/lang/Double");
  if (!cls) throw NativeFailure();
  jfieldID field = env->GetStaticFieldID(cls, name, "D");
  if (!field) throw NativeFailure();
  const double value = env->GetStaticDoubleField(cls, field);
  env->DeleteLocalRef(cls);
  return value;
}

}  // namespace

jobject ValueToJava(JNIEnv* env, const kwxVariant& value) {
  jvalue argument{};
  switch (value.Type()) {
    case VT_I2:
    case VT_I4:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      argument.i = value.ToInt();
      return NewBoxed(env, "java/lang/Integer", "(I)V", argument);
    case VT_R4:
    case VT_R8: {
      double number = value.ToDouble();
      // DBL_MAX equals Java's MAX_VALUE, but DBL_MIN is the smallest normal double, about
      // 2.2e-308, and Java's MIN_VALUE the smallest subnormal, about 4.9e-324. The second
      // replacement therefore changes the number, keeping its role as the named minimum. The
      // comparisons are exact, so neighbouring values pass unchanged.
      if (number == DBL_MAX) number = JavaDoubleConstant(env, "MAX_VALUE");
      else if (number == DBL_MIN) number = JavaDoubleConstant(env, "MIN_VALUE");
      argument.d = number;
      return NewBoxed(env, "java/lang/Double", "(D)V", argument);
    }
    case VT_BSTR: return NewWideText(env, value.ToWideString());
    // Types without a Java counterpart here become null without an exception, so Java cannot tell
    // them from a missing value.
    default: return nullptr;
  }
}

}  // namespace java_bridge
