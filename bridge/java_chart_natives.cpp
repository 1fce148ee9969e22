// The natives of the chart class: one object per dataset, its handle in the
// field "ch". Most run the script built-in they stand for, with the handle
// first and their own arguments after it, so a Java program and a script
// see the same checks, reports and results; the rest work on the chart
// through the operations those built-ins share. The handle and every
// feature and element number are checked as the built-ins check them.

#include <algorithm>
#include <cmath>
#include <climits>
#include <vector>

#include "bridge/java_natives.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_links.h"

namespace java_bridge {
namespace chart_class {
namespace {

using Argument = kwxProc::BuiltinArgument;

// The slash form is what FindClass takes. CalcCog needs the name because it builds a vertex
// itself; the other natives fill a vertex the caller passed in. KW_VERTEX below repeats the same
// class as a signature, so a rename has to touch both.
constexpr const char* kVertexClass = "zizedovive/Vertex";
// "No depth" for the edge built-ins that take one.
constexpr std::int32_t kNoDepth = 0x7FFFFFFF;

// The three overloads let a parameter pack be turned into arguments with one expression. The two
// numeric ones ignore the environment, which is why code running inside the work may pass nullptr
// for it.
Argument ArgumentOf(JNIEnv*, jint value) {
  Argument argument;
  argument.value.InitInt(value);
  return argument;
}

Argument ArgumentOf(JNIEnv*, jdouble value) {
  Argument argument;
  argument.value.InitDouble(value);
  return argument;
}

// Unlike the numeric overloads this one reads a Java string through the environment, so it has to
// run before the work is handed to the interpreter, never inside it.
Argument ArgumentOf(JNIEnv* env, jstring text) {
  Argument argument;
  argument.value.InitWideText(WideTextOf(env, text));
  return argument;
}

// A slot the built-in writes to. It takes a place in the argument list like any input, so it
// counts toward the number after the star in a built-in's name.
Argument Output() {
  Argument argument;
  argument.output = true;
  return argument;
}

// A real as an int, truncated toward zero and held within the int range.
std::int32_t TruncatedToInt(double value) {
  // NaN is taken out first because std::clamp would pass it through and casting it to an int is
  // undefined. The clamp does the same job for large values: 3.9 gives 3, -3.9 gives -3 and 1e12
  // gives 2147483647.
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, double{INT_MIN}, double{INT_MAX}));
}

// A depth rounded half away from zero, within the int range.
jint RoundedDepth(double depth) {
  // NaN becomes depth 0 here, since neither the rounding nor the clamp below would remove it
  // before the cast.
  if (std::isnan(depth)) return 0;
  // Rounding comes before the clamp, so 2.5 gives 3 and -2.5 gives -3, and a depth outside the int
  // range ends at the nearest limit.
  return static_cast<jint>(std::clamp(std::round(depth), double{INT_MIN}, double{INT_MAX}));
}

// The work of a native of a chart object on its interpreter, given the
// object's dataset handle. No JNI call may happen inside the work: it can
// run on the document's thread.
template <class Work>
auto OnChart(JNIEnv* env, jobject self, Work&& work) {
  // Everything that needs the environment is read here, on the calling thread, because a JNIEnv is
  // valid only on its own thread and the work may run on another.
  const std::int32_t handle = IntFieldOf(env, self, "ch");
  const std::int32_t context = ContextIdOf(env, self);
  NoPending(env);
  // The work's result comes back through WithInterpreter, so the work is over when this returns.
  // That is what lets callers capture their locals by reference and read outputs afterwards. The
  // cast keeps the bits of the Java int.
  return WithInterpreter(context, [&](ApplicationProc& proc) { return work(proc, static_cast<std::uint32_t>(handle)); });
}

// The result of a built-in with the dataset handle before the arguments;
// outputs come back in place. NativeFailure when the built-in failed.
kwxVariant CallWithHandle(ApplicationProc& proc, BuiltinCall builtin, std::uint32_t handle,
                          std::vector<Argument>& arguments) {
  // The handle is in the vector only for the length of the call. For CalcCog the built-in sees
  // handle, feature, output, output, four arguments as in "chCalcCOG*4", while the caller keeps
  // its own three.
  arguments.insert(arguments.begin(), ArgumentOf(nullptr, static_cast<jint>(handle)));
  std::optional<kwxVariant> result = proc.CallBuiltinById(builtin.id, arguments);
  // Taking the handle out again restores the caller's numbering, so an output put at index 1 is
  // read at index 1. It happens before the failure test, so the vector is also restored when the
  // built-in gave no result.
  arguments.erase(arguments.begin());
  // No result at all means the call failed and is thrown. A result of 0 is an ordinary answer,
  // which each caller interprets for itself.
  if (!result) throw NativeFailure();
  return std::move(*result);
}

// For a built-in that creates a dataset, where there is no handle yet to put first. The arguments
// go in exactly as the caller listed them.
kwxVariant CallWithoutHandle(ApplicationProc& proc, BuiltinCall builtin, std::vector<Argument>& arguments) {
  std::optional<kwxVariant> result = proc.CallBuiltinById(builtin.id, arguments);
  if (!result) throw NativeFailure();
  return std::move(*result);
}

// The built-in's integer result for the native's arguments and outputs.
std::int32_t ChartBuiltin(JNIEnv* env, jobject self, BuiltinCall builtin, std::vector<Argument>& arguments) {
  // The result is reduced to an int inside the work. Outputs stay in the caller's vector, which it
  // reads, and turns into Java values if needed, only after this has returned.
  return OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
    return CallWithHandle(proc, builtin, handle, arguments).ToInt();
  });
}

// --- Natives of one shape, by the built-in they run ---------------------------------------

template <BuiltinCall kBuiltin, class... Args>
jint JNICALL IntNative(JNIEnv* env, jobject self, Args... args) {
  // Args are the Java parameters after the object. Each is converted before ChartBuiltin starts,
  // since a string needs JNI, and the braces keep the conversions in left to right order, which is
  // the order the built-in expects.
  return Guarded<jint>(env, 0, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, args)...};
    return ChartBuiltin(env, self, kBuiltin, arguments);
  });
}

