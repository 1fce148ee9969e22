// Classes the main dispatcher has no case for: four S-57 line classes, the
// cartographic objects with their built-in tables, the point objects of
// the auxiliary catalogue, and the unknown object for the rest.

#include <cstring>
#include <string>

#include "chart/model/feature_table.h"
#include "presentation/pres/carto_tables.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"
#include "support/tool/text_utils.h"

namespace {

namespace A = S57Attr;
using G = PresGeometry;

constexpr const char* kCartographicObjects = "Cartographic objects";
constexpr const char* kFurtherConstructions = "Constructions";
constexpr const char* kFurtherNature = "Natural objects";
constexpr std::int16_t kRadarMark = 82;          // drawn with sym(8, 132) when 1
constexpr std::int16_t kAuxiliaryMast = 1003;    // present: a mast of the auxiliary catalogue
constexpr std::int16_t kAuxiliaryKind = 1004;    // category of class 1024
constexpr std::int16_t kAuxiliaryReligious = 1005;
constexpr std::int16_t kAuxiliaryTower = 1006;
constexpr std::int16_t kAuxiliaryMonument = 1007;
constexpr std::int16_t kAuxiliaryColour = 1501;
constexpr std::int16_t kAuxiliaryRotation = 1503;
constexpr std::int16_t kSymbolCode = 155;        // $SCODE
constexpr std::int16_t kTextString = 157;        // $TXSTR
constexpr std::int16_t kNationalTextString = 303;  // NTXST
constexpr std::int16_t kCharacters = 74;         // $CHARS
constexpr std::int16_t kHorizontalJustification = 104;  // $JUSTH
constexpr std::int16_t kVerticalJustification = 105;    // $JUSTV
constexpr std::int16_t kSpacing = 73;            // $SPACE
// Marks a symbol without rotation. Real rotations are cut to nine bits, 0 to 511, so 33023 can't
// be mistaken for one.
constexpr std::uint32_t kNoRotation = 33023;
constexpr std::size_t kStyleCharacters = 11;
// Longest piece of a coded text that Pres_CartoText copies; what follows is cut off.
constexpr std::size_t kCodedTextLimit = 511;
constexpr int kTitleCase = 4;

// COLOUR values 1 to 14 to palette colours.
constexpr int kTextColours[] = {11, 2, 5, 6, 27, 7, 3, 10, 22, 31, 36, 8, 9, 0};

// Adds the mark on top of what the caller has already drawn, and only for the value 1 exactly; an
// absent or different value adds nothing.
void radarMark(const PresSteps& p) {
  if (p.single(kRadarMark) == 1) p.sym(8, 132);
}

// A null text adds nothing, so callers pass null for a symbol that has no label and need no test
// of their own.
void word(const PresSteps& p, const char* text, int h, int v, int dy, int colour = 2) {
  if (text) Pres_Text(p.context, text, h, v, 3, "15110", 1, dy, static_cast<std::uint32_t>(colour), 21);
}

// Serves the rows of kAuxiliaryPointClasses as well as single cases of auxiliaryClass. Only point
// geometry is accepted; lines and areas go to Pres_UnknownGeometry before any field is set. CONVIS
// 1 changes the colour from 3 to 2 and leaves the symbol as it is.
PresWord* Pres_PointSymbol(const ChFeature* feature, PresContext* context, int symbol, const char* group) {
  const PresSteps p = Pres_StepsFor(feature, context, group);
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(feature, context);
  p.fields(2, 4, 2);
  p.sym(p.has(A::CONVIS, 1) ? 2 : 3, symbol);
  radarMark(p);
  return p.done();
}

// The row is looked up before the fields are set, so a code without a row returns null with
// nothing added. Lines and symbols treat an unknown code differently: Pres_CartoLines draws a
// default line and Pres_CartoSymbols hands over to the unknown object.
PresWord* Pres_CartoAreas(const PresSteps& p) {
  const PresCartoAreaRow* row = Pres_FindCartoArea(Pres_TextAttr(p.feature, p.context, kSymbolCode));
  if (!row) return nullptr;
  p.fields(0, 9, 2);
  p.fill(row->colour, row->second);
  return p.done();
}

// Has a result for every code: one without a row still gets a line of colour 2, style -2 and width
// 1, which is why the fields can be set before the lookup.
PresWord* Pres_CartoLines(const PresSteps& p) {
  p.fields(1, 9, 2);
  const PresCartoLineRow* row = Pres_FindCartoLine(Pres_TextAttr(p.feature, p.context, kSymbolCode));
  if (row)
    p.line(row->colour, row->style, row->width);
  else
    p.line(2, -2, 1);
  return p.done();
}

// One code may stand for several symbols. They are added in the order of the row, and all of them
// get the same rotation.
PresWord* Pres_CartoSymbols(const PresSteps& p) {
  const char* code = Pres_TextAttr(p.feature, p.context, kSymbolCode);
  if (!code) return Pres_UnknownObject(p.feature, p.context);
  p.order(14402);
  const PresCartoSymbolRow* row = Pres_FindCartoSymbols(code);
  if (!row) return Pres_UnknownObject(p.feature, p.context);
  double degrees = 0;
  std::uint32_t rotation = kNoRotation;
  // ORIENT wins; attribute 1503 is read only when ORIENT gives no number. Pres_RotationBits
  // returns the angle already shifted into its place in the symbol word, so it is shifted back
  // down here, because Pres_CartoSymbol takes the bare nine bits and shifts them itself. The shift
  // binds tighter than the mask.
  if (p.realValue(A::ORIENT, &degrees) || p.realValue(kAuxiliaryRotation, &degrees))
    rotation = static_cast<std::uint32_t>(Pres_RotationBits(degrees) >> PRES_SYMBOL_ROTATION_SHIFT & 0x1FF);
  for (int i = 0; i < row->count; ++i) Pres_CartoSymbol(p.context, row->symbols[i][0], row->symbols[i][1], rotation);
  return p.done();
}

// COLOUR comes first and attribute 1501 stands in when COLOUR gives 0. The table is indexed from
// value 1: COLOUR 3 reads entry 2 and gives palette colour 5, COLOUR 14 gives 0, which is a real
// result here, and COLOUR 15 falls outside the table and gives 2.
int textColour(const PresSteps& p) {
  int value = p.single(A::COLOUR);
  if (value == 0) value = p.single(kAuxiliaryColour);
  if (value == 0) return 2;
  // Values without a table entry take the colour of a text without COLOUR.
  return value >= 1 && value <= 14 ? kTextColours[value - 1] : 2;
}

// Tries $TXSTR, then NTXST, and returns null when neither is there. The text then takes one of two
// ways: a hexadecimal INFORM leads to Pres_CartoText, which chooses style, colour and offsets from
// its bytes, and otherwise the justification, spacing and colour attributes are used.
PresWord* Pres_CartoTexts(const PresSteps& p) {
  // Done before the text is looked up, so the geometry kind bits are cleared even when the
  // function returns null.
  if (PresItem* item = p.context->currentItem) item->flags &= ~PRES_ITEM_GEOMETRY_KIND_MASK;
  const char* text = Pres_TextAttr(p.feature, p.context, kTextString);
  if (!text) text = Pres_TextAttr(p.feature, p.context, kNationalTextString);
  if (!text) return nullptr;
  p.fields(2, 9, 2);
  std::string style = "15110";
  if (const char* characters = Pres_TextAttr(p.feature, p.context, kCharacters)) {
    style.assign(characters, strnlen(characters, kStyleCharacters));
    style[0] = style[0] == 'T' ? '2' : '1';
  }
  // INFORM counts as coded when it starts with 0x or 0X and has at least eight characters: the
  // prefix and three pairs of digits. The loop reads up to index 7, which the length test covers.
  // The style built above is not used on this way.
  const char* information = Pres_TextAttr(p.feature, p.context, A::INFORM);
  if (information && information[0] == '0' && (information[1] == 'x' || information[1] == 'X') &&
      std::strlen(information) >= 8) {
    std::uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
      // Pair i starts at index 2 + 2 * i, so "0x80F808" gives the bytes 0x80, 0xF8 and 0x08.
      const char pair[3] = {information[2 + 2 * i], information[3 + 2 * i], 0};
      bytes[i] = static_cast<std::uint8_t>(Tool_ParseHex(pair));
    }
    return Pres_CartoText(p.context, text, bytes);
  }
  // A justification of 0 is replaced by 3 horizontally and 2 vertically. A spacing outside 1 to 3
  // becomes 2.
  const int h = p.single(kHorizontalJustification);
  const int v = p.single(kVerticalJustification);
  const int spacing = p.single(kSpacing);
  return Pres_TextItem(p.context, text, h ? h : 3, v ? v : 2, spacing >= 1 && spacing <= 3 ? spacing : 2,
                       style.c_str(), 0, 0, static_cast<std::uint32_t>(textColour(p)));
}

