// Line features in the line styles of the graphic library: plain lines in
// the feature's colour, styles part by part (dash parts stroked, character
// parts placed along the line) with masks and user procedures, the stroke
// of one dashed polyline, and style samples without a feature.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "chart/model/feature_table.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/core/feature_marks.h"
#include "output/core/inline_description.h"
#include "output/core/style_lookup.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/style_parts.h"
#include "output/geometry/complex_line.h"
#include "output/geometry/polyline_cutter.h"
#include "output/engine/pc_output.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_tree.h"

namespace output {

namespace gdi = platform::gdi;

// Strokes a line feature and places characters along it. DrawStyledLine packs attributes and
// points into a StyledLineJob and picks a style; drawPlainLine handles the case without one,
// otherwise drawStyle passes each part through drawStylePart to drawCharacterPart or drawDashPart.
// Strokes, samples included, end in StrokeDashedPolyline, which fits the line to its offsets, cuts
// it by the mask and continues the dash pattern in each piece. The members cutMask, drawnColour
// and usePlainPens are set around one part's drawing and must be reset after it, because the
// stroking code reads drawer state rather than arguments.
std::vector<PointD> OffsetCopy(const std::vector<PointD>& points, double distance) {
  // The result can have more points than the input, and OffsetPolyline is given no capacity, so
  // the buffer is sized first and cut to the reported count afterwards.
  std::vector<PointD> out(points.size() * 2 + 2);
  const int count = OffsetPolyline(static_cast<int>(points.size()), points.data(), distance, out.data());
  out.resize(static_cast<std::size_t>(count));
  return out;
}

std::vector<double> PartDashes(const DictNode* part, const GraphDict_t* dict, int limit) {
  // Index -1 asks for the number of values, which arrives as a double. Adding 0.5 before
  // truncating turns 2.9999 into 3 rather than 2.
  const auto count = static_cast<int>(std::trunc(GraphDict_GetDash(part, dict, -1) + 0.5));
  std::vector<double> values;
  for (int j = 0; j < std::min(count, limit); ++j) values.push_back(GraphDict_GetDash(part, dict, j));
  return values;
}

// One feature's line being drawn: what every style part needs.
struct StyledLineJob {
  gdi::HDC dc;
  _chart_* chart;
  ChFeature* feature;
  int number;  // feature row + 1
  // Negative for ordinary drawing; otherwise a colour that replaces those of the feature and the
  // style.
  int highlight;
  const LineAttrs* attrs;
  // A negative start lengthens the line and a positive one shortens it; for end it is the reverse.
  // start already contains the feature's shift, while end does not, so the drawing methods add it.
  // phase is negative for pattern already used up: a piece lying 100 along its line has phase
  // -100.
  double start, end, phase, partLength;
  // Points at the copy held by DrawStyledLine, as attrs does at its attributes, so a job is valid
  // only within that call.
  const std::vector<PointD>* points;
  StringBorders* borders;
  GraphDict_t* dict;
};

namespace {

constexpr int kMaxPartChars = 512;
constexpr int kMaxSampleDashes = 128;
constexpr std::size_t kUserTextSize = 1024;
constexpr int kAlignYPerpendicular = 5;  // "ay" 5: characters keep their perpendicular offset
constexpr double kMinAdvance = 5;        // smaller "dx" values fall back to the glyph width
constexpr double kSampleMinHeight = 4.0;
constexpr double kSideRephaseTolerance = 0.001;
// The one-value list that StrokeDashedPolyline recognises as solid.
const double kSolidList[1] = {kSolidDash};


double polylineLengthOf(const std::vector<PointD>& points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  return length;
}

// Moves the first point backwards along the first segment of non-zero length.
void extendStart(std::vector<PointD>& points, double distance) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Distances are measured from the first point, so duplicates of it are passed over until a
    // direction is found. (0,0), (3,4) extended by 5 starts at (-3,-4). If all points coincide the
    // line stays as it is.
    const double length = std::hypot(points[i].x - points[0].x, points[i].y - points[0].y);
    if (length == 0) continue;
    points[0] = PointD{points[0].x - (points[i].x - points[0].x) / length * distance,
                       points[0].y - (points[i].y - points[0].y) / length * distance};
    return;
  }
}

// The counterpart at the other end: (0,0), (10,0) extended by 2 ends at (12,0). The list must not
// be empty, because its size less one is the index of the last point.
void extendEnd(std::vector<PointD>& points, double distance) {
  const std::size_t last = points.size() - 1;
  for (std::size_t i = last; i-- > 0;) {
    const double length = std::hypot(points[last].x - points[i].x, points[last].y - points[i].y);
    if (length == 0) continue;
    points[last] = PointD{points[last].x + (points[last].x - points[i].x) / length * distance,
                          points[last].y + (points[last].y - points[i].y) / length * distance};
    return;
  }
}