// Any result other than 0 becomes JNI_TRUE, so a count or an element number also reads as success.
// LowByteNative below treats the same results differently, so the two can't be swapped freely.
template <BuiltinCall kBuiltin, class... Args>
jboolean JNICALL BoolNative(JNIEnv* env, jobject self, Args... args) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, args)...};
    return ChartBuiltin(env, self, kBuiltin, arguments) != 0 ? JNI_TRUE : JNI_FALSE;
  });
}

// A boolean of the result's low byte, as the built-in's result is handed on.
template <BuiltinCall kBuiltin, class... Args>
jboolean JNICALL LowByteNative(JNIEnv* env, jobject self, Args... args) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, args)...};
    // Only the low eight bits count: 256 gives 0 here but JNI_TRUE in BoolNative, and 2 stays 2
    // instead of becoming 1.
    return static_cast<jboolean>(ChartBuiltin(env, self, kBuiltin, arguments) & 0xFF);
  });
}

// A script array's integers, the array freed; empty for handle 0.
std::optional<std::vector<jint>> TakeArray(ApplicationProc& proc, std::int32_t array) {
  // Handle 0 is kept apart from an array without items. The first ends as a Java null in
  // NewIntArray, the second as a Java array of length 0.
  if (array == 0) return std::nullopt;
  std::vector<jint> values;
  const int count = proc.ArrayCount(array);
  // Script arrays are numbered from 1, so a count of 3 reads items 1, 2 and 3 into positions 0, 1
  // and 2. The values have to be copied before the array is freed on the next line.
  for (int k = 1; k <= count; ++k) values.push_back(proc.ArrayItem(array, k).ToInt());
  proc.FreeArray(array);
  return values;
}

// Must be called outside the work, because it creates a Java object. Callers therefore carry the
// plain vector out of OnChart first.
jintArray NewIntArray(JNIEnv* env, const std::optional<std::vector<jint>>& values) {
  if (!values) return nullptr;
  jintArray array = env->NewIntArray(static_cast<jsize>(values->size()));
  // JNI answers null when the array can't be allocated. Stopping here keeps the copy below from
  // using a null array.
  if (!array) throw NativeFailure();
  env->SetIntArrayRegion(array, 0, static_cast<jsize>(values->size()), values->data());
  NoPending(env);
  return array;
}

// A native whose built-in answers a script array: a Java int array of it.
template <BuiltinCall kBuiltin, class... Args>
jintArray JNICALL ArrayNative(JNIEnv* env, jobject self, Args... args) {
  return Guarded<jintArray>(env, nullptr, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, args)...};
    // The script array is drained and freed inside the work, on the interpreter that owns it. Only
    // the copied integers cross back to the calling thread, where the Java array is made.
    const auto values = OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
      return TakeArray(proc, CallWithHandle(proc, kBuiltin, handle, arguments).ToInt());
    });
    return NewIntArray(env, values);
  });
}

// A native whose built-in writes one variable: that value, or nothing when
// the built-in answered 0.
template <class... Args>
std::optional<kwxVariant> OutputOf(JNIEnv* env, jobject self, BuiltinCall builtin, Args... args) {
  // The output goes last, so it can be read with back() whatever the number of arguments. This
  // relies on CallWithHandle having removed the handle and left the order alone.
  std::vector<Argument> arguments{ArgumentOf(env, args)..., Output()};
  // The output is looked at only when the built-in answered something other than 0. TextNative and
  // ValueNative turn the empty result into a Java null, ElementNative into 0.
  if (ChartBuiltin(env, self, builtin, arguments) == 0) return std::nullopt;
  return arguments.back().value;
}

template <BuiltinCall kBuiltin, class... Args>
jstring JNICALL TextNative(JNIEnv* env, jobject self, Args... args) {
  return Guarded<jstring>(env, nullptr, [&]() -> jstring {
    const std::optional<kwxVariant> text = OutputOf(env, self, kBuiltin, args...);
    // The variant is turned into a Java string here, after OutputOf has left the interpreter,
    // because creating the string is a JNI call.
    return text ? NewWideText(env, text->ToWideString()) : nullptr;
  });
}

template <BuiltinCall kBuiltin, class... Args>
jobject JNICALL ValueNative(JNIEnv* env, jobject self, Args... args) {
  return Guarded<jobject>(env, nullptr, [&]() -> jobject {
    const std::optional<kwxVariant> value = OutputOf(env, self, kBuiltin, args...);
    // A Java null means the built-in answered 0. Otherwise the Java type of the object depends on
    // what the variant holds, which is why the Java method is declared to return Object.
    return value ? ValueToJava(env, *value) : nullptr;
  });
}

// A native whose built-in writes an element number: it, 0 on failure.
template <BuiltinCall kBuiltin, class... Args>
jint JNICALL ElementNative(JNIEnv* env, jobject self, Args... args) {
  return Guarded<jint>(env, 0, [&]() -> jint {
    const std::optional<kwxVariant> element = OutputOf(env, self, kBuiltin, args...);
    return element ? element->ToInt() : 0;
  });
}

// A native whose built-in writes two reals into a vertex.
template <BuiltinCall kBuiltin, class... Args>
jboolean VertexNative(JNIEnv* env, jobject self, Args... args, jobject vertex) {
  // The pack is not the last parameter, so the compiler can't deduce it. The table has to spell
  // out the argument types, as in VertexNative<"chGetNodeXY*4", jint>.
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, args)..., Output(), Output()};
    // On 0 the vertex is left as the caller passed it, so its old coordinates don't signal a
    // result. The boolean has to be checked first.
    if (ChartBuiltin(env, self, kBuiltin, arguments) == 0) return JNI_FALSE;
    // The number of inputs is also the index of the first output. With two reals, as for map2geo,
    // the outputs are at 2 and 3; with one int, as for getNodeXY, they are at 1 and 2.
    SetVertex(env, vertex, arguments[sizeof...(Args)].value.ToDouble(),
              arguments[sizeof...(Args) + 1].value.ToDouble());
    return JNI_TRUE;
  });
}

