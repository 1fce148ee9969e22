/*
 * Copies an OpenStreetMap XML file in up to three parser passes: nodes, then ways, then relations.
 * ReformatOSM opens the files and hangs a ReformatState on the reader's passState;
 * runReformatPasses sets its passKind and runs the reader, which calls back reformatStart and
 * reformatEnd. These write the elements of the pass's kind with their direct children, and use the
 * reader's stack to know what is closing. The node pass must come first, since it also writes the
 * osm and bounds elements and counts the ways and relations that decide whether the later passes
 * run.
 */
#include "import/osm/osm_reformat.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_load.h"

namespace {

using osm_detail::OsmReader;

// Stack value of a child whose start is written and which still needs its closing. It must equal
// no passKind, because that is what keeps grandchildren out of the copy.
constexpr int kWrittenChild = -1;
constexpr const char* kDropped[] = {"changeset", "timestamp", "uid", "user", "version"};

// What the passes write, held beside the reader.
struct ReformatState {
  std::FILE* out = nullptr;
  int passKind = osm_detail::kElemNode;
  int children = 0;
  std::int64_t ways = 0, relations = 0;
};

ReformatState& stateOf(OsmReader& reader) { return *static_cast<ReformatState*>(reader.passState); }

void write(ReformatState& s, std::string_view text) {
  for (const char c : text) {
    // Line ends go out as CR LF; the target is opened in binary mode, so the pair is made here.
    if (c == '\n') std::fputc('\r', s.out);
    std::fputc(c, s.out);
  }
}

bool dropped(const char* name) {
  for (const char* d : kDropped)
    if (std::string_view(name) == d) return true;
  return false;
}

// The parser hands over values with their entities already decoded, so the five special characters
// are encoded again; otherwise a quote or an ampersand in a name would break the copy.
void writeAttributes(ReformatState& s, const char** attributes) {
  std::string text;
  for (const char** a = attributes; a && a[0]; a += 2) {
    if (!a[1]) break;
    if (dropped(a[0])) continue;
    text += ' ';
    text += a[0];
    text += "=\"";
    for (const char* c = a[1]; *c; ++c) {
      switch (*c) {
        case '"': text += "&quot;"; break;
        case '&': text += "&amp;"; break;
        case '\'': text += "&apos;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        default: text += *c; break;
      }
    }
    text += '"';
  }
  write(s, text);
}

// The parent is not looked at, and nd, tag and member all give kElemOther, the kind that
// reformatStart writes as a child.
int kindOf(const char* name) {
  if (!name || !*name) return osm_detail::kElemOther;
  const char first = name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
  const std::string_view rest(name + 1);
  if (first == 'o' && rest == "sm") return osm_detail::kElemOsm;
  if (first == 'b' && rest == "ounds") return osm_detail::kElemBounds;
  if (first == 'n' && rest == "ode") return osm_detail::kElemNode;
  if (first == 'w' && rest == "ay") return osm_detail::kElemWay;
  if (first == 'r' && rest == "elation") return osm_detail::kElemRelation;
  return osm_detail::kElemOther;
}

void reformatStart(OsmReader& r, const char* name, const char** attributes) {
  using namespace osm_detail;
  ReformatState& s = stateOf(r);
  const std::uint32_t position = r.progress.Scaled(r.byteIndex());
  // The display is touched only when the scaled position has changed, not for each element.
  if (position != r.lastProgressPosition) {
    r.lastProgressPosition = position;
    ConvProgressSet(r.job, static_cast<std::int32_t>(position));
  }
  const int kind = kindOf(name);
  const bool firstPass = s.passKind == kElemNode;
  switch (kind) {
    case kElemOsm:
      if (firstPass) {
        write(s, "<osm");
        writeAttributes(s, attributes);
        write(s, ">");
      }
      break;
    case kElemBounds:
      if (firstPass) {
        write(s, "\n\t<bounds");
        writeAttributes(s, attributes);
      }
      break;
    case kElemNode:
    case kElemWay:
    case kElemRelation:
      if (firstPass) {
        if (kind == kElemWay) ++s.ways;
        if (kind == kElemRelation) ++s.relations;
      }
      if (kind == s.passKind) {
        // The start tag is left open here: the first child adds the closing bracket, and an
        // element without children is ended in short form by reformatEnd.
        write(s, kind == kElemNode ? "\n\t<node" : (kind == kElemWay ? "\n\t<way" : "\n\t<relation"));
        writeAttributes(s, attributes);
      }
      s.children = 0;
      break;
    default: break;
  }
  if (r.depth >= kMaxNesting) r.fatal("too long nesting");
  if (r.depth == 0 && kind != kElemOsm) r.fatal("no 'osm' tag");
  if (kind == kElemOther && r.parentKind() == s.passKind) {
    if (s.children++ == 0) write(s, ">");
    write(s, std::string("\n\t\t<") + name);
    writeAttributes(s, attributes);
    r.stack[r.depth++] = kWrittenChild;
    return;
  }
  r.stack[r.depth++] = kind;
}

void reformatEnd(OsmReader& r, const char*) {
  using namespace osm_detail;
  ReformatState& s = stateOf(r);
  // Read before the pop, while the top of the stack is still the closing element itself.
  const int kind = r.parentKind();
  r.popElement();
  if (kind == kElemBounds && s.passKind == kElemNode) write(s, "/>");
  if ((kind == kElemNode || kind == kElemWay || kind == kElemRelation) && kind == s.passKind) {
    if (s.children > 0) write(s, kind == kElemNode ? "\n\t</node>" : (kind == kElemWay ? "\n\t</way>" : "\n\t</relation>"));
    else write(s, "/>");
  }
  if (kind == kWrittenChild) write(s, "/>");
}

void printTiming(ConversionJob& job, const char* path, std::int64_t t) {
  const auto ms = static_cast<long long>(t < 0 ? 0 : t);
  // 3,725,000 ms prints as 1h02'05" and 125,000 ms as 2'05"; a negative time counts as 0.
  const std::string line =
      ms >= 3600000 ? ConvFormat("%s -- OSM reformatting time %lldh%02lld'%02lld\"", path, ms / 3600000,
                                 (ms % 3600000) / 60000, (ms % 60000) / 1000)
                    : ConvFormat("%s -- OSM reformatting time %lld'%02lld\"", path, ms / 60000, (ms % 60000) / 1000);
  ConvPrint(job, line.c_str());
}

bool samePath(const char* a, const char* b) {
  std::error_code error;
  // An error, such as a target that does not exist yet, gives false, so the paths count as
  // different.
  return std::filesystem::equivalent(a, b, error);
}

// The passes over the open source into the open target; false after the
// error line was printed.
bool runReformatPasses(OsmReader& reader, ReformatState& state, std::FILE*& source, const char* sourcePath,
                       std::uint64_t length) {
  const struct {
    int kind;
    const char* caption;
  } passes[] = {{osm_detail::kElemNode, "Processing OSM I ..."},
                {osm_detail::kElemWay, "Processing OSM II ..."},
                {osm_detail::kElemRelation, "Processing OSM III ..."}};
  for (const auto& pass : passes) {
    if (pass.kind == osm_detail::kElemWay && state.ways == 0) continue;
    if (pass.kind == osm_detail::kElemRelation && state.relations == 0) continue;
    // The node pass uses the handle as the caller left it, at the start; later passes open the
    // file anew. The handle is passed by reference so that the caller closes the current one, or
    // finds null after a failed opening.
    if (pass.kind != osm_detail::kElemNode) {
      std::fclose(source);
      source = std::fopen(sourcePath, "rb");
      if (!source) {
        ConvReportCannotOpen(reader.job, sourcePath);
        return false;
      }
    }
    reader.resetForPass();
    state.passKind = pass.kind;
    reader.progress.Start(pass.caption, length);
    if (!reader.runPass(source, reformatStart, reformatEnd)) return false;
  }
  return true;
}

}  // namespace

