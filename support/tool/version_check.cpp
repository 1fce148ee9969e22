/*
 * Walks the checks in order and returns at the first mismatch, so later version functions are not
 * even called.
 */
#include "support/tool/version_check.h"

#include <string>

#include "platform/ui/message_box.h"

bool libraryVersionsMatch(std::initializer_list<LibraryVersionCheck> checks) {
  for (const LibraryVersionCheck& check : checks) {
    if (check.version() == check.expected) continue;
    platform::ui::messageBox(std::string("Incorrect ") + check.name + ".lib", {}, platform::ui::kOk);
    return false;
  }
  return true;
}
