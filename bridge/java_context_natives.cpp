// The natives of the chart context class (datasets, the view, coordinate
// conversions, one-value formatting, the console stream) and of the
// dictionary class. Each calls the operation of the script built-in it
// stands for.

#include <string>

#include "bridge/java_natives.h"
#include "chart/model/chart_dictionaries.h"
#include "script/core/format_value.h"

namespace java_bridge {
namespace {

constexpr const char* kDictClass = "zizedovive/Dict";
// The formatted text stays below the interpreter's text limit.
constexpr std::size_t kFormattedChars = 65535;

// A native of a context object: the operation on the interpreter in its
// class's "ctx", the failure value on any failure.
template <class Result, class Work>
Result OnContext(JNIEnv* env, jobject self, Result failure, Work&& work) {
  return Guarded(env, failure, [&] {
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    return static_cast<Result>(WithInterpreter(id, work));
  });
}

// A native giving a new chart object of the dataset handle the work returns.
template <class Work>
jobject ChartFrom(JNIEnv* env, jobject self, Work&& work) {
  return Guarded<jobject>(env, nullptr, [&] {
    const std::int32_t id = ContextIdOf(env, self);
    NoPending(env);
    const auto handle = static_cast<std::int32_t>(WithInterpreter(id, work));
    return NewWithInt(env, kChartClass, handle);
  });
}

jstring JNICALL GetStartPath(JNIEnv* env, jobject self) {
  return Guarded<jstring>(env, nullptr, [&] {
    const std::string path = WithInterpreter(ContextIdOf(env, self), [](ApplicationProc&) {
      return ApplicationProc::StartPath();
    });
    return NewUtf8Text(env, path);
  });
}

jobject JNICALL GetInstance(JNIEnv* env, jclass cls) {
  return Guarded<jobject>(env, nullptr, [&] {
    jmethodID constructor = env->GetMethodID(cls, "<init>", "()V");
    if (!constructor) throw NativeFailure();
    return env->NewObject(cls, constructor);
  });
}

jint JNICALL NextChartId(JNIEnv* env, jobject self, jint handle) {
  return OnContext<jint>(env, self, 0, [&](ApplicationProc& proc) {
    return static_cast<jint>(proc.NextDataset(static_cast<std::uint32_t>(handle)));
  });
}

jobject JNICALL NextChart(JNIEnv* env, jobject self, jobject chart) {
  return Guarded<jobject>(env, nullptr, [&]() -> jobject {
    const std::int32_t id = ContextIdOf(env, self);
    const std::int32_t current = chart ? IntFieldOf(env, chart, "ch") : 0;
    const auto next = static_cast<std::int32_t>(WithInterpreter(id, [&](ApplicationProc& proc) {
      return proc.NextDataset(static_cast<std::uint32_t>(current));
    }));
    if (!chart) return NewWithInt(env, kChartClass, next);
    // The next chart has the class of the given one.
    jclass cls = env->GetObjectClass(chart);
    jobject result = NewWithInt(env, cls, next);
    env->DeleteLocalRef(cls);
    return result;
  });
}

jobject JNICALL CrtMercatorChart(JNIEnv* env, jobject self, jstring name, jint dictionary, jdouble scale,
                                 jdouble centreLat, jdouble centreLon, jdouble mainLat, jstring datum, jdouble value8) {
  const std::string nameText = TextOrEmpty(env, name), datumText = TextOrEmpty(env, datum);
  return ChartFrom(env, self, [&](ApplicationProc& proc) {
    kwxVariant dictionaryValue;
    dictionaryValue.InitInt(dictionary);
    return proc.CreateMercatorDataset(nameText.c_str(), dictionaryValue, scale, centreLat, centreLon, mainLat,
                                      datumText.c_str(), value8);
  });
}

jobject TransverseMercatorChart(JNIEnv* env, jobject self, jstring name, jint dictionary, jdouble scale,
                                jdouble centreLat, jdouble centreLon, jdouble meridian, jint zoneWidth,
                                jdouble falseEasting, jstring datum, jdouble value10, bool utm) {
  const std::string nameText = TextOrEmpty(env, name), datumText = TextOrEmpty(env, datum);
  return ChartFrom(env, self, [&](ApplicationProc& proc) {
    return proc.CreateGaussDataset(nameText.c_str(), dictionary, scale, centreLat, centreLon, meridian, zoneWidth,
                                   falseEasting, datumText.c_str(), value10, utm);
  });
}

jobject JNICALL CrtGaussChart(JNIEnv* env, jobject self, jstring name, jint dictionary, jdouble scale,
                              jdouble centreLat, jdouble centreLon, jdouble meridian, jint zoneWidth,
                              jdouble falseEasting, jstring datum, jdouble value10) {
  return TransverseMercatorChart(env, self, name, dictionary, scale, centreLat, centreLon, meridian, zoneWidth,
                                 falseEasting, datum, value10, false);
}

jobject JNICALL CrtUtmChart(JNIEnv* env, jobject self, jstring name, jint dictionary, jdouble scale,
                            jdouble centreLat, jdouble centreLon, jdouble meridian, jint zoneWidth,
                            jdouble falseEasting, jstring datum, jdouble value10) {
  return TransverseMercatorChart(env, self, name, dictionary, scale, centreLat, centreLon, meridian, zoneWidth,
                                 falseEasting, datum, value10, true);
}

jobject JNICALL CrtLambertChart(JNIEnv* env, jobject self, jstring name, jint dictionary, jdouble scale,
                                jdouble centreLat, jdouble centreLon, jdouble firstParallel, jdouble secondParallel,
                                jdouble angle8, jstring datum, jdouble value10) {
  const std::string nameText = TextOrEmpty(env, name), datumText = TextOrEmpty(env, datum);
  // Equal parallels make a cone of one standard parallel: the operation
  // itself gives the second as "no value" then.
  return ChartFrom(env, self, [&](ApplicationProc& proc) {
    return proc.CreateLambertDataset(nameText.c_str(), dictionary, scale, centreLat, centreLon, firstParallel,
                                     secondParallel, angle8, datumText.c_str(), value10);
  });
}

jobject JNICALL CrtPolyconChart(JNIEnv* env, jobject self, jstring name, jint dictionary, jdouble scale,
                                jdouble centreLat, jdouble centreLon, jdouble angle6, jstring datum, jdouble value8) {
  const std::string nameText = TextOrEmpty(env, name), datumText = TextOrEmpty(env, datum);
  return ChartFrom(env, self, [&](ApplicationProc& proc) {
    return proc.CreatePolyconDataset(nameText.c_str(), dictionary, scale, centreLat, centreLon, angle6,
                                     datumText.c_str(), value8);
  });
}

jobject JNICALL LoadDictionary(JNIEnv* env, jobject self, jstring name) {
  return Guarded<jobject>(env, nullptr, [&] {
    const std::string file = TextOrEmpty(env, name);
    NoPending(env);
    const std::int32_t identifier =
        WithInterpreter(ContextIdOf(env, self), [&](ApplicationProc& proc) { return proc.LoadDictionaryFile(file); });
    return NewWithInt(env, kDictClass, identifier);
  });
}

jobject JNICALL GetDictionary(JNIEnv* env, jobject self, jint identifier) {
  return Guarded<jobject>(env, nullptr, [&] {
    const bool loaded = WithInterpreter(ContextIdOf(env, self),
                                        [&](ApplicationProc&) { return ch_DictionaryById(identifier) != nullptr; });
    return loaded ? NewWithInt(env, kDictClass, identifier) : nullptr;
  });
}

jint JNICALL SetGeoUnits(JNIEnv* env, jobject self, jint mode) {
  return OnContext<jint>(env, self, 0, [&](ApplicationProc& proc) { return proc.SetUnitsMode(mode); });
}

jint JNICALL GetWidth(JNIEnv* env, jobject self) {
  return OnContext<jint>(env, self, 0, [](ApplicationProc& proc) { return proc.GetViewSize(true); });
}

jint JNICALL GetHeight(JNIEnv* env, jobject self) {
  return OnContext<jint>(env, self, 0, [](ApplicationProc& proc) { return proc.GetViewSize(false); });
}

jboolean JNICALL SetScaleAndPosition(JNIEnv* env, jobject self, jdouble scale, jdouble lat, jdouble lon, jint x,
                                     jint y) {
  return OnContext<jboolean>(env, self, JNI_FALSE, [&](ApplicationProc& proc) {
    return Truth(proc.SetScaleAndPosition(scale, lat, lon, x, y));
  });
}

jboolean JNICALL Overview(JNIEnv* env, jobject self, jdouble lat1, jdouble lon1, jdouble lat2, jdouble lon2) {
  return OnContext<jboolean>(env, self, JNI_FALSE,
                             [&](ApplicationProc& proc) { return Truth(proc.Overview(lat1, lon1, lat2, lon2)); });
}

jboolean JNICALL OverviewChart(JNIEnv* env, jobject self, jobject chart) {
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    const std::int32_t handle = IntFieldOf(env, chart, "ch");
    return WithInterpreter(ContextIdOf(env, self), [&](ApplicationProc& proc) {
      return Truth(proc.OverviewDataset(static_cast<std::uint32_t>(handle)));
    });
  });
}

