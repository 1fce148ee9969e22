#pragma once
// JavaHost: the one Java virtual machine of the process. It loads the Java
// runtime library when a program first asks for Java, creates the machine
// through JNI 1.2, tells the bridge classes ("zizedovive/Context", "Chart",
// "Dict") which interpreter serves their natives, runs a class's static
// `main` on the calling thread or on one runner thread, and writes what the
// machine and the Java program print to the console of the interpreter's
// document.
//
// A machine cannot be created twice in one process: Stop lets the host drop
// its hold, and a later start repeats only the "init" call of the Context
// class. Java sees interpreters as small ids of a registry kept here (the
// static int field "ctx"), never as addresses.
//
// Threads: the machine is created on the document's thread (the thread of
// the Qt application when there is one). Natives called on any other thread
// run their interpreter work on the document's thread and wait for it, so
// charts and interpreters are never used by two threads at once.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ApplicationProc;

class JavaHost {
 public:
  static JavaHost& Instance();

  // --- Starting ----------------------------------------------------------------
  // The "JVMParams" settings: "RuntimeLib" names the runtime library, every
  // other string value is one option (its name, "=" when the name begins
  // with "-D", its value). The options text joins them with blanks.
  static void ReadSettingsOptions(std::string* runtimeLibrary, std::string* options);
  // "java*1" and "javam*1": the settings' library and options, then a start.
  int StartFromSettings(ApplicationProc* interpreter);
  // "jinit*2": a start with the program's own path.
  int StartWithProgramPath(const std::string& runtimeLibrary, const std::string& options,
                           ApplicationProc* interpreter);
  // The start itself: 1 when the host is (now or already) started, else 0
  // after "JVM initialization failure: %s" or the init call's message.
  int CreateMachine(const std::string& programPath, const std::string& runtimeLibrary, const std::string& options,
                    ApplicationProc* interpreter);
  // The options handed to the machine for an options text: the words
  // between blanks, the last "-Djava.class.path=" option extended by the
  // program's class path, or one added at the end.
  static std::vector<std::string> MachineOptions(const std::string& options, const std::string& programPath);
  // The program folder's "classes" and the program path with ".jar", joined by ':'.
  static std::string ProgramClassPath(const std::string& programPath);
  // The runtime library to load: the given path, else the "JVMPath"
  // setting, else JAVA_HOME's server library, else Debian's default Java.
  static std::string RuntimeLibraryPath(const std::string& given);

  // --- Runs ----------------------------------------------------------------------
  // Refused with 0 when not started or busy; else main's result, or -1.
  int RunOnCallerThread(const std::string& runText);
  // Refused with 0 when not started or busy; else 1 at once, the run going
  // on in the runner thread.
  int RunOnRunnerThread(const std::string& runText);
  // 1 when a runtime library was held, else 0; 0 (nothing changed) while a
  // run is in progress.
  int Stop();

  bool IsStarted() const { return m_started; }
  bool IsBusy() const { return m_busy; }
  bool MachineExists() const { return m_machine != nullptr; }
  // The class name and arguments of a run text (single quotes group words);
  // false for a quote without its partner.
  static bool ParseRunText(const std::string& runText, std::string* className, std::vector<std::string>* arguments);

  // --- The console -----------------------------------------------------------
  // Text for the console of the interpreter that asked for the start: each
  // completed line (a line feed, a carriage return before it dropped) goes
  // to its document; from another thread the text is handed to the
  // document's thread.
  void ConsoleAppend(std::string_view text);
  // A host message and "\r\n".
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The machine's own output: formatted whole when longer than one
  // character, else collected into lines of at most 511 characters.
  static int VfprintfHook(std::FILE* stream, const char* format, va_list args);
  // One byte of the Java console stream: lines of at most 1,023 bytes.
  void ConsoleStreamByte(int byte);
  // Writes a line that was begun but not ended (at the end of a run).
  void FlushConsole();

  // --- Interpreters as Java sees them --------------------------------------------
  // The id of an interpreter (made on first use, never 0); the interpreter
  // of an id, null for 0 or one that is gone. Forget drops an interpreter
  // as it ends.
  std::int32_t InterpreterId(ApplicationProc* interpreter);
  ApplicationProc* InterpreterOf(std::int32_t id);
  void Forget(ApplicationProc* interpreter);

  // --- The document's thread -------------------------------------------------------
  // Runs the work on the document's thread and waits for it; what it throws
  // is thrown here.
  void OnDocumentThread(const std::function<void()>& work);

  // Test access to the interpreter that last asked for a start.
  ApplicationProc* Interpreter() { return InterpreterOf(m_interpreterId); }

 private:
  JavaHost() = default;
  struct Machine;  // the JNI side, kept out of this header

  int InitialCall();
  int Run(void* environment, const std::string& runText);
  bool BindInterpreter(void* environment);
  void* CallerEnvironment();
  void RunnerThread(std::string runText);
  bool IsDocumentThread() const;
  // Runs the work on the document's thread without waiting (at once when on it).
  void ToDocumentThread(std::function<void()> work);
  // Completed lines (with flush also the begun one) to the document of the
  // interpreter of the id.
  void AppendToConsole(std::int32_t consoleId, std::string_view text, bool flush);
  void CollectMachineCharacter(char character);

  Machine* m_machine = nullptr;  // never freed: the machine outlives the host's hold
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_callerRunActive{false};
  bool m_libraryHeld = false;
  void* m_library = nullptr;  // stays loaded: the machine's threads live in it
  std::int32_t m_interpreterId = 0;
  std::int32_t m_consoleId = 0;  // the interpreter whose document shows the console
  std::string m_programPath;
  std::thread::id m_documentThread;

  std::mutex m_registryMutex;
  std::map<std::int32_t, ApplicationProc*> m_interpreters;
  std::int32_t m_lastId = 0;

  std::recursive_mutex m_workMutex;  // one native's work at a time
  std::mutex m_consoleMutex;  // the console's begun line
  std::mutex m_bufferMutex;   // the machine's line and the stream's bytes
  std::string m_consoleTail;   // the line begun on the console
  std::string m_machineLine;   // characters of the machine's output
  std::string m_streamBuffer;  // bytes of the Java console stream
};
