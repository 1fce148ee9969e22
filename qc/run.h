#pragma once
// The command line of QNM_QC: "MapFile=" names the packaged map; the map is
// loaded, every test section runs, and the report and the lists are written
// beside the map.

#include <functional>
#include <string>
#include <string_view>

#include "kwlib/workbench/map/map_set.h"
#include "qc/test_context.h"

namespace qc {

// The text after the key in the first argument (from the second on) that
// holds it at some position, or null. A required key that is missing is
// reported ("No '%s' keyword in command line") with a key wait.
const char* FindKey(const char* key, int argc, char** argv, bool required);

// Prints the text and waits for a key on a terminal; an empty text does nothing.
void ShowMessage(std::string_view text);

// Writes UTF-16LE after the byte-order mark FF FE, without a terminator.
// False when the file cannot be created or not every byte is written.
bool writeUtf16File(const std::string& path, std::u16string_view text);

// The workbench map set that holds the map under test; freed on every way out.
class CheckedMapSet {
 public:
  CheckedMapSet();
  ~CheckedMapSet();
  CheckedMapSet(const CheckedMapSet&) = delete;
  CheckedMapSet& operator=(const CheckedMapSet&) = delete;

  // The map's index in the set, or -1 when it cannot be added.
  std::int32_t add(const char* path);
  QnmMap* map(std::int32_t index);

 private:
  kwlib::workbench::MapSet m_set;
};

// The test run the command line calls; tests may put another in its place.
using MakeTestFunction = std::function<bool(TestContext&, QnmMap*, std::int32_t)>;

// The whole run; the exit code (0 report written, 1 failure).
int runChecker(int argc, char** argv, const MakeTestFunction& makeTest);
int runChecker(int argc, char** argv);

}  // namespace qc
