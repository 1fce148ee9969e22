// JavaHost: loading the runtime, creating the machine, runs of a class's
// main, and the console.

#include "bridge/java_host.h"

#include <dlfcn.h>
#include <jni.h>
#include <strings.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "appcore/shell/settings_store.h"
#include "bridge/application_proc.h"
#include "bridge/java_natives.h"
#include "platform/win/files.h"
#include "support/tool/printf_text.h"

namespace {

constexpr const char* kContextClass = "zizedovive/Context";
constexpr const char* kChartClass = "zizedovive/Chart";
constexpr const char* kDictClass = "zizedovive/Dict";
// The workbench's application class: optional, and it reads "ctx" from the
// chart context class it extends.
constexpr const char* kApplicationClass = "application/AppContext";
constexpr const char* kConsoleStreamClass = "zizedovive/Context$ConsoleOutputStream";
constexpr std::string_view kClassPathOption = "-Djava.class.path=";
constexpr std::size_t kMachineLineChars = 511;
constexpr std::size_t kStreamLineBytes = 1023;
constexpr std::size_t kMachineFormatChars = 4095;
constexpr std::size_t kMaxRuntimePathChars = 1023;
constexpr std::size_t kMaxOptionChars = 4095;

using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);

const char* CreationFailureText(jint code) {
  switch (code) {
    case JNI_ERR: return "unknown error";
    case JNI_EDETACHED: return "thread detached from the VM";
    case JNI_EVERSION: return "JNI version error";
    case JNI_ENOMEM: return "not enough memory";
    case JNI_EEXIST: return "VM already created";
    case JNI_EINVAL: return "invalid arguments";
    default: return nullptr;
  }
}

// A pending Java exception written to the machine's error output and cleared.
bool DescribeException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

bool HasApplication() { return QCoreApplication::instance() != nullptr; }

}  // namespace

struct JavaHost::Machine {
  JavaVM* vm = nullptr;
  jclass bridgeClasses[3] = {nullptr, nullptr, nullptr};  // Context, Chart, Dict: global references
  jclass applicationClass = nullptr;                       // a global reference once found
};

JavaHost& JavaHost::Instance() {
  static JavaHost host;
  return host;
}

// --- Starting ---------------------------------------------------------------------

void JavaHost::ReadSettingsOptions(std::string* runtimeLibrary, std::string* options) {
  runtimeLibrary->clear();
  options->clear();
  const appcore::SettingsStore& store = appcore::AppSettings();
  for (const std::string& name : store.names("JVMParams")) {
    const std::optional<std::string> data = store.findString("JVMParams", name);
    if (!data) continue;
    if (strcasecmp(name.c_str(), "RuntimeLib") == 0) {
      *runtimeLibrary = data->substr(0, kMaxRuntimePathChars);
      continue;
    }
    std::string option = name;
    if (name.starts_with("-D")) option += '=';
    option += *data;
    if (!options->empty()) *options += ' ';
    *options += option.substr(0, kMaxOptionChars);
  }
}

int JavaHost::StartFromSettings(ApplicationProc* interpreter) {
  std::string runtimeLibrary, options;
  if (!m_started) ReadSettingsOptions(&runtimeLibrary, &options);
  return StartWithProgramPath(runtimeLibrary, options, interpreter);
}

int JavaHost::StartWithProgramPath(const std::string& runtimeLibrary, const std::string& options,
                                   ApplicationProc* interpreter) {
  return CreateMachine(platform::win::programPath().string(), runtimeLibrary, options, interpreter);
}

std::string JavaHost::ProgramClassPath(const std::string& programPath) {
  const std::size_t slash = programPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
  return folder + "classes:" + programPath + ".jar";
}