template <CtxProc::ViewMove kMove>
jboolean JNICALL MoveView(JNIEnv* env, jobject self) {
  return OnContext<jboolean>(env, self, JNI_FALSE, [](ApplicationProc& proc) { return Truth(proc.MoveView(kMove)); });
}

jboolean JNICALL Redraw(JNIEnv* env, jobject self) {
  return OnContext<jboolean>(env, self, JNI_FALSE, [](ApplicationProc& proc) { return Truth(proc.Redraw()); });
}

jdouble JNICALL GetCurScale(JNIEnv* env, jobject self) {
  return OnContext<jdouble>(env, self, 0.0, [](ApplicationProc& proc) { return proc.GetCurScale(); });
}

jboolean GaussKruger(JNIEnv* env, jobject self, bool toGeo, jdouble a, jdouble b, jstring datum, jdouble meridian,
                     jdouble falseEasting, jobject vertex) {
  (void)self;  // a conversion of the datum table: no interpreter takes part
  return Guarded<jboolean>(env, JNI_FALSE, [&] {
    const std::string datumText = TextOrEmpty(env, datum);
    NoPending(env);
    double first = 0, second = 0;
    if (!CtxProc::GaussKrugerConversion(toGeo, a, b, datumText.c_str(), meridian, falseEasting, &first, &second))
      return JNI_FALSE;
    SetVertex(env, vertex, first, second);
    return JNI_TRUE;
  });
}

