// Symbol features: symbols of the graphic library (or inline descriptions)
// drawn part by part, each part one character of a symbol font with its own
// size, colour, offset, orientation and alignment; and symbol previews at a
// device position.

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/core/feature_marks.h"
#include "output/core/inline_description.h"
#include "output/core/style_lookup.h"
#include "output/engine/device_coords.h"
#include "output/engine/glyph_outline.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_tree.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Bit of the engine's show mode. DrawSymbol tests it when the passed colour is negative; a colour
// of 0 or more draws regardless of the mode.
constexpr int kShowSymbols = 1;
constexpr std::size_t kSymbolUserTextSize = 1024;
// In device units. DrawSymbolAt skips parts whose computed height is below this.
constexpr double kPreviewMinHeight = 4;
constexpr double kSymbolRadiansPerDegree = std::numbers::pi / 180;

// The character of a part as UTF-16: codes above 127 through the font's code page.
char16_t partCharacter(int code, std::int16_t codePage) {
  // Codes up to 127 and fonts without a code page bypass the conversion. If the conversion yields
  // nothing, the code value itself becomes the character.
  if (code > 127 && codePage) {
    const char byte = static_cast<char>(code);
    const std::u16string wide = platform::win::toUtf16(std::string_view(&byte, 1), static_cast<std::uint32_t>(codePage));
    if (!wide.empty()) return wide[0];
  }
  return static_cast<char16_t>(code);
}

// The symbol a name asks for: an inline description or a library symbol.
const DictNode* symbolByName(const char* name, const GraphDict_t* dict, InlineDescription& description) {
  // The caller supplies the description and keeps it in the same scope as the node it draws from.
  // Both callers must handle a null result.
  if (name[0] == '#') return description.Parse(name + 1);
  return GraphDict_GetSymbol(Dict_NameKey(name), dict);
}

// Values other than 1 to 3 pass through unchanged as alignment flags.
gdi::UINT horizontalAlignFlags(int align) {
  switch (align) {
    case 1: return gdi::TA_LEFT;
    case 2: return gdi::TA_CENTER;
    case 3: return gdi::TA_RIGHT;
    default: return static_cast<gdi::UINT>(align);
  }
}

gdi::UINT verticalAlignFlags(int align) {
  switch (align) {
    case 6: return gdi::TA_TOP;
    case 7: return gdi::TA_BOTTOM;
    case 8: return gdi::TA_BASELINE;
    default: return static_cast<gdi::UINT>(align);
  }
}

}  // namespace

// Returns 0 when the user procedure returns 0 or its replacement text cannot be parsed; callers
// then skip the symbol or part. A null replacement passes no text buffer, so procedures called
// after drawing cannot substitute anything.
int PCDrawer::runSymbolProcedure(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, const char* name,
                                 InlineDescription* replacement, const DictNode** element) {
  char text[kSymbolUserTextSize] = "";
  const int row = ch_FeatureRow(chart->featureTable, feature);
  const int result = outputEngine->CallUserDraw(dc, chart, row, colour, this, name, replacement ? text : nullptr);
  if (!result) return 0;
  if (replacement && text[0] == '#') {
    *element = replacement->Parse(text + 1);
    // Parse has already overwritten the caller's pointer with null here, so the caller must not go
    // on using it.
    if (!*element) return 0;
  }
  return result;
}