// A native whose built-in writes a box into two vertices.
template <BuiltinCall kBuiltin>
jboolean JNICALL BorderNative(JNIEnv* env, jobject self, jint element, jobject low, jobject high) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    // The element is at index 0 and the four outputs at 1 to 4: the first pair goes to the low
    // vertex, the second to the high one. With the handle this makes the six arguments of
    // "chEdgeBorder*6".
    std::vector<Argument> arguments{ArgumentOf(env, element), Output(), Output(), Output(), Output()};
    if (ChartBuiltin(env, self, kBuiltin, arguments) == 0) return JNI_FALSE;
    SetVertex(env, low, arguments[1].value.ToDouble(), arguments[2].value.ToDouble());
    SetVertex(env, high, arguments[3].value.ToDouble(), arguments[4].value.ToDouble());
    return JNI_TRUE;
  });
}

// Writes "i" and "flag" of an element reference object.
void SetReference(JNIEnv* env, jobject reference, jint index, jint flags) {
  // The fields are looked up on the object's own class. The Java methods declare the parameter as
  // Object, so any class with an int "i" and a short "flag" will do.
  jclass cls = env->GetObjectClass(reference);
  jfieldID indexField = env->GetFieldID(cls, "i", "I");
  // A failed lookup leaves a Java exception pending, and no further lookup may be made then, so
  // the second one is skipped.
  jfieldID flagField = indexField ? env->GetFieldID(cls, "flag", "S") : nullptr;
  // The field ids stay valid without this local reference, because the object itself keeps its
  // class loaded.
  env->DeleteLocalRef(cls);
  if (!indexField || !flagField) throw NativeFailure();
  env->SetIntField(reference, indexField, index);
  // Only the low byte is stored, so the Java short is between 0 and 255 and never negative: 0x1FF
  // and -1 both arrive as 255.
  env->SetShortField(reference, flagField, static_cast<jshort>(flags & 0xFF));
}

// A native whose built-in answers a count and writes the reference at a
// position: the count; the reference object (null allowed) filled when
// the count is not 0.
template <BuiltinCall kBuiltin, class... Args>
jint JNICALL ReferenceNative(JNIEnv* env, jobject self, Args... args, jobject reference) {
  return Guarded<jint>(env, 0, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, args)..., Output(), Output()};
    const std::int32_t count = ChartBuiltin(env, self, kBuiltin, arguments);
    // The count is returned whether or not a reference object was given, so a caller can pass null
    // just to learn the count. With a count of 0 the object keeps its old fields.
    if (count != 0 && reference)
      SetReference(env, reference, arguments[sizeof...(Args)].value.ToInt(),
                   arguments[sizeof...(Args) + 1].value.ToInt());
    return count;
  });
}

// --- Natives of their own -------------------------------------------------------------------

jobject JNICALL CrtDscuChart(JNIEnv* env, jobject self, jstring name, jint dictionary, jdouble scale,
                             jdouble centreLat, jdouble centreLon, jdouble latCell, jdouble lonCell, jstring datum,
                             jdouble value9) {
  return Guarded<jobject>(env, nullptr, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, name),     ArgumentOf(env, dictionary), ArgumentOf(env, scale),
                                    ArgumentOf(env, centreLat), ArgumentOf(env, centreLon),  ArgumentOf(env, latCell),
                                    ArgumentOf(env, lonCell),   ArgumentOf(env, datum),      ArgumentOf(env, value9)};
    // The object's dataset plays no part, only the interpreter it belongs to. That is why this
    // goes to WithInterpreter directly and doesn't read "ch" through OnChart.
    const std::int32_t context = ContextIdOf(env, self);
    NoPending(env);
    const std::int32_t handle = WithInterpreter(context, [&](ApplicationProc& proc) {
      // The nine arguments are the Java parameters in their own order with no handle in front,
      // matching the number in the built-in's name.
      return CallWithoutHandle(proc, "chCrtDSCUDataset*9", arguments).ToInt();
    });
    return NewWithInt(env, kChartClass, handle);
  });
}

jobject JNICALL Duplicate(JNIEnv* env, jobject self, jstring name) {
  return Guarded<jobject>(env, nullptr, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, name)};
    // The integer that comes back is the handle of the copy and goes into a new Java chart object.
    // The object the method was called on keeps its own handle.
    return NewWithInt(env, kChartClass, ChartBuiltin(env, self, "chDuplicate*2", arguments));
  });
}

jboolean JNICALL SetProperty(JNIEnv* env, jobject self, jint property, jobject value) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    std::optional<kwxVariant> converted = JavaToValue(env, value);
    // A Java value that can't be converted to a script value ends the call with false before the
    // built-in is run, so the property is not touched.
    if (!converted) return JNI_FALSE;
    std::vector<Argument> arguments{ArgumentOf(env, property), Argument{std::move(*converted)}};
    return ChartBuiltin(env, self, "chSetProperty*3", arguments) != 0 ? JNI_TRUE : JNI_FALSE;
  });
}

jint JNICALL SetGeoUnits(JNIEnv* env, jobject self, jint mode) {
  return Guarded<jint>(env, 0, [&] {
    // The mode is the interpreter's: no dataset takes part.
    return OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t) { return proc.SetUnitsMode(mode); });
  });
}

jboolean JNICALL FullSplit(JNIEnv* env, jobject self) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    return OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
      _chart_* chart = proc.DatasetOf(handle);
      // DatasetOf gives null for a handle it doesn't accept, and the native then answers false
      // without splitting.
      if (!chart) return JNI_FALSE;
      // Only kChSplitDone counts as success; every other outcome of the split reads as false in
      // Java, with no way to tell them apart.
      return ch_FullSplit(chart) == kChSplitDone ? JNI_TRUE : JNI_FALSE;
    });
  });
}

