/*
 * Shows numbered error texts in a message box, behind a settable prefix, as long as the global
 * setting, which starts as off, allows it.
 */
#include "formats/raster/picture_messages.h"

#include <string>

#include "platform/ui/message_box.h"

namespace {

// The order must follow the PIC_MSG_ constants, which count from 1: index 2 reads kMessages[1].
constexpr const char* kMessages[] = {"Error reading file", "Format no supported", "No memory",
                                     "Too many colors",    "Error creating palette", "Error creating bitmap"};

int g_showMessages = 0;
std::string g_prefix;

}  // namespace

const char* Pic_MessageText(int index) {
  constexpr int count = static_cast<int>(sizeof kMessages / sizeof kMessages[0]);
  return index >= 1 && index <= count ? kMessages[index - 1] : nullptr;
}

void Pic_ShowError(int index) {
  if (!g_showMessages) return;
  // An unknown index still shows a box, with the prefix alone.
  const char* text = Pic_MessageText(index);
  platform::ui::messageBox(g_prefix + (text ? text : ""), PIC_MESSAGE_CAPTION, platform::ui::kIconError);
}

void Pic_SetShowMessages(int show) { g_showMessages = show; }
int Pic_GetShowMessages() { return g_showMessages; }

void Pic_SetErrorPrefix(const char* text) {
  g_prefix = text ? text : "";
  if (g_prefix.size() > PIC_PREFIX_CHARS) g_prefix.resize(PIC_PREFIX_CHARS);
}

// The pointer holds until the next Pic_SetErrorPrefix.
const char* Pic_GetErrorPrefix() { return g_prefix.c_str(); }

