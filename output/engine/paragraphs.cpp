// Paragraph features: words wrapped to a frame, hard breaks, left, right,
// centred and justified lines.

#include "output/engine/paragraphs.h"

#include <cmath>
#include <cwctype>
#include <memory>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/core/feature_marks.h"
#include "output/core/pc_codes.h"
#include "output/core/style_lookup.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "output/engine/shaping.h"
#include "presentation/graphdict/graph_dict.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Lays out a paragraph feature and draws it word by word. The text is split into word records,
// each word is measured, a greedy pass assigns line numbers against the frame width, a second pass
// turns these into positions for the chosen alignment, and each word then goes to
// PlaceTextAlongLine as a run of its own. The records are reused between stages: x holds a width
// until placement and a position afterwards, line a line number and then a baseline, so the stages
// must keep their order.
constexpr double kUnboundedFrame = 1000000;
constexpr int kShowParagraphs = 2;
constexpr int kParagraphCharSet = 1;
constexpr std::uint32_t kParagraphReversedY = kChTopoRingConvention;

enum ParagraphAlign { kParaRight = 2, kParaCentre = 3, kParaJustify = 4, kParaJustifyAll = 5 };

}  // namespace

// Records refer to the text by start and count, so they hold only for that same text. "ab|cd"
// gives start 0 count 2, a break at start 2 with count 0, then start 3 count 2. Runs of blanks
// between words collapse because an empty record is reused, and an empty text gives no records.
std::vector<ParagraphWord> SplitParagraphWords(std::u16string_view text) {
  const auto n = static_cast<std::int32_t>(text.size());
  std::vector<ParagraphWord> records(static_cast<std::size_t>(n) + 2);
  std::size_t current = 0;
  bool lineStart = true;
  const auto close = [&](std::int32_t i) {
    records[current].count = i - records[current].start;
    if (records[current].count != 0) ++current;
  };
  for (std::int32_t i = 0; i < n; ++i) {
    const char16_t c = text[static_cast<std::size_t>(i)];
    if (c == u'\n' || c == u'|') {
      close(i);
      // Overwrites the empty record when close found no word, so "a||b" yields two markers in a
      // row; the second gets a line of its own and shows as a blank line.
      records[current] = ParagraphWord{0, 0, 0, i};
      ++current;
      records[current].start = i + 1;
      lineStart = true;
    } else if (std::iswspace(static_cast<wint_t>(c))) {
      if (!lineStart) {
        close(i);
        records[current].start = i + 1;
      }
    } else {
      lineStart = false;
    }
  }
  // The last word has no delimiter after it and is closed here; after a trailing blank or break
  // its count is 0 and the resize drops it.
  records[current].count = n - records[current].start;
  records.resize(current + (records[current].count != 0 ? 1 : 0));
  return records;
}