// The Java int array as a new script array; 0 for null.
std::optional<std::vector<std::int32_t>> IntsOf(JNIEnv* env, jintArray array) {
  // This step only copies the elements into memory the work can use. CutNative makes the script
  // array from them later, inside the work. A null array gives no vector, an empty one gives an
  // empty vector.
  if (!array) return std::nullopt;
  std::vector<std::int32_t> values(static_cast<std::size_t>(env->GetArrayLength(array)));
  // The cast is sound because a jint is a signed 32-bit integer on every platform, though it may
  // be a different type of the same size from std::int32_t.
  env->GetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), reinterpret_cast<jint*>(values.data()));
  NoPending(env);
  return values;
}

// Both Java arrays are copied on the calling thread. The script arrays are then created, used and
// freed within one piece of work, so they don't outlive the call.
jboolean CutNative(JNIEnv* env, jobject self, BuiltinCall builtin, jintArray edges, jintArray features, jint mode) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    const auto edgeValues = IntsOf(env, edges);
    const auto featureValues = IntsOf(env, features);
    return OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
      // Null and empty stay different for the built-in: a null Java array is passed as handle 0,
      // an empty one as the handle of an array with no items.
      const std::int32_t edgeArray = edgeValues ? proc.NewHandleArray(*edgeValues, true) : 0;
      const std::int32_t featureArray = featureValues ? proc.NewHandleArray(*featureValues, true) : 0;
      // These are all plain integers, so the numeric overload is chosen and the missing
      // environment is not used. The script arrays travel as their handles.
      std::vector<Argument> arguments{ArgumentOf(nullptr, edgeArray), ArgumentOf(nullptr, featureArray),
                                      ArgumentOf(nullptr, mode)};
      // The arrays go whatever the cut does.
      struct Free {
        ApplicationProc& proc;
        std::int32_t first, second;
        // The destructor runs after the result has been computed, and also when CallWithHandle
        // throws. Freeing the arrays before the call would leave the built-in with dead handles.
        ~Free() {
          proc.FreeArray(first);
          proc.FreeArray(second);
        }
      } free{proc, edgeArray, featureArray};
      return CallWithHandle(proc, builtin, handle, arguments).ToInt() != 0 ? JNI_TRUE : JNI_FALSE;
    });
  });
}

// This and Cut2 differ only in the built-in they name; the handling of arrays, mode and result is
// shared.
jboolean JNICALL Cut(JNIEnv* env, jobject self, jintArray edges, jintArray features, jint mode) {
  return CutNative(env, self, "chCut*4", edges, features, mode);
}

jboolean JNICALL Cut2(JNIEnv* env, jobject self, jintArray edges, jintArray features, jint mode) {
  return CutNative(env, self, "chCut2*4", edges, features, mode);
}

jobject JNICALL CalcCog(JNIEnv* env, jobject self, jint feature) {
  return Guarded<jobject>(env, nullptr, [&]() -> jobject {
    std::vector<Argument> arguments{ArgumentOf(env, feature), Output(), Output()};
    // Null tells Java that no centre was computed, so a vertex is created only once both outputs
    // hold a result.
    if (ChartBuiltin(env, self, "chCalcCOG*4", arguments) == 0) return nullptr;
    jclass cls = env->FindClass(kVertexClass);
    // The constructor is looked up only if the class was found. The signature asks for one taking
    // two doubles and must match the Java class exactly.
    jmethodID constructor = cls ? env->GetMethodID(cls, "<init>", "(DD)V") : nullptr;
    if (!constructor) throw NativeFailure();
    jobject vertex = env->NewObject(cls, constructor, arguments[1].value.ToDouble(), arguments[2].value.ToDouble());
    env->DeleteLocalRef(cls);
    return vertex;
  });
}

// The built-in takes a depth but the Java method has none, so kNoDepth fills the sixth place.
// IncEdge3d is the variant that passes a real depth.
jint JNICALL IncEdge(JNIEnv* env, jobject self, jint edge, jint position, jdouble x, jdouble y) {
  return IntNative<"chIncEdge*6">(env, self, edge, position, x, y, kNoDepth);
}

// Fills the depth place like IncEdge but hands on the low byte of the result, since Java expects a
// boolean here and not a number.
jboolean JNICALL EdiEdge(JNIEnv* env, jobject self, jint edge, jint position, jdouble x, jdouble y) {
  return LowByteNative<"chEdiEdge*6">(env, self, edge, position, x, y, kNoDepth);
}

// One built-in call gives both ends, at index 1 for the beginning and 2 for the end, and the flag
// picks one. 0 means the call had no answer.
jint EdgeEnd(JNIEnv* env, jobject self, jint edge, bool begin) {
  return Guarded<jint>(env, 0, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, edge), Output(), Output()};
    if (ChartBuiltin(env, self, "chGetEdgeBegEnd*4", arguments) == 0) return 0;
    return arguments[begin ? 1 : 2].value.ToInt();
  });
}

jint JNICALL GetEdgeBeg(JNIEnv* env, jobject self, jint edge) { return EdgeEnd(env, self, edge, true); }
jint JNICALL GetEdgeEnd(JNIEnv* env, jobject self, jint edge) { return EdgeEnd(env, self, edge, false); }

// Close to VertexNative, but Java gets the built-in's integer itself instead of a boolean, and a
// null vertex is allowed for callers that want just that number.
jint JNICALL GetEdgeXy(JNIEnv* env, jobject self, jint edge, jint position, jobject vertex) {
  return Guarded<jint>(env, 0, [&] {
    std::vector<Argument> arguments{ArgumentOf(env, edge), ArgumentOf(env, position), Output(), Output()};
    const std::int32_t result = ChartBuiltin(env, self, "chGetEdgeXY*5", arguments);
    if (result != 0 && vertex) SetVertex(env, vertex, arguments[2].value.ToDouble(), arguments[3].value.ToDouble());
    return result;
  });
}

