// Packing and unpacking through the map tool's packed streams, file to file,
// against "xz -6 -T1" / "xz -d" and "gzip -9" / "gzip -d" on the same files
// in the same run. Two data sets: mixed text (words, numbers, coordinates,
// lines of varying shape) and random bytes. Every repetition runs ours and
// the reference one after the other, so both see the same load; the program
// prints median times, MB/s and the ratios of time and size (ours / theirs).
// Every unpacked file is compared with its source.
//
// Usage: packed_streams [megabytes [repetitions [method]]]   (default 50 MB,
// 5 repetitions, every method; a method name, e.g. LZMA, runs that one alone)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench/common/scratch_folder.h"
#include "kwlib/maptool/kwlib.h"

using kwlib::maptool::kPackedBlockSize;
using kwlib::maptool::KwStreamBinFile;
using kwlib::maptool::PackedStream_Read;
using kwlib::maptool::PackedStream_Write;

namespace fs = std::filesystem;

namespace {

struct Lcg {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// A vocabulary of syllable words picked with a skewed distribution, numbers,
// coordinates and line breaks: text that packs about as well as map sources.
std::string mixedText(std::size_t n) {
  static const char* syllables[] = {"ka", "ro", "mel", "an", "st", "ber", "gen", "ri", "o", "tas",
                                    "lun", "dor", "e", "vik", "sa", "hal", "ven", "ul", "ny", "pe"};
  Lcg random{7};
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    for (std::uint32_t k = 1 + random.next() % 4; k > 0; --k) word += syllables[random.next() % 20];
    words.push_back(word);
  }
  std::string text;
  text.reserve(n + 64);
  while (text.size() < n) {
    const std::uint32_t kind = random.next() % 16;
    if (kind < 11) {
      const std::uint32_t r = random.next() % 3000;
      text += words[r * r / 3000];
      text += ' ';
    } else if (kind < 13) {
      text += std::to_string(random.next() % 100000);
      text += ' ';
    } else if (kind < 15) {
      char point[48];
      std::snprintf(point, sizeof point, "%u.%06u,%u.%06u ", 40 + random.next() % 30, random.next() % 1000000,
                    random.next() % 30, random.next() % 1000000);
      text += point;
    } else {
      text += "\n";
    }
  }
  text.resize(n);
  return text;
}

// The low bits of a linear congruential generator repeat quickly, which a
// compressor would find: random bytes come from a Mersenne twister.
std::string randomBytes(std::size_t n) {
  std::mt19937_64 random(99);
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; i += 8) {
    const std::uint64_t word = random();
    for (std::size_t k = 0; k < 8 && i + k < n; ++k) bytes[i + k] = static_cast<char>(word >> (8 * k));
  }
  return bytes;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bool(out);
}

bool sameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

bool packFile(std::uint16_t method, const fs::path& from, const fs::path& to) {
  KwStreamBinFile source, destination;
  source.SetPath(from.c_str(), false);
  destination.SetPath(to.c_str(), false);
  return source.OpenRead() && destination.OpenWrite() &&
         PackedStream_Write(method, &source, &destination, kPackedBlockSize);
}

bool unpackFile(const fs::path& from, const fs::path& to) {
  KwStreamBinFile source, destination;
  source.SetPath(from.c_str(), false);
  destination.SetPath(to.c_str(), false);
  return source.OpenRead() && destination.OpenWrite() && PackedStream_Read(&source, &destination);
}

bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

double seconds(const std::function<bool()>& work, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  *ok = work() && *ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Method {
  const char* name;
  std::uint16_t method;
  const char* packCommand;    // reference packer, "" for none
  const char* unpackCommand;  // reference unpacker
  const char* suffix;
};

const Method kMethods[] = {
    {"LZF", 1, "", "", ""},
    {"LZMA", 2, "xz -6 -T1 -c", "xz -d -c", ".xz"},
    {"deflate", 3, "gzip -9 -c -n", "gzip -d -c", ".gz"},
};

// Times of one method on one data set, alternating ours and the reference.
bool measure(const Method& m, const fs::path& folder, const fs::path& source, double megabytes, int repetitions) {
  const fs::path ours = folder / "ours.wkpz", theirs = folder / (std::string("theirs") + m.suffix);
  const fs::path oursBack = folder / "ours.back", theirsBack = folder / "theirs.back";
  const bool reference = *m.packCommand != '\0';
  std::vector<double> pack, unpack, refPack, refUnpack;
  bool ok = true;
  for (int r = 0; r < repetitions; ++r) {
    pack.push_back(seconds([&] { return packFile(m.method, source, ours); }, &ok));
    if (reference) {
      refPack.push_back(seconds(
          [&] { return runCommand(std::string(m.packCommand) + " " + quoted(source) + " > " + quoted(theirs)); },
          &ok));
    }
    unpack.push_back(seconds([&] { return unpackFile(ours, oursBack); }, &ok));
    if (reference) {
      refUnpack.push_back(seconds(
          [&] { return runCommand(std::string(m.unpackCommand) + " " + quoted(theirs) + " > " + quoted(theirsBack)); },
          &ok));
    }
  }
  ok = ok && sameFiles(source, oursBack) && (!reference || sameFiles(source, theirsBack));
  const double packTime = median(pack), unpackTime = median(unpack);
  const double size = double(fs::file_size(ours)) / 1e6;
  std::printf("  %-8s pack %7.3f s %7.1f MB/s  unpack %7.3f s %7.1f MB/s  size %7.2f MB%s\n", m.name, packTime,
              megabytes / packTime, unpackTime, megabytes / unpackTime, size, ok ? "" : "  FAILED");
  if (reference) {
    const double refPackTime = median(refPack), refUnpackTime = median(refUnpack);
    const double refSize = double(fs::file_size(theirs)) / 1e6;
    std::printf("  %-8s pack %7.3f s %7.1f MB/s  unpack %7.3f s %7.1f MB/s  size %7.2f MB  (%s)\n", "", refPackTime,
                megabytes / refPackTime, refUnpackTime, megabytes / refUnpackTime, refSize, m.packCommand);
    std::printf("  %-8s ratio pack %.2f  unpack %.2f  size %.3f\n", "", packTime / refPackTime,
                unpackTime / refUnpackTime, size / refSize);
  }
  std::fflush(stdout);  // a long run shows each method as it ends
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string only = argc > 3 ? argv[3] : "";
  const auto n = static_cast<std::size_t>(megabytes * 1e6);
  const bench::ScratchFolder scratch("packed_streams");
  const fs::path folder = scratch.path();
  fs::create_directories(folder);
  const struct {
    const char* name;
    std::string bytes;
  } sets[] = {{"mixed text", mixedText(n)}, {"random bytes", randomBytes(n)}};
  bool ok = true;
  for (const auto& set : sets) {
    const fs::path source = folder / "source";
    if (!writeFile(source, set.bytes)) {
      std::printf("could not write %s\n", source.c_str());
      return 1;
    }
    std::printf("%s, %.1f MB, median of %d (ours, then the reference program)\n", set.name, megabytes, repetitions);
    for (const Method& m : kMethods) {
      if (only.empty() || only == m.name) ok = measure(m, folder, source, megabytes, repetitions) && ok;
    }
  }
  return ok ? 0 : 1;
}
