// The private fonts built from data/fonts: each file installs with its face,
// every code the drawing procedures use draws ink (and every symbol number
// its own picture), symbols draw around their pivot, and a contact sheet of
// all of them stays as looked at.

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "tests/common/test_paths.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::fontOf;
using kwtest::gdi::FontSelection;

// Every symbol number the presentation procedures name, with what they use it for
// (the symbol names of the presentation library and the object classes).
struct SymbolUse {
  // Fixes both the face and the byte to draw, through symbolFace and symbolCode. The tests for
  // equal pictures, alignment and the contact sheet all start from it.
  int number;
  // Only goes into the failure message for a symbol that draws nothing, so its wording decides no
  // result.
  const char* object;
};
// Each number may stand here once: a repeated row would draw the same picture twice and fail
// EverySymbolInUseDrawsItsOwnPicture. A new row also moves all later cells of the contact sheet,
// so its golden image must then be made again.
const SymbolUse kSymbolsInUse[] = {
    {5, "bcntow01"},
    {6, "bcnltc01"},
    {9, "chinfo07 chinfo08 chinfo10 CTSARE DMPGRD HRBFAC ICNARE M_NPUB PIPARE"},
    {11, "isodgr01"},
    {12, "trepnt04"},
    {13, "monumt02 monumt12"},
    {14, "flgstf01"},
    {15, "mast of an auxiliary object class"},
    {16, "dshaer01 dshaer11"},
    {18, "auxiliary construction point"},
    {20, "recdef51"},
    {22, "prdins02 PRDARE"},
    {31, "light flare (LIGHTS)"},
    {32, "directional light flare (LIGHTS)"},
    {33, "bcncar01"},
    {34, "bcncar01"},
    {35, "bcncar04"},
    {36, "bcncar04"},
    {37, "bcncar03"},
    {38, "bcncar03"},
    {39, "bcncar02"},
    {40, "bcncar02"},
    {50, "marabout or small mast"},
    {54, "mangrove"},
    {55, "tree variety 1"},
    {56, "tree variety 2"},
    {57, "tree variety 3"},
    {58, "tree variety 4"},
    {59, "tree variety 5"},
    {60, "tree variety 6"},
    {61, "tree variety 7"},
    {62, "trepnt05"},
    {64, "towers02 towers12"},
    {65, "chimny01 chimny11"},
    {66, "flastk01 flastk11 PRDARE"},
    {67, "wndmil02 wndmil12"},
    {68, "wedklp03 wimcon01 wimcon11 PRDARE"},
    {69, "towers05 towers15"},
    {70, "pingo"},
    {71, "tank farm (CATPRA 8)"},
    {72, "boydef03 boysaw12 boyspp11 BOYCAR BOYLAT BOYSAW BOYSPP"},
    {77, "fldstr01"},
    {78, "ebbstr01"},
    {79, "curdef01 curent01 CURENT"},
    {81, "wattur02 WATTUR"},
    {83, "tidstr01 TS_PNH TS_PRH"},
    {85, "wedklp03 WEDKLP"},
    {86, "sndwav02 SNDWAV"},
    {87, "spring02 SPRING"},
    {88, "uwtroc04 UWTROC"},
    {90, "fshfac02 FSHFAC"},
    {92, "fshhav01 FSHFAC"},
    {93, "marcul02 MARCUL"},
    {95, "ofsplf01 OFSPLF"},
    {96, "dismar03 ospone01 DISMAR"},
    {97, "boyinb01"},
    {100, "installation of another kind"},
    {102, "recdef51"},
    {105, "rctlpt52 rtldef51 RCTLPT TWRTPT"},
    {107, "fshgrd01 FSHGRD"},
    {111, "lightdef lights01 lights02 lights03"},
    {112, "litves01"},
    {113, "litflt01 LOCMAG"},
    {114, "boysup03 LOCMAG"},
    {115, "MAGVAR"},
    {117, "lights81"},
    {119, "boymor01"},
    {121, "boymor03"},
    {123, "pricke03"},
    {124, "pricke04"},
    {125, "cairns01 cairns11 BCNSPP"},
    {127, "bcngen01"},
    {128, "notbrd11 BCNSPP"},
    {129, "dirboy01 dirboya1 dirboyb1 M_NSYS"},
    {130, "fogsig01 FOGSIG"},
    {132, "ruined object (CONDTN 1)"},
    {134, "pilbop02 PILBOP"},
    {135, "rscsta02 RSCSTA"},
    {137, "smcfac02 HRBFAC SMCFAC"},
    {138, "point of unknown geometry"},
    {139, "rcldef01 rdocal03"},
    {140, "rdocal02"},
    {141, "fryare51 fryare52 FERYRT"},
    {142, "achare02 ACHARE OBSTRN"},
    {143, "achbrt07 ACHBRT"},
    {145, "achare51 ACHARE"},
    {151, "fshfac03 fshres61 fshres71"},
    {155, "uwtroc03"},
    {157, "wrecks01"},
    {160, "wrecks05"},
    {161, "wrecks04"},
    {163, "foulgnd1 OBSTRN WRECKS"},
    {164, "obstrn01 obstrn02"},
    {165, "obstruction with a known depth"},
    {166, "swept obstruction"},
    {169, "hrbfac09 HRBFAC"},
    {170, "brthno01 BERTHS"},
    {171, "auxiliary survey point"},
    {172, "obstrn11"},
    {173, "morfac04"},
    {174, "pilpnt02 PILPNT"},
    {175, "hulkes01 HULKES"},
    {176, "lndare01 LNDARE"},
    {178, "gatcon03 GATCON"},
    {179, "tmbyrd01 PRDARE"},
    {181, "cranes01 CRANES"},
    {184, "posgen04 CHKPNT CTRPNT LNDELV LNDRGN"},
    {187, "airare02 AIRARE"},
    {190, "cblare51 CBLARE"},
    {193, "church (BUISGL, LNDMRK)"},
    {195, "buirel04 buirel14"},
    {196, "religious building variant"},
    {197, "buirel05 buirel15"},
    {198, "auxiliary construction point"},
    {199, "tower (LNDMRK, SILTNK)"},
    {200, "ctyare71"},
    {201, "rsrdef51"},
    {206, "boycon01"},
    {207, "boycan01"},
    {208, "boysph01"},
    {210, "boyspr01"},
    {212, "boypil01"},
    {214, "arpatg01"},
    {215, "topmar07"},
    {216, "topmar05"},
    {217, "topmar06"},
    {218, "vecwtr01 vecwtr21"},
    {219, "topmar08"},
    {220, "topmar17"},
    {221, "topmar13"},
    {223, "topmar12"},
    {224, "topmar10"},
    {225, "topmar04"},
    {226, "topmar02"},
    {229, "single building point"},
    {230, "buaare02 BUAARE"},
    {235, "boysup01"},
    {238, "fishing facility (FSHFAC)"},
    {239, "topmar65"},
    {240, "topmar14"},
    {241, "topmar16"},
    {243, "danger of known depth"},
    {244, "boydef03 boysaw12 boyspp11 obstrn01 uwtroc03 BOYCAR BOYLAT BOYSAW BOYS"},
    {245, "danger01 wrecks05"},
    {247, "cgusta02 sistat02 CGUSTA SISTAT"},
    {248, "rdosta02 RADSTA RDOSTA"},
    {249, "danger01 danger02"},
    {250, "soundgb1 soundsb1"},
    {254, "topmar22"},
    {256, "topmar24"},
    {257, "topmar25"},
    {258, "topmar26"},
    {259, "topmar27"},
    {260, "topmar28"},
    {262, "topmar30"},
    {264, "topmar32"},
    {265, "topmar33"},
    {266, "topmar34"},
    {267, "topmar85"},
    {268, "topmar36"},
    {269, "topmar87"},
    {270, "topmar88"},
    {278, "scaleb10 scaleb11"},
    {281, "soundsa1"},
    {292, "achres51 achres61 achres71"},
    {294, "entres61"},
    {295, "entres71"},
    {296, "quesmrk1"},
    {297, "aisdef01 aisslp01"},
    {298, "aisone01"},
    {299, "aissix01"},
    {300, "aisves01"},
    {301, "arpone01"},
    {302, "arpsix01"},
    {303, "bcndef13 bcnlat15 bcnlat16 bcnspp13 BCNCAR BCNLAT BCNSPP"},
    {304, "bcndef13 bcnlat15 bcnlat16 bcnsaw13 bcnspp13 BCNCAR BCNLAT BCNSPP"},
    {305, "bcnisd21 BCNISD"},
    {306, "bcnisd21 BCNISD"},
    {307, "bcnlat21 bcnlat22 bcnspp21 BCNSPP"},
    {308, "bcnlat21 bcnlat22 bcnsaw21 bcnspp21 BCNSPP"},
    {309, "bcnstk02"},
    {310, "boycar01"},
    {311, "boycar01"},
    {312, "boycar02"},
    {313, "boycar02"},
    {314, "boycar03"},
    {315, "boycar03"},
    {316, "boycar04"},
    {317, "boycar04"},
    {318, "buoy of unknown shape (BOYSAW)"},
    {319, "boyisd12 BOYISD"},
    {320, "boyisd12 BOYISD"},
    {321, "boybar01"},
    {322, "boylat13 boylat14 boyspp15 BOYSPP"},
    {323, "boylat13 boylat14 boyspp15 BOYSPP"},
    {324, "boylat23 boylat24 boyspp25 BOYSPP"},
    {325, "boylat23 boylat24 boyspp25 BOYSPP"},
    {326, "boymor11 BOYINB"},
    {327, "domeso01 domeso11"},
    {328, "boysup02 BOYSPP"},
    {329, "bridge01"},
    {330, "buisg"},
    {331, "cgusta02 CGUSTA"},
    {332, "cgusta02 CGUSTA"},
    {333, "chcrdel1"},
    {334, "chcrid01"},
    {335, "point of an area class (caution)"},
    {336, "chksym01"},
    {337, "clrlin01"},
    {338, "ctnare51 ctyare71 rsrdef51 CTNARE MIPARE SPLARE SUBTLN T TSSCRS"},
    {339, "sistat02 SISTAT"},
    {340, "cursra01"},
    {341, "cursrb01"},
    {342, "daysqr01"},
    {343, "daysqr21 DAYMAR"},
    {344, "daytri01"},
    {345, "daytri21 DAYMAR"},
    {346, "daytri05"},
    {347, "daytri25 DAYMAR"},
    {348, "dirboy01 dirboya1 dirboyb1 M_NSYS"},
    {349, "dnghilit"},
    {350, "entres51 entres61 entres71"},
    {351, "dwrute51 DWRTPT"},
    {352, "fairwy52 FAIRWY"},
    {353, "fairwy51 FAIRWY"},
    {354, "eblvrm11"},
    {355, "events02"},
    {356, "dirboy01 dirboya1 dirboyb1 M_NSYS"},
    {357, "erbltik1"},
    {358, "forstc01 forstc11 FORSTC"},
    {359, "gatcon04 GATCON"},
    {360, "hiltop01 hiltop11 SLOGRD SLOTOP"},
    {361, "infare51 CTSARE DMPGRD ICNARE PIPARE"},
    {362, "bcngen03"},
    {363, "inform01"},
    {364, "lights82"},
    {365, "litves02 LITVES"},
    {367, "litflt02 LITFLT"},
    {368, "lndare01 LNDARE"},
    {369, "locmag01"},
    {370, "locmag51"},
    {371, "magvar01"},
    {373, "mstcon04 mstcon14"},
    {374, "northar1 plnpos02"},
    {375, "obstrn11"},
    {376, "ospsix01"},
    {377, "ownshp01"},
    {378, "ownshp05"},
    {379, "pastrk01 pastrk02"},
    {380, "plnspd03 plnspd04"},
    {381, "landmark or position (PYLONS, LNDMRK)"},
    {382, "positn02"},
    {383, "plnpos01"},
    {384, "prcare12 PRCARE"},
    {385, "prcare51 PRCARE"},
    {386, "quarry (CATPRA 1)"},
    {387, "rascan01 rascan11"},
    {388, "racnsp01 CBLOHD CONVYR PIPOHD RADRFL"},
    {389, "rectrc57"},
    {390, "rectrc56"},
    {391, "rectrc55"},
    {392, "rectrc58"},
    {393, "refpnt02"},
    {394, "retrfl01 RETRFL"},
    {395, "rfnery01 rfnery11"},
    {396, "rtpbcn02 RTPBCN"},
    {397, "scaleb10"},
    {398, "scaleb11 silbui01 silbui11"},
    {399, "silo (SILTNK)"},
    {400, "silbui01 silbui11"},
    {401, "sistat02 SISTAT"},
    {402, "soundgc2 soundsc2"},
    {403, "swpare51 SWPARE"},
    {404, "tidcur01"},
    {405, "tidcur02"},
    {406, "tidcur03"},
    {408, "tmardef1"},
    {409, "tideht01 T_HMON"},
    {410, "tmardef2"},
    {411, "tank (SILTNK, PRDARE)"},
    {412, "topmar18"},
    {413, "topmar89"},
    {414, "tsldef51 tsslpt51 DWRTPT TSSLPT"},
    {415, "twrdef51 twrtpt52 TWRTPT"},
    {416, "wattur02 waypnt01"},
    {417, "waypnt03"},
    {418, "waypnt11"},
    {419, "topmar86"},
    {420, "tssron51 twrtpt53 TSSRON"},
    {421, "unitfth1"},
    {422, "unitmtr1"},
    {423, "vecgnd01 vecgnd21"},
    {424, "quarry01 wndfrm61"},
    {425, "itzare51 ISTZNE"},
    {426, "lowacc01"},
    {427, "quapos01"},
    {428, "dwrtpt51 DWRTPT"},
    {429, "dismar03 dismar04 DISMAR"},
    {430, "rolrol01 HRBFAC"},
    {431, "hulkes01 HULKES"},
    {432, "default shape mark"},
    {433, "curdef01 rcldef01 rtldef51 tsldef51 twrdef51 RCTLPT"},
    {434, "fshres61"},
    {435, "fshres71"},
    {436, "achres61"},
    {437, "achres71"},
};

