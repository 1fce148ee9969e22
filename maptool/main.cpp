#include "kwlib/maptool/log/error_log.h"
#include "maptool/command_line.h"

int main(int argc, char** argv) {
  // Allocation failures of the relief and route-index code go to errors.txt.
  kwlib::maptool::ErrorLog_AttachAllocator();
  return maptool::runMapTool(argc, argv);
}
