#pragma once
// Helpers shared by the table-store tests: a scratch folder, whole-file
// access, and reading a stream of a store in one call.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tablestore/detail/layout.h"
#include "support/tablestore/table_store.h"
#include "support/tool/tool_errors.h"

namespace tablestore_test {

// Opening mode of a store that is written and made when missing.
inline constexpr std::uint32_t kCreate = TB_STORE_WRITE | TB_STORE_MAY_CREATE;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes pattern(std::size_t count, unsigned seed) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed + (i >> 8));
  return bytes;
}

inline Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Directory entry i of the main directory in a store image.
inline tablestore::detail::DirEntry mainEntry(const Bytes& image, std::size_t i) {
  return tablestore::detail::readEntry(reinterpret_cast<const std::byte*>(image.data()) +
                                       tablestore::detail::kDirectoryAt + i * tablestore::detail::kEntrySize);
}

// Writes a whole stream; false on any failure.
inline bool putStream(TbStore* store, const char* name, const Bytes& bytes, std::uint32_t flags = 0) {
  TbStream* stream = Tb_OpenStream(store, name, flags);
  if (!stream) return false;
  const int written = TbStream_Write(stream, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return TbStream_Close(stream) == TOOL_OK && written == TOOL_OK;
}

// The whole of an open stream, which is closed afterwards; nothing for no stream.
inline Bytes readAndClose(TbStream* stream) {
  if (!stream) return {};
  std::int32_t size = 0;
  TbStream_Seek(stream, &size, TB_SEEK_GET_SIZE);
  Bytes bytes(static_cast<std::size_t>(size));
  TbStream_Read(stream, bytes.data(), static_cast<std::uint32_t>(size));
  TbStream_Close(stream);
  return bytes;
}

// The whole stream, or nothing with *error set to the store's last error.
inline Bytes getStream(TbStore* store, const char* name, int* error = nullptr, std::uint32_t flags = 0) {
  TbStream* stream = Tb_OpenStream(store, name, flags);
  if (error) *error = stream ? TOOL_OK : Tb_GetLastError(store);
  return readAndClose(stream);
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = fs::temp_directory_path() /
               ("tablestore_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  std::string path(const std::string& name) const { return (m_folder / name).string(); }

  fs::path m_folder;
};

}  // namespace tablestore_test