// Codes the line styles and pattern lines repeat in the face "DX90-1".
const int kGlyphLineCodes[] = {32,  34,  35,  36,  40,  41,  43,  52,  53,  54,  56,  57,  58,  59,  60,  63,
                               74,  75,  76,  77,  78,  79,  80,  103, 106, 109, 110, 111, 124, 126, 131, 132,
                               134, 135, 136, 137, 145, 146, 147, 150, 166, 168, 169, 171, 172, 173, 174};

// Pairs a file with the one face it must provide. Set-up loads by file and registers by face, and
// tear-down needs the same pairs to undo both.
struct FontFile {
  // Relative to programFolder(); the rebuild test looks for the same name in its own output
  // folder.
  const char* file;
  const char* face;
};
// The DX90 faces carry the numbered symbols, 73 to a face. The highest number in kSymbolsInUse,
// 437, is still on DX90-6, as 438 would be the first on DX90-7; that last face is therefore
// reached only by the tests that loop over this table.
const FontFile kFontFiles[] = {{"Digits.ttf", "Digits"},         {"Pattern.fon", "tVEditor Patterns"},
                               {"Symbol_1.ttf", "DX90-1"},       {"Symbol_2.ttf", "DX90-2"},
                               {"Symbol_3.ttf", "DX90-3"},       {"Symbol_4.ttf", "DX90-4"},
                               {"Symbol_5.ttf", "DX90-5"},       {"Symbol_6.ttf", "DX90-6"},
                               {"Symbol_7.ttf", "DX90-7"}};

