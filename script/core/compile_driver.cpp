// The operations through which the rest of the system uses the script engine:
// compile a source file into the interpreter, load instruction text, run one
// function with a report, and compile a file into its listing with a second
// interpreter.

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "script/core/ansi_text.h"
#include "script/core/disk_path.h"
#include "script/core/interpreter.h"
#include "script/core/source_file.h"
#include "support/tool/printf_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds as the reports give them: whole milliseconds times 0.001.
double secondsSince(Clock::time_point start) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) *
         0.001;
}

bool endsWithDotD(std::string_view name) {
  return name.size() >= 2 && name[name.size() - 2] == '.' && (name.back() == 'd' || name.back() == 'D');
}

// Writes the instruction text beside the source: main.d gives main.da, any
// other name gets ".da" added. A listing that exists in another letter case
// is overwritten, as on a file system that ignores case. A failure is shown
// and compiling goes on.
void writeListing(const std::string& folder, const std::string& fileName, std::string_view code) {
  const std::string name = fileName + (endsWithDotD(fileName) ? "a" : ".da");
  const fs::path where = script::detail::diskPath(folder + name);
  std::ofstream out(where, std::ios::binary | std::ios::trunc);
  if (out) out.write(code.data(), static_cast<std::streamsize>(code.size()));
  if (out) out.close();
  if (!out) {
    const int error = errno;
    platform::ui::messageBox("Cannot write file " + folder + name + ": " + std::strerror(error), {},
                             platform::ui::kOk | platform::ui::kIconError);
  }
}

}  // namespace

int kwxProc::CompileFile(std::string_view path, std::optional<std::string_view> text) {
  // The program of an unchanged file stays loaded, with its variables. A text
  // handed over is always translated: it need not be what the file holds.
  if (!text && m_moduleTime != kNoModuleTime && path == m_moduleName) {
    if (const auto existing = platform::win::findExisting(path)) {
      const auto time = script::detail::fileModificationTime(*existing);
      if (time && *time == m_moduleTime) return 0;
    }
  }
  m_moduleName.assign(path);
  // Until this compilation succeeds no file's time belongs to the program.
  m_moduleTime = kNoModuleTime;
  const std::size_t separator = path.find_last_of("\\/");
  const std::string folder(separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1));
  const std::string fileName(separator == std::string_view::npos ? path : path.substr(separator + 1));

  std::string source;
  std::optional<fs::path> found;
  if (text) {
    source.assign(*text);
  } else {
    std::optional<script::detail::SourceFile> file = script::detail::readSourceFile(folder + fileName);
    if (!file) {
      m_message = "cannot read file " + folder + fileName;
      return 1;
    }
    found = file->found;
    source = script::sourceTextToAnsi(file->bytes);
  }

  const Clock::time_point translationStart = Clock::now();
  LightText code;
  if (const int translated = m_translator.CompileSource(code, source, fileName, folder, true); translated != 0) {
    m_message = m_translator.Message();
    return translated;
  }
  if (code.IsEmpty()) {
    m_message = "compile " + std::string(path) + "  --  nothing to do!";
    return 1;
  }
  const double translationSeconds = secondsSince(translationStart);
  if (m_writeOption) writeListing(folder, fileName, code.View());

  const Clock::time_point assemblyStart = Clock::now();
  if (const int assembled = Assemble(code.View()); assembled != 0) return assembled;
  if (found) m_moduleTime = script::detail::fileModificationTime(*found).value_or(kNoModuleTime);
  m_message = tool::printfText("compile %s  --  %.2f:%.2f  --  OK", fileName.c_str(), translationSeconds,
                        secondsSince(assemblyStart));
  return 0;
}

int kwxProc::LoadCode(std::string_view text, std::string_view name) {
  m_moduleName.assign(name);
  m_moduleTime = kNoModuleTime;
  return Assemble(text);
}

int kwxProc::RunFunction(std::string_view name, int verbosity, kwxVariant* result) {
  kwxVariant temporary;
  kwxVariant& value = result ? *result : temporary;
  const Clock::time_point start = Clock::now();
  const int code = CallFunctionByName(value, name);
  if (code != -2) {
    if (verbosity != 0) WriteMessage(m_message);
    return code;
  }
  if (verbosity < 2) return 0;
  const double elapsed = secondsSince(start);
  const std::string function(name.substr(0, name.find('*')));
  std::string report;
  switch (value.Type()) {
    case VT_I4:
      report = tool::printfText("%s() completed: %d   elapsed time %.3f", function.c_str(), value.IntValue(), elapsed);
      break;
    case VT_R8:
      report = tool::printfText("%s() completed: %f   elapsed time %.3f", function.c_str(), value.GetDouble(), elapsed);
      break;
    case VT_BSTR: {
      const std::string text = script::ansiFromWide(std::u16string_view(value.Text(), value.TextLength()));
      report = tool::printfText("%s() completed: '%s'   elapsed time %.3f", function.c_str(), text.c_str(), elapsed);
      break;
    }
    default:
      report = tool::printfText("%s() completed : unknown type of result (%d)   elapsed time %.3f", function.c_str(),
                         static_cast<int>(value.Type()), elapsed);
      break;
  }
  WriteMessage(report);
  return 0;
}

int kwxProc::CompileToListing(std::string_view path, std::string& message) {
  kwxProc listing;
  listing.SetWriteOption(true);
  listing.m_scriptFolder = m_scriptFolder;
  listing.m_translator.SetScriptFolder(m_scriptFolder);
  const int result = listing.CompileFile(path);
  message = listing.Message();
  return result;
}
