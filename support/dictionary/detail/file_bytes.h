#pragma once
// Whole-file reading and writing with the C library's error numbers, as the
// dictionary interfaces report them.

#include <cstddef>
#include <string>
#include <vector>

namespace dictionary::detail {

// 0 and the contents, or the error number (1 when the C library gave none).
// The name may use either separator and another letter case than on disk.
int readFileBytes(const std::string& path, std::vector<std::byte>& data);

// 0, or the error number (-1 when the C library gave none).
int writeFileBytes(const std::string& path, const std::vector<std::byte>& data);

}  // namespace dictionary::detail
