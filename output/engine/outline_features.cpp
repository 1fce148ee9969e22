/*
 * Writes the outline output's features into a chart and rewrites the colour of existing ones.
 * CreateOutlineFeature makes the feature, sets its attributes and attaches the geometry last,
 * while NormaliseOutlineColour resolves a stored colour name and replaces it with text. Both set
 * attributes through ch_EditSetAttr in replace mode, so an earlier value gives way.
 */
#include "output/engine/outline_features.h"

#include <cstring>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/colour_text.h"
#include "output/core/pc_codes.h"
#include "output/engine/outline_text.h"
#include "platform/bytes/byte_io.h"

namespace output {

std::int32_t CreateOutlineFeature(_chart_* chart, DictHandle* dictionary, ChElementRef geometry,
                                  const OutlineFeatureValues& values) {
  // The low four bits of the reference hold the element kind. Any kind but a line is given the
  // area class.
  const bool line = (chRefBits(geometry) & 0x0Fu) == kChKindLine;
  ChFeatureTable* table = chart->featureTable;
  ChFeature* feature =
      ch_CreateFeature(static_cast<std::uint16_t>(line ? kClassLineObject : kClassAreaObject), table, dictionary);
  if (feature == nullptr) return -1;
  ch_EditSetAttr(feature, kAttrColour, values.colour.c_str(), dictionary, table, kChSetReplace);
  if (line) ch_EditSetAttr(feature, kAttrDrawingStyle, values.description.c_str(), dictionary, table, kChSetReplace);
  if (values.priority) {
    std::uint8_t bytes[4];
    // The priority is stored as four bytes, lowest first: 258 becomes 02 01 00 00.
    platform::bytes::storeU32le(bytes, static_cast<std::uint32_t>(*values.priority));
    ch_EditSetAttr(feature, kAttrPriority, bytes, dictionary, table, kChSetReplace);
  }
  ch_EditSetAttr(feature, kAttrSourceTags, values.sourceNote.c_str(), dictionary, table, kChSetReplace);
  ch_SetFeatureGeometry(feature, 1, &geometry, chart);
  return ch_FeatureRow(table, feature);
}

bool NormaliseOutlineColour(_chart_* chart, ChFeature* feature, const GraphDict_t* graphics, int format,
                            bool region) {
  char stored[2048];
  if (GetAttrTextAnsi(kAttrColour, feature, stored, sizeof stored) == nullptr) return false;
  if (stored[0] == '#' || graphics == nullptr) return false;
  char name[kAttrTextSize] = {};
  GraphColour colour;
  // ParseColour gets this local buffer for the name, so the record must not be used after the
  // method returns.
  colour.name = name;
  colour.nameSize = sizeof name;
  if (!PCDrawerBase::ParseColour(stored, graphics, &colour)) return false;
  const std::string text = OutlineColourText(colour, format);
  // Only a region in the name form is spared an unchanged write; a line, or any other format, is
  // written even when the text is the same.
  if (region && format == kOutlineColourName && text == stored) return false;
  ChFeatureTable* table = chart->featureTable;
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
  return ch_EditSetAttr(feature, kAttrColour, text.c_str(), dictionary, table, kChSetReplace) == 0;
}

}  // namespace output