// The built fonts are loaded from here, and the rebuild test takes the same files as its
// reference.
std::filesystem::path programFolder() { return kwtest::binaryDir() / "bin"; }

// Integer division picks the face and the remainder picks the code. Symbol 157 gives 157 / 73 = 2,
// so face DX90-3, and 157 % 73 = 11, so code 33 + 11 = 44.
std::string symbolFace(int number) { return "DX90-" + std::to_string(number / 73 + 1); }
// For numbers from 0 the result lies between 33 and 105: it never meets the blank at 32 and stays
// positive even where char is signed. Symbol 437 has remainder 72 and so code 105.
char symbolCode(int number) { return static_cast<char>(33 + number % 73); }

// 13 points at 96 dots per inch, as the devices make the symbol fonts.
constexpr int kSymbolEm = -17;

// All nine files added and their faces registered as symbol faces, as the
// drawing library's start-up does, for the whole suite.
class PrivateFonts : public kwtest::gdi::GuiTest {
 public:
  // Runs once for the suite, base class first. An ASSERT only leaves this function, so after a
  // failed file the ones behind it in the table are neither added nor registered.
  static void SetUpTestSuite() {
    GuiTest::SetUpTestSuite();
    for (const FontFile& font : kFontFiles) {
      // The result is the number of faces added, so 1 also says that the file holds a single face.
      ASSERT_EQ(AddFontResourceExA((programFolder() / font.file).string(), FR_PRIVATE, nullptr), 1) << font.file;
      // Registering makes the text calls treat the face as a symbol face, whose bytes above 127
      // pass unchanged; the dash at byte 145 depends on it.
      registerSymbolFace(font.face);
    }
  }
  // Takes back both set-up steps for each file, in reverse order. The removal must name the same
  // path and the same FR_PRIVATE flag as the add, or it does not match the font that was added.
  static void TearDownTestSuite() {
    for (const FontFile& font : kFontFiles) {
      unregisterSymbolFace(font.face);
      RemoveFontResourceExA((programFolder() / font.file).string(), FR_PRIVATE, nullptr);
    }
  }

