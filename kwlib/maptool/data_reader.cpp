/*
 * Turns a container's selected member into a stream, read on demand or loaded whole into memory.
 * The streams borrow the reader and share its selection, so the member must be selected first and
 * the reader must outlive them. An in-memory stream loads in its constructor, and the factory
 * hands it out only when every byte arrived.
 */
#include "kwlib/maptool/data_reader.h"

#include <new>

#include "kwlib/array/array_ops.h"
#include "kwlib/maptool/packed_stream.h"

namespace kwlib::maptool {

KwDataReaderKwFile::KwDataReaderKwFile() : m_file(&makeBlockDecoder, 4, *this) {}

bool KwDataReaderKwFile::OpenWide(const char16_t* path) {
  m_file.closeMember();
  return cStdFile_OpenReadWide(m_file.file(), path);
}

// On failure the size is set to 0xFFFFFFFF, so test the result before using it as a length.
bool KwDataReaderKwFile::MemberSize(std::uint32_t* size) {
  if (m_file.selectedSize(size)) return true;
  *size = 0xFFFFFFFFu;
  return false;
}

KwStreamDataReaderMem::KwStreamDataReaderMem(KwDataReader* reader, bool packed, std::uint32_t offset,
                                             std::uint32_t size)
    : StreamMemoryBase(nullptr), m_reader(reader), m_member(reader, packed, offset, size) {
  cArray_Init(&m_bytes, 1, 4);
  m_array = &m_bytes;
  OpenRead();
}

KwStreamDataReaderMem::~KwStreamDataReaderMem() { cArray_Free(&m_bytes); }

bool KwStreamDataReaderMem::OpenRead() {
  cArray_Free(&m_bytes);
  m_position = 0;
  m_loaded = false;
  std::uint32_t size = 0;
  if (!m_reader->MemberSize(&size)) return false;
  auto* data = static_cast<std::uint8_t*>(kwlib::detail::arrayAddMany(&m_bytes, size, nullptr, nullptr));
  bool ok = (data || size == 0) && m_member.Rewind();
  std::uint32_t got = 0;
  // A read may bring fewer bytes than asked: a member of 10 can arrive as 6 and then 4. A count of
  // zero or less ends the loop early, and the partial array is then freed.
  while (ok && got < size) {
    const std::int32_t count = m_member.Read(data + got, size - got);
    if (count <= 0) break;
    got += static_cast<std::uint32_t>(count);
  }
  m_loaded = ok && got == size;
  if (!m_loaded) cArray_Free(&m_bytes);
  return m_loaded;
}

void KwStreamDataReaderMem::Close() {
  cArray_Free(&m_bytes);
  m_position = 0;
  m_member.Close();
}

// Hands out the stream's own array from its start, whatever the position, so the pointer is good
// only until Close, OpenRead or destruction; asking for a terminator gives null and size 0.
std::uint8_t* KwStreamDataReaderMem::ReadAll(std::uint32_t* outSize, bool terminate) {
  if (outSize) *outSize = 0;
  if (terminate) return nullptr;
  if (outSize) *outSize = m_bytes.count;
  return static_cast<std::uint8_t*>(m_bytes.items);
}

bool KwStreamDataReader_Create(KwDataReader* reader, bool packed, bool inMemory, std::uint32_t offset,
                               std::uint32_t size, KwStream** outStream) {
  *outStream = nullptr;
  if (!reader) return false;
  const bool sequential = packed || reader->PackedFlag() != 0;
  if (inMemory) {
    auto* stream = new (std::nothrow) KwStreamDataReaderMem(reader, sequential, offset, size);
    if (stream && !stream->loaded()) {
      delete stream;
      return false;
    }
    *outStream = stream;
  } else {
    *outStream = new (std::nothrow) KwStreamDataReader(reader, sequential, offset, size);
  }
  return *outStream != nullptr;
}

}  // namespace kwlib::maptool

namespace KwIo {

bool CBinStreamMapData::Read(void* buffer, std::uint32_t n) {
  std::uint32_t count = 0;
  if (m_reader->ReadCurrent(buffer, n, &count, nullptr) && count == n) return true;
  m_error = 1;
  return false;
}

bool CBinStreamMapData_Create(kwlib::maptool::KwDataReader* reader, CBinStream** outStream) {
  *outStream = reader ? new (std::nothrow) CBinStreamMapData(reader) : nullptr;
  return *outStream != nullptr;
}

}  // namespace KwIo