// TrimPolylineEnd shortens the points in place and returns how many remain. That can be fewer than
// two, so callers check the size before drawing.
void trimEnd(std::vector<PointD>& points, double length) {
  points.resize(static_cast<std::size_t>(TrimPolylineEnd(static_cast<int>(points.size()), points.data(), length)));
}

void trimStart(std::vector<PointD>& points, double length) {
  points.resize(static_cast<std::size_t>(TrimPolylineStart(static_cast<int>(points.size()), points.data(), length)));
}

std::uint32_t partLineFlags(const DictNode* part, const GraphDict_t* dict) {
  // Going through 16 bits keeps a negative value from spreading its sign into the upper bits: -1
  // becomes 0xFFFF, and the flags added below stay distinct.
  auto flags = static_cast<std::uint32_t>(static_cast<std::uint16_t>(GraphDict_GetLineFlags(part, dict)));
  if (GraphDict_GetExtraLineFlag(part, dict)) flags |= kComplexOutline;
  const int alignY = GraphDict_GetAlignY(part, dict, 0);
  if (alignY == 1) flags |= kComplexSecondHalf;
  if (alignY == 3) flags |= kComplexFirstHalf;
  return flags;
}

// The characters of a character part (at most 512), wide, with widths
// scaled by size and advances from "dx" plus the added spacing.
struct PartCharacters {
  std::u16string text;
  std::vector<double> widths;
  std::vector<double> advances;
};

// The three lists always have equal length, which the index-based placement relies on. A part
// without characters gives three empty lists.
PartCharacters partCharacters(const DictNode* part, GraphDict_t* dict, double size, double spacing,
                              std::int16_t codePage, bool addSpacingToSingleDx) {
  PartCharacters out;
  const int count = std::min(GraphDict_GetChar(part, dict, -1), kMaxPartChars);
  std::string bytes;
  for (int j = 0; j < count; ++j) {
    const int code = GraphDict_GetChar(part, dict, j);
    // Widths are looked up by the stored code, before any code page conversion.
    out.widths.push_back(GraphDict_GetCharWidth(part, dict, code) * size);
    if (codePage) {
      bytes.push_back(static_cast<char>(code));
    } else {
      out.text.push_back(static_cast<char16_t>(code));
    }
  }
  if (codePage) out.text = platform::win::toUtf16(bytes, static_cast<std::uint32_t>(codePage));
  // Converting bytes together can yield fewer characters than bytes, for instance 2 from 4.
  // Padding with question marks, or cutting, brings the text back to one character per width.
  out.text.resize(out.widths.size(), u'?');
  const int dxCount = static_cast<int>(GraphDict_GetDx(part, dict, -1));
  for (int i = 0; i < static_cast<int>(out.widths.size()); ++i) {
    double advance = out.widths[i];
    // A single dx holds for every character, even below kMinAdvance. With several, each goes to
    // its own character, and a small or missing one gives way to the glyph width: dx 12 and 3,
    // widths 7, 8, 9 and spacing 1 give advances 13, 9 and 10.
    if (dxCount == 1) {
      advance = GraphDict_GetDx(part, dict, 0);
      out.advances.push_back(advance + (addSpacingToSingleDx ? spacing : 0));
      continue;
    }
    if (i < dxCount && GraphDict_GetDx(part, dict, i) >= kMinAdvance) advance = GraphDict_GetDx(part, dict, i);
    out.advances.push_back(advance + spacing);
  }
  return out;
}

// Calls a user procedure of the style or a part; 0 suppresses it, and a
// "#" answer (text given) replaces the element with that inline description.
int callUserProcedure(PCDrawer& drawer, const StyledLineJob& job, const char* name, InlineDescription* replacement,
                      const DictNode** element) {
  char text[kUserTextSize] = "";
  // The procedure gets the row counted from 0, hence the 1 taken off the number.
  const int result =
      drawer.owner()->CallUserDraw(job.dc, job.chart, job.number - 1, job.highlight, &drawer, name,
                                   replacement ? text : nullptr);
  if (!result) return 0;
  // An answer without the leading mark is ignored and the element is drawn as it stands; one that
  // does not parse counts as suppressed.
  if (replacement && text[0] == '#') {
    *element = replacement->Parse(text + 1);
    if (!*element) return 0;
  }
  return 1;
}

}  // namespace