// Java passes the depth as a real while the built-in is given an integer, so 12.5 is stored as 13.
// The two coordinates go through unrounded.
jint JNICALL CrtEdge3d(JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble depth) {
  return IntNative<"chCrtEdge3D*4">(env, self, x, y, RoundedDepth(depth));
}

jint JNICALL IncEdge3d(JNIEnv* env, jobject self, jint edge, jint position, jdouble x, jdouble y, jdouble depth) {
  return IntNative<"chIncEdge3D*6">(env, self, edge, position, x, y, RoundedDepth(depth));
}

jdouble JNICALL GetEdgeDepth(JNIEnv* env, jobject self, jint edge, jint index) {
  return Guarded<jdouble>(env, 0.0, [&] {
    // The built-in writes x, y and depth to indexes 2, 3 and 4. All three slots are needed to
    // reach its six arguments, though only the last is used.
    std::vector<Argument> arguments{ArgumentOf(env, edge), ArgumentOf(env, index), Output(), Output(), Output()};
    // 0.0 stands both for no answer and for a depth that is really 0, so a caller can't tell them
    // apart from the value alone.
    if (ChartBuiltin(env, self, "chGetEdgeXYZ*6", arguments) == 0) return 0.0;
    return static_cast<double>(arguments[4].value.ToInt());
  });
}

// --- Attributes -------------------------------------------------------------------------------

// The work on the chart of a checked handle (null: a report was made).
template <class Result, class Work>
Result OnCheckedChart(JNIEnv* env, jobject self, Result failure, Work&& work) {
  // The same failure value serves a rejected handle and a failed guard. Callers name Result
  // explicitly, so that constants such as JNI_FALSE take the native's return type. The work gets a
  // chart that isn't null and, like any work of OnChart, must not use JNI.
  return Guarded<Result>(env, failure, [&] {
    return OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
      _chart_* chart = proc.DatasetOf(handle);
      return chart ? work(proc, chart) : failure;
    });
  });
}

jintArray JNICALL GetAttrList(JNIEnv* env, jobject self, jint feature, jint code) {
  return Guarded<jintArray>(env, nullptr, [&] {
    const auto values = OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
      // Left without a value when the handle or the attribute read fails, which gives a Java null.
      // A successful read of an empty list gives an array of length 0.
      std::optional<std::vector<jint>> elements;
      std::vector<int> list;
      // The chart is tested first, so AttrListOf is not reached with a null one. It fills a vector
      // of int, which is copied because jint can be another type on some platforms.
      if (_chart_* chart = proc.DatasetOf(handle); chart && proc.AttrListOf(chart, feature, code, list))
        elements.emplace(list.begin(), list.end());
      return elements;
    });
    return NewIntArray(env, values);
  });
}

jstring JNICALL GetAttrText(JNIEnv* env, jobject self, jint feature, jint code) {
  return Guarded<jstring>(env, nullptr, [&]() -> jstring {
    const auto text = OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
      kwxVariant out;
      _chart_* chart = proc.DatasetOf(handle);
      // The text leaves the work as a wide string of its own, and the variant stays inside. A
      // rejected handle and a failed read both end as null in Java.
      return chart && proc.GetAttrTextOf(chart, feature, code, out) ? std::optional(out.ToWideString())
                                                                     : std::nullopt;
    });
    return text ? NewWideText(env, *text) : nullptr;
  });
}

jboolean JNICALL SetAttrText(JNIEnv* env, jobject self, jint feature, jint code, jstring text) {
  // A null text is refused before the handle is even looked at, so it neither clears the attribute
  // nor causes a report about the dataset.
  if (!text) return JNI_FALSE;
  // The conversion needs JNI and so comes before OnCheckedChart; the work below only sees the
  // converted string.
  const std::u16string wide = WideTextOf(env, text);
  return OnCheckedChart<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc, _chart_* chart) {
    return proc.SetAttrTextOf(chart, feature, code, wide) ? JNI_TRUE : JNI_FALSE;
  });
}

jint JNICALL GetAttrInt(JNIEnv* env, jobject self, jint feature, jint code, jint absent, jint null) {
  // The absent value is also the answer for a rejected handle, so a caller can't tell that case
  // from a missing attribute.
  return OnCheckedChart<jint>(env, self, absent, [&](ApplicationProc& proc, _chart_* chart) {
    // The number travels as a double. That is exact for every 32-bit integer, so the absent and
    // null values come back unchanged, while a real attribute value of 7.9 is cut to 7.
    return TruncatedToInt(proc.AttrNumberOf(chart, feature, code, absent, null));
  });
}

jdouble JNICALL GetAttrReal(JNIEnv* env, jobject self, jint feature, jint code, jdouble absent, jdouble null) {
  // The same read as GetAttrInt without the truncation, so the fraction is kept. Here too a
  // rejected handle gives the absent value.
  return OnCheckedChart<jdouble>(env, self, absent, [&](ApplicationProc& proc, _chart_* chart) {
    return proc.AttrNumberOf(chart, feature, code, absent, null);
  });
}

// The value converted to the attribute's type and stored, as the built-in
// "chSetAttrValue*4" does it.
jboolean StoreValue(JNIEnv* env, jobject self, jint feature, jint code, const kwxVariant& value) {
  return OnCheckedChart<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc, _chart_* chart) {
    return proc.SetAttrValueOf(chart, feature, code, value) ? JNI_TRUE : JNI_FALSE;
  });
}

jboolean JNICALL SetAttrInt(JNIEnv* env, jobject self, jint feature, jint code, jint value) {
  // The argument helper is used only to make a variant of integer type. Fitting it to the
  // attribute's own type is left to StoreValue, so an integer can also be given for an attribute
  // of another type.
  return StoreValue(env, self, feature, code, ArgumentOf(env, value).value);
}

jboolean JNICALL SetAttrReal(JNIEnv* env, jobject self, jint feature, jint code, jdouble value) {
  return StoreValue(env, self, feature, code, ArgumentOf(env, value).value);
}

