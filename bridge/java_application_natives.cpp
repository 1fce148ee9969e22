// The natives of the workbench's application class: pointing the user at
// elements, the queried set, text extents, the active chart and the editor,
// feature styles and graphic-library values, the progress indicator, saving
// as DCF, style embedding and compaction. Each runs the application
// built-in it stands for, or the operation that built-in shares.

#include <array>
#include <string>

#include "appcore/dataset_handles.h"
#include "bridge/java_natives.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_saver.h"

namespace java_bridge {
namespace application_class {
namespace {

using Argument = kwxProc::BuiltinArgument;

Argument IntArgument(std::int32_t value) {
  Argument argument;
  argument.value.InitInt(value);
  return argument;
}

Argument TextArgument(std::u16string_view text) {
  Argument argument;
  argument.value.InitWideText(text);
  return argument;
}

// The work of a native on the interpreter in its class's "ctx" (inherited
// from the chart context class). No JNI call may happen inside the work.
template <class Result, class Work>
Result OnApplication(JNIEnv* env, jobject self, Result failure, Work&& work) {
  return Guarded<Result>(env, failure, [&] {
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    return static_cast<Result>(WithInterpreter(id, work));
  });
}

// A built-in's integer result; NativeFailure when it failed.
std::int32_t Builtin(ApplicationProc& proc, BuiltinCall builtin, std::vector<Argument> arguments) {
  const std::optional<kwxVariant> result = proc.CallBuiltinById(builtin.id, arguments);
  if (!result) throw NativeFailure();
  return result->ToInt();
}

// The built-in of an element kind: the lowest of the bits 1, 2, 4, 8
// decides (node, edge, line, area); none of them names a feature.
BuiltinCall ByKind(std::int32_t kind, const std::array<BuiltinCall, 5>& builtins) {
  for (std::size_t bit = 0; bit < 4; ++bit)
    if (kind & (1 << bit)) return builtins[bit];
  return builtins[4];
}

constexpr std::array<BuiltinCall, 5> kUpdate = {"chUpdateNode*2", "chUpdateEdge*2", "chUpdateLine*2",
                                                "chUpdateArea*2", "chUpdateFeature*2"};
constexpr std::array<BuiltinCall, 5> kOverview = {"chOverviewNode*2", "chOverviewEdge*2", "chOverviewLine*2",
                                                  "chOverviewArea*2", "chOverviewFeature*2"};
constexpr std::array<BuiltinCall, 5> kHighlight = {"chHighlightNode*2", "chHighlightEdge*2", "chHighlightLine*2",
                                                   "chHighlightArea*2", "chHighlightFeature*2"};
constexpr std::array<BuiltinCall, 5> kIsHighlighted = {"chIsNodeHighlighted*2", "chIsEdgeHighlighted*2",
                                                       "chIsLineHighlighted*2", "chIsAreaHighlighted*2",
                                                       "chIsFeatureHighlighted*2"};
constexpr std::array<BuiltinCall, 5> kShowInTree = {"ShowNodeInTree*1", "ShowEdgeInTree*1", "ShowLineInTree*1",
                                                    "ShowAreaInTree*1", "ShowFeatureInTree*1"};

jboolean ElementNative(JNIEnv* env, jobject self, const std::array<BuiltinCall, 5>& builtins, jint dataset, jint kind,
                       jint index) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    return Truth(Builtin(proc, ByKind(kind, builtins), {IntArgument(dataset), IntArgument(index)}));
  });
}

jboolean JNICALL UpdateObject(JNIEnv* env, jobject self, jint dataset, jint kind, jint index) {
  return ElementNative(env, self, kUpdate, dataset, kind, index);
}
jboolean JNICALL OverviewObject(JNIEnv* env, jobject self, jint dataset, jint kind, jint index) {
  return ElementNative(env, self, kOverview, dataset, kind, index);
}
jboolean JNICALL HighlightObject(JNIEnv* env, jobject self, jint dataset, jint kind, jint index) {
  return ElementNative(env, self, kHighlight, dataset, kind, index);
}
jboolean JNICALL IsHighlighted(JNIEnv* env, jobject self, jint dataset, jint kind, jint index) {
  return ElementNative(env, self, kIsHighlighted, dataset, kind, index);
}

jboolean JNICALL ShowInTree(JNIEnv* env, jobject self, jint kind, jint index) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    return Truth(Builtin(proc, ByKind(kind, kShowInTree), {IntArgument(index)}));
  });
}

jboolean JNICALL IsFeatureQueried(JNIEnv* env, jobject self, jint feature) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    return Truth(Builtin(proc, "IsFeatureQueried*1", {IntArgument(feature)}));
  });
}