// A negative colour means the parts use their own colours; 0 or more forces that one colour on
// them. With borders given, the visibility test and the user procedures are skipped, and the
// borders are handed down to DrawCharAt.
int PCDrawer::DrawSymbol(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, StringBorders* borders) {
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowSymbols)) return 0;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  // The low four bits must equal the node kind exactly, because the index taken from the reference
  // is used to look up a node position.
  if (!chart || !geometry || !(*geometry & kChKindNode) || (*geometry & 0xF) != kChKindNode) return 0;
  if (!borders && !IsVisible(dc, chart, geometry)) return 0;
  GraphDict_t* dict = dictionaryOf(chart);
  if (!dict) return 0;
  const std::int32_t node = chRefIndex(*geometry);
  // Checked before the position is read below, since a feature can refer to a node that is no
  // longer live.
  if (!chart::model::isLiveElement(&chart->topology, kChKindNode, node)) return 0;
  auto attrs = std::make_unique<SymbolAttrs>();
  ReadSymbolAttrs(feature, attrs.get());
  // Messages count features from 1, while the row passed to user procedures counts from 0.
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  InlineDescription description;
  const DictNode* symbol = nullptr;
  if (attrs->name[0]) {
    symbol = symbolByName(attrs->name, dict, description);
    if (!symbol) {
      Message(drawingMessageFormat(DrawingMessage::kSymbolUnknownName), number, attrs->name);
      return 0;
    }
  } else {
    // A feature without a symbol name falls back to the default style the feature table gives for
    // it.
    symbol = FindDefaultStyle(chart->featureTable, feature, StyleSection::kSymbols, dict);
    if (!symbol) {
      Message(drawingMessageFormat(DrawingMessage::kSymbolNoName), number);
      return 0;
    }
  }
  // The procedure may replace the symbol, so this has to run before the identity and the part
  // count are read. A result of 0 abandons the whole symbol.
  if (const char* before = GraphDict_GetRefName(symbol, dict); before && !borders) {
    if (!runSymbolProcedure(dc, chart, feature, colour, before, &description, &symbol)) return 0;
  }
  const _xy_ anchor = chart::model::Elements(&chart->topology).nodes()[node].position();
  // Set afresh for each symbol. A hollow feature forces outlines when parts use their own colours;
  // otherwise the engine setting decides.
  outlineMode = colour < 0 && IsFeatureHollow(feature) ? 1 : outputEngine->IsDrawOutline();
  const std::uint32_t identity = GraphDict_GetIdent(symbol, dict);
  const int parts = GraphDict_GetPartCount(symbol, dict);
  for (int index = 0; index < parts; ++index) {
    const DictNode* part = GraphDict_GetPart(index, symbol, dict);
    // A part with an empty node is passed over silently, but a null part goes on to
    // DrawSymbolChar, which reports the symbol as incomplete.
    if (part && part->count == 0) continue;
    InlineDescription partDescription;
    // When the part is the symbol node itself, its procedures are left to the calls outside the
    // loop, so they do not run twice.
    if (const char* before = part ? GraphDict_GetRefName(part, dict) : nullptr; before && !borders && part != symbol) {
      if (!runSymbolProcedure(dc, chart, feature, colour, before, &partDescription, &part)) continue;
    }
    // The colour keeps a pointer to this buffer, so both live in the loop body until the part is
    // drawn.
    char colourName[kAttrTextSize] = "";
    GraphColour partColour;
    if (colour >= 0) {
      partColour.rgb = colour;
    } else if (part) {
      GetPartColour(part, dict, &partColour, colourName, sizeof colourName);
      partColour.name = colourName;
      partColour.nameSize = sizeof colourName;
      // The feature colour replaces the colour of parts whose key matches the symbol's identity,
      // or of every part when the identity is the symbol's own key. With identity 7, symbol key 3
      // and part keys 5 and 7, the second part alone takes it.
      const bool takesFeatureColour = identity == part->key || identity == symbol->key;
      if (takesFeatureColour && attrs->colour[0]) {
        // A lone newline as colour selects the edit colour and outline drawing. The outline mode
        // then stays on for the parts that follow.
        if (std::strcmp(attrs->colour, "\n") == 0) {
          partColour.rgb = static_cast<std::int32_t>(outputEngine->GetEditColor());
          outlineMode = 1;
        } else if (!ParseColour(attrs->colour, dict, &partColour)) {
          Message(drawingMessageFormat(DrawingMessage::kSymbolUnknownColour), number, attrs->name, attrs->colour);
          continue;
        }
      }
    }
    // The result is ignored, so a part that fails does not stop the remaining ones.
    DrawSymbolChar(dc, number, attrs->name, dict, part, _xy_{anchor.x, anchor.y}, &partColour, attrs->offsetX,
                   attrs->offsetY, attrs->size, attrs->angle, attrs->mirrored ? 1 : 0, attrs->slant, borders);
    if (const char* after = part ? GraphDict_GetHookName(part, dict) : nullptr; after && !borders && part != symbol)
      runSymbolProcedure(dc, chart, feature, colour, after, nullptr, nullptr);
  }
  if (const char* after = GraphDict_GetHookName(symbol, dict); after && !borders)
    return runSymbolProcedure(dc, chart, feature, colour, after, nullptr, nullptr);
  return 1;
}