// Works in a fixed order: scale, align, lengthen, shorten, cut, stroke. The mask thus cuts the
// line as it will really run, offsets included. Returns the result of the last stroke, or 0 if too
// little of the line is left.
int PCDrawer::StrokeDashedPolyline(gdi::HDC dc, gdi::COLORREF colour, int dashCount, const double* dashes,
                                   double width, int count, const PointD* points, double start, double end,
                                   double side, int mode, std::uint32_t flags) {
  if (count < 2 || dashCount < 1) return 0;
  // The solid mark is a special value, not a length. Scaling it below would turn it into an
  // ordinary dash, so it is left untouched.
  const bool solid = dashCount == 1 && dashes[0] == kSolidDash;
  std::vector<double> pattern(dashes, dashes + dashCount);
  if (directMode) {
    if (!solid) {
      for (double& value : pattern) value *= scaleFactor;
    }
    width *= scaleFactor;
    start *= paperFactor;
    end *= paperFactor;
    side *= paperFactor;
  }
  std::vector<PointD> line(points, points + count);
  if (mode != 0) {
    double sum = 0;
    for (const double value : pattern) sum += value;
    // Passes on the length left over once the offsets and one pattern are taken off, with the
    // pattern converted to line units. With equal factors, a line of 100, start 5, end -5 and a
    // pattern of 20 leave -5 - 5 + 100 - 20 = 70.
    AlignStretch(mode, end - start + polylineLengthOf(line) - sum * paperFactor / scaleFactor, &start, &end);
  }
  if (start < 0) {
    extendStart(line, -start);
    start = 0;
  }
  // Lengthening comes before shortening, so that a start beyond the original end can still leave
  // something. A line of 10 with start 12 and end 5 grows to 15 and keeps 3; trimmed first, it
  // would vanish.
  if (end > 0) {
    extendEnd(line, end);
    end = 0;
  }
  if (start > 0) trimStart(line, start);
  if (line.size() < 2) return 0;
  if (end < 0) trimEnd(line, -end);
  if (line.size() < 2) return 0;
  std::vector<CutPiece> pieces;
  // The cutter returns the pieces to be stroked; without a mask the whole line is the one piece.
  if (cutMask && cutMask->cutter) {
    std::vector<Cutter::point> cutterLine;
    for (const PointD& p : line) cutterLine.push_back(Cutter::point{p.x, p.y});
    pieces = cutMask->cutter->Cut(static_cast<int>(cutterLine.size()), cutterLine.data());
  } else {
    CutPiece whole;
    for (const PointD& p : line) whole.points.push_back(Cutter::point{p.x, p.y});
    pieces.push_back(std::move(whole));
  }
  width *= unitsPer001mm;
  if (outlineMode) flags |= kComplexOutline;
  int result = 0;
  for (const CutPiece& piece : pieces) {
    std::vector<PointD> part;
    for (const Cutter::point& p : piece.points) part.push_back(PointD{p.x, p.y});
    std::vector<double> dash(pattern);
    // The pattern is copied for each piece, since RephaseDash changes it in place. The three spare
    // entries give it room to grow, and dashLength says how many are in use.
    dash.resize(pattern.size() + 3);
    int dashLength = static_cast<int>(pattern.size());
    if (dashLength > 1 && piece.startDistance > 0) {
      // Without this the pattern would begin anew at each cut. The distance is in line units and
      // the dashes in pattern units, so it is converted on the way in and the gap on the way out:
      // with scaleFactor 2 and paperFactor 1, a piece starting at 10 is rephased by -20, and a gap
      // of 4 trims 2.
      const double gap = RephaseDash(-(piece.startDistance * scaleFactor / paperFactor), &dashLength, dash.data());
      trimStart(part, gap * paperFactor / scaleFactor);
    }
    if (part.size() < 2) continue;
    if (side == 0) {
      bool mapped = true;
      // The point is copied for the call because the result overwrites it. After one failure the
      // rest are not mapped, and the method ends without drawing the remaining pieces.
      for (PointD& p : part) mapped = mapped && MapPoint(PointD(p), &p);
      if (!mapped) return result;
      result = DrawPolyline(dc, &colour, width, static_cast<int>(part.size()), part.data(), dashLength, dash.data(),
                            static_cast<int>(flags));
      continue;
    }
    result = strokeSideSegments(dc, colour, width, part, side, pattern, flags);
  }
  return result;
}