std::vector<std::string> JavaHost::MachineOptions(const std::string& options, const std::string& programPath) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start <= options.size()) {
    const std::size_t end = std::min(options.find(' ', start), options.size());
    if (end > start) list.push_back(options.substr(start, end - start));
    start = end + 1;
  }
  const std::string classPath = ProgramClassPath(programPath);
  const auto given = std::find_if(list.rbegin(), list.rend(),
                                  [](const std::string& option) { return option.starts_with(kClassPathOption); });
  if (given != list.rend())
    *given += ":" + classPath;
  else
    list.push_back(std::string(kClassPathOption) + classPath);
  return list;
}

std::string JavaHost::RuntimeLibraryPath(const std::string& given) {
  if (!given.empty()) return given;
  const std::string setting = appcore::AppSettings().readString("Settings", "JVMPath", "");
  if (!setting.empty()) return setting;
  if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
    const std::filesystem::path library = std::filesystem::path(home) / "lib/server/libjvm.so";
    std::error_code error;
    if (std::filesystem::exists(library, error)) return library.string();
  }
  return "/usr/lib/jvm/default-java/lib/server/libjvm.so";
}

int JavaHost::CreateMachine(const std::string& programPath, const std::string& runtimeLibrary,
                            const std::string& options, ApplicationProc* interpreter) {
  // The console follows the interpreter that asked last, as "ctx" does, so
  // output never goes to a document that has gone.
  m_interpreterId = interpreter ? InterpreterId(interpreter) : 0;
  m_consoleId = m_interpreterId;
  if (m_started) return 1;
  m_programPath = programPath;
  m_documentThread = std::this_thread::get_id();
  if (m_machine) {
    // Created before (its init call failed, or the host was stopped): the
    // init call alone is repeated.
    m_libraryHeld = m_library != nullptr;
    if (!CallerEnvironment()) {
      Print("JVM initialization failure: %s", "cannot attach JVM to current thread");
      return 0;
    }
    return InitialCall();
  }
  if (!m_library) m_library = dlopen(RuntimeLibraryPath(runtimeLibrary).c_str(), RTLD_NOW | RTLD_GLOBAL);
  m_libraryHeld = m_library != nullptr;
  auto create = m_library ? reinterpret_cast<CreateJavaVM>(dlsym(m_library, "JNI_CreateJavaVM")) : nullptr;
  if (!create) {
    Print("JVM initialization failure: %s", "cannot find installed JRE");
    return 0;
  }
  std::vector<std::string> list = MachineOptions(options, programPath);
  std::vector<JavaVMOption> machineOptions(list.size() + 1);
  machineOptions[0].optionString = const_cast<char*>("vfprintf");
  machineOptions[0].extraInfo = reinterpret_cast<void*>(&JavaHost::VfprintfHook);
  for (std::size_t k = 0; k < list.size(); ++k) machineOptions[k + 1].optionString = list[k].data();
  JavaVMInitArgs arguments{};
  arguments.version = JNI_VERSION_1_2;
  arguments.nOptions = static_cast<jint>(machineOptions.size());
  arguments.options = machineOptions.data();
  arguments.ignoreUnrecognized = JNI_TRUE;
  JavaVM* vm = nullptr;
  void* environment = nullptr;
  const jint code = create(&vm, &environment, &arguments);
  if (const char* failure = CreationFailureText(code)) {
    Print("JVM initialization failure: %s", failure);
    return 0;
  }
  m_machine = new Machine;
  m_machine->vm = vm;
  if (!CallerEnvironment()) {
    Print("JVM initialization failure: %s", "cannot attach JVM to current thread");
    return 0;
  }
  return InitialCall();
}

void* JavaHost::CallerEnvironment() {
  JNIEnv* env = nullptr;
  JavaVM* vm = m_machine->vm;
  const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2);
  if (state == JNI_OK) return env;
  if (state == JNI_EDETACHED && vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK)
    return env;
  return nullptr;
}