// Returns 0 after reporting a message, and 1 otherwise, even when nothing is drawn because the
// part is too small or its anchor cannot be mapped.
int PCDrawer::DrawSymbolChar(gdi::HDC dc, int featureNumber, const char* styleName, GraphDict_t* dict,
                             const DictNode* part, _xy_ anchor, const GraphColour* colour, double offsetX,
                             double offsetY, double size, double orientation, int mirror, double slant,
                             StringBorders* borders) {
  const char* name = styleName ? styleName : "";
  const int code = part ? GraphDict_GetChar(part, dict, 0) : 0;
  if (!part || code == 0) {
    Message(drawingMessageFormat(DrawingMessage::kSymbolIncomplete), featureNumber, name);
    return 0;
  }
  char face[64] = "";
  double fontHeight = 0;
  std::int16_t codePage = 0;
  if (!GraphDict_GetFont(part, dict, face, sizeof face, &fontHeight, &codePage)) {
    Message(drawingMessageFormat(DrawingMessage::kSymbolUnknownFont), featureNumber, name);
    return 0;
  }
  // The part size is multiplied by the feature size, so a part of 10 under a feature size of 1.5
  // counts as 15 before the unit, scale and font factors apply. The absolute value is tested
  // because the product can be negative.
  const double height = GraphDict_GetSize(part, dict) * size * unitsPerPoint * scaleFactor * fontHeight;
  if (std::fabs(height) < minSize) return 1;
  // The part angle is subtracted and the feature orientation added: part 30 with orientation 45
  // gives 375, hence 15 degrees. With both at 0 the result is 0 and the rotation below is skipped.
  const double angle = std::fmod(360 - GraphDict_GetAngle(part, dict) + orientation, 360.0);
  double x = GraphDict_GetOffsetX(part, dict);
  double y = GraphDict_GetOffsetY(part, dict);
  const int alignX = GraphDict_GetAlignX(part, dict, 1);
  const int alignY = GraphDict_GetAlignY(part, dict, 8);
  // Left (1) and baseline (8) are the defaults and need no shift, so glyph metrics are fetched
  // just for the other alignments. With width 4, ascent 10 and descent 2, centring on both axes
  // moves x by -2 and y by +4.
  if (alignX == 2 || alignX == 3 || alignY == 2 || alignY == 6 || alignY == 7) {
    const double width = GraphDict_GetCharWidth(part, dict, code);
    const GraphDictFontRecord* record = GraphDict_GetFontRecord(part, dict);
    const double ascent = record ? record->ascent : 0;
    const double descent = record ? record->descent : 0;
    if (alignX == 2) x -= width / 2;
    if (alignX == 3) x -= width;
    if (alignY == 2) y += (ascent - descent) / 2;
    if (alignY == 6) y += ascent;
    if (alignY == 7) y -= descent;
  }
  // Mirroring flips the offset together with the alignment shift, so it must follow the alignment
  // step and precede slant and rotation.
  if (mirror) x = -x;
  if (slant != 0 && y != 0) x -= SlantShear(slant) * y;
  const char16_t character = partCharacter(code, codePage);
  double turnedX = x, turnedY = y;
  // Turns the offset along with the glyph. An offset of (10, 0) at 90 degrees becomes (0, -10),
  // which is upwards where y grows downwards.
  if (angle != 0) {
    const double a = angle * kSymbolRadiansPerDegree;
    turnedX = x * std::cos(a) + y * std::sin(a);
    turnedY = y * std::cos(a) - x * std::sin(a);
  }
  // The feature's own offset is added after the rotation, so it is not turned with the part.
  turnedX += offsetX;
  turnedY += offsetY;
  PointD position{anchor.x + turnedX, anchor.y + turnedY};
  // In direct mode the anchor is mapped to the device first and the offset is then scaled by the
  // paper factor. Otherwise the position stays in the anchor's coordinates.
  if (directMode) {
    PointD device;
    if (!ChartToDevice(anchor.x, anchor.y, &device)) return 1;
    position = PointD{device.x + turnedX * paperFactor, device.y + turnedY * paperFactor};
  }
  if (!DrawCharAt(dc, face, height, angle, 0, slant, mirror, position, colour, character, borders)) {
    Message(drawingMessageFormat(DrawingMessage::kSymbolCannotCreateFont), featureNumber, name, face);
    return 0;
  }
  return 1;
}

