// Loads an OpenStreetMap file with LoadOSM (default options) and reads it
// with osmium (`osmium cat FILE -f opl -o /dev/null --overwrite`), for the
// given file and for a larger one made by tiling it k × k with shifted
// coordinates and offset ids (some above 2^32). Prints both wall times, the
// ratio, both peak resident memories and our time per pass.
//
//   osm_import_vs_osmium FILE.osm [k]
// Goal: our import at most 3 × osmium's time.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "bench/common/converter_stages.h"
#include "convert/conv_callbacks.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "support/tool/tool_library.h"

namespace {

using bench::Clock;
using bench::peakKb;
using bench::seconds;

// Writes k × k copies of the file: all nodes, then all ways, then all
// relations, each copy shifted by 0.5° and its ids offset by a multiple of
// 2^31 (so most copies have ids above 2^32).
bool tile(const std::string& source, const std::string& target, int k) {
  std::ifstream in(source);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::ofstream out(target);
  out << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n";
  const std::regex number(R"re(\b(id|ref)="(\d+)")re"), lat(R"re(lat="([-0-9.eE]+)")re"), lon(R"re(lon="([-0-9.eE]+)")re");
  const char* kinds[] = {"<node", "<way", "<relation"};
  for (int kind = 0; kind < 3; ++kind) {
    for (int t = 0; t < k * k; ++t) {
      const unsigned long long offset = static_cast<unsigned long long>(t) << 31;
      const double dLat = (t / k) * 0.5, dLon = (t % k) * 0.5;
      bool inside = false;
      for (const std::string& line : lines) {
        const auto start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 5, "<node") == 0) inside = kind == 0;
        if (start != std::string::npos && line.compare(start, 4, "<way") == 0) inside = kind == 1;
        if (start != std::string::npos && line.compare(start, 9, "<relation") == 0) inside = kind == 2;
        if (start != std::string::npos && (line.compare(start, 7, "</osm>") == 0 || line.compare(start, 7, "<bounds") == 0)) inside = false;
        if (!inside) continue;
        std::string text;
        std::sregex_iterator it(line.begin(), line.end(), number), end;
        std::size_t at = 0;
        for (; it != end; ++it) {
          text += line.substr(at, static_cast<std::size_t>(it->position()) - at);
          text += (*it)[1].str() + "=\"" + std::to_string(std::stoull((*it)[2].str()) + offset) + "\"";
          at = static_cast<std::size_t>(it->position() + it->length());
        }
        text += line.substr(at);
        std::smatch m;
        if (std::regex_search(text, m, lat)) text.replace(m.position(1), m.length(1), std::to_string(std::stod(m[1]) + dLat));
        if (std::regex_search(text, m, lon)) text.replace(m.position(1), m.length(1), std::to_string(std::stod(m[1]) + dLon));
        out << text << '\n';
      }
    }
    (void)kinds;
  }
  out << "</osm>\n";
  return static_cast<bool>(out);
}

void compare(const std::string& path) {
  bench::converterStages() = {};
  auto start = Clock::now();
  _chart_* chart = nullptr;
  ConversionJob job;
  job.print = bench::printNothing;
  job.progressStart = bench::recordStage;
  LoadOSM(job, path.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0);
  bench::converterStages().close();
  const double ours = seconds(start);
  const long ourPeak = peakKb(RUSAGE_SELF);
  if (chart) Load_CloseChart(chart);

  start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execlp("osmium", "osmium", "cat", path.c_str(), "-f", "opl", "-o", "/dev/null", "--overwrite", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double theirs = seconds(start);
  std::printf("%s\n  LoadOSM %.2f s, peak %ld KiB\n  osmium  %.2f s, peak %ld KiB (exit %d)\n  ratio   %.2f (goal <= 3)\n",
              path.c_str(), ours, ourPeak, theirs, peakKb(RUSAGE_CHILDREN), WEXITSTATUS(status), ours / theirs);
  for (const auto& [caption, time] : bench::converterStages().stages) std::printf("    %-26s %.2f s\n", caption.c_str(), time);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.osm [k]\n", argv[0]);
    return 2;
  }
  if (Tool_InitLibrary() != 1 || Load_Init() != 1) return 1;
  const int k = argc > 2 ? std::atoi(argv[2]) : 3;
  compare(argv[1]);
  const std::string tiled = "/tmp/osm_import_vs_osmium_" + std::to_string(getpid()) + ".osm";
  if (k > 1 && tile(argv[1], tiled, k)) compare(tiled);
  std::remove(tiled.c_str());
  return 0;
}