jboolean JNICALL SetAttrValue(JNIEnv* env, jobject self, jint feature, jint code, jobject value) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    // Converted before StoreValue starts its work, because reading the Java object needs JNI. A
    // value with no script counterpart gives false and leaves the attribute alone.
    const std::optional<kwxVariant> converted = JavaToValue(env, value);
    return converted ? StoreValue(env, self, feature, code, *converted) : JNI_FALSE;
  });
}

jstring JNICALL PrintS57Id(JNIEnv* env, jobject self, jint kind, jint index) {
  return Guarded<jstring>(env, nullptr, [&]() -> jstring {
    const auto text = OnChart(env, self, [&](ApplicationProc& proc, std::uint32_t handle) {
      kwxVariant out;
      // Only the low four bits of the kind are used, so 0x12 is taken as 2. The handle is passed
      // on as it is, without DatasetOf being called here first.
      return proc.PrintIdentifier(handle, kind & 0xF, index, out) ? std::optional(out.ToWideString()) : std::nullopt;
    });
    return text ? NewWideText(env, *text) : nullptr;
  });
}

// --- Feature geometry -------------------------------------------------------------------------

jboolean JNICALL UnlinkSpatial(JNIEnv* env, jobject self, jint feature) {
  return OnCheckedChart<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc, _chart_* chart) {
    ChFeature* record = proc.CheckFeature(chart, feature);
    if (!record) return JNI_FALSE;
    // A feature that has no geometry is already in the wanted state, so it skips the unbinding and
    // counts as success. False means a rejected dataset or feature, or an unbinding that failed.
    if (ch_GetFeatureGeomRef(record) && !proc.UnbindGeometry(chart, record)) return JNI_FALSE;
    return JNI_TRUE;
  });
}

jboolean JNICALL TestArea(JNIEnv* env, jobject self, jint area) {
  return OnCheckedChart<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc, _chart_* chart) {
    // The number is checked before the test is run, so TestArea works only on an element accepted
    // as an area of this chart.
    if (!proc.CheckElement(chart, kChKindArea, area)) return JNI_FALSE;
    proc.TestArea(chart, area);
    // True says that the area was accepted and the test was run. It doesn't carry what the test
    // found.
    return JNI_TRUE;
  });
}

// Adjacent string literals join, so "(I" KW_VERTEX KW_VERTEX ")Z" is one signature with an int and
// two vertices. The names are undefined again after the table.
#define KW_VERTEX "Lzizedovive/Vertex;"
#define KW_STRING "Ljava/lang/String;"
#define KW_OBJECT "Ljava/lang/Object;"