// Picks the symbol by kind, then adjusts it for CONVIS. Kind 9 is the only one with a word, and
// its colour is 2 from the start.
PresWord* religiousBuilding(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
  p.fields(2, 4, 2);
  int colour = 3;
  int symbol = 193;
  const char* text = nullptr;
  switch (p.single(kAuxiliaryReligious)) {
    case 4: case 5: case 6: symbol = 195; break;
    case 7: symbol = 196; break;
    case 8: symbol = 197; break;
    case 9:
      colour = 2;
      symbol = 50;
      text = "Marabut";
      break;
    default: break;
  }
  // With CONVIS 1 a labelled building shows it by capitals and an unlabelled one by colour. Kind
  // 7, for example, keeps symbol 196, changes from colour 3 to 2 and gets no word.
  if (p.has(A::CONVIS, 1)) {
    if (text)
      text = "MARABUT";
    else
      colour = 2;
  }
  p.sym(colour, symbol);
  radarMark(p);
  word(p, text, 2, 1, -1);
  return p.done();
}

// Draws two symbols that must match each other: 164 with 244 when there is no sounding, and 165 or
// 166 with 243 when there is one. TECSOU 6 selects 166.
PresWord* rockOrObstruction(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
  p.fields(2, 4, 2);
  double sounding = 0;
  const bool sounded = Pres_ReadAttr(p.feature, p.context, A::VALSOU).present();
  int a = 164;
  int b = 244;
  if (sounded) {
    a = p.has(A::TECSOU, 6) ? 166 : 165;
    b = 243;
  }
  p.sym(2, a);
  p.sym(31, b);
  // The symbols depend on VALSOU being present, but the figure is added only when the value can
  // also be read as a number.
  if (sounded && p.realValue(A::VALSOU, &sounding)) Pres_SoundingValue(p.feature, p.context, sounding);
  return p.done();
}