jboolean JNICALL Gauss2Geo(JNIEnv* env, jobject self, jdouble x, jdouble y, jstring datum, jdouble meridian,
                           jdouble falseEasting, jobject vertex) {
  return GaussKruger(env, self, true, x, y, datum, meridian, falseEasting, vertex);
}

jboolean JNICALL Geo2Gauss(JNIEnv* env, jobject self, jdouble lat, jdouble lon, jstring datum, jdouble meridian,
                           jdouble falseEasting, jobject vertex) {
  return GaussKruger(env, self, false, lat, lon, datum, meridian, falseEasting, vertex);
}

jstring JNICALL Printf(JNIEnv* env, jobject, jstring format, jobject value) {
  return Guarded<jstring>(env, nullptr, [&]() -> jstring {
    const std::optional<kwxVariant> converted = JavaToValue(env, value);
    // A value of another class gives the format object itself.
    if (!converted) return format;
    const std::u16string formatText = WideTextOf(env, format);
    if (converted->Type() == VT_EMPTY) return NewWideText(env, formatText);
    // Exactly one conversion reaches the formatter, as "printf*2" does it.
    return NewWideText(env, script::detail::formatValue(formatText, *converted, kFormattedChars));
  });
}

jobject JNICALL LoadChart(JNIEnv* env, jobject self, jstring path) {
  const std::string file = TextOrEmpty(env, path);
  return ChartFrom(env, self, [&](ApplicationProc& proc) { return proc.LoadDataset(file.c_str()); });
}

jobject JNICALL GetChart(JNIEnv* env, jobject self, jstring name) {
  const std::string wanted = TextOrEmpty(env, name);
  return ChartFrom(env, self, [&](ApplicationProc& proc) {
    // A name written with '/' also finds the chart whose name has '\'.
    std::uint32_t handle = proc.GetDataset(wanted);
    if (handle == 0 && wanted.find('/') != std::string::npos) {
      std::string backslashed = wanted;
      for (char& c : backslashed)
        if (c == '/') c = '\\';
      handle = proc.GetDataset(backslashed);
    }
    return handle;
  });
}

void JNICALL ConsoleWrite(JNIEnv*, jobject, jint byte) { JavaHost::Instance().ConsoleStreamByte(byte); }

// --- Dictionary objects -------------------------------------------------------------------