// Strokes a line displaced sideways, segment by segment, so that the dashes stay level with those
// of the undisplaced line. Displaced corners make segments longer or shorter, and one continuous
// stroke would drift out of step at each bend.
int PCDrawer::strokeSideSegments(gdi::HDC dc, gdi::COLORREF colour, double width, const std::vector<PointD>& piece,
                                 double side, const std::vector<double>& pattern, std::uint32_t flags) {
  const std::vector<PointD> offset = OffsetCopy(piece, side);
  int result = 0;
  double travelled = 0;
  for (std::size_t i = 0; i + 1 < piece.size() && i + 1 < offset.size(); ++i) {
    const double length = std::hypot(piece[i + 1].x - piece[i].x, piece[i + 1].y - piece[i].y);
    // Counted before the skip, and measured on the original line, because the pattern position
    // belongs to that line.
    travelled += length;
    // A segment without length has no direction, so the angle below would mean nothing.
    if (length == 0) continue;
    const double angle = std::atan2(piece[i + 1].y - piece[i].y, piece[i + 1].x - piece[i].x);
    const PointD moved{piece[i + 1].x - side * std::sin(angle), piece[i + 1].y + side * std::cos(angle)};
    // Length from the displaced corner to the foot of the segment's end. For (0,0), (10,0),
    // (10,10) with side 2 and the corner moved to (8,2), the second segment has travelled 20 and
    // reach 8. The pattern must therefore begin 12 in at that corner, which is the -12 passed
    // below. In the first segment both are 10 and nothing changes.
    const double reach = std::hypot(moved.x - offset[i].x, moved.y - offset[i].y);
    std::vector<double> dash(pattern);
    dash.resize(pattern.size() + 3);
    int dashLength = static_cast<int>(pattern.size());
    std::vector<PointD> segment{offset[i], offset[i + 1]};
    if (std::fabs(travelled - reach) > kSideRephaseTolerance && dashLength > 1) {
      const double gap = RephaseDash(reach - travelled, &dashLength, dash.data());
      trimStart(segment, gap);
      if (segment.size() < 2) continue;
    }
    // A segment that cannot be mapped is left out, and the following ones are still drawn.
    if (!MapPoint(PointD(segment[0]), &segment[0]) || !MapPoint(PointD(segment[1]), &segment[1])) continue;
    result = DrawPolyline(dc, &colour, width, 2, segment.data(), dashLength, dash.data(), static_cast<int>(flags));
  }
  return result;
}

// Chooses between a plain line, the default style, a named style and an inline description, and
// builds the job that all of them share.
int PCDrawer::DrawStyledLine(gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points,
                             int highlight, double phase, double partLength, StringBorders* borders) {
  if (!chart || !feature || count < 2 || !points) return 0;
  auto attrs = std::make_unique<LineAttrs>();
  ReadLineAttrs(feature, attrs.get());
  const std::vector<PointD> line(points, points + count);
  StyledLineJob job{dc, chart, feature, ch_FeatureRow(chart->featureTable, feature) + 1, highlight, attrs.get(),
                    attrs->begOffset + attrs->shift, attrs->endOffset, phase + attrs->phase, partLength,
                    &line, borders, dictionaryOf(chart)};
  // Set anew for each feature. Hollowness counts only in ordinary drawing; a highlighted feature
  // follows the engine's setting.
  outlineMode = highlight < 0 && IsFeatureHollow(feature) ? 1 : outputEngine->IsDrawOutline();
  cutMask = nullptr;
  // Declared here so that a style parsed from an inline description, or one supplied later by a
  // user procedure, lasts through drawStyle.
  InlineDescription description;
  const DictNode* style = nullptr;
  if (!attrs->name[0]) {
    if (borders) return 0;
    // The default style is looked up only if the feature has no colour of its own and is not
    // highlighted; otherwise a feature without a style name becomes a plain line.
    if (highlight < 0 && !attrs->colour[0]) style = FindDefaultStyle(chart->featureTable, feature, StyleSection::kLines, job.dict);
    if (!style) return drawPlainLine(job);
  } else {
    style = attrs->name[0] == '#' ? description.Parse(attrs->name + 1)
                                  : FindStyleByName(attrs->name, StyleSection::kLines, job.dict);
    // An unknown name does not fall back to a plain line: it is reported and nothing is drawn.
    if (!style) {
      Message(drawingMessageFormat(DrawingMessage::kLineUnknownName), job.number, attrs->name);
      return 0;
    }
  }
  return drawStyle(job, style, description);
}

