#include "qc/run.h"

#include <cstdio>
#include <cstring>

#include "kwlib/container/package_check.h"
#include "kwlib/files/std_file.h"
#include "platform/win/console.h"
#include "qc/make_test.h"
#include "qc/resource_catalog.h"

namespace qc {
namespace {

// What the entry prints when an exception reaches it: the step that was running.
class Stage {
 public:
  void set(const char* text) { m_text = text; }
  const std::string& text() const { return m_text; }

 private:
  std::string m_text = "throw in starting";
};

// Writes one output file; false (after its message) when it is not written whole.
bool writeOutput(const std::string& mapFile, const char* extension, const std::u16string& text,
                 const char* message) {
  if (writeUtf16File(withExtension(mapFile, extension), text)) return true;
  ShowMessage(message);
  return false;
}

// The text of a UTF-16 list up to its terminating zero, when it holds one.
std::u16string listText(const std::u16string& list) { return list.substr(0, list.find(u'\0')); }

}  // namespace

CheckedMapSet::CheckedMapSet() { kwlib::workbench::MapSet_Init(&m_set); }
CheckedMapSet::~CheckedMapSet() { kwlib::workbench::MapSet_Destroy(&m_set); }

std::int32_t CheckedMapSet::add(const char* path) { return kwlib::workbench::MapSet_AddMap(&m_set, path); }
QnmMap* CheckedMapSet::map(std::int32_t index) { return kwlib::workbench::MapSet_GetMap(&m_set, index); }

const char* FindKey(const char* key, int argc, char** argv, bool required) {
  const std::size_t keyLength = std::strlen(key);
  for (int i = 1; i < argc; ++i) {
    for (const char* at = argv[i]; *at && *at != '\r' && *at != '\n'; ++at)
      if (std::strncmp(at, key, keyLength) == 0) return at + keyLength;
  }
  if (required) {
    char text[512];
    std::snprintf(text, sizeof text, "No '%s' keyword in command line\r\n", key);
    ShowMessage(text);
  }
  return nullptr;
}

void ShowMessage(std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  platform::win::waitForKeyOnTerminal();
}

bool writeUtf16File(const std::string& path, std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  bool written = false;
  if (cStdFile_OpenWrite(&file)) {
    // The text follows only a complete byte-order mark.
    written = cStdFile_WriteAll(&file, bytes.data(), 2) &&
              cStdFile_WriteAll(&file, bytes.data() + 2, static_cast<std::uint32_t>(bytes.size() - 2));
    written = cStdFile_Close(&file) && written;
  }
  cStdFile_Free(&file);
  return written;
}

int runChecker(int argc, char** argv) { return runChecker(argc, argv, MakeTest); }

int runChecker(int argc, char** argv, const MakeTestFunction& makeTest) {
  Stage stage;
  try {
    TestContext context(argc > 0 ? argv[0] : "");
    context.loadResources = LoadResourceCatalog;
    stage.set("throw in getting pathes");
    const char* mapFile = FindKey("MapFile=", argc, argv, true);
    if (!mapFile) return 1;
    stage.set("throw in adding map");
    CheckedMapSet maps;
    const std::int32_t index = maps.add(mapFile);
    if (index < 0) {
      ShowMessage("Map " + std::string(mapFile) + " is not loaded: " + kwlib::describePackageFailure(mapFile) + "\n");
      return 1;
    }
    stage.set("throw in making test");
    if (!makeTest(context, maps.map(index), index)) {
      ShowMessage("Fatal testing error");
      return 1;
    }
    stage.set("throw in output log");
    bool written = writeOutput(mapFile, ".log", listText(context.report()), "Error. Log file is not created.");
    if (!context.poiList().empty())
      written = writeOutput(mapFile, ".lpoi", listText(context.poiList()), "Error. List POI file is not created.") &&
                written;
    if (!context.townList().empty())
      written =
          writeOutput(mapFile, ".ltown", listText(context.townList()), "Error. List town file is not created.") &&
          written;
    return written ? 0 : 1;
  } catch (...) {
    ShowMessage(stage.text());
    return 1;
  }
}

}  // namespace qc
