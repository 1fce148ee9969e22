/*
 * Puts a failed database call into words for the user: the code is given a phrase, the message is
 * built around it, and a box shows the result.
 */
#include "script/db/db_error.h"

#include <QCoreApplication>

#include <cstdio>

#include "platform/ui/message_box.h"

namespace script::db {

std::string resultCodeText(std::uint32_t code) {
  char text[64];
  // 0x80040201 gives "IDispatch error #1", while 0x80004005 lies below the range and gives
  // "Unknown error 0x80004005".
  if (code >= 0x80040200u && code <= 0x8004FFFFu)
    std::snprintf(text, sizeof text, "IDispatch error #%d", static_cast<int>(code - 0x80040200u));
  else
    std::snprintf(text, sizeof text, "Unknown error 0x%0X", static_cast<unsigned>(code));
  return text;
}

std::string errorText(const DbFailure& failure) {
  char code[16];
  std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(failure.Code()));
  return "Error: " + std::string(code) + " (" + resultCodeText(failure.Code()) + ")\nSource: " + failure.Source() +
         "\n\n" + failure.Description();
}

void showDatabaseError(const std::string& text) {
  const std::string caption = QCoreApplication::instance() ? std::string() : std::string("ADO Exception");
  platform::ui::messageBox(text, caption, platform::ui::kOk | platform::ui::kIconError);
}

}  // namespace script::db
