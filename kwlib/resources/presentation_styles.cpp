/*
 * Reads a map's style sheet from XML into plain fields: the scale limits of the whole
 * presentation, the widest scale range over the objects' variants, a typed list of default
 * attributes and the font styles made from it. PresentationStyles_Parse turns the text into a
 * typed, indexed document and PresentationStyles_Read fills the fields from it, so the name lists
 * given to the conversions decide what can be fetched as a number. Scales and ranges start afresh
 * with each reading; fonts and default values stay until PresentationStyles_Init resets them or a
 * defaults block overwrites them.
 */
#include "kwlib/resources/presentation_styles.h"

#include <limits>
#include <string_view>

#include "kwlib/xml/xml_nodes.h"

namespace kwlib::resources {
namespace {

namespace xs = kwlib::xml::detail;

constexpr const char16_t* kStyleSource = u"XML";
// A kind 1 entry of kStyleDefaults must have its name here or in kStyleColours, because
// styleBuildDefaults fetches it as an already converted integer.
constexpr const char16_t* kStyleIntegers[] = {
    u"Prior",       u"AdvertisementId", u"SizeTxt",     u"CodeObj",   u"ShtTxtX",      u"ShtTxtY",
    u"ShtPictX",    u"ShtPictY",        u"Angle",       u"SclMin",    u"SclMax",       u"Align",
    u"Ital",        u"Bold",            u"Underl",      u"AttrTxt",   u"AttrPicture",  u"Marg",
    u"Width",       u"LineType",        u"ScaleRoadOverview",         u"DrawPrior",    u"ScaleText",
    u"ScaleMaxSet", u"ShtSelPictX",     u"ShtSelPictY", u"TextureSize"};
constexpr const char16_t* kStyleColours[] = {u"ColorFor", u"ColorBkg", u"ColorForNight", u"ColorBkgNight"};
constexpr const char16_t* kStyleReals[] = {u"ColorSpeedCoeff"};

struct DefaultAttribute {
  const char16_t* name;
  // Numbered like StyleValue::kind, and also passed to cXmlDoc_GetAttribute as the wanted kind.
  std::uint32_t kind;
};
// The default style's attributes in their order (their codes are the positions).
constexpr DefaultAttribute kStyleDefaults[] = {
    {u"FontTxt", 4},       {u"SizeTxt", 1},      {u"Angle", 1},         {u"CodeObj", 1},       {u"AttrTxt", 1},
    {u"ShtPictX", 1},      {u"ShtPictY", 1},     {u"ShtTxtX", 1},       {u"ShtTxtY", 1},       {u"ColorBkg", 1},
    {u"ColorFor", 1},      {u"ColorBkgNight", 1}, {u"ColorForNight", 1}, {u"Align", 1},         {u"Ital", 1},
    {u"Bold", 1},          {u"Underl", 1},       {u"Marg", 1},          {u"PictName", 4},      {u"Width", 1},
    {u"ScaleRoadOverview", 1}, {u"Texture", 4},  {u"TextureMip", 4},    {u"TextureBkg", 4},    {u"TextureMipBkg", 4},
    {u"TextureSize", 1},   {u"DrawPrior", 1},    {u"ScaleText", 1},     {u"ScaleMaxSet", 1},   {u"ColorSpeedCoeff", 3},
    {u"SelectPictName", 4}, {u"HighlPictName", 4}, {u"ShtSelPictX", 1}, {u"ShtSelPictY", 1}};

bool isStyleColour(std::u16string_view name) {
  for (const char16_t* colour : kStyleColours)
    if (name == colour) return true;
  return false;
}

// Red and blue exchange places.
std::int32_t swapRedBlue(std::int32_t colour) {
  // Green and the top byte keep their places: 0x00112233 becomes 0x00332211. A second call
  // restores the colour.
  const auto v = static_cast<std::uint32_t>(colour);
  return static_cast<std::int32_t>((v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF));
}

// An integer attribute of an element: absent gives the fallback; present
// but not an integer fails.
bool styleIntegerOf(const cXmlDoc* document, std::int32_t element, const char16_t* name, std::int32_t fallback,
                  std::int32_t* out) {
  cXmlValue value;
  if (cXmlDoc_GetAttribute(&value, element, document, name, 1)) {
    *out = value.integer;
    return true;
  }
  *out = fallback;
  // Kind 0 stands for an absent attribute; another kind means it is there with a different type.
  // The fallback is stored in both cases, so out is set even on failure.
  return value.kind == 0;
}

// Widens the range over the "var" children of each "obj". Variants 5 to 20 and 2 to 10 give
// rangeMin 2 and rangeMax 20. A bound of the wrong type ends the reading with false.
bool styleReadRange(PresentationStyles* styles) {
  const cXmlDoc* document = &styles->document;
  const std::uint32_t n = xs::nodeCount(document);
  xs::Node node, previous;
  for (std::uint32_t i = 0; i < n; ++i) {
    xs::readNode(document, i, &node);
    // An element's attributes are consecutive nodes, the final one marked as last. A node after
    // such a mark therefore begins a new element, and testing for it visits each object once
    // rather than once per attribute.
    const bool first = i == 0 || (xs::readNode(document, i - 1, &previous) && previous.isLast());
    if (!first || std::u16string_view(xs::nodeName(document, node, 1)) != u"obj") continue;
    std::uint32_t steps = 0;
    // The step count ends the walk even if the sibling links form a loop.
    for (std::uint16_t child = node.child; child != xs::kNoNode && steps++ <= n;) {
      xs::Node variant;
      if (!xs::readNode(document, child, &variant)) break;
      if (std::u16string_view(xs::nodeName(document, variant, 1)) == u"var") {
        // A variant without SclMin reaches down to 0. One without SclMax gives -1, which as an
        // unsigned number is 0xFFFFFFFF and so leaves the range open at the top.
        std::int32_t low = 0, high = -1;
        if (!styleIntegerOf(document, child, u"SclMin", 0, &low) || !styleIntegerOf(document, child, u"SclMax", -1, &high))
          return false;
        styles->rangeMin = std::min(styles->rangeMin, static_cast<std::uint32_t>(low));
        styles->rangeMax = std::max(styles->rangeMax, static_cast<std::uint32_t>(high));
      }
      child = variant.next;
    }
  }
  return true;
}

// Adds one entry per row of kStyleDefaults, whether the element has the attribute or not. An
// entry's index thus equals its code, which PresentationStyles_Default relies on when the fonts
// are filled below.
void styleBuildDefaults(PresentationStyles* styles, std::int32_t element) {
  styles->defaults.clear();
  for (std::uint32_t code = 0; code < std::size(kStyleDefaults); ++code) {
    const DefaultAttribute& attribute = kStyleDefaults[code];
    StyleValue value;
    value.code = code;
    value.kind = attribute.kind;
    // With the attribute absent, a real counts as 1.0, an integer as 0 and a text as empty. A
    // stored real equal to the largest double is passed over too and leaves 1.0.
    value.real = attribute.kind == 3 ? 1.0 : 0.0;
    cXmlValue stored;
    if (cXmlDoc_GetAttribute(&stored, element, &styles->document, attribute.name, attribute.kind == 4 ? 4 : attribute.kind)) {
      if (attribute.kind == 4) value.text = stored.text;
      else if (attribute.kind == 1)
        value.integer = isStyleColour(attribute.name) ? swapRedBlue(stored.integer) : stored.integer;
      else if (stored.number != std::numeric_limits<double>::max())
        value.real = stored.number;
    }
    styles->defaults.push_back(value);
  }
  // The day style, copied into the two further slots.
  FontStyle& day = styles->fonts[0];
  if (const StyleValue* font = PresentationStyles_Default(styles, u"FontTxt"); font && !font->text.empty())
    day.font = font->text;
  const std::pair<const char16_t*, std::int32_t*> fields[] = {
      {u"SizeTxt", &day.size},         {u"Ital", &day.italic},          {u"Bold", &day.bold},
      {u"Underl", &day.underline},     {u"ColorFor", &day.colorFore},   {u"ColorBkg", &day.colorBack},
      {u"ColorForNight", &day.colorForeNight}, {u"ColorBkgNight", &day.colorBackNight}};
  // Only attributes present in the element are copied, so an absent one leaves the font field
  // alone instead of writing the entry's 0 over kStyleUnset. Colours arrive with red and blue
  // already exchanged. Each name in the table must also be in kStyleDefaults, as the lookup result
  // is used without a null test.
  cXmlValue present;
  for (const auto& [name, field] : fields)
    if (cXmlDoc_GetAttribute(&present, element, &styles->document, name, 1)) *field = PresentationStyles_Default(styles, name)->integer;
  styles->fonts[1] = day;
  styles->fonts[2] = day;
}

}  // namespace

PresentationStyles::PresentationStyles() {
  cXmlDoc_Init(&document);
  cArray_Init(&textBuffer, 2, 2048);
}

PresentationStyles::~PresentationStyles() {
  cXmlDoc_Clear(&document);
  cArray_Free(&textBuffer);
}

void PresentationStyles_Init(PresentationStyles* styles) {
  cXmlDoc_Clear(&styles->document);
  cArray_Free(&styles->textBuffer);
  for (FontStyle& font : styles->fonts) font = FontStyle{};
  styles->sclMin = styles->sclMax = kStyleUnset;
  styles->rangeMin = 0xFFFFFFFFu;
  styles->rangeMax = 0;
  styles->defaults.clear();
}

bool PresentationStyles_Parse(PresentationStyles* styles, const char16_t* text) {
  cXmlDoc* document = &styles->document;
  cXmlDoc_Clear(document);
  // The chain stops at the first failure. Typing has to come before the reading, which rejects a
  // scale that is present but not an integer.
  return cXmlDoc_Parse(document, text, kStyleSource, nullptr) &&
         cXmlDoc_ConvertValues(document, kXmlConvertDecimal, std::size(kStyleIntegers), kStyleIntegers) &&
         cXmlDoc_ConvertValues(document, kXmlConvertHex, std::size(kStyleColours), kStyleColours) &&
         cXmlDoc_ConvertValues(document, kXmlConvertReal, std::size(kStyleReals), kStyleReals) &&
         cXmlDoc_BuildIndex(document) && PresentationStyles_Read(styles);
}

bool PresentationStyles_Read(PresentationStyles* styles) {
  const cXmlDoc* document = &styles->document;
  const std::int32_t presentation = cXmlDoc_FindElement(kStyleSource, u"presentation", document, nullptr, nullptr);
  styles->sclMin = styles->sclMax = kStyleUnset;
  // A document without a "presentation" element is accepted and leaves both scales at kStyleUnset.
  if (presentation >= 0 && (!styleIntegerOf(document, presentation, u"SclMin", kStyleUnset, &styles->sclMin) ||
                            !styleIntegerOf(document, presentation, u"SclMax", kStyleUnset, &styles->sclMax)))
    return false;
  // The empty range has its minimum above its maximum, so the first variant's bounds take over.
  styles->rangeMin = 0xFFFFFFFFu;
  styles->rangeMax = 0;
  if (!styleReadRange(styles)) return false;
  const std::int32_t defaults = cXmlDoc_FindElement(kStyleSource, u"defaults", document, nullptr, nullptr);
  // Without a variant the range is still empty and the defaults block is not read; the call
  // succeeds all the same.
  if (styles->rangeMin != 0xFFFFFFFFu && styles->rangeMax != 0 && defaults >= 0) styleBuildDefaults(styles, defaults);
  return true;
}

// The second bound makes this return null while no defaults have been built. The pointer refers
// into the vector and does not outlast its next rebuilding or clearing.
const StyleValue* PresentationStyles_Default(const PresentationStyles* styles, const char16_t* name) {
  for (std::uint32_t code = 0; code < std::size(kStyleDefaults) && code < styles->defaults.size(); ++code)
    if (std::u16string_view(kStyleDefaults[code].name) == name) return &styles->defaults[code];
  return nullptr;
}

}  // namespace kwlib::resources