int JavaHost::InitialCall() {
  auto* env = static_cast<JNIEnv*>(CallerEnvironment());
  env->PushLocalFrame(16);
  int started = 1;
  if (jclass context = env->FindClass(kContextClass); !context) {
    DescribeException(env);
    Print("cannot find class Context");
  } else {
    if (!m_machine->bridgeClasses[0]) {
      m_machine->bridgeClasses[0] = static_cast<jclass>(env->NewGlobalRef(context));
      java_bridge::RegisterContextNatives(env, context);
    }
    if (jclass stream = env->FindClass(kConsoleStreamClass))
      java_bridge::RegisterConsoleStreamNatives(env, stream);
    else
      env->ExceptionClear();
    jmethodID init = env->GetStaticMethodID(context, "init", "(Ljava/lang/String;)V");
    jstring path = init ? env->NewStringUTF(m_programPath.c_str()) : nullptr;
    if (!init) {
      env->ExceptionClear();
      Print("cannot find method Context.init");
    } else if (!path) {
      env->ExceptionClear();
      Print("cannot create libname");
    } else {
      env->CallStaticVoidMethod(context, init, path);
      if (DescribeException(env)) started = 0;
    }
  }
  env->PopLocalFrame(nullptr);
  m_started = started == 1;
  return started;
}

// --- Runs ---------------------------------------------------------------------------

bool JavaHost::ParseRunText(const std::string& runText, std::string* className,
                            std::vector<std::string>* arguments) {
  // Blanks inside a quoted pair become carriage returns for the split and
  // blanks again in the argument.
  std::string text = runText;
  std::size_t from = 0;
  for (std::size_t open; (open = text.find('\'', from)) != std::string::npos;) {
    const std::size_t close = text.find('\'', open + 1);
    if (close == std::string::npos) return false;
    std::replace(text.begin() + static_cast<std::ptrdiff_t>(open), text.begin() + static_cast<std::ptrdiff_t>(close),
                 ' ', '\r');
    text.erase(close, 1);
    text.erase(open, 1);
    from = close - 1;
  }
  className->clear();
  arguments->clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) {
      std::string word = text.substr(start, end - start);
      std::replace(word.begin(), word.end(), '\r', ' ');
      if (className->empty() && arguments->empty()) {
        std::replace(word.begin(), word.end(), '.', '/');
        *className = word;
      } else {
        arguments->push_back(word);
      }
    }
    start = end + 1;
  }
  return true;
}

bool JavaHost::BindInterpreter(void* environment) {
  auto* env = static_cast<JNIEnv*>(environment);
  ApplicationProc* interpreter = InterpreterOf(m_interpreterId);
  if (!interpreter) return true;
  static constexpr void (*kRegister[3])(JNIEnv*, jclass) = {
      java_bridge::RegisterContextNatives, java_bridge::RegisterChartNatives, java_bridge::RegisterDictNatives};
  const char* names[3] = {kContextClass, kChartClass, kDictClass};
  for (int k = 0; k < 3; ++k) {
    jclass& cls = m_machine->bridgeClasses[k];
    if (!cls) {
      jclass local = env->FindClass(names[k]);
      if (!local) {
        DescribeException(env);
        Print("cannot find class %s", names[k]);
        return false;
      }
      cls = static_cast<jclass>(env->NewGlobalRef(local));
      if (kRegister[k]) kRegister[k](env, cls);
      env->DeleteLocalRef(local);
    }
    jfieldID field = env->GetStaticFieldID(cls, "ctx", "I");
    if (field) env->SetStaticIntField(cls, field, m_interpreterId);
    if (DescribeException(env)) return false;
    if (!field) {
      Print("cannot assign context");
      return false;
    }
  }
  if (!m_machine->applicationClass) {
    if (jclass local = env->FindClass(kApplicationClass)) {
      m_machine->applicationClass = static_cast<jclass>(env->NewGlobalRef(local));
      java_bridge::RegisterApplicationNatives(env, local);
      env->DeleteLocalRef(local);
    } else {
      env->ExceptionClear();  // a program without it runs as well
    }
  }
  return true;
}