int PCDrawer::drawPlainLine(const StyledLineJob& job) {
  const LineAttrs& attrs = *job.attrs;
  gdi::COLORREF colour = 0;
  const char* colourText = attrs.colour;
  // The highlight comes first, so a highlighted line is drawn even if its colour text is missing
  // or unknown.
  if (job.highlight >= 0) {
    colour = static_cast<gdi::COLORREF>(job.highlight);
  } else if (!colourText[0]) {
    Message(drawingMessageFormat(DrawingMessage::kLineNoColour), job.number);
    GraphColour parsed;
    ParseColour(kDefaultLineColour, job.dict, &parsed);
    colour = static_cast<gdi::COLORREF>(parsed.rgb);
  } else if (std::strcmp(colourText, "\n") == 0) {
    // A colour text of a single line feed stands for the edit colour and forces outline mode.
    colour = outputEngine->GetEditColor();
    outlineMode = 1;
  } else {
    GraphColour parsed;
    // Returns before a mask or clip is set, so there is nothing to undo.
    if (!ParseColour(colourText, job.dict, &parsed)) {
      Message(drawingMessageFormat(DrawingMessage::kLineUnknownColour), job.number, colourText);
      return 0;
    }
    colour = static_cast<gdi::COLORREF>(parsed.rgb);
  }
  gdi::HRGN clip = nullptr;
  if (job.highlight < 0 && colourText[0]) {
    cutMask = outputEngine->FindCutMask(colourText);
    clip = ClipToMask(job.dc, colourText);
  }
  const double width = attrs.width < 0 ? 0 : attrs.width;
  // Plain pens are ruled out for raster rendering and for lines too wide for the part length. With
  // partLength 10 a width of 4 passes (8 < 10) and a width of 5 does not; a partLength of 0 or
  // less sets no limit.
  usePlainPens = !outputEngine->IsRasterRendering() && (job.partLength <= 0 || 2 * width < job.partLength);
  const std::vector<PointD> line = attrs.distance == 0 ? *job.points : OffsetCopy(*job.points, paperFactor * attrs.distance);
  const int result = StrokeDashedPolyline(job.dc, colour, 1, kSolidList, width, static_cast<int>(line.size()),
                                          line.data(), job.start, job.end + attrs.shift, 0, 0, 0);
  // These members and the clip outlast the call, so each is put back before the next line is
  // drawn.
  usePlainPens = 1;
  EndClip(job.dc, clip);
  cutMask = nullptr;
  return result;
}

int PCDrawer::drawStyle(const StyledLineJob& job, const DictNode* style, InlineDescription& description) {
  const GraphDict_t* dict = job.dict;
  // While borders are collected, user procedures and the calls after drawing are skipped, for the
  // style and for its parts.
  if (const char* procedure = GraphDict_GetRefName(style, dict); procedure && !job.borders) {
    // May replace style, so the parts are counted only afterwards.
    if (!callUserProcedure(*this, job, procedure, &description, &style)) return 0;
  }
  int result = 0;
  const int parts = GraphDict_GetPartCount(style, dict);
  for (int index = 0; index < parts; ++index) {
    const DictNode* part = GraphDict_GetPart(index, style, dict);
    if (!part) {
      Message(drawingMessageFormat(DrawingMessage::kLineIncomplete), job.number, job.attrs->name);
      // An incomplete part does not stop the others; the result is that of the last part drawn.
      continue;
    }
    if (part->count == 0) continue;
    InlineDescription partDescription;
    // A part can be the style node itself. Its procedure has then already run above, and its later
    // call follows below, so neither is made twice.
    if (const char* procedure = GraphDict_GetRefName(part, dict); part != style && procedure && !job.borders) {
      if (!callUserProcedure(*this, job, procedure, &partDescription, &part)) continue;
    }
    result = drawStylePart(job, style, part);
    if (const char* after = GraphDict_GetHookName(part, dict); part != style && after && !job.borders)
      outputEngine->CallUserDraw(job.dc, job.chart, job.number - 1, job.highlight, this, after, nullptr);
  }
  // The result of this call takes the place of the drawing result.
  if (const char* after = GraphDict_GetHookName(style, dict); after && !job.borders)
    return outputEngine->CallUserDraw(job.dc, job.chart, job.number - 1, job.highlight, this, after, nullptr);
  return result;
}

