// Measuring a face into a font record, and the process-wide list of font
// files installed because a library named a face the system lacked.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "presentation/graphdict/detail/font_records.h"
#include "presentation/graphdict/font_measurer.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/tool/path_utils.h"

namespace {

using graphdict::FontMeasurer;

// Advance used when the font answers nothing for a character.
constexpr double kFallbackAdvance = 600;

struct InstalledFontFile {
  FontMeasurer* measurer;  // the one that added it removes it
  std::string path;
};

// Full paths, however long (a fixed-size entry would cut deep folders).
std::vector<InstalledFontFile>& installedFontFiles() {
  static std::vector<InstalledFontFile> files;
  return files;
}

void clearFontRecord(GraphDictFontRecord* record) {
  GraphDict_FreeFontWidths(record);
  std::memset(record->face, 0, sizeof record->face);
  record->emSize = record->firstChar = record->lastChar = 0;
  record->requestedHeight = record->height = record->ascent = record->descent = 0;
  record->widthCount = 0;
  record->widths = nullptr;
  std::memset(record->inlineWidths, 0, sizeof record->inlineWidths);
}

// The face from "<face>.ttf" of the program folder, installed for this
// process and listed for removal at exit.
std::optional<graphdict::FaceInfo> installFaceFromProgramFolder(FontMeasurer& measurer,
                                                                const graphdict::FontRequest& request) {
  const std::string path = Tool_ModuleFilePath((request.face + ".ttf").c_str());
  if (!measurer.addPrivateFontFile(path)) return std::nullopt;
  auto face = measurer.findFace(request);
  if (!face) {
    // The file holds other faces: nothing would ever remove it again.
    measurer.removePrivateFontFile(path);
    return std::nullopt;
  }
  try {
    installedFontFiles().push_back({&measurer, path});
  } catch (const std::bad_alloc&) {
    installedFontFiles().clear();
  }
  return face;
}

std::size_t wideLength(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The advance of a character in design units, the fallback when unknown.
double advanceOf(const graphdict::MeasuredFont& font, std::uint32_t code) {
  return font.advance(code).value_or(kFallbackAdvance);
}

bool overhangsLeft(const graphdict::MeasuredFont& font, std::uint32_t code) {
  const auto box = font.glyphExtent(code);
  return box && box->originX < 0 && -box->originX > box->blackBoxWidth / 3.0;
}

// What one face measures in its design units, kept for the process: a face
// is measured once, however many font records and heights name it (each
// record scales the same design units), and every character at most once.
// Opening a graphic dictionary measured every character of every font entry
// anew, and every label drawn measured its characters anew.
class MeasuredFace {
 public:
  MeasuredFace(const graphdict::FaceInfo& face, std::unique_ptr<graphdict::MeasuredFont> font)
      : m_face(face), m_font(std::move(font)), m_metrics(m_font->metrics()) {}

  const graphdict::FaceInfo& face() const { return m_face; }
  const graphdict::FontMetrics& metrics() const { return m_metrics; }
  double advance(std::uint32_t code) {
    const auto known = m_advances.find(code);
    if (known != m_advances.end()) return known->second;
    return m_advances.emplace(code, advanceOf(*m_font, code)).first->second;
  }
  bool overhangs(std::uint32_t code) {
    const auto known = m_overhangs.find(code);
    if (known != m_overhangs.end()) return known->second;
    return m_overhangs.emplace(code, overhangsLeft(*m_font, code)).first->second;
  }
  // A range record's width of a character: negative for an overhanging glyph.
  float rangeWidth(std::uint32_t code, double factor) {
    const double width = advance(code) * factor;
    return static_cast<float>(overhangs(code) ? -width : width);
  }

 private:
  graphdict::FaceInfo m_face;
  std::unique_ptr<graphdict::MeasuredFont> m_font;
  graphdict::FontMetrics m_metrics;
  std::unordered_map<std::uint32_t, double> m_advances;
  std::unordered_map<std::uint32_t, bool> m_overhangs;
};

// A face as measured: the request and whether its height is a cell height
// (the font is then made at the cell height, else at the em height).
using FaceKey = std::tuple<std::string, int, bool, int, bool>;

// What measuring a character of a record measured on demand needs later.
struct OnDemandRecord {
  graphdict::FontRequest request;
  bool cellHeight = false;
  double factor = 0;
};

struct MeasuredFaces {
  std::mutex lock;
  std::map<FaceKey, std::unique_ptr<MeasuredFace>> faces;
  // Records whose widths are measured on first use, until they are freed.
  std::unordered_map<const GraphDictFontRecord*, OnDemandRecord> onDemand;
};


MeasuredFaces& measuredFaces() {
  static MeasuredFaces faces;
  return faces;
}

// The face of the request, measured now or before; null with the result
// code when it has no face or its font cannot be made. Called under the lock.
MeasuredFace* measuredFace(FontMeasurer& measurer, const graphdict::FontRequest& request, bool cellHeight,
                           int* failure) {
  auto& faces = measuredFaces().faces;
  const FaceKey key{request.face, request.weight, request.italic, request.charSet, cellHeight};
  if (const auto known = faces.find(key); known != faces.end()) return known->second.get();
  auto face = measurer.findFace(request);
  if (!face) face = installFaceFromProgramFolder(measurer, request);
  if (!face || face->emSize <= 0) {
    *failure = GRAPHDICT_FONT_NO_FACE;
    return nullptr;
  }
  // A negative request is a cell height, which the device layer takes as a
  // positive height, and the other way round.
  auto font = measurer.createFont(request, cellHeight ? face->emSize : -face->emSize);
  if (!font) {
    *failure = GRAPHDICT_FONT_NOT_CREATED;
    return nullptr;
  }
  return faces.emplace(key, std::make_unique<MeasuredFace>(*face, std::move(font))).first->second.get();
}

// Measures into the record; with onDemand (and no wide text) the range's
// widths are left to recordWidthAt. Called without the lock.
int measureInto(GraphDictFontRecord* record, double scale, const graphdict::FontRequest& request, double height,
                const char16_t* wideText, bool onDemand) {
  FontMeasurer* measurer = graphdict::fontMeasurer();
  if (!measurer || request.face.empty()) return GRAPHDICT_FONT_NO_FACE;
  MeasuredFaces& all = measuredFaces();
  std::lock_guard<std::mutex> lock(all.lock);
  int failure = GRAPHDICT_FONT_OK;
  MeasuredFace* measured = measuredFace(*measurer, request, height < 0, &failure);
  if (!measured) return failure;
  const graphdict::FaceInfo& face = measured->face();
  record->emSize = face.emSize;
  record->firstChar = face.firstChar;
  record->lastChar = face.lastChar;

  const std::size_t count = wideText ? wideLength(wideText)
                                     : static_cast<std::size_t>(std::max(0, face.lastChar - face.firstChar + 1));
  if (count > static_cast<std::size_t>(INT32_MAX)) return GRAPHDICT_FONT_NO_MEMORY;
  record->widths = record->inlineWidths;
  if (count > GRAPHDICT_INLINE_WIDTHS) {
    // Zeroed by the system: a table measured on demand touches only the
    // pages of the characters read.
    record->widths = static_cast<float*>(std::calloc(count, sizeof(float)));
    if (!record->widths) return GRAPHDICT_FONT_NO_MEMORY;
  }
  record->widthCount = static_cast<std::int32_t>(count);

  record->requestedHeight = height;
  const double factor = std::fabs(height) * scale / face.emSize;
  const graphdict::FontMetrics& metrics = measured->metrics();
  record->height = metrics.height * factor;
  record->ascent = metrics.ascent * factor;
  record->descent = metrics.descent * factor;
  if (wideText) {
    for (std::size_t i = 0; i < count; ++i)
      record->widths[i] = static_cast<float>(measured->advance(wideText[i]) * factor);
  } else if (onDemand) {
    // The table is all zeros (cleared inline or zeroed): nothing measured.
    all.onDemand[record] = OnDemandRecord{request, height < 0, factor};
  } else {
    for (std::size_t i = 0; i < count; ++i)
      record->widths[i] = measured->rangeWidth(static_cast<std::uint32_t>(face.firstChar + static_cast<int>(i)), factor);
  }
  std::strncpy(record->face, request.face.c_str(), GRAPHDICT_FACE_SIZE - 1);
  return GRAPHDICT_FONT_OK;
}

int measureFont(GraphDictFontRecord* record, double scale, const char* face, double height, int weight, int italic,
                int charSet, const char16_t* wideText, bool onDemand) {
  if (!record) return GRAPHDICT_FONT_NOT_CREATED;
  clearFontRecord(record);
  int result = GRAPHDICT_FONT_NO_MEMORY;
  try {
    graphdict::FontRequest request;
    request.face = std::string(std::string_view(face ? face : "").substr(0, GRAPHDICT_FACE_SIZE - 1));
    request.weight = weight;
    request.italic = italic != 0;
    request.charSet = charSet;
    result = measureInto(record, scale, request, height, wideText, onDemand);
  } catch (const std::bad_alloc&) {
    result = GRAPHDICT_FONT_NO_MEMORY;
  }
  if (result != GRAPHDICT_FONT_OK) clearFontRecord(record);
  return result;
}

// The width at index of a record measured on demand, measured now; 0 when
// the face cannot be had any more. Called under the lock.
float measureOnDemand(const GraphDictFontRecord& record, const OnDemandRecord& pending, std::int32_t index) {
  FontMeasurer* measurer = graphdict::fontMeasurer();
  if (!measurer) return 0;
  int failure = GRAPHDICT_FONT_OK;
  MeasuredFace* measured = measuredFace(*measurer, pending.request, pending.cellHeight, &failure);
  if (!measured) return 0;
  return measured->rangeWidth(static_cast<std::uint32_t>(record.firstChar + index), pending.factor);
}

}  // namespace

int GraphDict_MeasureFont(GraphDictFontRecord* record, double scale, const char* face, double height, int weight,
                          int italic, int charSet, const char16_t* wideText) {
  return measureFont(record, scale, face, height, weight, italic, charSet, wideText, false);
}

int graphdict::detail::measureFontOnDemand(GraphDictFontRecord* record, double scale, const char* face,
                                           double height) {
  return measureFont(record, scale, face, height, 0, 0, 1, nullptr, true);
}

float graphdict::detail::recordWidthAt(GraphDictFontRecord& record, std::int32_t index) {
  // Other threads may fill a width while this one reads it: each width is
  // read and written whole.
  std::atomic_ref<float> width(record.widths[index]);
  // 0 is a width not measured yet, or a character without advance, which
  // is asked for again (the face keeps what it measured).
  const float known = width.load(std::memory_order_relaxed);
  if (known != 0) return known;
  MeasuredFaces& all = measuredFaces();
  std::lock_guard<std::mutex> lock(all.lock);
  const auto pending = all.onDemand.find(&record);
  if (pending == all.onDemand.end()) return known;
  const float measured = measureOnDemand(record, pending->second, index);
  width.store(measured, std::memory_order_relaxed);
  return measured;
}

void GraphDict_FreeFontWidths(GraphDictFontRecord* record) {
  if (!record) return;
  if (record->widths) {
    MeasuredFaces& all = measuredFaces();
    std::lock_guard<std::mutex> lock(all.lock);
    all.onDemand.erase(record);
  }
  if (record->widths && record->widths != record->inlineWidths) std::free(record->widths);
  record->widths = nullptr;
}

void graphdict::forgetMeasuredFaces() {
  MeasuredFaces& measured = measuredFaces();
  std::lock_guard<std::mutex> lock(measured.lock);
  measured.faces.clear();
}

void GraphDict_RemovePrivateFonts() {
  // The faces measured from those files go with them.
  graphdict::forgetMeasuredFaces();
  auto& files = installedFontFiles();
  while (!files.empty()) {
    InstalledFontFile file = std::move(files.back());
    files.pop_back();
    file.measurer->removePrivateFontFile(file.path);
  }
  files.shrink_to_fit();
}