 protected:
  // One byte drawn in a face at (x, y) with an alignment onto a fresh white image.
  QImage drawn(std::string_view face, int height, char code, UINT align = TA_BASELINE | TA_CENTER, int size = 64) {
    // The pen goes to the middle, (32, 32) for the default size, which leaves room for ink on
    // every side. Tests that compare with the pen position rely on this.
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = createImageDC(image);
    {
      // The inner block ends the font selection before DeleteDC below. Tests that keep a selection
      // for longer get the same order by calling font.clear() first.
      FontSelection font(dc);
      // A negative height asks for the em height, a positive one for the whole cell, so the tests
      // pass their sizes negated.
      font.select(fontOf(face, height));
      // In opaque mode the character's background box would be painted too, and only the glyph
      // itself should reach the image.
      SetBkMode(dc, TRANSPARENT);
      SetTextAlign(dc, align);
      // The length is given as 1, so the single byte needs no terminating zero.
      TextOutA(dc, size / 2, size / 2, &code, 1);
    }
    DeleteDC(dc);
    return image;
  }
};

// Grows a box over every pixel that is not pure white, so the faint edge pixels of smoothed text
// count as ink. The box is in image coordinates, and its right and bottom are the last inked
// column and row, not one past them.
QRect inkBox(const QImage& image) {
  // Starts null, and uniting a null rectangle with another gives the other. An image without ink
  // therefore returns an empty box, which the callers test with isEmpty().
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // pixel() reports an RGB32 pixel as fully opaque and qRgb sets the same alpha, so the
      // comparison depends on colour alone.
      if (image.pixel(x, y) != qRgb(255, 255, 255)) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

// The same demands hold for the .fon file as for the .ttf files: it too must report outlines and
// an em of 1000 units.
TEST_F(PrivateFonts, EachFileInstallsWithItsFace) {
  for (const FontFile& font : kFontFiles) {
    // Asserted before use because the two checks below read through it.
    const auto info = findInstalledFace(font.face);
    ASSERT_TRUE(info) << font.face;
    EXPECT_TRUE(info->hasOutlines) << font.face;
    EXPECT_EQ(info->emSize, 1000u) << font.face;
  }
  // A second add counts a reference and reports the face again.
  EXPECT_EQ(AddFontResourceExA((programFolder() / "Pattern.fon").string(), FR_PRIVATE, nullptr), 1);
  // Gives back only the reference added just above. The one from the suite's set-up remains, so
  // the face must still be installed afterwards, and the later tests still need it.
  EXPECT_TRUE(RemoveFontResourceExA((programFolder() / "Pattern.fon").string(), FR_PRIVATE, nullptr));
  EXPECT_TRUE(isFaceInstalled("tVEditor Patterns"));
}

// Pictures are compared across all faces, not just within one. Each symbol is drawn at the size
// the devices use, so two that differ only when enlarged fail here.
TEST_F(PrivateFonts, EverySymbolInUseDrawsItsOwnPicture) {
  // Maps the hash of a picture to the first symbol number that drew it.
  std::map<QByteArray, int> pictures;
  for (const SymbolUse& use : kSymbolsInUse) {
    const QImage image = drawn(symbolFace(use.number), kSymbolEm, symbolCode(use.number));
    const QRect ink = inkBox(image);
    ASSERT_FALSE(ink.isEmpty()) << "symbol " << use.number << " (" << use.object << ") draws nothing";
    // Takes in the whole pixel buffer, white included. The place of the ink counts as well as its
    // shape, so one shape drawn at two offsets from the pivot makes two pictures.
    const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    const QByteArray key = QCryptographicHash::hash(bits, QCryptographicHash::Sha256);
    // emplace leaves an existing entry alone, so on a clash same->second is still the earlier
    // number and the message can name both symbols.
    const auto [same, added] = pictures.emplace(key, use.number);
    EXPECT_TRUE(added) << "symbols " << same->second << " and " << use.number << " look the same";
  }
}

// The drawing library writes a point symbol with baseline alignment at the
// feature's pixel: the pen position is the symbol's pivot. A symbol's ink
// sits around its pivot as its picture says: a mark centred on it, a buoy
// standing on it, a light flare starting from it.
TEST_F(PrivateFonts, SymbolsDrawAroundTheirPivot) {
  // Drawn much larger than on a device, so that the tolerance of one pixel is a small part of the
  // picture. The pen lies at (64, 64) in an image of 128 by 128.
  constexpr int kEm = -60, kSize = 128, kPen = kSize / 2;
  struct Case {
    int number;
    const char* what;
    // A case that is not centredUp must instead reach well above the pen. startsAtPivot further
    // ties the lower left corner of the ink to the pen.
    bool centredAcross, centredUp, startsAtPivot;
  };
  const Case cases[] = {
      {157, "wreck: centred", true, true, false},
      {244, "simplified buoy: centred", true, true, false},
      {206, "conical buoy: standing on the pivot", true, false, false},
      {31, "light flare: from the pivot up to the right", false, false, true},
  };
  for (const Case& c : cases) {
    // TA_BASELINE alone means left alignment, since TA_LEFT is zero. For symbols without an
    // advance this makes no difference, as AlignmentNeverMovesASymbol checks.
    const QRect ink = inkBox(drawn(symbolFace(c.number), kEm, symbolCode(c.number), TA_BASELINE, kSize));
    ASSERT_FALSE(ink.isEmpty()) << c.what;
    // Half of width - 1 gives the centre in pixel indices: ink from column 60 to 68 has width 9
    // and its middle at 60 + 8 / 2 = 64.
    const double middleX = ink.left() + (ink.width() - 1) / 2.0, middleY = ink.top() + (ink.height() - 1) / 2.0;
    if (c.centredAcross) { EXPECT_NEAR(middleX, kPen, 1.0) << c.what; }
    if (c.centredUp) { EXPECT_NEAR(middleY, kPen, 1.0) << c.what; }
    // y grows downwards, so reaching up means a smaller top. The ink must begin above row 54, more
    // than ten pixels over the pivot; this applies to the buoy and the flare alike.
    if (!c.centredUp) { EXPECT_LT(ink.top(), kPen - 10) << c.what << " reaches up"; }
    if (c.startsAtPivot) {
      EXPECT_NEAR(ink.left(), kPen, 1.0) << c.what;
      // bottom() is the last inked row, so with the check on the left edge this puts the flare's
      // lower left corner on the pivot.
      EXPECT_NEAR(ink.bottom(), kPen, 1.0) << c.what;
    }
  }
}

// However a caller aligns the text, the pivot stays on the pen position: a
// symbol does not advance. Only the two symbols that glyph lines repeat as
// pieces advance, by the width of a piece.
TEST_F(PrivateFonts, AlignmentNeverMovesASymbol) {
  // Centring moves text by half its advance and right alignment by all of it, so three equal
  // images mean that the advance is zero.
  for (const SymbolUse& use : kSymbolsInUse) {
    const char code = symbolCode(use.number);
    const std::string face = symbolFace(use.number);
    // The codes are listed for DX90-1 only; in another face the same code is a different symbol.
    // The symbols left out are 20, code 33 + 20 = 53, and 70, code 103.
    if (face == "DX90-1" && std::count(std::begin(kGlyphLineCodes), std::end(kGlyphLineCodes), code)) continue;
    // Serves as the reference for both comparisons, which compare the images pixel by pixel and
    // allow no tolerance.
    const QImage left = drawn(face, kSymbolEm, code, TA_BASELINE | TA_LEFT);
    EXPECT_EQ(left, drawn(face, kSymbolEm, code, TA_BASELINE | TA_CENTER)) << "symbol " << use.number;
    EXPECT_EQ(left, drawn(face, kSymbolEm, code, TA_BASELINE | TA_RIGHT)) << "symbol " << use.number;
  }
}

// The opposite rule to that for symbols: a line is made by repeating a piece, and without an
// advance the copies would all land on one spot.
TEST_F(PrivateFonts, GlyphLinePiecesDrawInkAndAdvance) {
  // Used only for measuring; drawn() makes its own context and image for the ink check.
  HDC dc = createScreenDC();
  FontSelection font(dc);
  font.select(fontOf("DX90-1", kSymbolEm));
  for (int code : kGlyphLineCodes) {
    // Codes above 127 turn negative where char is signed, but the byte is the same: 145 becomes
    // 0x91.
    const char byte = static_cast<char>(code);
    SIZE extent;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, &byte, 1, &extent));
    EXPECT_GT(extent.cx, 0) << "code " << code << " must advance";
    // The blank is the gap in a line: it must advance like the other pieces but has no ink to look
    // for.
    if (code == 32) continue;
    EXPECT_FALSE(inkBox(drawn("DX90-1", kSymbolEm, byte)).isEmpty()) << "code " << code;
  }
  // Lets go of the font while the context still exists.
  font.clear();
  DeleteDC(dc);
}