// A native of a dictionary object: the operation with its "ds".
template <class Result, class Work>
Result OnDictionary(JNIEnv* env, jobject self, Result failure, Work&& work) {
  return Guarded(env, failure, [&] {
    const std::int32_t identifier = IntFieldOf(env, self, "ds");
    NoPending(env);
    return static_cast<Result>(
        WithInterpreter(ContextIdOf(env, self), [&](ApplicationProc& proc) { return work(proc, identifier); }));
  });
}

jstring DictionaryText(JNIEnv* env, jobject self, jint code, bool object, bool title) {
  return Guarded<jstring>(env, nullptr, [&]() -> jstring {
    const std::int32_t identifier = IntFieldOf(env, self, "ds");
    std::string text;
    const int found = WithInterpreter(ContextIdOf(env, self), [&](ApplicationProc& proc) {
      return proc.DictionaryItemText(identifier, code, object, title, text);
    });
    return found ? NewPageText(env, text) : nullptr;
  });
}

jstring JNICALL DictGetTitle(JNIEnv* env, jobject self) {
  return Guarded<jstring>(env, nullptr, [&]() -> jstring {
    const std::int32_t identifier = IntFieldOf(env, self, "ds");
    std::string title;
    const bool found = WithInterpreter(ContextIdOf(env, self), [&](ApplicationProc& proc) {
      return proc.DictionaryTitle(identifier, title);
    });
    return found ? NewPageText(env, title) : nullptr;
  });
}

jint DictionaryCode(JNIEnv* env, jobject self, jstring acronym, bool object) {
  const std::string text = TextOrEmpty(env, acronym);
  return OnDictionary<jint>(env, self, 0, [&](ApplicationProc& proc, std::int32_t identifier) {
    return proc.DictionaryCode(identifier, text, object);
  });
}

jint JNICALL DictObjCodeByAcro(JNIEnv* env, jobject self, jstring acronym) {
  return DictionaryCode(env, self, acronym, true);
}
jint JNICALL DictAttrCodeByAcro(JNIEnv* env, jobject self, jstring acronym) {
  return DictionaryCode(env, self, acronym, false);
}
jstring JNICALL DictObjAcroByCode(JNIEnv* env, jobject self, jint code) {
  return DictionaryText(env, self, code, true, false);
}
jstring JNICALL DictAttrAcroByCode(JNIEnv* env, jobject self, jint code) {
  return DictionaryText(env, self, code, false, false);
}
jstring JNICALL DictObjTitle(JNIEnv* env, jobject self, jint code) { return DictionaryText(env, self, code, true, true); }
jstring JNICALL DictAttrTitle(JNIEnv* env, jobject self, jint code) {
  return DictionaryText(env, self, code, false, true);
}

jint JNICALL DictObjAttr(JNIEnv* env, jobject self, jint code, jint n) {
  return OnDictionary<jint>(env, self, 0, [&](ApplicationProc& proc, std::int32_t identifier) {
    return proc.DictionaryObjectAttr(identifier, code, n);
  });
}

jint JNICALL DictAttrType(JNIEnv* env, jobject self, jint code) {
  return OnDictionary<jint>(env, self, 0, [&](ApplicationProc& proc, std::int32_t identifier) {
    return proc.DictionaryAttrType(identifier, code);
  });
}