// Attribute 1003 takes precedence: it selects symbol 15 without a word, and CONVIS then decides
// only the colour. Without it the colour stays 2, and CONVIS switches between symbol 50 with
// "Mast" and symbol 214 with "MAST".
PresWord* mast(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
  p.fields(2, 4, 2);
  const bool marked = p.present(kAuxiliaryMast);
  const bool visible = p.present(A::CONVIS);
  int colour = 2;
  int symbol = 50;
  const char* text = "Mast";
  if (marked) {
    colour = visible ? 2 : 3;
    symbol = 15;
    text = nullptr;
  } else if (visible) {
    symbol = 214;
    text = "MAST";
  }
  p.sym(colour, symbol);
  radarMark(p);
  word(p, text, 3, 2, 0);
  return p.done();
}

PresWord* pingo(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
  p.fields(2, 4, 2);
  int aColour = 3;
  int aSymbol = 70;
  int bSymbol = 184;
  p.sym(aColour, aSymbol);
  const bool visible = p.has(A::CONVIS, 1);
  if (visible) {
    aColour = 2;
    aSymbol = 214;
    word(p, "PINGO", 3, 2, 0);
  }
  const bool sounded = Pres_ReadAttr(p.feature, p.context, A::VALSOU).present();
  // This choice comes after the one for CONVIS and overrides it. With WATLEV 3, a sounding and
  // TECSOU 6, the symbol becomes 166 in colour 31, even if CONVIS had just chosen 214. WATLEV 2 or
  // no valid WATLEV keeps the earlier choice.
  if (p.valid(A::WATLEV) && !p.has(A::WATLEV, 2)) {
    aColour = 31;
    aSymbol = sounded ? (p.has(A::TECSOU, 6) ? 166 : 165) : 164;
    bSymbol = sounded ? 243 : 244;
  }
  p.sym(aColour, aSymbol);
  // The second symbol is left out when CONVIS is 1.
  if (!visible) p.sym(2, bSymbol);
  radarMark(p);
  double sounding = 0;
  if (sounded && p.realValue(A::VALSOU, &sounding)) Pres_SoundingValue(p.feature, p.context, sounding);
  return p.done();
}

