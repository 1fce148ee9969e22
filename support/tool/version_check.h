#pragma once
// Version checks of a library built on others, run on every one of its init
// calls (see libraryInit). On the first mismatch the user is told which
// library is wrong, in a message box without owner, with the default caption
// and an OK button: "Incorrect Tool.lib".

#include <initializer_list>

struct LibraryVersionCheck {
  const char* name;         // as in the message: "Tool", "Geod", "Dict", "Core"
  int (*version)();         // the library's version function
  int expected;             // the number the caller was written for
};

// True when every library reports its expected version; checks in the order given.
bool libraryVersionsMatch(std::initializer_list<LibraryVersionCheck> checks);