void PCDrawer::DrawParagraph(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, StringBorders* borders) {
  // A given colour draws the paragraph even while the show mode leaves paragraphs out.
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowParagraphs)) return;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  GraphDict_t* dict = chart ? dictionaryOf(chart) : nullptr;
  if (!geometry || !dict) return;
  auto attrs = std::make_unique<ParagraphAttrs>();
  ReadParagraphAttrs(feature, attrs.get());
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  double points = attrs->fontHeight;
  if (points == 0) {
    Message(drawingMessageFormat(DrawingMessage::kParagraphUnknownFontHeight), number);
    points = kDefaultTextHeight;
  }
  if (std::fabs(points * unitsPerPoint * scaleFactor) < minSize) return;
  const char* face = attrs->fontName;
  if (!face[0]) {
    Message(drawingMessageFormat(DrawingMessage::kParagraphUnknownFontName), number);
    face = kDefaultTextFace;
  }
  outlineMode = colour < 0 && IsFeatureHollow(feature) ? 1 : outputEngine->IsDrawOutline();
  char colourName[kAttrTextSize] = "";
  GraphColour record;
  record.name = colourName;
  record.nameSize = sizeof colourName;
  gdi::COLORREF rgb = textColour(colour, attrs->colour, dict, number, DrawingMessage::kParagraphNoColour,
                                 DrawingMessage::kParagraphUnknownColour, kDefaultParagraphColour, &record);
  // The record becomes the drawn colour only if its rgb is the one really used; a default or given
  // colour leaves it at -1 and the scope then holds null. The scope must live to the end of the
  // method, as the words are drawn last.
  const DrawnColourScope drawn(*this, record.rgb >= 0 && record.rgb == static_cast<std::int32_t>(rgb) ? &record
                                                                                                       : nullptr);
  std::u16string text = AttrWideText(attrs->displayText);
  if (text.empty()) {
    text = AttrWideText(attrs->text);
    // Shaping must come before splitting and measuring, since word starts and widths are both
    // indexes into the final text.
    if (!attrs->displayText) ShapeRightToLeft(dc, text, face);
  }
  if (text.empty()) return;
  std::vector<ParagraphWord> words = SplitParagraphWords(text);
  if (words.empty()) return;
  int weight = 0, italic = 0;
  const auto codes = AttrByteList(attrs->styles);
  // For the weight, the last matching code wins: codes 1, 5, 2 give weight 300 and italic.
  for (const std::uint8_t code : codes) {
    if (code == 1) weight = gdi::FW_BOLD;
    if (code == 5) weight = 300;
    if (code == 2) italic = 1;
  }
  // The added blank puts the width of a space at index text.size(), just behind the widths of the
  // text's own characters.
  const std::u16string measured = text + u" ";
  GraphDictFontRecord font;
  if (GraphDict_MeasureFont(&font, GRAPHDICT_POINT_SCALE, face, points, weight, italic, kParagraphCharSet,
                            measured.c_str()) != GRAPHDICT_FONT_OK) {
    Message(drawingMessageFormat(DrawingMessage::kParagraphCannotCreateFont), number, face);
    return;
  }
  // Widths are copied out before the font record's arrays are freed; characters beyond widthCount
  // count as 0 wide.
  std::vector<double> widths(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    widths[i] = i < static_cast<std::size_t>(font.widthCount) ? std::fabs(font.widths[i]) : 0;
  const double space = text.size() < static_cast<std::size_t>(font.widthCount) ? std::fabs(font.widths[text.size()]) : 0;
  const double ascent = font.ascent;
  GraphDict_FreeFontWidths(&font);
  for (ParagraphWord& word : words) {
    word.x = 0;
    for (std::int32_t i = 0; i < word.count; ++i) word.x += widths[static_cast<std::size_t>(word.start + i)];
  }
  // Corner and frame width.
  const ChTopology* topology = &chart->topology;
  const std::int32_t index = chRefIndex(*geometry);
  const bool frameGiven = static_cast<bool>(FindFeatureAttr(feature, kAttrWidth));
  PointD corner;
  double frame = 0;
  const ChExtent* box = nullptr;
  switch (*geometry & 0xF) {
    case kChKindNode: {
      if (!chart::model::isLiveElement(topology, kChKindNode, index)) return;
      const _xy_ node = chart::model::Elements(topology).nodes()[index].position();
      corner = PointD{double(node.x), double(node.y)};
      frame = attrs->frameWidth;
      break;
    }
    case kChKindEdge:
      if (!chart::model::isLiveElement(topology, kChKindEdge, index)) return;
      box = &chart::model::Elements(topology).edges()[index].box();
      break;
    case kChKindLine:
      if (!chart::model::isLiveElement(topology, kChKindLine, index)) return;
      box = &chart::model::Elements(topology).lines()[index].box();
      break;
    case kChKindArea:
      box = GetFeatureGeomRecord(index, chart);
      if (!box) return;
      break;
    default:
      return;
  }
  if (box) {
    corner = PointD{double(box->xmin), double((topology->flags & kParagraphReversedY) ? box->ymax : box->ymin)};
    // For a box the width attribute is added to the box's own width, while for a node it is the
    // whole frame: a box 300 wide with 50 given wraps at 350 outside direct mode.
    const double given = frameGiven ? attrs->frameWidth : 0;
    if (!directMode) {
      frame = given + std::fabs(double(box->xmax) - box->xmin);
    } else {
      PointD a, b;
      if (!ChartToDevice(box->xmin, box->ymin, &a) || !ChartToDevice(box->xmax, box->ymax, &b)) return;
      frame = given * paperFactor + std::fabs(b.x - a.x) * scaleFactor / paperFactor;
    }
  }
  corner = PointD{corner.x + attrs->offsetX * paperFactor * scaleFactor,
                  corner.y + attrs->offsetY * paperFactor * scaleFactor};
  // A frame of 0 turns width wrapping off, so a negative width leaves only hard breaks to end
  // lines.
  if (frame < 0) frame = 0;
  // Wrapping.
  std::size_t next = 0;
  int lines = 0;
  while (next < words.size()) {
    double taken = 0;
    int count = 0;
    std::size_t i = next;
    while (i < words.size()) {
      const ParagraphWord& word = words[i];
      if (word.count == 0) {
        ++i;  // a break marker ends the line and is consumed
        break;
      }
      // The first word of a line is taken even if it is wider than the frame, so the loop always
      // advances. The test counts one blank per word including the new one: with space 2 and 20
      // already taken by two words, a third of 10 needs 20 + 6 + 10 = 36 and fits only in a frame
      // above 36.
      if (count > 0 && frame != 0 && !(taken + (count + 1) * space + word.x < frame)) break;
      taken += word.x;
      ++count;
      ++i;
    }
    if (i == next) ++i;
    for (std::size_t k = next; k < i; ++k) words[k].line = lines;
    next = i;
    ++lines;
  }
  const int lastLine = words.empty() ? 0 : static_cast<int>(words.back().line);
  if (visibilityTest) {
    PointD a = corner, b{corner.x + frame, corner.y + (lastLine + 1) * attrs->lineHeight};
    bool mapped = true;
    if (directMode) {
      mapped = ChartToDevice(corner.x, corner.y, &a);
      b = PointD{a.x + frame * paperFactor, a.y + (lastLine + 1) * attrs->lineHeight * paperFactor};
    } else {
      mapped = MapPoint(PointD(a), &a) && MapPoint(PointD(b), &b);
    }
    // If the corners cannot be mapped, both the hit test and the visibility test are skipped and
    // the paragraph is drawn.
    if (mapped) {
      const gdi::RECT rect{static_cast<std::int32_t>(std::min(a.x, b.x)), static_cast<std::int32_t>(std::min(a.y, b.y)),
                           static_cast<std::int32_t>(std::max(a.x, b.x)), static_cast<std::int32_t>(std::max(a.y, b.y))};
      if (hitPoint && (hitPoint->x < rect.left || hitPoint->x > rect.right || hitPoint->y < rect.top ||
                       hitPoint->y > rect.bottom))
        return;
      if (!IsBoxVisible(dc, a.x, a.y, b.x, b.y, 0.5)) return;
    }
  }
  // Horizontal placement line by line.
  const int align = frame == kUnboundedFrame ? 0 : attrs->alignH;
  std::size_t first = 0;
  while (first < words.size()) {
    std::size_t end = first;
    while (end < words.size() && words[end].line == words[first].line) ++end;
    std::vector<ParagraphWord*> line;
    for (std::size_t k = first; k < end; ++k) {
      if (words[k].count != 0) line.push_back(&words[k]);
    }
    double sum = 0;
    for (const ParagraphWord* word : line) sum += word->x;
    const auto k = static_cast<double>(line.size());
    const double natural = sum + std::max(0.0, k - 1) * space;
    // Plain justify leaves the last line of the text at normal spacing, while kParaJustifyAll
    // stretches it too. Lines ended by a hard break are stretched in both modes unless they are
    // last.
    const bool lastOfText = end >= words.size();
    double x = corner.x;
    double gap = space;
    if (align == kParaRight) x = corner.x + frame - natural;
    if (align == kParaCentre) x = corner.x + (frame - natural) / 2;
    if ((align == kParaJustify && !lastOfText) || align == kParaJustifyAll) {
      // Three words with a sum of 70 in a frame of 100 get gaps of 15. A single word has no gap to
      // widen and stays at the left.
      if (line.size() > 1) gap = (frame - sum) / (k - 1);
    }
    const double baseline = corner.y + ascent + words[first].line * attrs->lineHeight;
    for (ParagraphWord* word : line) {
      const double width = word->x;
      word->x = x;
      word->line = baseline;
      x += width + gap;
    }
    first = end;
  }
  // In direct mode only the corner is mapped; words keep their distance from it, multiplied by
  // paperFactor.
  PointD mappedCorner = corner;
  if (directMode) ChartToDevice(corner.x, corner.y, &mappedCorner);
  // PlaceTextAlongLine takes a counted list, so the codes 1 and 2 are passed as 2, 1, 2.
  const std::vector<std::uint8_t> styleList = [&] {
    std::vector<std::uint8_t> list{static_cast<std::uint8_t>(codes.size())};
    list.insert(list.end(), codes.begin(), codes.end());
    return list;
  }();
  const double size = points * unitsPerPoint;
  for (const ParagraphWord& word : words) {
    if (word.count == 0) continue;
    PointD at{word.x, word.line};
    if (directMode)
      at = PointD{mappedCorner.x + (word.x - corner.x) * paperFactor, mappedCorner.y + (word.line - corner.y) * paperFactor};
    // A level path far longer than a word, so that placement from its start always has room.
    const PointD path[2] = {at, PointD{at.x + kUnboundedFrame * paperFactor, at.y}};
    const std::u16string_view characters(text.data() + word.start, static_cast<std::size_t>(word.count));
    const double* wordWidths = widths.data() + word.start;
    PlaceTextAlongLine(dc, &rgb, characters, wordWidths, wordWidths, 2, path, face, size, 0, 0, 0, 1, 0, 0,
                       styleList.data(), 0, 0, borders);
  }
}

}  // namespace output