// The radar mark takes the place of the word here, so the attribute is tested directly: with
// radarMark() the mark would be drawn and the word would still follow.
PresWord* silo(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
  p.fields(2, 4, 2);
  const bool visible = p.has(A::CONVIS, 1);
  if (visible)
    p.sym(2, 214);
  else
    p.sym(3, 72);
  if (p.single(kRadarMark) == 1)
    p.sym(8, 132);
  else
    word(p, visible ? "SILO" : "Silo", 3, 2, 0, visible ? 2 : 3);
  return p.done();
}

// Kind 2 gives symbol 64, kind 3 gives 69, and the rest, an absent kind included, give 199. Kind 5
// is the exception: it replaces the symbol and adds a word, which goes into the list ahead of the
// symbol.
PresWord* tower(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
  p.fields(2, 4, 2);
  const bool visible = p.has(A::CONVIS, 1);
  const int kind = p.single(kAuxiliaryTower);
  int symbol = kind == 2 ? 64 : kind == 3 ? 69 : 199;
  if (kind == 5) {
    symbol = visible ? 214 : 50;
    word(p, visible ? "RADAR TOWER" : "Radar tr.", 3, 2, 0);
  }
  p.sym(visible ? 2 : 3, symbol);
  radarMark(p);
  return p.done();
}

// Kinds 1 to 9 index the table from 0, so kind 8 reads entry 7 and gives symbol 54. An absent kind
// or one beyond 9 gets symbol 12.
PresWord* monument(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
  p.fields(2, 4, 2);
  const int kind = p.single(kAuxiliaryMonument);
  static constexpr int kMonumentSymbols[] = {55, 56, 57, 58, 59, 60, 61, 54, 62};
  p.sym(p.has(A::CONVIS, 1) ? 2 : 3, kind >= 1 && kind <= 9 ? kMonumentSymbols[kind - 1] : 12);
  return p.done();
}

// Point objects of one symbol: the class and its symbol.
struct PointClass {
  int code;
  int symbol;
};
// Searched before the borrowed classes and the switch in auxiliaryClass, so a code entered here
// never reaches a case of its own there.
constexpr PointClass kAuxiliaryPointClasses[] = {{1004, 198}, {1006, 65}, {1008, 16}, {1013, 14}, {1014, 66},
                                              {1021, 13},  {1025, 18}, {1033, 71}, {1040, 67}, {1041, 68}};

// Classes that borrow a procedure of the main dispatcher.
struct BorrowedClass {
  int code;
  int procedureOf;
};
// The second number is the class whose procedure does the drawing, so 1039 is presented as class
// 38, and 1026 and 1031 both as 122. The feature itself is passed on unchanged.
constexpr BorrowedClass kBorrowedClasses[] = {{1010, 49},  {1011, 126}, {1017, 128}, {1026, 122}, {1031, 122},
                                              {1028, 116}, {1029, 73},  {1034, 34},  {1038, 155}, {1039, 38}};