int JavaHost::Run(void* environment, const std::string& runText) {
  if (!m_started) return -1;
  auto* env = static_cast<JNIEnv*>(environment);
  if (env->PushLocalFrame(64) != JNI_OK) {
    env->ExceptionClear();
    Print("exception invoking main()");
    return -1;
  }
  struct FrameEnd {
    JNIEnv* env;
    ~FrameEnd() { env->PopLocalFrame(nullptr); }
  } frameEnd{env};
  if (!BindInterpreter(env)) return -1;
  std::string className;
  std::vector<std::string> arguments;
  if (!ParseRunText(runText, &className, &arguments)) {
    Print("cannot parse arguments %s", runText.c_str());
    return -1;
  }
  if (className.empty()) {
    Print("nothing to do");
    return -1;
  }
  // A class or main that is missing is named on the console; the machine's
  // own description would add nothing to it.
  jclass cls = env->FindClass(className.c_str());
  if (!cls) {
    env->ExceptionClear();
    Print("cannot find %s", className.c_str());
    return -1;
  }
  jmethodID main = env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)I");
  if (!main) {
    env->ExceptionClear();
    Print("cannot find %s/main", className.c_str());
    return -1;
  }
  jclass stringClass = env->FindClass("java/lang/String");
  jobjectArray array =
      stringClass ? env->NewObjectArray(static_cast<jsize>(arguments.size()), stringClass, nullptr) : nullptr;
  if (!array) {
    DescribeException(env);
    Print("exception invoking main()");
    return -1;
  }
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    jstring argument = env->NewStringUTF(arguments[k].c_str());
    if (DescribeException(env)) {
      ConsoleAppend("\r\n");
      continue;
    }
    env->SetObjectArrayElement(array, static_cast<jsize>(k), argument);
    env->DeleteLocalRef(argument);
  }
  const jint result = env->CallStaticIntMethod(cls, main, array);
  if (DescribeException(env)) ConsoleAppend("\r\n");
  return result;
}

int JavaHost::RunOnCallerThread(const std::string& runText) {
  if (!m_started || m_busy.exchange(true)) return 0;
  void* env = CallerEnvironment();
  m_callerRunActive = true;
  const int result = env ? Run(env, runText) : -1;
  m_callerRunActive = false;
  FlushConsole();
  m_busy = false;
  return result;
}

int JavaHost::RunOnRunnerThread(const std::string& runText) {
  if (!m_started || m_busy.exchange(true)) return 0;
  std::thread(&JavaHost::RunnerThread, this, runText).detach();
  return 1;
}

void JavaHost::RunnerThread(std::string runText) {
  JNIEnv* env = nullptr;
  JavaVM* vm = m_machine->vm;
  // A thread that cannot attach runs nothing, and later runs stay possible.
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
    Run(env, runText);
    vm->DetachCurrentThread();
  }
  FlushConsole();
  m_busy = false;
}

int JavaHost::Stop() {
  // A run in progress keeps what it uses.
  if (m_busy) return 0;
  if (m_machine) {
    JNIEnv* env = nullptr;
    if (m_machine->vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) == JNI_OK)
      m_machine->vm->DetachCurrentThread();
  }
  if (!m_libraryHeld) return 0;
  // The library stays loaded and the machine alive (its threads live in it
  // and it cannot be created again); the host only lets go.
  m_libraryHeld = false;
  m_started = false;
  return 1;
}

// --- The console ----------------------------------------------------------------------

bool JavaHost::IsDocumentThread() const {
  if (QCoreApplication* application = QCoreApplication::instance())
    return QThread::currentThread() == application->thread();
  return std::this_thread::get_id() == m_documentThread;
}

