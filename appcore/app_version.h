#pragma once
// The program's version texts (what the version block of the executable
// held) and the memory probe the scripts use.

#include <cstdint>
#include <string>
#include <string_view>

// The value of a key of the program's version texts ("FileDescription",
// "ProductVersion", "LegalCopyright", ...); empty for an unknown key.
std::string GetAppVersionString(std::string_view key);
// A version text ("1, 2, 0, 5" or "1.2.0.5") as one number: the number at the
// start counts 10000000, those after the third-last, second-last and last dot
// 100000, 1000 and 1; blanks are dropped, commas read as dots.
std::int32_t AppVersionNumber(std::string_view text);

// The megabytes that could be allocated: up to heapCount private heaps, each
// filled with zeroed blocks of blockMegabytes until 2 GB ÷ heapCount, stopping
// at the first failure; every heap is destroyed before returning.
std::int32_t ProbeAllocatableMemory(int heapCount, int blockMegabytes);
// The same with another total limit (tests).
std::int32_t ProbeAllocatableMemory(int heapCount, int blockMegabytes, std::uint64_t totalLimitBytes);