// Depth figures 0 to 9 sit at codes 88 to 97, and drying figures run downwards from 87 to 78.
// Figure 3 is thus code 91 as a depth and 84 as a drying height.
TEST_F(PrivateFonts, DigitsFitTheirEmAndDryingFiguresDiffer) {
  for (int points : {7, 5}) {
    // Points to pixels at 96 dots per inch. MulDiv rounds to the nearest whole number: 7 points
    // make 9.33, so 9, and 5 points make 6.67, so 7.
    const int em = MulDiv(points, 96, 72);
    for (int figure = 0; figure <= 9; ++figure) {
      const QImage depth = drawn("Digits", -em, static_cast<char>(88 + figure), TA_BASELINE | TA_LEFT);
      const QImage drying = drawn("Digits", -em, static_cast<char>(87 - figure), TA_BASELINE | TA_LEFT);
      const QRect box = inkBox(depth);
      ASSERT_FALSE(box.isEmpty()) << figure;
      // One pixel of slack leaves room for an edge that falls between two pixel rows.
      EXPECT_LE(box.height(), em + 1) << points << " pt, figure " << figure;
      // drawn() puts the baseline at row 32 of its 64, so with an em of 9 no ink may appear above
      // row 23.
      EXPECT_GE(box.top(), 32 - em) << "above the em";
      EXPECT_LE(box.bottom(), 32 + 1) << "a depth figure stands on the baseline";
      // Both figures are drawn from the same pen position, so ink further down can only come from
      // the glyph, here the underline.
      EXPECT_GT(inkBox(drying).bottom(), box.bottom()) << "drying figures are underlined";
    }
  }
  // One advance for all twenty figures.
  HDC dc = createScreenDC();
  FontSelection font(dc);
  font.select(fontOf("Digits", -20));
  // One entry for each code from 78 to 97, both ends included. The array must grow with the range
  // asked for below, because the call fills last - first + 1 entries.
  int widths[20];
  ASSERT_TRUE(GetCharWidth32A(dc, 78, 97, widths));
  for (int width : widths) EXPECT_EQ(width, widths[0]);
  font.clear();
  DeleteDC(dc);
}

