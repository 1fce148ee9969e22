/*
 * Opens streams over a reader's selected member and adapts the own container's path and size
 * queries to the reader interface.
 */
#include "kwlib/workbench/data_reader.h"

#include <new>

#include "kwlib/workbench/packed_stream.h"

namespace kwlib::workbench {

bool KwDataReader::OpenMemberStream(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                                    KwStream** outStream) {
  *outStream = nullptr;
  // The stream works through the reader's current selection, so the member must be selected before
  // the stream is made.
  if (!SelectMember(packed, name, offset, size)) return false;
  *outStream = new (std::nothrow) KwStreamDataReader(this, packed || sequential(), offset, size);
  return *outStream != nullptr;
}

KwDataReaderKwFile::KwDataReaderKwFile() : m_file(&makeBlockDecoder, 1, *this) {}

const char* KwDataReaderKwFile::GetPath() {
  const char* path = cStdFile_GetNarrowPath(m_file.file());
  return path && *path ? path : nullptr;
}

bool KwDataReaderKwFile::GetSelectedSize(std::uint32_t* size) {
  if (m_file.selectedSize(size)) return true;
  *size = 0xFFFFFFFFu;
  return false;
}

}  // namespace kwlib::workbench
