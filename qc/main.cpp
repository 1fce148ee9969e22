/*
 * Sets up malloc before the checker runs and returns its result.
 */
#include "platform/win/heap.h"
#include "qc/run.h"

int main(int argc, char** argv) {
  platform::win::shareOneMallocArena();
  return qc::runChecker(argc, argv);
}