// Signature and function must agree by hand: "(IDDDD)[I" needs an int and four reals in the
// template, and with the handle that makes "chFindFeatures*6". The number is part of the choice,
// as chGetFeatureLine*3 and *5 serve different methods. Functions with commas in their template
// arguments stand in parentheses, or the macro would split them.
const JNINativeMethod kChartNatives[] = {
    // The chart object, coordinates, borders and whole-chart operations.
    KW_NATIVE("crtDSCUChart", "(" KW_STRING "IDDDDD" KW_STRING "D)Lzizedovive/Chart;", CrtDscuChart),
    KW_NATIVE("close", "()Z", (BoolNative<"CloseDataset*1">)),
    KW_NATIVE("getProperty", "(I)" KW_OBJECT, (ValueNative<"chGetProperty*3", jint>)),
    KW_NATIVE("setProperty", "(I" KW_OBJECT ")Z", SetProperty),
    KW_NATIVE("setGeoUnits", "(I)I", SetGeoUnits),
    KW_NATIVE("map2geo", "(DD" KW_VERTEX ")Z", (VertexNative<"chMap2Geo*5", jdouble, jdouble>)),
    KW_NATIVE("geo2map", "(DD" KW_VERTEX ")Z", (VertexNative<"chGeo2Map*5", jdouble, jdouble>)),
    KW_NATIVE("ctx2geo", "(DD" KW_VERTEX ")Z", (VertexNative<"chCtx2Geo*5", jdouble, jdouble>)),
    KW_NATIVE("geo2ctx", "(DD" KW_VERTEX ")Z", (VertexNative<"chGeo2Ctx*5", jdouble, jdouble>)),
    KW_NATIVE("openBorder", "()Z", (BoolNative<"chOpenBorder*1">)),
    KW_NATIVE("fitBorder", "()Z", (BoolNative<"chFitBorder*1">)),
    KW_NATIVE("setBorder", "(DDDD)Z", (BoolNative<"chSetBorder*5", jdouble, jdouble, jdouble, jdouble>)),
    KW_NATIVE("duplicate", "(" KW_STRING ")Lzizedovive/Chart;", Duplicate),
    KW_NATIVE("updatePresentation", "()Z", (LowByteNative<"chUpdatePresentation*1">)),
    KW_NATIVE("fullSplit", "()Z", FullSplit),
    KW_NATIVE("cut", "([I[II)Z", Cut),
    KW_NATIVE("cut2", "([I[II)Z", Cut2),
    KW_NATIVE("calcCOG", "(I)" KW_VERTEX, CalcCog),
    KW_NATIVE("findFeatures", "(IDDDD)[I", (ArrayNative<"chFindFeatures*6", jint, jdouble, jdouble, jdouble, jdouble>)),
    KW_NATIVE("findMetric", "(IDDDD)[I", (ArrayNative<"chFindMetric*6", jint, jdouble, jdouble, jdouble, jdouble>)),
    KW_NATIVE("pointInLine", "(IDD)I", (IntNative<"chPointInContour*4", jint, jdouble, jdouble>)),
    KW_NATIVE("pointInArea", "(IDD)I", (IntNative<"chPointInArea*4", jint, jdouble, jdouble>)),
    // Nodes and edges.
    KW_NATIVE("getNodeNum", "()I", (IntNative<"chNodeNum*1">)),
    KW_NATIVE("nextNode", "(I)I", (IntNative<"chNextNode*2", jint>)),
    KW_NATIVE("crtNode", "(DD)I", (IntNative<"chCrtNode*3", jdouble, jdouble>)),
    KW_NATIVE("delNode", "(I)Z", (BoolNative<"chDelNode*2", jint>)),
    KW_NATIVE("ediNode", "(IDD)Z", (BoolNative<"chEdiNode*4", jint, jdouble, jdouble>)),
    KW_NATIVE("getNodeXY", "(I" KW_VERTEX ")Z", (VertexNative<"chGetNodeXY*4", jint>)),
    KW_NATIVE("getNodeAttr", "(II)" KW_STRING, (TextNative<"chGetNodeAttr*4", jint, jint>)),
    KW_NATIVE("setNodeAttr", "(II" KW_STRING ")Z", (BoolNative<"chSetNodeAttr*4", jint, jint, jstring>)),
    KW_NATIVE("getEdgeNum", "()I", (IntNative<"chEdgeNum*1">)),
    KW_NATIVE("nextEdge", "(I)I", (IntNative<"chNextEdge*2", jint>)),
    KW_NATIVE("crtEdge", "(II)I", (IntNative<"chCrtEdge*3", jint, jint>)),
    KW_NATIVE("delEdge", "(I)Z", (LowByteNative<"chDelEdge*2", jint>)),
    KW_NATIVE("incEdge", "(IIDD)I", IncEdge),
    KW_NATIVE("ediEdge", "(IIDD)Z", EdiEdge),
    KW_NATIVE("decEdge", "(II)Z", (LowByteNative<"chDecEdge*3", jint, jint>)),
    KW_NATIVE("getEdgeBeg", "(I)I", GetEdgeBeg),
    KW_NATIVE("getEdgeEnd", "(I)I", GetEdgeEnd),
    KW_NATIVE("getEdgeXY", "(II" KW_VERTEX ")I", GetEdgeXy),
    KW_NATIVE("getEdgeBorder", "(I" KW_VERTEX KW_VERTEX ")Z", BorderNative<"chEdgeBorder*6">),
    KW_NATIVE("getEdgeAttr", "(II)" KW_STRING, (TextNative<"chGetEdgeAttr*4", jint, jint>)),
    KW_NATIVE("setEdgeAttr", "(II" KW_STRING ")Z", (BoolNative<"chSetEdgeAttr*4", jint, jint, jstring>)),
    KW_NATIVE("setEdgeBeg", "(II)I", (IntNative<"chSetEdgeBeg*3", jint, jint>)),
    KW_NATIVE("setEdgeEnd", "(II)I", (IntNative<"chSetEdgeEnd*3", jint, jint>)),
    KW_NATIVE("splitEdge", "(IIDD)I", (IntNative<"chSplitEdge*5", jint, jint, jdouble, jdouble>)),
    KW_NATIVE("mergeEdges", "(I)Z", (LowByteNative<"chMergeEdges*2", jint>)),
    KW_NATIVE("getEdge3DNum", "()I", (IntNative<"chEdge3DNum*1">)),
    KW_NATIVE("nextEdge3D", "(I)I", (IntNative<"chNextEdge3D*2", jint>)),
    KW_NATIVE("crtEdge3D", "(DDD)I", CrtEdge3d),
    KW_NATIVE("incEdge3D", "(IIDDD)I", IncEdge3d),
    KW_NATIVE("getEdgeDepth", "(II)D", GetEdgeDepth),
    KW_NATIVE("getEdgesOfNode", "(I)[I", (ArrayNative<"chGetEdgesOfNode*2", jint>)),
    // Features, attributes and links.
    KW_NATIVE("getFeatureNum", "()I", (IntNative<"chFeatureNum*1">)),
    KW_NATIVE("nextFeature", "(I)I", (IntNative<"chNextFeature*2", jint>)),
    KW_NATIVE("getFeatureCode", "(I)I", (IntNative<"chGetFeatureCode*2", jint>)),
    KW_NATIVE("getFeatureDictionary", "(I)I", (IntNative<"chGetFeatureDictionary*2", jint>)),
    KW_NATIVE("crtFeature", "(I)I", (IntNative<"chCrtFeature*2", jint>)),
    KW_NATIVE("crtFeatureByDict", "(II)I", (IntNative<"chCrtFeature*3", jint, jint>)),
    KW_NATIVE("delFeature", "(I)Z", (BoolNative<"chDelFeature*2", jint>)),
    KW_NATIVE("getAttrsNum", "(I)I", (IntNative<"chGetAttrsNum*2", jint>)),
    KW_NATIVE("getAttrCode", "(II)I", (IntNative<"chGetAttrCode*3", jint, jint>)),
    KW_NATIVE("isAttrNull", "(II)Z", (BoolNative<"chAttrIsNull*3", jint, jint>)),
    KW_NATIVE("getAttrValue", "(II)" KW_OBJECT, (ValueNative<"chGetAttrValue*4", jint, jint>)),
    KW_NATIVE("getAttrList", "(II)[I", GetAttrList),
    KW_NATIVE("getAttrText", "(II)" KW_STRING, GetAttrText),
    KW_NATIVE("setAttrText", "(II" KW_STRING ")Z", SetAttrText),
    KW_NATIVE("getAttrInt", "(IIII)I", GetAttrInt),
    KW_NATIVE("setAttrInt", "(III)Z", SetAttrInt),
    KW_NATIVE("getAttrReal", "(IIDD)D", GetAttrReal),
    KW_NATIVE("setAttrReal", "(IID)Z", SetAttrReal),
    KW_NATIVE("setAttrValue", "(II" KW_OBJECT ")Z", SetAttrValue),
    KW_NATIVE("printAttr", "(II)" KW_STRING, (TextNative<"chPrintAttr*4", jint, jint>)),
    KW_NATIVE("printS57ID", "(II)" KW_STRING, PrintS57Id),
    KW_NATIVE("getFeatureProperty", "(II)" KW_OBJECT, (ValueNative<"chGetFeatureProperty*4", jint, jint>)),
    KW_NATIVE("getMetricType", "(I)I", (IntNative<"chGetMetricType*2", jint>)),
    KW_NATIVE("linkM2S", "(II)Z", (BoolNative<"chLinkM2S*3", jint, jint>)),
    KW_NATIVE("linkP2P", "(II)Z", (BoolNative<"chLinkP2P*3", jint, jint>)),
    KW_NATIVE("getMasters", "(II)I", (IntNative<"chGetMasters*3", jint, jint>)),
    KW_NATIVE("getSlaves", "(II)I", (IntNative<"chGetSlaves*3", jint, jint>)),
    KW_NATIVE("getPeers", "(II)I", (IntNative<"chGetPeers*3", jint, jint>)),
    KW_NATIVE("getFeaturesOfNode", "(I)[I", (ArrayNative<"chGetFeaturesOfNode*2", jint>)),
    KW_NATIVE("getFeaturesOfEdge", "(I)[I", (ArrayNative<"chGetFeaturesOfEdge*2", jint>)),
    // Feature geometry, lines and areas.
    KW_NATIVE("getFeatureNode", "(I)I", (ElementNative<"chGetFeatureNode*3", jint>)),
    KW_NATIVE("getFeatureEdge", "(I)I", (ElementNative<"chGetFeatureEdge*3", jint>)),
    KW_NATIVE("setFeatureNode", "(II)Z", (BoolNative<"chSetFeatureNode*3", jint, jint>)),
    KW_NATIVE("setFeatureEdge", "(II)Z", (BoolNative<"chSetFeatureEdge*3", jint, jint>)),
    KW_NATIVE("incFeatureLine", "(IIII)I", (IntNative<"chIncFeatureLine*5", jint, jint, jint, jint>)),
    KW_NATIVE("ediFeatureLine", "(IIII)Z", (BoolNative<"chEdiFeatureLine*5", jint, jint, jint, jint>)),
    KW_NATIVE("getFeatureLine", "(II" KW_OBJECT ")I", (ReferenceNative<"chGetFeatureLine*5", jint, jint>)),
    KW_NATIVE("incFeatureArea", "(IIIII)I", (IntNative<"chIncFeatureArea*6", jint, jint, jint, jint, jint>)),
    KW_NATIVE("ediFeatureArea", "(IIII)Z", (BoolNative<"chEdiFeatureArea*5", jint, jint, jint, jint>)),
    KW_NATIVE("getFeatureArea", "(III" KW_OBJECT ")I", (ReferenceNative<"chGetFeatureArea*6", jint, jint, jint>)),
    KW_NATIVE("getFeatureLineSpatial", "(I)I", (ElementNative<"chGetFeatureLine*3", jint>)),
    KW_NATIVE("getFeatureAreaSpatial", "(I)I", (ElementNative<"chGetFeatureArea*3", jint>)),
    KW_NATIVE("setFeatureLineSpatial", "(II)Z", (BoolNative<"chSetFeatureLine*3", jint, jint>)),
    KW_NATIVE("setFeatureAreaSpatial", "(II)Z", (BoolNative<"chSetFeatureArea*3", jint, jint>)),
    KW_NATIVE("unlinkSpatial", "(I)Z", UnlinkSpatial),
    KW_NATIVE("dropMetric", "(I)Z", (BoolNative<"chDropMetric*2", jint>)),
    KW_NATIVE("reassemble", "(I)Z", (BoolNative<"chReassemble*2", jint>)),
    KW_NATIVE("reverseLine", "(I)Z", (BoolNative<"chReverseLine*2", jint>)),
    KW_NATIVE("testArea", "(I)Z", TestArea),
    KW_NATIVE("nextLine", "(I)I", (IntNative<"chNextLine*2", jint>)),
    KW_NATIVE("crtLine", "()I", (IntNative<"chCrtLine*1">)),
    KW_NATIVE("delLine", "(I)Z", (LowByteNative<"chDelLine*2", jint>)),
    KW_NATIVE("getLine", "(II" KW_OBJECT ")I", (ReferenceNative<"chGetLine*5", jint, jint>)),
    KW_NATIVE("getLineBorder", "(I" KW_VERTEX KW_VERTEX ")Z", BorderNative<"chLineBorder*6">),
    KW_NATIVE("incLine", "(IIII)I", (IntNative<"chIncLine*5", jint, jint, jint, jint>)),
    KW_NATIVE("ediLine", "(IIII)Z", (BoolNative<"chEdiLine*5", jint, jint, jint, jint>)),
    KW_NATIVE("nextArea", "(I)I", (IntNative<"chNextArea*2", jint>)),
    KW_NATIVE("crtArea", "()I", (IntNative<"chCrtArea*1">)),
    KW_NATIVE("delArea", "(I)Z", (LowByteNative<"chDelArea*2", jint>)),
    KW_NATIVE("getArea", "(II" KW_OBJECT ")I", (ReferenceNative<"chGetArea*5", jint, jint>)),
    KW_NATIVE("incArea", "(IIII)I", (IntNative<"chIncArea*5", jint, jint, jint, jint>)),
    KW_NATIVE("ediArea", "(IIII)Z", (BoolNative<"chEdiArea*5", jint, jint, jint, jint>)),
};
// Adding or removing an entry breaks the build until this number is changed too, so a line lost
// from the table by accident doesn't go unnoticed.
static_assert(std::size(kChartNatives) == 115, "the chart class has 115 natives");

#undef KW_OBJECT
#undef KW_STRING
#undef KW_VERTEX

}  // namespace
}  // namespace chart_class

// The table is local to this source, so this function is the way to it from outside. The class
// passed in has to be the Java class declaring these methods, since natives are bound by name and
// signature.
void RegisterChartNatives(JNIEnv* env, jclass cls) { RegisterEach(env, cls, chart_class::kChartNatives); }

}  // namespace java_bridge
