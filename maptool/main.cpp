#include "maptool/command_line.h"

int main(int argc, char** argv) { return maptool::runMapTool(argc, argv); }
