/*
 * Makes the file stream's ReadAll go through the workbench's own cStdFile_ReadAll.
 */
#include "kwlib/workbench/streams.h"

#include "kwlib/workbench/std_file.h"

namespace kwlib::workbench {

std::uint8_t* KwStreamBinFile::ReadAll(std::uint32_t* outSize, bool terminate) {
  return readAllInto(&cStdFile_ReadAll, terminate, outSize);
}

}  // namespace kwlib::workbench