// Settles colour, mask and clip for one part, then leaves the drawing to the character or dash
// method, according to whether the part has a font.
int PCDrawer::drawStylePart(const StyledLineJob& job, const DictNode* style, const DictNode* part) {
  const GraphDict_t* dict = job.dict;
  const bool main = PartTakesFeatureColour(style, part, dict);
  gdi::COLORREF colour = static_cast<gdi::COLORREF>(job.highlight);
  gdi::HRGN clip = nullptr;
  char name[kAttrTextSize] = "";
  GraphColour partColour;
  if (job.highlight < 0) {
    // The part's own colour is read first and stays in force unless this part takes the feature's
    // colour and the feature has one.
    GetPartColour(part, dict, &partColour, name, sizeof name);
    colour = static_cast<gdi::COLORREF>(partColour.rgb);
    const char* colourText = job.attrs->colour;
    if (main && colourText[0]) {
      if (std::strcmp(colourText, "\n") == 0) {
        colour = outputEngine->GetEditColor();
        outlineMode = 1;
      } else {
        if (!ParseColour(colourText, dict, &partColour)) {
          Message(drawingMessageFormat(DrawingMessage::kLineStyleUnknownColour), job.number, job.attrs->name,
                  colourText);
          return 0;
        }
        colour = static_cast<gdi::COLORREF>(partColour.rgb);
      }
      // The mask and clip below are found by colour name, so the name must follow the colour that
      // won.
      std::snprintf(name, sizeof name, "%s", colourText);
    }
    cutMask = outputEngine->FindCutMask(name);
    clip = ClipToMask(job.dc, name);
    partColour.name = name;
    partColour.nameSize = sizeof name;
    // drawnColour points at a local record, whose name in turn points at a local buffer. It must
    // be cleared before this method returns.
    drawnColour = &partColour;
  }
  PartPlacement placement{job.start + GraphDict_GetBegOffset(part, dict), job.end + GraphDict_GetEndOffset(part, dict),
                          GraphDict_GetOffsetY(part, dict)};
  char face[64] = "";
  double fontHeight = 0;
  std::int16_t codePage = 0;
  // The offsets of the part add to those of the feature. Finding a font is what makes this a
  // character part.
  const int result = GraphDict_GetFont(part, dict, face, sizeof face, &fontHeight, &codePage)
                         ? drawCharacterPart(job, part, colour, placement, face, fontHeight, codePage)
                         : drawDashPart(job, part, main, colour, placement);
  drawnColour = nullptr;
  EndClip(job.dc, clip);
  cutMask = nullptr;
  return result;
}

int PCDrawer::drawCharacterPart(const StyledLineJob& job, const DictNode* part, gdi::COLORREF colour,
                                PartPlacement placement, const char* face, double fontHeight, std::int16_t codePage) {
  GraphDict_t* dict = job.dict;
  const LineAttrs& attrs = *job.attrs;
  // Also guards the modulo below, which needs at least one character.
  if (GraphDict_GetChar(part, dict, -1) < 1) return 0;
  const double size = GraphDict_GetSize(part, dict) * attrs.size;
  const double height = size * unitsPerPoint * fontHeight;
  if (std::fabs(height) * scaleFactor < minSize) return 0;
  const PartCharacters characters = partCharacters(part, dict, size, attrs.spacing, codePage, true);
  const int n = static_cast<int>(characters.advances.size());
  // Brings the starting character into 0..n-1, since a remainder in C++ keeps the sign: for 5
  // characters, -2 becomes 3.
  int first = GraphDict_GetTextStart(part, dict) % n;
  if (first < 0) first += n;
  std::vector<PointD> line = sideAdjusted(*job.points, part, placement.side, attrs.distance, &placement.side);
  double start = placement.start;
  const double partBegin = GraphDict_GetBegOffset(part, dict);
  double phase = job.phase;
  // Only unaligned text continues from piece to piece; in the other modes the placement depends on
  // the line's length, not on the phase.
  if (phase != 0 && GraphDict_GetAlignX(part, dict, 0) == 0) {
    double total = 0;
    for (const double advance : characters.advances) total += advance;
    start -= partBegin;
    // The start lies before this piece, so it moves the pattern instead of the line. With phase
    // -100, start 30 and no feature phase, -30 > -100 holds: phase becomes -70 and start 0.
    if (-start > phase - attrs.phase) {
      phase += start;
      start = 0;
    }
    // How far into one run of the text this piece begins. The remainder can be negative and is
    // then raised by one full run.
    double rest = total != 0 ? std::fmod(-partBegin - phase, total) : 0;
    if (rest != 0) {
      if (rest < 0) rest += total;
      // Finds the next character that begins within this piece. With three advances of 10, phase
      // -12 and no offsets, rest is 12, then 2, then -8: the text goes on 8 further along with the
      // character at index 2. The one cut by the boundary is left out.
      for (int k = 0; k < n; ++k) {
        rest -= characters.advances[static_cast<std::size_t>((first + k) % n)];
        if (rest <= 0) {
          start -= rest;
          first = (first + k + 1) % n;
          break;
        }
      }
    }
  }
  const double end = placement.end + attrs.shift;
  const double angle = GraphDict_GetAngle(part, dict) + outputEngine->GetViewRotation();
  const int mode = GraphDict_GetAlignX(part, dict, 0);
  const auto place = [&](int count, const PointD* points) {
    // The spacing is passed as 0 because the advances already include it.
    PlaceTextAlongLine(job.dc, &colour, characters.text, characters.widths.data(), characters.advances.data(), count,
                       points, face, height, start, end, first, mode, placement.side, angle, nullptr, attrs.slant, 0,
                       job.borders);
  };
  // Each segment is treated as a line of its own, with the same offsets and starting character.
  if (GraphDict_GetPerSegment(part, dict)) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) place(2, &line[i]);
  } else {
    place(static_cast<int>(line.size()), line.data());
  }
  return 1;
}

