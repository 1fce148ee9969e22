#pragma once
// Calls of a shared library opened when first needed (dlopen) rather than
// linked, so that a program does not map it, and what it brings, at every
// start for work it may never do.

#include <dlfcn.h>

namespace platform::win {

// The call named name in the library or the libraries it brings (dlsym
// searches them all); false, with function null, when it is missing.
template <typename Function>
bool findLibraryCall(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace platform::win