// Takes the two tables first and the switch last. Of the codes 1001 to 1044 only 1022 and 1043
// have neither a row nor a case, and they end at the unknown object.
PresWord* auxiliaryClass(const ChFeature* feature, PresContext* context, int code) {
  for (const PointClass& row : kAuxiliaryPointClasses)
    if (row.code == code) return Pres_PointSymbol(feature, context, row.symbol, kFurtherConstructions);
  for (const BorrowedClass& row : kBorrowedClasses)
    if (row.code == code) return Pres_PresentAs(feature, context, row.procedureOf);
  // Puts off Pres_StepsFor until a case has settled the group; codes found in the tables don't
  // come this far.
  const auto steps = [&](const char* group) { return Pres_StepsFor(feature, context, group); };
  switch (code) {
    case 1001: {
      const PresSteps p = steps(kFurtherConstructions);
      if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(feature, context);
      p.fields(2, 4, 2);
      p.sym(8, 171);
      Pres_Text(context, p.name(), 2, 1, 3, "15110", 0, 0, 8, 21);
      return p.done();
    }
    case 1002: return religiousBuilding(steps(kFurtherConstructions));
    case 1003: return Pres_PointSymbol(feature, context, 125, "Navigational aids");
    case 1005: {
      const PresSteps p = steps("Mooring structures");
      p.order(482);
      p.line(8, -1, 1);
      return p.done();
    }
    case 1007: case 1012: return rockOrObstruction(steps("Obstructions"));
    case 1009: return Pres_PointSymbol(feature, context, 360, kFurtherNature);
    case 1015: {
      const PresSteps p = steps(kFurtherNature);
      // Points get the same symbol 360 as class 1009. Areas get only an outline, and other
      // geometries return null.
      if (p.geometry() == G::kPoint) return Pres_PointSymbol(feature, context, 360, kFurtherNature);
      if (p.geometry() != G::kArea) return nullptr;
      p.order(482);
      p.line(2, -2, 1);
      return p.done();
    }
    case 1016: {
      const PresSteps p = steps("Soundings");
      if (p.geometry() == G::kPoint) {
        p.order(1600);
        p.sym(2, 88);
        return p.done();
      }
      if (p.geometry() != G::kArea) return nullptr;
      p.order(16);
      // The area is filled as a depth area with fixed limits from -1.0 to 0; no depth attribute of
      // the feature is read.
      const double shallowest = -1.0;
      const double deepest = 0;
      return Pres_DepthAreaFill(&shallowest, &deepest, context);
    }
    case 1018: {
      const PresSteps p = steps(kFurtherConstructions);
      p.order(128);
      p.fill(21);
      p.line(23, 0, 2);
      return p.done();
    }
    case 1019: {
      const PresSteps p = steps("Navigational aids");
      if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(feature, context);
      p.fields(2, 8, 0);
      double degrees = 0;
      // Without a readable ORIENT the same symbol 115 is drawn unturned.
      if (p.realValue(A::ORIENT, &degrees))
        p.turnedSym(8, 115, degrees);
      else
        p.sym(8, 115);
      return p.done();
    }
    case 1020: return mast(steps(kFurtherConstructions));
    case 1023: return pingo(steps(kFurtherNature));
    case 1024: {
      const PresSteps p = steps(kFurtherConstructions);
      p.fields(2, 8, 2);
      const int kind = p.single(kAuxiliaryKind);
      // Every kind other than 1 and 2, an absent one included, gives symbol 100.
      p.sym(2, kind == 1 || kind == 2 ? 22 : 100);
      return p.done();
    }
    case 1027: {
      const PresSteps p = steps("Soundings");
      if (p.geometry() != G::kPoint) return nullptr;
      p.order(1600);
      p.sym(2, 174);
      return p.done();
    }
    case 1030: return silo(steps(kFurtherConstructions));
    case 1032: {
      const PresSteps p = steps("Special Areas");
      // Only points have a symbol of their own; other geometries borrow the presentation of class
      // 48.
      if (p.geometry() != G::kPoint) return Pres_PresentAs(feature, context, 48);
      p.order(8000);
      p.sym(8, 9);
      return p.done();
    }
    case 1035: return tower(steps(kFurtherConstructions));
    case 1036: return monument(steps(kFurtherConstructions));
    case 1037: {
      const PresSteps p = steps(kFurtherConstructions);
      if (p.geometry() != G::kPoint) return Pres_UnknownGeometry(feature, context);
      p.order(6402);
      p.sym(2, 218);
      return p.done();
    }
    case 1042: {
      const PresSteps p = steps("Soundings");
      p.order(641);
      p.line(27, 0, 1);
      return p.done();
    }
    case 1044: {
      const PresSteps p = steps("Obstructions");
      p.order(6402);
      p.sym(2, 142);
      return p.done();
    }
    default: return Pres_UnknownObject(feature, context);
  }
}

}  // namespace