TEST_F(PrivateFonts, PatternCharactersDrawAtTheirThreeSizesAndTheBlankAdvances) {
  HDC dc = createScreenDC();
  // At each of these sizes the cell must be exactly as many pixels wide and high as the em asked
  // for, so that repeated patterns meet without gaps or overlap.
  for (int pixels : {24, 32, 64}) {
    // Declared inside the loop, so that each selection ends before the next size is chosen and
    // before the context is deleted.
    FontSelection font(dc);
    font.select(fontOf("tVEditor Patterns", -pixels));
    SIZE blank, pattern;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, " ", 1, &blank));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "!", 1, &pattern));
    EXPECT_EQ(blank.cx, pixels) << "the blank advances a whole cell";
    EXPECT_EQ(pattern.cx, pixels);
    EXPECT_EQ(pattern.cy, pixels) << "rows step by the cell height";
    // Twelve patterns follow the blank, from '!' at 33 to ',' at 44.
    for (int code = 33; code <= 44; ++code) {
      // Top left alignment puts the cell's corner at (64, 64) in an image of 128 pixels, which is
      // just enough for the largest cell, 64 by 64.
      EXPECT_FALSE(inkBox(drawn("tVEditor Patterns", -pixels, static_cast<char>(code), TA_TOP | TA_LEFT, 128))
                       .isEmpty())
          << "pattern " << code << " at " << pixels;
    }
  }
  DeleteDC(dc);
}