const JNINativeMethod kContextNatives[] = {
    KW_NATIVE("getInstance", "()Lzizedovive/Context;", GetInstance),
    KW_NATIVE("getStartPath", "()Ljava/lang/String;", GetStartPath),
    KW_NATIVE("nextChartID", "(I)I", NextChartId),
    KW_NATIVE("nextChart", "(Lzizedovive/Chart;)Lzizedovive/Chart;", NextChart),
    KW_NATIVE("crtMercatorChart", "(Ljava/lang/String;IDDDDLjava/lang/String;D)Lzizedovive/Chart;", CrtMercatorChart),
    KW_NATIVE("crtGaussChart", "(Ljava/lang/String;IDDDDIDLjava/lang/String;D)Lzizedovive/Chart;", CrtGaussChart),
    KW_NATIVE("crtUTMChart", "(Ljava/lang/String;IDDDDIDLjava/lang/String;D)Lzizedovive/Chart;", CrtUtmChart),
    KW_NATIVE("crtLambertChart", "(Ljava/lang/String;IDDDDDDLjava/lang/String;D)Lzizedovive/Chart;", CrtLambertChart),
    KW_NATIVE("crtPolyconChart", "(Ljava/lang/String;IDDDDLjava/lang/String;D)Lzizedovive/Chart;", CrtPolyconChart),
    KW_NATIVE("loadDictionary", "(Ljava/lang/String;)Lzizedovive/Dict;", LoadDictionary),
    KW_NATIVE("getDictionary", "(I)Lzizedovive/Dict;", GetDictionary),
    KW_NATIVE("setGeoUnits", "(I)I", SetGeoUnits),
    KW_NATIVE("getWidth", "()I", GetWidth),
    KW_NATIVE("getHeight", "()I", GetHeight),
    KW_NATIVE("setScaleAndPosition", "(DDDII)Z", SetScaleAndPosition),
    KW_NATIVE("overview", "(DDDD)Z", Overview),
    KW_NATIVE("overviewChart", "(Lzizedovive/Chart;)Z", OverviewChart),
    KW_NATIVE("moveLeft", "()Z", MoveView<CtxProc::ViewMove::Left>),
    KW_NATIVE("moveUp", "()Z", MoveView<CtxProc::ViewMove::Up>),
    KW_NATIVE("moveRight", "()Z", MoveView<CtxProc::ViewMove::Right>),
    KW_NATIVE("moveDown", "()Z", MoveView<CtxProc::ViewMove::Down>),
    KW_NATIVE("scaleAll", "()Z", MoveView<CtxProc::ViewMove::ScaleAll>),
    KW_NATIVE("scaleBack", "()Z", MoveView<CtxProc::ViewMove::ScaleBack>),
    KW_NATIVE("stepBack", "()Z", MoveView<CtxProc::ViewMove::StepBack>),
    KW_NATIVE("zoomIn", "()Z", MoveView<CtxProc::ViewMove::ZoomIn>),
    KW_NATIVE("zoomOut", "()Z", MoveView<CtxProc::ViewMove::ZoomOut>),
    KW_NATIVE("redraw", "()Z", Redraw),
    KW_NATIVE("getCurScale", "()D", GetCurScale),
    KW_NATIVE("gauss2geo", "(DDLjava/lang/String;DDLzizedovive/Vertex;)Z", Gauss2Geo),
    KW_NATIVE("geo2gauss", "(DDLjava/lang/String;DDLzizedovive/Vertex;)Z", Geo2Gauss),
    KW_NATIVE("printf", "(Ljava/lang/String;Ljava/lang/Object;)Ljava/lang/String;", Printf),
    KW_NATIVE("loadChart", "(Ljava/lang/String;)Lzizedovive/Chart;", LoadChart),
    KW_NATIVE("getChart", "(Ljava/lang/String;)Lzizedovive/Chart;", GetChart),
};

const JNINativeMethod kConsoleStreamNatives[] = {
    KW_NATIVE("write", "(I)V", ConsoleWrite),
};

const JNINativeMethod kDictNatives[] = {
    KW_NATIVE("getTitle", "()Ljava/lang/String;", DictGetTitle),
    KW_NATIVE("objCodeByAcro", "(Ljava/lang/String;)I", DictObjCodeByAcro),
    KW_NATIVE("objAcroByCode", "(I)Ljava/lang/String;", DictObjAcroByCode),
    KW_NATIVE("objAttr", "(II)I", DictObjAttr),
    KW_NATIVE("attrCodeByAcro", "(Ljava/lang/String;)I", DictAttrCodeByAcro),
    KW_NATIVE("attrAcroByCode", "(I)Ljava/lang/String;", DictAttrAcroByCode),
    KW_NATIVE("attrType", "(I)I", DictAttrType),
    KW_NATIVE("objTitle", "(I)Ljava/lang/String;", DictObjTitle),
    KW_NATIVE("attrTitle", "(I)Ljava/lang/String;", DictAttrTitle),
};

}  // namespace

void RegisterContextNatives(JNIEnv* env, jclass cls) { RegisterEach(env, cls, kContextNatives); }
void RegisterConsoleStreamNatives(JNIEnv* env, jclass cls) { RegisterEach(env, cls, kConsoleStreamNatives); }
void RegisterDictNatives(JNIEnv* env, jclass cls) { RegisterEach(env, cls, kDictNatives); }

}  // namespace java_bridge
