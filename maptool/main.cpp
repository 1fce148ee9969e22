#include "kwlib/maptool/log/error_log.h"
#include "maptool/command_line.h"
#include "platform/win/heap.h"

int main(int argc, char** argv) {
  platform::win::shareOneMallocArena();
  // Allocation failures of the relief and route-index code go to errors.txt.
  kwlib::maptool::ErrorLog_AttachAllocator();
  return maptool::runMapTool(argc, argv);
}