int ReformatOSM(ConversionJob& job, const char* sourcePath, const char* targetPath) {
  const std::int64_t started = ConversionClockMs(job);
  if (!sourcePath || !targetPath) return 1;
  if (samePath(sourcePath, targetPath)) return 1;
  OsmReader reader(job, 0);
  if (!reader.valid()) return 1;
  reader.mapping->path = sourcePath;
  if (!ConvInputIsAFile(job, sourcePath)) return 1;
  std::FILE* source = std::fopen(sourcePath, "rb");
  if (!source) {
    ConvReportCannotOpen(job, sourcePath);
    return 1;
  }
  const std::filesystem::path target(targetPath);
  // Beside the target, so that the rename stays within one directory; the process id keeps two
  // processes writing the same target apart.
  const std::filesystem::path temporary =
      target.parent_path() / (target.filename().string() + ".part" + std::to_string(getpid()));
  ReformatState state;
  state.out = std::fopen(temporary.c_str(), "wb");
  if (!state.out) {
    ConvReportCannotCreate(job, targetPath);
    std::fclose(source);
    return 1;
  }
  reader.passState = &state;
  std::fseek(source, 0, SEEK_END);
  const long length = std::ftell(source);
  std::fseek(source, 0, SEEK_SET);
  write(state, "<?xml version='1.0' encoding='UTF-8'?>\n");
  const int previousProgress = ConvEnableProgress(job, 1);
  bool ok = false;
  try {
    ok = runReformatPasses(reader, state, source, sourcePath, static_cast<std::uint64_t>(length < 0 ? 0 : length));
  } catch (const std::bad_alloc&) {
    ConvReport(job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kNoMemory, "no memory")
                        .inFile(sourcePath)
                        .about("OSM parser error"));
  }
  if (ok) write(state, "\n</osm>\n");
  // The close stands first in the condition so that it also runs after a failed pass, and it must
  // come before the rename or removal below.
  ok = std::fclose(state.out) == 0 && ok;
  reader.passState = nullptr;
  if (source) std::fclose(source);
  std::error_code error;
  if (ok) {
    std::filesystem::rename(temporary, target, error);
    ok = !error;
    if (!ok) ConvReportCannotCreate(job, targetPath);
  }
  if (!ok) std::filesystem::remove(temporary, error);
  printTiming(job, sourcePath, ConversionClockMs(job) - started);
  ConvProgressEnd(job);
  ConvEnableProgress(job, previousProgress);
  return ok ? 0 : 1;
}