// Packs the symbol number into the low 13 bits and the rotation into nine bits above them.
PresWord* Pres_CartoSymbol(PresContext* context, int colour, int symbolNumber, std::uint32_t rotation) {
  std::uint32_t bits = static_cast<std::uint32_t>(symbolNumber) & 0x1FFF;
  // The comparison has to come before the mask, since 33023 & 0x1FF is 255 and would pass for a
  // rotation. A rotation of 0 still sets PRES_SYMBOL_NORTH, so it differs from having none.
  if (rotation != kNoRotation) bits |= (rotation & 0x1FF) << PRES_SYMBOL_ROTATION_SHIFT | PRES_SYMBOL_NORTH;
  return Pres_AddSymbolBits(context, colour, bits);
}

// The first byte holds flags, the other two signed offsets that count only when 0x80 is set. The
// bytes 0x80, 0xF8, 0x08 add symbol 174 and give x = -8 and y = 8, which become text offsets 1 and
// 1. Without 0x80 the offsets are 12 / -8 = -1, as the division drops the fraction, and 0.
PresWord* Pres_CartoText(PresContext* context, const char* text, const std::uint8_t bytes[3]) {
  if (!context || !text) return nullptr;
  const std::uint8_t a = bytes[0];
  int x = 12;
  int y = 0;
  if (a & 0x80) {
    Pres_AddSymbol(context, 2, 174);
    x = static_cast<std::int8_t>(bytes[1]);
    y = static_cast<std::int8_t>(bytes[2]);
  }
  // The case is changed in place, so the work is done on a copy and the caller's text stays as it
  // was.
  std::string titled(text, strnlen(text, kCodedTextLimit));
  Tool_ChangeCase(titled.data(), kTitleCase);
  // 0x04 is tested first and wins when 0x01 is set too.
  const int colour = (a & 0x04) ? 5 : (a & 0x01) ? 8 : 2;
  return Pres_TextItem(context, titled.c_str(), 3, 1, 3, (a & 0x10) ? "14010" : "1408", x / -8, y / 8,
                       static_cast<std::uint32_t>(colour));
}

// Chooses by the feature's own class code. The line classes are drawn directly, the cartographic
// objects go to their table lookups, and codes 1001 to 1044 go to auxiliaryClass. Null for the
// feature or the context returns null.
PresWord* Pres_DispatchFurther(const ChFeature* feature, PresContext* context) {
  if (!feature || !context) return nullptr;
  const int code = ch_GetFeatureCode(feature);
  switch (code) {
    case 24: case 70: case 115: {
      const PresSteps p = Pres_StepsFor(feature, context, code == 24 ? "Hydraulic Structures" : kFurtherNature);
      p.order(482);
      p.line(2, 0, 1);
      return p.done();
    }
    case 132: {
      const PresSteps p = Pres_StepsFor(feature, context, "Special Areas");
      p.order(482);
      p.line(4, -1, 1);
      return p.done();
    }
    case 500: return Pres_CartoAreas(Pres_StepsFor(feature, context, kCartographicObjects));
    case 501: return Pres_CartoLines(Pres_StepsFor(feature, context, kCartographicObjects));
    case 502: return Pres_CartoSymbols(Pres_StepsFor(feature, context, kCartographicObjects));
    // 1506 lies outside the range tested below and needs its own label to be handled as text.
    case 504: case 1506: return Pres_CartoTexts(Pres_StepsFor(feature, context, kCartographicObjects));
    default:
      if (code >= 1001 && code <= 1044) return auxiliaryClass(feature, context, code);
      return Pres_UnknownObject(feature, context);
  }
}
