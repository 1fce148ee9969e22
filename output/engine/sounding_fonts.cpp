/*
 * Measures a sounding font once for each face, height and slant and answers later requests from
 * the map, failed measurements included.
 */
#include "output/engine/sounding_fonts.h"

#include <cmath>

#include "presentation/graphdict/graph_dict.h"

namespace output {

namespace {

constexpr char16_t kSoundingCharacters[] = u"0123456789()";
constexpr int kSoundingFontCharSet = 0;

}  // namespace

double SoundingFontMeasure::widthOf(char16_t character) const {
  for (int i = 0; i < kCharacters; ++i)
    if (kSoundingCharacters[i] == character) return std::fabs(widths[i]);
  return 0;
}

const SoundingFontMeasure& SoundingFonts::Measure(const char* face, double height, bool italic) {
  // A null face shares its entry with the empty name, and heights match only when exactly equal.
  const auto key = std::make_tuple(std::string(face ? face : ""), height, italic);
  if (const auto known = m_fonts.find(key); known != m_fonts.end()) return known->second;
  SoundingFontMeasure measure;
  GraphDictFontRecord record;
  measure.status = GraphDict_MeasureFont(&record, GRAPHDICT_POINT_SCALE, face, height, 0, italic ? 1 : 0,
                                         kSoundingFontCharSet, kSoundingCharacters);
  if (measure.status == GRAPHDICT_FONT_OK) {
    // Widths the record does not supply stay 0.
    for (int i = 0; i < SoundingFontMeasure::kCharacters && i < record.widthCount; ++i)
      measure.widths[i] = record.widths[i];
    measure.height = record.height;
    measure.ascent = record.ascent;
  }
  // Freed only after the widths are copied, and also when measuring failed.
  GraphDict_FreeFontWidths(&record);
  // Map entries do not move, so the reference stays valid while further fonts are added;
  // DrawSounding holds one during a second call.
  return m_fonts.emplace(key, measure).first->second;
}

}  // namespace output
