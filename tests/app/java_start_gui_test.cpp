// The Java start of the window: with "JVMPath" naming the installed Java
// runtime and an archive named after the program beside it, the window starts
// the Java virtual machine and runs the context class, whose output reaches
// the output pane; without the archive nothing is started and nothing said.
//
// The program lives in a folder of its own: the class path puts the program
// folder's "classes" before the archive, and one machine serves a process.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/console_view.h"
#include "app/frame_ids.h"
#include "bridge/java_host.h"
#include "platform/win/files.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/program_run.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRuntimeLibrary = "/usr/lib/jvm/default-java/lib/server/libjvm.so";

// The bridge classes the start needs, the context class printing the
// properties its call names.
constexpr const char* kContextSource = R"(package zizedovive;

import java.io.OutputStream;
import java.io.PrintStream;

public class Context {
    public static int ctx;
    public static class ConsoleOutputStream extends OutputStream {
        @Override
        public native void write(int b);
    }
    public static void init(String path) {
        System.setOut(new PrintStream(new ConsoleOutputStream(), true));
        System.out.println("context for " + path);
    }
    public static int main(String[] names) {
        for (String name : names) System.out.println(name + " = " + System.getProperty(name));
        return 0;
    }
}
)";
constexpr const char* kChartSource = "package zizedovive;\npublic class Chart { public static int ctx; }\n";
constexpr const char* kDictSource = "package zizedovive;\npublic class Dict { public static int ctx; }\n";

class JavaStart : public app_test::WindowSessionTest {
 protected:
  void TearDown() override {
    WindowSessionTest::TearDown();
    fs::remove(archive);
  }
  // The archive of the three classes, compiled and packed with the JDK's tools.
  void BuildArchive() {
    const fs::path sources = m_folder.path() / "src" / "zizedovive";
    const fs::path classes = m_folder.path() / "classes";
    fs::create_directories(sources);
    std::ofstream(sources / "Context.java") << kContextSource;
    std::ofstream(sources / "Chart.java") << kChartSource;
    std::ofstream(sources / "Dict.java") << kDictSource;
    const auto compiled = kwtest::runProgramAt(
        "javac", {"--release", "17", "-d", classes.string(), (sources / "Context.java").string(),
                  (sources / "Chart.java").string(), (sources / "Dict.java").string()});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.output;
    const auto packed = kwtest::runProgramAt("jar", {"cf", archive.string(), "-C", classes.string(), "."});
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
  }
  std::string OutputPane() {
    QApplication::processEvents();
    auto* console = window().Pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
    return console ? console->toPlainText().toStdString() : "(no output pane)";
  }

  const fs::path program = platform::win::programPath();
  const fs::path archive = program.string() + ".jar";
};

TEST_F(JavaStart, TheContextClassRunsWhenTheRuntimeIsSetAndTheArchiveIsThere) {
  ASSERT_TRUE(fs::exists(kRuntimeLibrary)) << "the Java runtime (default-jdk-headless)";
  ASSERT_FALSE(fs::exists(program.parent_path() / "classes")) << "no class folder shadows the archive";
  settings().writeString("Settings", "JVMPath", kRuntimeLibrary);

  // Without the archive nothing starts and nothing is said.
  fs::remove(archive);
  StartSession([](const platform::ui::MessageBoxRequest& request) {
    ADD_FAILURE() << "message box: " << request.text;
    return platform::ui::kIdOk;
  });
  EXPECT_FALSE(JavaHost::Instance().MachineExists());
  EXPECT_EQ(OutputPane().find("JVM"), std::string::npos) << OutputPane();
  m_session.reset();

  ASSERT_NO_FATAL_FAILURE(BuildArchive());
  StartSession([](const platform::ui::MessageBoxRequest& request) {
    ADD_FAILURE() << "message box: " << request.text;
    return platform::ui::kIdOk;
  });
  EXPECT_TRUE(JavaHost::Instance().IsStarted());
  const std::string output = OutputPane();
  EXPECT_NE(output.find("context for " + program.string()), std::string::npos) << output;
  EXPECT_NE(output.find("java.vm.name = OpenJDK"), std::string::npos) << output;
  EXPECT_NE(output.find("java.vm.version = 17"), std::string::npos) << output;
  EXPECT_NE(output.find("java.vm.vendor = "), std::string::npos) << output;
}

}  // namespace
}  // namespace app
