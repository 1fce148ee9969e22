// ApplicationProc's Java built-ins: starting and stopping the Java host and
// runs of a Java class's main.

#include <string>

#include "bridge/application_proc.h"
#include "bridge/java_host.h"

namespace {

constexpr std::size_t kMaxRuntimePathChars = 1023;

}  // namespace

int ApplicationProc::StartJava(const std::string& runtimeLibrary, const std::string& options) {
  return JavaHost::Instance().StartWithProgramPath(runtimeLibrary.substr(0, kMaxRuntimePathChars), options, this);
}

int ApplicationProc::RunJavaClass(bool asynchronous, const std::string& classCall) {
  JavaHost& host = JavaHost::Instance();
  return asynchronous ? host.RunOnRunnerThread(classCall) : host.RunOnCallerThread(classCall);
}

int ApplicationProc::RunJavaInit() {
  const std::string options = PopText();
  const int started = StartJava(std::string(PopText()), options);
  if (!started) ReportError("cannot init JVM");
  PushInt(started);
  return 0;
}

int ApplicationProc::RunJavaStop() {
  PushInt(JavaHost::Instance().Stop());
  return 0;
}

int ApplicationProc::RunJava() { return RunJavaText(false); }
int ApplicationProc::RunJavaOnRunner() { return RunJavaText(true); }

int ApplicationProc::RunJavaText(bool onRunner) {
  const std::string runText = PopText();
  JavaHost& host = JavaHost::Instance();
  if (!host.StartFromSettings(this)) {
    ReportError("cannot init JVM");
    PushInt(-1);
    return 0;
  }
  if (onRunner && runText.empty()) {
    host.Print("nothing to do");
    PushInt(-1);
    return 0;
  }
  // While the host has the run, a failure inside it is no failure of this
  // built-in, and it must not end the script: throwing is lowered to printing.
  struct RunState {
    ApplicationProc& proc;
    std::int32_t running;
    int mode;
    ~RunState() {
      proc.m_runningBuiltin = running;
      proc.SetErrorMode(mode);
    }
  } saved{*this, m_runningBuiltin, ErrorMode()};
  m_runningBuiltin = 0;
  if (saved.mode >= 3) SetErrorMode(2);
  PushInt(RunJavaClass(onRunner, runText));
  return 0;
}