TEST_F(PrivateFonts, TinySizesAndHighCodesDrawWithoutFailing) {
  for (const FontFile& font : kFontFiles) {
    // The images are dropped on purpose: the loop passes if the calls return at all. The em of one
    // pixel and the codes on both sides of 127 are the extremes, whether or not the face has a
    // glyph for them.
    for (int code : {33, 128, 145, 159, 200, 255}) drawn(font.face, -1, static_cast<char>(code));
  }
  // Byte 145 is the plain boundary's dash in "DX90-1": a symbol face passes it unchanged.
  EXPECT_FALSE(inkBox(drawn("DX90-1", kSymbolEm, '\x91')).isEmpty());
}

// The glyph sources build the same bytes every time.
TEST_F(PrivateFonts, TwoBuildsGiveIdenticalFiles) {
  std::string python;
  std::ifstream cache(kwtest::binaryDir() / "CMakeCache.txt");
  for (std::string line; std::getline(cache, line);) {
    // Cache lines have the form NAME:TYPE=VALUE. The colon in the prefix keeps longer names that
    // begin alike from matching, and the value is everything after the first '='.
    if (line.rfind("KW_FONT_PYTHON:", 0) == 0) python = line.substr(line.find('=') + 1);
  }
  ASSERT_FALSE(python.empty()) << "KW_FONT_PYTHON is not in the build's cache";
  // The script is found two levels above the test data folder, so moving that folder breaks this
  // path.
  const auto script = kwtest::testDataDir().parent_path().parent_path() / "data" / "fonts" / "build_fonts.py";
  const auto folder = kwtest::binaryDir() / "tests" / "private-fonts-rebuild";
  // Clears the last run's output. Otherwise a file that the script no longer writes would still be
  // there and compare equal.
  std::filesystem::remove_all(folder);
  // The quotes keep paths with spaces in one piece for the shell. -B stops Python from writing
  // bytecode files beside the font sources.
  const std::string command = "'" + python + "' -B '" + script.string() + "' '" + folder.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // A file that cannot be opened gives an empty string instead of an error.
  auto bytesOf = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const FontFile& font : kFontFiles) {
    const std::string built = bytesOf(programFolder() / font.file);
    // Needed because of that empty string: two missing files would otherwise count as identical.
    EXPECT_FALSE(built.empty()) << font.file;
    EXPECT_EQ(bytesOf(folder / font.file), built) << font.file;
  }
}