jboolean JNICALL QueryFeature(JNIEnv* env, jobject self, jint feature) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    return Truth(Builtin(proc, "QueryFeature*1", {IntArgument(feature)}));
  });
}

jboolean JNICALL ClearQuery(JNIEnv* env, jobject self) {
  return OnApplication<jboolean>(env, self, JNI_FALSE,
                                 [&](ApplicationProc& proc) { return Truth(Builtin(proc, "ClearQuery*0", {})); });
}

jboolean JNICALL GetTextExtent(JNIEnv* env, jobject self, jstring text, jstring face, jdouble size, jint italic,
                               jint bold, jobject vertex) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    const std::u16string wide = WideTextOf(env, text);
    const std::string faceText = TextOrEmpty(env, face);
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    double width = 0, height = 0;
    const bool measured = WithInterpreter(id, [&](ApplicationProc& proc) {
      return proc.MeasureText(wide, faceText.c_str(), size, italic, bold, &width, &height);
    });
    // A failed measurement leaves the vertex at the origin.
    if (!measured) width = height = 0;
    SetVertex(env, vertex, width, height);
    return Truth(measured);
  });
}

jobject JNICALL GetActivePc(JNIEnv* env, jobject self) {
  return Guarded<jobject>(env, nullptr, [&] {
    const std::int32_t id = ContextIdOf(env, self);
    const auto handle = WithInterpreter(id, [](ApplicationProc& proc) -> std::uint32_t {
      ScriptDocument* document = proc.GetDocument();
      _chart_* chart = document ? document->ActiveChart() : nullptr;
      return chart ? DatasetHandleOf(chart) : 0;
    });
    return NewWithInt(env, kChartClass, static_cast<std::int32_t>(handle));
  });
}

jobject JNICALL LoadToEditor(JNIEnv* env, jobject self, jobject chart) {
  return Guarded<jobject>(env, nullptr, [&]() -> jobject {
    const std::int32_t handle = chart ? IntFieldOf(env, chart, "ch") : 0;
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    const std::int32_t previous = WithInterpreter(
        id, [&](ApplicationProc& proc) { return Builtin(proc, "LoadToEditor*1", {IntArgument(handle)}); });
    if (!chart) return NewWithInt(env, kChartClass, previous);
    // The chart given names the class of the one answered.
    jclass cls = env->GetObjectClass(chart);
    jobject result = NewWithInt(env, cls, previous);
    env->DeleteLocalRef(cls);
    return result;
  });
}

jboolean JNICALL SetFeatureStyle(JNIEnv* env, jobject self, jint dataset, jint feature, jstring style) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    const std::string name = TextOrEmpty(env, style);
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    return Truth(WithInterpreter(id, [&](ApplicationProc& proc) {
      return proc.SetFeatureStyle(static_cast<std::uint32_t>(dataset), feature, name);
    }));
  });
}

// The chart of a dataset handle when the document takes it for a paper
// chart; null otherwise.
_chart_* PaperChartOf(ApplicationProc& proc, jint dataset) {
  _chart_* chart = proc.DatasetOf(static_cast<std::uint32_t>(dataset));
  ScriptDocument* document = proc.GetDocument();
  return chart && document && document->IsPaperChart(chart) ? chart : nullptr;
}

jint JNICALL GetGraphLibNum(JNIEnv* env, jobject self, jint dataset, jstring path) {
  return Guarded<jint>(env, 0, [&] {
    const std::string pathText = TextOrEmpty(env, path);
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    return WithInterpreter(id, [&](ApplicationProc& proc) {
      _chart_* chart = PaperChartOf(proc, dataset);
      return chart ? proc.GraphLibCount(chart, pathText) : -3;
    });
  });
}

jstring JNICALL GetGraphLibVal(JNIEnv* env, jobject self, jint dataset, jstring path, jint index) {
  return Guarded<jstring>(env, nullptr, [&]() -> jstring {
    const std::string pathText = TextOrEmpty(env, path);
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    const auto value = WithInterpreter(id, [&](ApplicationProc& proc) -> std::optional<std::string> {
      _chart_* chart = PaperChartOf(proc, dataset);
      if (!chart) return std::nullopt;
      return proc.GraphLibValue(chart, pathText, index);
    });
    return value ? NewPageText(env, *value) : nullptr;
  });
}

jboolean JNICALL Shift360(JNIEnv* env, jobject self, jint dataset) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    return Truth(proc.Shift360(static_cast<std::uint32_t>(dataset)));
  });
}