// Decides whether the side offset moves the line or is left to the caller. Normally side 2 and
// distance 3 shift the line once by 5 * paperFactor and leave 0. With the perpendicular setting
// only the distance moves the line and 2 is handed back. side comes by value, so callers can pass
// the same variable for the remainder.
std::vector<PointD> PCDrawer::sideAdjusted(const std::vector<PointD>& points, const DictNode* part, double side,
                                           double distance, double* remainingSide) {
  if (GraphDict_GetAlignY(part, nullptr, 0) != kAlignYPerpendicular) {
    *remainingSide = 0;
    const double offset = paperFactor * (side + distance);
    return offset != 0 ? OffsetCopy(points, offset) : points;
  }
  *remainingSide = side;
  return distance != 0 ? OffsetCopy(points, paperFactor * distance) : points;
}

int PCDrawer::drawDashPart(const StyledLineJob& job, const DictNode* part, bool main, gdi::COLORREF colour,
                           PartPlacement placement) {
  // Only character parts contribute borders.
  if (job.borders) return 0;
  const GraphDict_t* dict = job.dict;
  const LineAttrs& attrs = *job.attrs;
  double width = GraphDict_GetWidth(part, dict);
  // The feature's width applies to the main part alone. 0 counts as a given width, and only a
  // negative one leaves the style's own.
  if (main && attrs.width >= 0) width = attrs.width;
  std::vector<double> dashes = PartDashes(part, dict, kMaxDashValues);
  double side = placement.side;
  std::vector<PointD> line = sideAdjusted(*job.points, part, side, attrs.distance, &side);
  const std::uint32_t flags = partLineFlags(part, dict);
  // A solid line has no pattern to keep in step, so it is moved sideways as a whole and side is
  // cleared, which avoids stroking it segment by segment.
  if (dashes.empty()) {
    dashes.push_back(kSolidDash);
    if (side != 0) line = OffsetCopy(line, side);
    side = 0;
  }
  const bool solid = dashes.size() == 1 && dashes[0] == kSolidDash;
  const int mode = GraphDict_GetAlignX(part, dict, 0);
  // Taken before the list grows, so the three spare entries for RephaseDash are not mistaken for
  // dashes.
  int dashCount = static_cast<int>(dashes.size());
  dashes.resize(dashes.size() + 3);
  double start = placement.start;
  double gap = 0;
  if (!solid && job.phase != 0 && mode == 0) {
    // The same reckoning as for characters: if the start lies before this piece it is spent on the
    // phase, so phase -100 and start 30 rephase by -70. Otherwise start stays and the phase is
    // used alone.
    if (-start > job.phase - attrs.phase) {
      gap = RephaseDash(job.phase + start, &dashCount, dashes.data());
      start = 0;
    } else {
      gap = RephaseDash(job.phase, &dashCount, dashes.data());
    }
  }
  const double end = placement.end + attrs.shift;
  int result = 0;
  if (GraphDict_GetPerSegment(part, dict)) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      result = StrokeDashedPolyline(job.dc, colour, dashCount, dashes.data(), width, 2, &line[i], start, end, side,
                                    mode, flags);
    return result;
  }
  usePlainPens = !outputEngine->IsRasterRendering() && (job.partLength <= 0 || 2 * width < job.partLength);
  // The gap left by rephasing is skipped at the start, where the shortened pattern sets in.
  result = StrokeDashedPolyline(job.dc, colour, dashCount, dashes.data(), width, static_cast<int>(line.size()),
                                line.data(), start + gap, end, side, mode, flags);
  usePlainPens = 1;
  return result;
}

