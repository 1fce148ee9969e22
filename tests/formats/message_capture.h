#pragma once
// Collects the lines the S-57 message log hands to the host (callback slot 1)
// while it lives, and restores the verbosity option and an empty slot after.

#include <string>
#include <vector>

#include "formats/s57log/s57_log.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"

namespace formats_test {

struct CapturedLine {
  int id;
  std::string text;
  int refA;
  int refB;
};

class MessageCapture {
 public:
  MessageCapture() {
    lines().clear();
    Tool_SetCallback(TOOL_SLOT_MESSAGE, reinterpret_cast<ToolCallback>(&record));
    S57Log_ClearError();
    S57Log_Begin(this);
  }
  ~MessageCapture() {
    Tool_SetCallback(TOOL_SLOT_MESSAGE, nullptr);
    Tool_SetOption(TOOL_OPT_VERBOSITY, 2);
    S57Log_ClearError();
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  const std::vector<CapturedLine>& all() const { return lines(); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const CapturedLine& line : lines()) out.push_back(line.text);
    return out;
  }
  // The codes (id − 1,000,000, sign dropped) of the message lines, in order.
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const CapturedLine& line : lines()) {
      if (line.id != 0) out.push_back(line.id > 0 ? line.id - 1000000 : -line.id - 1000000);
    }
    return out;
  }
  void clear() { lines().clear(); }

 private:
  static std::vector<CapturedLine>& lines() {
    static std::vector<CapturedLine> captured;
    return captured;
  }
  static void record(void*, int id, const char* text, int refA, int refB, int) {
    lines().push_back({id, text ? text : "", refA, refB});
  }
};

}  // namespace formats_test