// The indicator natives answer true whatever the indicator's state.
jboolean JNICALL ProgressStart(JNIEnv* env, jobject self, jstring text, jint total) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    const std::u16string caption = WideTextOf(env, text);
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    WithInterpreter(id, [&](ApplicationProc& proc) {
      return Builtin(proc, "StartIndicator*2", {TextArgument(caption), IntArgument(total)});
    });
    return JNI_TRUE;
  });
}

jboolean IndicatorStep(JNIEnv* env, jobject self, BuiltinCall builtin, std::vector<Argument> arguments) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    Builtin(proc, builtin, arguments);
    return JNI_TRUE;
  });
}

jboolean JNICALL ProgressFinish(JNIEnv* env, jobject self) {
  return IndicatorStep(env, self, "FinishIndicator*0", {});
}
jboolean JNICALL ProgressStep(JNIEnv* env, jobject self) { return IndicatorStep(env, self, "StepIndicator*0", {}); }
jboolean JNICALL ProgressSet(JNIEnv* env, jobject self, jint position) {
  return IndicatorStep(env, self, "SetIndicator*1", {IntArgument(position)});
}

jint JNICALL SaveDcf(JNIEnv* env, jobject self, jint dataset, jstring path) {
  return Guarded<jint>(env, -1, [&] {
    const std::string file = TextOrEmpty(env, path);
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    return WithInterpreter(id, [&](ApplicationProc& proc) {
      _chart_* chart = proc.DatasetOf(static_cast<std::uint32_t>(dataset));
      if (!chart) throw NativeFailure();
      if (const int refused = Load_RefuseReplacing(chart, Load_DcfSavePath(file.c_str()).c_str())) return refused;
      return Load_SaveChartDcf(chart, file.c_str());
    });
  });
}

jboolean JNICALL EmbedGraphLib(JNIEnv* env, jobject self, jint dataset) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    return Truth(Builtin(proc, "chEmbedGraphLib*1", {IntArgument(dataset)}));
  });
}

jboolean JNICALL Compact(JNIEnv* env, jobject self, jint dataset, jint mode) {
  return OnApplication<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    proc.CompactDataset(static_cast<std::uint32_t>(dataset), mode);
    return JNI_TRUE;
  });
}

const JNINativeMethod kApplicationNatives[] = {
    KW_NATIVE("updateObject", "(III)Z", UpdateObject),
    KW_NATIVE("overviewObject", "(III)Z", OverviewObject),
    KW_NATIVE("highlightObject", "(III)Z", HighlightObject),
    KW_NATIVE("isHighlighted", "(III)Z", IsHighlighted),
    KW_NATIVE("showInTree", "(II)Z", ShowInTree),
    KW_NATIVE("isFeatureQueried", "(I)Z", IsFeatureQueried),
    KW_NATIVE("queryFeature", "(I)Z", QueryFeature),
    KW_NATIVE("clearQuery", "()Z", ClearQuery),
    KW_NATIVE("getTextExtent", "(Ljava/lang/String;Ljava/lang/String;DIILzizedovive/Vertex;)Z", GetTextExtent),
    KW_NATIVE("getActivePC", "()Lzizedovive/Chart;", GetActivePc),
    KW_NATIVE("loadToEditor", "(Lzizedovive/Chart;)Lzizedovive/Chart;", LoadToEditor),
    KW_NATIVE("setFeatureStyle", "(IILjava/lang/String;)Z", SetFeatureStyle),
    KW_NATIVE("getGraphLibNum", "(ILjava/lang/String;)I", GetGraphLibNum),
    KW_NATIVE("getGraphLibVal", "(ILjava/lang/String;I)Ljava/lang/String;", GetGraphLibVal),
    KW_NATIVE("shift360", "(I)Z", Shift360),
    KW_NATIVE("progressStart", "(Ljava/lang/String;I)Z", ProgressStart),
    KW_NATIVE("progressFinish", "()Z", ProgressFinish),
    KW_NATIVE("progressStep", "()Z", ProgressStep),
    KW_NATIVE("progressSet", "(I)Z", ProgressSet),
    KW_NATIVE("saveDCF", "(ILjava/lang/String;)I", SaveDcf),
    KW_NATIVE("embedGraphLib", "(I)Z", EmbedGraphLib),
    KW_NATIVE("compact", "(II)Z", Compact),
};
static_assert(std::size(kApplicationNatives) == 22, "the application class has 22 natives");

}  // namespace
}  // namespace application_class

void RegisterApplicationNatives(JNIEnv* env, jclass cls) { RegisterEach(env, cls, application_class::kApplicationNatives); }

}  // namespace java_bridge
