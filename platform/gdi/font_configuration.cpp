#include <dlfcn.h>

#include "platform/gdi/fonts.h"

namespace platform::gdi {

namespace {

// The font library's own start, taken from the copy the process already has
// (Qt's font database links it): the program does not link it itself.
using InitFunction = int (*)();

InitFunction fontLibraryInit() {
  void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  auto* init = reinterpret_cast<InitFunction>(dlsym(library, "FcInit"));
  // The handle only counted a reference to a library that stays loaded.
  dlclose(library);
  return init;
}

}  // namespace

FontConfigurationAhead::FontConfigurationAhead() {
  if (InitFunction init = fontLibraryInit()) m_thread = std::thread([init] { init(); });
}

void FontConfigurationAhead::wait() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace platform::gdi
