// The ordinary build of a fuzz target: every file of the folders (or the
// files) given on the command line goes once through the target's entry, so
// the committed seed corpus and every crash input found so far run in each
// test run. A crash, a failed check or a sanitizer report fails the test; a
// folder that is not there holds nothing to replay.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsOf(const fs::path& place) {
  std::vector<fs::path> files;
  std::error_code error;
  if (fs::is_regular_file(place, error)) files.push_back(place);
  if (fs::is_directory(place, error))
    for (const auto& entry : fs::recursive_directory_iterator(place, error))
      if (entry.is_regular_file(error)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// libFuzzer never hands out a null pointer, even for no bytes.
void replay(const std::vector<char>& bytes) {
  static const std::uint8_t kNothing = 0;
  LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::size_t replayed = 0;
  for (int k = 1; k < argc; ++k) {
    for (const fs::path& file : inputsOf(argv[k])) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::printf("%s\n", file.string().c_str());
      std::fflush(stdout);
      replay(bytes);
      ++replayed;
    }
  }
  // The empty input is every target's first case.
  replay({});
  std::printf("%zu inputs replayed\n", replayed + 1);
  return 0;
}