// Draws a style sample through a drawer of its own, so the settings of this one are not touched.
// An unknown style gives 0 without a message, and the result is that of the last part drawn.
int PCDrawer::PC_DrawLine(gdi::HDC dc, GraphDict_t* dict, const char* styleName, int count, const _xy_* points) {
  if (!dict || !styleName || count < 2 || !points) return 0;
  InlineDescription description;
  const DictNode* style = styleName[0] == '#' ? description.Parse(styleName + 1)
                                             : FindStyleByName(styleName, StyleSection::kLines, dict);
  if (!style) return 0;
  DeviceLocalDrawer local(outputEngine, dc);
  std::vector<PointD> line;
  // The points arrive in device units and are divided by the local drawer's scale, because the
  // drawing methods take unscaled coordinates and map them themselves.
  for (int i = 0; i < count; ++i)
    line.push_back(PointD{points[i].x / local.unitsPer001mm, points[i].y / local.unitsPer001mm});
  int result = 0;
  for (int index = 0; index < GraphDict_GetPartCount(style, dict); ++index) {
    const DictNode* part = GraphDict_GetPart(index, style, dict);
    if (!part || part->count == 0) continue;
    result = local.drawSamplePart(dc, dict, part, line);
  }
  return result;
}

// Follows the same split into characters and dashes as a feature's part, but takes everything from
// the style: there is no highlight, mask, phase or user procedure.
int PCDrawer::drawSamplePart(gdi::HDC dc, GraphDict_t* dict, const DictNode* part, const std::vector<PointD>& line) {
  GraphColour partColour;
  GraphDict_GetElemColor(part, dict, &partColour);
  const auto colour = static_cast<gdi::COLORREF>(partColour.rgb);
  const double start = GraphDict_GetBegOffset(part, dict);
  const double end = GraphDict_GetEndOffset(part, dict);
  const double side = GraphDict_GetOffsetY(part, dict);
  const int mode = GraphDict_GetAlignX(part, dict, 0);
  const bool perSegment = GraphDict_GetPerSegment(part, dict) != 0;
  char face[64] = "";
  double fontHeight = 0;
  std::int16_t codePage = 0;
  if (GraphDict_GetFont(part, dict, face, sizeof face, &fontHeight, &codePage)) {
    if (GraphDict_GetChar(part, dict, -1) < 1) return 0;
    const double size = GraphDict_GetSize(part, dict);
    const double height = size * unitsPerPoint * fontHeight;
    // A negative height is dropped here too, as no absolute value is taken.
    if (height < kSampleMinHeight) return 0;
    const PartCharacters characters = partCharacters(part, dict, size, 0, codePage, false);
    const int n = static_cast<int>(characters.advances.size());
    // Adding n before the second remainder folds negative starts into range: for n = 5, -2 gives
    // 3, and 3 stays 3.
    const int first = ((GraphDict_GetTextStart(part, dict) % n) + n) % n;
    // As in sideAdjusted, the side offset goes either into the line or into the placement, never
    // into both.
    const bool offsetLine = side != 0 && GraphDict_GetAlignY(part, dict, 0) != kAlignYPerpendicular;
    const std::vector<PointD> placed = offsetLine ? OffsetCopy(line, side) : line;
    const double offset = offsetLine ? 0 : side;
    const auto place = [&](int count, const PointD* points) {
      PlaceTextAlongLine(dc, &colour, characters.text, characters.widths.data(), characters.advances.data(), count,
                         points, face, height, start, end, first, mode, offset, GraphDict_GetAngle(part, dict),
                         nullptr, 0, 0, nullptr);
    };
    if (perSegment) {
      for (std::size_t i = 0; i + 1 < placed.size(); ++i) place(2, &placed[i]);
    } else {
      place(static_cast<int>(placed.size()), placed.data());
    }
    return 1;
  }
  std::vector<double> dashes = PartDashes(part, dict, kMaxSampleDashes);
  if (dashes.empty()) dashes.push_back(kSolidDash);
  // Dashes are stroked on the displaced line itself with side 0, so the pattern runs along that
  // line and not along the original.
  const std::vector<PointD> stroked = side != 0 ? OffsetCopy(line, side) : line;
  const std::uint32_t flags = partLineFlags(part, dict);
  const double width = GraphDict_GetWidth(part, dict);
  int result = 0;
  // Offsets and alignment apply to each segment separately, and the pattern starts again at each
  // one.
  if (perSegment) {
    for (std::size_t i = 0; i + 1 < stroked.size(); ++i)
      result = StrokeDashedPolyline(dc, colour, static_cast<int>(dashes.size()), dashes.data(), width, 2,
                                    &stroked[i], start, end, 0, mode, flags);
    return result;
  }
  return StrokeDashedPolyline(dc, colour, static_cast<int>(dashes.size()), dashes.data(), width,
                              static_cast<int>(stroked.size()), stroked.data(), start, end, 0, mode, flags);
}

}  // namespace output
