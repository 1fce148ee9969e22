#pragma once
// Checks of a packaged map as a whole, for the messages of the programs that
// refuse one: why it does not open, and which member is damaged.

#include <string>

namespace kwlib {

// Why the package at the path cannot be opened as a packaged map, in words
// for a message ("not a zip archive"): the file system's cause when the file
// cannot be read, a zip archive cut short or without its end record, no
// "Catalog" member, a catalogue member that does not read whole, or, when
// archive and catalogue member are sound, "its catalogue is unreadable" (the
// catalogue's text is at fault).
std::string describePackageFailure(const char* path);

// Reads every member of the archive to its end: "" when all are intact, else
// the first damage found ("map.qnm:Router.ndx: checksum mismatch at byte
// 200152"), or why the archive does not open.
std::string findDamagedMember(const char* path);

}  // namespace kwlib