void JavaHost::OnDocumentThread(const std::function<void()>& work) {
  // The document's thread is inside a run of its own (or there is no event
  // loop to hand the work to): the work lock keeps natives one at a time.
  if (IsDocumentThread() || m_callerRunActive || !HasApplication()) {
    std::lock_guard lock(m_workMutex);
    work();
    return;
  }
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        std::lock_guard lock(m_workMutex);
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

void JavaHost::ToDocumentThread(std::function<void()> work) {
  if (HasApplication() && !IsDocumentThread())
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
  else
    work();
}

void JavaHost::ConsoleAppend(std::string_view text) {
  const std::int32_t consoleId = m_consoleId;
  ToDocumentThread([this, consoleId, copy = std::string(text)] { AppendToConsole(consoleId, copy, false); });
}

void JavaHost::FlushConsole() {
  std::string pending;
  {
    std::lock_guard lock(m_bufferMutex);
    pending.swap(m_streamBuffer);
  }
  const std::int32_t consoleId = m_consoleId;
  ToDocumentThread([this, consoleId, pending] { AppendToConsole(consoleId, pending, true); });
}

void JavaHost::AppendToConsole(std::int32_t consoleId, std::string_view text, bool flush) {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(m_consoleMutex);
    m_consoleTail += text;
    for (std::size_t end; (end = m_consoleTail.find('\n')) != std::string::npos;) {
      std::string line = m_consoleTail.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      m_consoleTail.erase(0, end + 1);
    }
    if (flush && !m_consoleTail.empty()) {
      lines.push_back(m_consoleTail);
      m_consoleTail.clear();
    }
  }
  ApplicationProc* interpreter = InterpreterOf(consoleId);
  ScriptDocument* document = interpreter ? interpreter->GetDocument() : nullptr;
  if (!document) return;
  for (const std::string& line : lines) document->WriteMessageLine(line);
}

void JavaHost::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = tool::vprintfText(format, args);
  va_end(args);
  ConsoleAppend(message + "\r\n");
}

int JavaHost::VfprintfHook(std::FILE*, const char* format, va_list args) {
  char buffer[kMachineFormatChars + 1];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  JavaHost& host = Instance();
  if (length > 1) {
    host.ConsoleAppend(std::string_view(buffer, std::min<std::size_t>(static_cast<std::size_t>(length),
                                                                      kMachineFormatChars)));
  } else if (length == 1) {
    host.CollectMachineCharacter(buffer[0]);
  }
  return length;
}

void JavaHost::CollectMachineCharacter(char character) {
  if (character == '\r') return;
  std::string line;
  {
    std::lock_guard lock(m_bufferMutex);
    if (character != '\n' && m_machineLine.size() < kMachineLineChars) {
      m_machineLine += character;
      return;
    }
    line.swap(m_machineLine);
    // The character that found the line full begins the next one.
    if (character != '\n') m_machineLine += character;
  }
  ConsoleAppend(line + "\r\n");
}

void JavaHost::ConsoleStreamByte(int byte) {
  std::string chunk;
  {
    std::lock_guard lock(m_bufferMutex);
    m_streamBuffer += static_cast<char>(byte & 0xFF);
    if (m_streamBuffer.size() < kStreamLineBytes && (byte & 0xFF) != '\n') return;
    chunk.swap(m_streamBuffer);
  }
  ConsoleAppend(chunk);
}

// --- Interpreters -----------------------------------------------------------------------

std::int32_t JavaHost::InterpreterId(ApplicationProc* interpreter) {
  std::lock_guard lock(m_registryMutex);
  for (const auto& [id, known] : m_interpreters)
    if (known == interpreter) return id;
  m_interpreters[++m_lastId] = interpreter;
  return m_lastId;
}

ApplicationProc* JavaHost::InterpreterOf(std::int32_t id) {
  std::lock_guard lock(m_registryMutex);
  const auto found = m_interpreters.find(id);
  return found == m_interpreters.end() ? nullptr : found->second;
}

void JavaHost::Forget(ApplicationProc* interpreter) {
  std::lock_guard lock(m_registryMutex);
  std::erase_if(m_interpreters, [&](const auto& entry) { return entry.second == interpreter; });
}