// Every code in use, large enough to judge, with its number: looked at before it was committed.
TEST_F(PrivateFonts, ContactSheetMatchesItsGolden) {
  // One square of the sheet. Gathering all cells before drawing lets the number of rows, and so
  // the image size, follow from their count.
  struct Cell {
    std::string face;
    int height;
    // Held as 0 to 255, so that the codes above 127 keep their positive value until they are
    // narrowed to a byte for drawing.
    int code;
    // A bare number is a symbol; L, D and P mark line pieces, digits and patterns, whose numbers
    // are codes and would otherwise be mistaken for symbol numbers.
    std::string label;
  };
  // The order of filling fixes each cell's place on the sheet, so an entry added or taken out
  // shifts everything behind it in the golden image.
  std::vector<Cell> cells;
  constexpr int kSheetEm = -40;
  for (const SymbolUse& use : kSymbolsInUse) {
    cells.push_back({symbolFace(use.number), kSheetEm, static_cast<unsigned char>(symbolCode(use.number)),
                     std::to_string(use.number)});
  }
  for (int code : kGlyphLineCodes) cells.push_back({"DX90-1", kSheetEm, code, "L" + std::to_string(code)});
  for (int code = 78; code <= 97; ++code) cells.push_back({"Digits", -24, code, "D" + std::to_string(code)});
  for (int code = 33; code <= 44; ++code) cells.push_back({"tVEditor Patterns", -24, code, "P" + std::to_string(code)});
  constexpr int kColumns = 16, kWidth = 64, kHeight = 80;
  // Rounds up so that a partly filled last row gets its space: 17 cells give (17 + 15) / 16 = 2
  // rows.
  const int rows = (static_cast<int>(cells.size()) + kColumns - 1) / kColumns;
  QImage sheet(kColumns * kWidth, rows * kHeight, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  HDC dc = createImageDC(sheet);
  SetBkMode(dc, TRANSPARENT);
  FontSelection font(dc);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Cells run from left to right and then down: cell 17 is column 1 of row 1, at x = 64 and y =
    // 80.
    const int x = static_cast<int>(i % kColumns) * kWidth;
    const int y = static_cast<int>(i / kColumns) * kHeight;
    // Font and alignment stay set in the context from one call to the next, so both are chosen
    // anew for the label and again for the glyph in every cell.
    font.select(fontOf("Arial", -9));
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    TextOutA(dc, x + 2, y + 1, cells[i].label.c_str(), static_cast<int>(cells[i].label.size()));
    font.select(fontOf(cells[i].face, cells[i].height));
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    const char byte = static_cast<char>(cells[i].code);
    // The pen is centred across the cell and 50 of its 80 pixels down, so ink can rise above the
    // pivot below the label and still has 30 pixels beneath it.
    TextOutA(dc, x + kWidth / 2, y + 50, &byte, 1);
  }
  // The selection must end before its context does; only then is the finished sheet compared.
  font.clear();
  DeleteDC(dc);
  EXPECT_TRUE(kwtest::gdi::matchesGolden(sheet, "private_fonts_contact_sheet", {8, 0.002}));
}

}  // namespace
