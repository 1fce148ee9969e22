#pragma once
// A packaged map's presentation styles: an XML member (source name "XML")
// with, per object code, the scale range in which the object is drawn and
// its text, picture, colour and texture settings, and a block of defaults.
// Reading it gives the overall scale range of the map's objects and the
// default style; nothing draws with it yet.

#include <cstdint>
#include <string>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/xml/xml_doc.h"

namespace kwlib::resources {

inline constexpr const char16_t* kStyleFont = u"ZUDevu";
inline constexpr std::int32_t kStyleFontSize = 10;
inline constexpr std::int32_t kStyleUnset = -1;

// One of the three font style entries (day and two further slots).
struct FontStyle {
  std::u16string font = kStyleFont;
  std::int32_t size = kStyleFontSize;
  std::int32_t italic = kStyleUnset;
  std::int32_t bold = kStyleUnset;
  std::int32_t underline = kStyleUnset;
  std::int32_t colorFore = kStyleUnset;
  std::int32_t colorBack = kStyleUnset;
  std::int32_t colorForeNight = kStyleUnset;
  std::int32_t colorBackNight = kStyleUnset;
};

// A typed value of the default style: kind 1 integer, 3 real, 4 text.
struct StyleValue {
  std::uint32_t code = 0;  // its number in the list of default attributes
  std::uint32_t kind = 1;
  std::int32_t integer = 0;
  double real = 0;
  std::u16string text;
};

struct PresentationStyles {
  PresentationStyles();
  ~PresentationStyles();
  PresentationStyles(const PresentationStyles&) = delete;
  PresentationStyles& operator=(const PresentationStyles&) = delete;

  cXmlDoc document;
  cArray textBuffer;
  FontStyle fonts[3];
  std::int32_t sclMin = kStyleUnset;  // of "presentation"
  std::int32_t sclMax = kStyleUnset;
  std::uint32_t rangeMin = 0xFFFFFFFFu;  // of the objects' variants
  std::uint32_t rangeMax = 0;
  std::vector<StyleValue> defaults;
};

void PresentationStyles_Init(PresentationStyles* styles);
// Parses, types and indexes the text, then reads it.
bool PresentationStyles_Parse(PresentationStyles* styles, const char16_t* text);
bool PresentationStyles_Read(PresentationStyles* styles);
// The default style's value of an attribute name, or null.
const StyleValue* PresentationStyles_Default(const PresentationStyles* styles, const char16_t* name);

}  // namespace kwlib::resources
