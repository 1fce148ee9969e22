// Replacing one member of a packaged map: ZipReplaceFiles against Info-ZIP's
// "zip -q" on a copy of the same archive, in one run. The generated archive
// holds 200 members and about 100 MB, stored and deflated. Both run one after
// the other, several times, each on a fresh copy; prints the median times and
// the ratio (ours / zip).
//
// Usage: zip_replace [zip program [repetitions]]

#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/scratch_folder.h"
#include "convert/conversion_job.h"
#include "export/package_runtime/zip_members.h"

namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string memberBytes(std::size_t n, unsigned seed, bool compressible) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = compressible ? static_cast<char>('a' + (seed >> 16) % 6) : static_cast<char>(seed >> 16);
  }
  return bytes;
}

bool generateArchive(const std::string& path) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (int i = 0; i < 200 && ok; ++i) {
    const bool stored = i % 3 == 0;
    const std::string content = memberBytes(i % 10 == 0 ? 5000000 : 360000, static_cast<unsigned>(i), !stored);
    zip_fileinfo info{};
    info.dosDate = 0x5A210000;
    const std::string name = "member" + std::to_string(i) + (stored ? ".bin" : ".txt");
    ok = zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                             stored ? 0 : Z_DEFAULT_COMPRESSION) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string zipProgram = argc > 1 ? argv[1] : "zip";
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const bench::ScratchFolder scratch("zip_replace");
  const fs::path folder = scratch.path();
  fs::create_directories(folder / "new");
  const std::string original = (folder / "original.qnm").string();
  const std::string ours = (folder / "ours.qnm").string(), theirs = (folder / "theirs.zip").string();
  if (!generateArchive(original)) {
    std::printf("could not write the archive\n");
    return 1;
  }
  const fs::path replacement = folder / "new" / "member57.txt";
  {
    std::ofstream out(replacement, std::ios::binary);
    out << memberBytes(400000, 99, true);
  }
  std::printf("archive of 200 members, %.1f MB, median of %d (ours, then zip)\n",
              double(fs::file_size(original)) / 1e6, repetitions);

  const std::string replacementPath = replacement.string();
  const char* files[] = {replacementPath.c_str()};
  const std::string command =
      "cd '" + (folder / "new").string() + "' && '" + zipProgram + "' -q '" + theirs + "' member57.txt";
  std::vector<double> ourTimes, zipTimes;
  bool ok = true;
  for (int r = 0; r < repetitions && ok; ++r) {
    // Each run starts from a fresh copy of the same archive.
    fs::copy_file(original, ours, fs::copy_options::overwrite_existing);
    fs::copy_file(original, theirs, fs::copy_options::overwrite_existing);
    auto start = std::chrono::steady_clock::now();
    ConversionJob job;
    const int replaced = ZipReplaceFiles(job, ours.c_str(), 1, files);
    ourTimes.push_back(secondsSince(start));
    start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    zipTimes.push_back(secondsSince(start));
    ok = replaced == 1 && status == 0;
  }
  const double ourTime = median(ourTimes), zipTime = median(zipTimes);
  std::printf("ZipReplaceFiles: %.3f s; zip -q: %.3f s; ratio %.2f%s\n", ourTime, zipTime, ourTime / zipTime,
              ok ? "" : "  FAILED");
  return ok ? 0 : 1;
}