// Draws a preview without a feature: no user procedures, feature colour, size or orientation
// apply. Unknown names and unusable parts are skipped without a message.
void PCDrawer::DrawSymbolAt(gdi::HDC dc, GraphDict_t* dict, const char* name, int x, int y) {
  if (!dict || !name) return;
  InlineDescription description;
  const DictNode* symbol = symbolByName(name, dict, description);
  if (!symbol) return;
  // An inch has 2540 hundredths of a millimetre and 72 points, so 96 dpi gives about 0.038 and
  // 1.333 units. Both members keep these values after the call.
  const double dpi = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
  unitsPer001mm = dpi / 2540;
  unitsPerPoint = dpi / 72;
  for (int index = 0; index < GraphDict_GetPartCount(symbol, dict); ++index) {
    const DictNode* part = GraphDict_GetPart(index, symbol, dict);
    const int code = part ? GraphDict_GetChar(part, dict, 0) : 0;
    char face[64] = "";
    double fontHeight = 0;
    std::int16_t codePage = 0;
    if (!code || !GraphDict_GetFont(part, dict, face, sizeof face, &fontHeight, &codePage)) continue;
    const double height = GraphDict_GetSize(part, dict) * unitsPerPoint * fontHeight;
    if (height < kPreviewMinHeight) continue;
    const char16_t character = partCharacter(code, codePage);
    // CreateFont takes tenths of a degree. A part angle of 30 gives 3600 - 300 = 3300, or 330
    // degrees.
    int tenths = static_cast<int>(std::fmod(3600 - 10 * GraphDict_GetAngle(part, dict), 3600.0));
    const double a = tenths * 0.1 * kSymbolRadiansPerDegree;
    const double ox = GraphDict_GetOffsetX(part, dict), oy = GraphDict_GetOffsetY(part, dict);
    const double dx = ox * std::cos(a) + oy * std::sin(a);
    const double dy = oy * std::cos(a) - ox * std::sin(a);
    GraphColour colour;
    GraphDict_GetElemColor(part, dict, &colour);
    // Alignment is left to GDI through these flags, so no glyph metrics are added to the offset as
    // in DrawSymbolChar.
    const gdi::UINT align = verticalAlignFlags(GraphDict_GetAlignY(part, dict, 8)) |
                            horizontalAlignFlags(GraphDict_GetAlignX(part, dict, 1));
    // A negative height asks GDI for character height instead of cell height.
    const gdi::HFONT font = gdi::CreateFontA(-TruncatedDevice(height + 0.5), 0, tenths, tenths, 0, 0, 0, 0,
                                             gdi::DEFAULT_CHARSET, 0, 0, 0, 0, face);
    if (!font) continue;
    const int saved = gdi::SaveDC(dc);
    gdi::SelectObject(dc, font);
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextAlign(dc, align);
    // A negative colour value is drawn as black.
    const auto rgb = static_cast<gdi::COLORREF>(colour.rgb < 0 ? 0 : colour.rgb);
    gdi::SetTextColor(dc, rgb);
    DrawGlyphsAligned(dc, TruncatedDevice(x + dx * unitsPer001mm), TruncatedDevice(y + dy * unitsPer001mm),
                      &character, 1, &rgb, tenths * 0.1, 0, 0);
    // Restoring the context deselects the font, which has to happen before the font is deleted.
    gdi::RestoreDC(dc, saved);
    gdi::DeleteObject(font);
  }
}

}  // namespace output
