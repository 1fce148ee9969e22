/*
 * Holds the built-in ellipsoid and datum tables to independent values and pins the row layout that
 * lookups rely on. Ellipsoids are compared with PROJ's list or published parameters after both are
 * reduced to a pair of semi-axes. Datum rows are checked for order, for the indexes linking them
 * to a reference row, and for shifts, rotations and keys. Since rows refer to one another by
 * index, inserting or moving one means updating the links as well as the expected lists here. The
 * last test covers the searches by key, by code and by code with reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <proj.h>

#include "support/geodesy/datum_table.h"
#include "support/geodesy/ellipsoid.h"

namespace {

// The 271 codes in their stored order.
const char* const kCodes =
    "PUK W72 W84 BES NAM SAM AUS GBR W72 BES GNA SER LOS MOL MAU OAH KAU SLE ADI ADI-M ADI-E ADI-F ADI-A "
    "ADI-C ADI-D ADI-B AFG ARF ARF-M ARF-A ARF-H ARF-B ARF-C ARF-D ARF-E ARF-F ARF-G ARS PHA BID CAP CGE DAL "
    "EUR-F EUR-T LEH LIB MAS MER MIN-A MIN-B MPO NSD OEG PTB PTN SCK VOR AIN AIN-A AIN-B BAT EUR-H HKD HTN "
    "IND-B IND-I INF INF-A ING ING-A ING-B INH INH-A IDN KAN KEA NAH NAH-A NAH-B NAH-C FAH QAT SOA TIL TOY "
    "TOY-M TOY-A TOY-B TOY-C AUA AUG EUR EUR-M EUR-A EUR-E EUR-F EUR-G EUR-K EUR-B EUR-H EUR-I EUR-J EUR-L "
    "EUR-C EUR-D EUR-T EUS HJO IRL OGB-M OGB-A OGB-B OGB-C OGB-D MOD SPK CCD CAC NAS NAS-C NAS-B NAS-A NAS-D "
    "NAS-V NAS-W NAS-Q NAS-R NAS-E NAS-F NAS-G NAS-H NAS-I NAS-J NAS-O NAS-P NAS-N NAS-T NAS-U NAS-L NAR-A "
    "NAR NAR-E NAR-B NAR-C NAR-H NAR-D BOO CAI CHU COA PRP PRP-M PRP-A PRP-B PRP-C PRP-D PRP-E PRP-F PRP-G "
    "PRP-H HIT SAN-M SAN SAN-A SAN-B SAN-C SAN-D SAN-E SAN-F SAN-J SAN-G SAN-H SAN-I SAN-K SAN-L ZAN AIA "
    "ASC SHB BER CAC DID FOT GRA HJO ISG LCF ASM NAP FLO PLN POS PUR QUO SAO SAP SGM TDC ANO GAA IST KEG MIK "
    "REU AMA ATF TRN ASQ IBE CAO CHI GIZ EAS GEO GUA DOB IDN JOH KUS LUZ LUZ-A LUZ-B MID OHA OHA-M OHA-A "
    "OHA-B OHA-C OHA-D PIT SAE MVS ENW WAK BUR CAZ EUR-S GSE HEN IND-P TAN YAC EST E90 EST92 KKJ RT90 KKJ-2 "
    "SWISS SGS85 MERCM MERC UYAM UTRI UTAB UFAL USCO UBCH UIRS UKNY UHBR USHL UMOF UWHL UTWS UECS SK42 SK95 "
    "PZ90 Inp";

// Splits on whitespace, so each adjoining piece of a long literal must end in a space; without it
// the last code of one piece and the first of the next would fuse into one word.
std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

namespace {

// An ellipsoid as PROJ defines it: "a=..." and "rf=..." or "b=...".
struct ProjEllipsoid {
  // The figure is kept as two semi-axes whichever way PROJ states it, so a single set of
  // comparisons serves both forms.
  double a = 0.0, b = 0.0;
};

// Walks PROJ's list up to the entry with a null id. For an unknown id it returns false and leaves
// the output untouched.
bool projEllipsoid(const char* id, ProjEllipsoid* out) {
  for (const PJ_ELLPS* e = proj_list_ellps(); e->id; ++e) {
    if (std::strcmp(e->id, id) != 0) continue;
    out->a = std::strtod(e->major + 2, nullptr);
    // Skips the prefix before parsing: three characters for "rf=", two for "b=".
    const double value = std::strtod(e->ell + (e->ell[0] == 'r' ? 3 : 2), nullptr);
    // From a reciprocal flattening, b = a - a / rf: 6378137 - 6378137 / 298.257223563 gives about
    // 6356752.314. A value given as b is taken as it is.
    out->b = e->ell[0] == 'r' ? out->a - out->a / value : value;
    return true;
  }
  return false;
}

}  // namespace

// Each built-in ellipsoid against an independent definition: PROJ's list
// where it defines the same figure, else the published DMA/NIMA parameters
// (TR 8350.2, table A.1) for the three PROJ lacks or defines otherwise (its
// "clrk80" uses 1/f = 293.4663). PROJ gives some figures by a semi-minor
// axis rounded to the millimetre (Modified Airy: 6356034.446 where 1/f
// 299.3249646 yields 6356034.448), so the axis is held to 2.5 mm and the
// flattening and eccentricities to 1e-9; a 1/f wrong in its fourth decimal
// still moves the axis by centimetres.
TEST(GeodEllipsoids, TableMatchesIndependentDefinitions) {
  // The position in this array is the ellipsoid index that datum rows store, so the order must
  // follow the table. Names are compared literally, spelling included.
  struct Row {
    const char* name;
    const char* projId;           // null: the published values below
    double publishedA, publishedInverseFlattening;
  } rows[kGeodEllipsoidCount] = {
      {"Krassowsky 1940", "krass", 0, 0},
      {"WGS 1972", "WGS72", 0, 0},
      {"WGS 1984", "WGS84", 0, 0},
      {"International 1924", "intl", 0, 0},
      {"Bessel 1841", "bessel", 0, 0},
      {"Clarke 1866", "clrk66", 0, 0},
      {"Australian National", "aust_SA", 0, 0},
      {"Clarke 1880", nullptr, 6378249.145, 293.465},
      {"Everest India 1830", "evrst30", 0, 0},
      {"Modified Airy", "mod_airy", 0, 0},
      {"Everest Malaysia 1948", "evrst48", 0, 0},
      {"Airy 1830", "airy", 0, 0},
      {"Bessel Namibia", "bess_nam", 0, 0},
      {"Everest Bruney", "evrstSS", 0, 0},
      {"Everest India 1956", "evrst56", 0, 0},
      {"Everest Pakistan", nullptr, 6377309.613, 300.8017},
      {"Everest W.Malaysia 1969", "evrst69", 0, 0},
      {"Geodretic Reference System 1980", "GRS80", 0, 0},
      {"Helmert 1906", "helmert", 0, 0},
      {"Hough 1960", "hough", 0, 0},
      {"Indonesian 1974", nullptr, 6378160.0, 298.247},
      {"Modified Fisher 1960", "fschr60m", 0, 0},
      {"Sourth American 1969", "aust_SA", 0, 0},
      {"Fisher 1968", "fschr68", 0, 0},
      {"Soviet Geodetic System 1985", "SGS85", 0, 0},
  };
  for (int i = 0; i < kGeodEllipsoidCount; ++i) {
    const Row& row = rows[i];
    ProjEllipsoid reference;
    if (row.projId) {
      // A missing PROJ id ends the test here, before a reference of zeros could be divided by.
      ASSERT_TRUE(projEllipsoid(row.projId, &reference)) << row.projId;
    } else {
      reference.a = row.publishedA;
      // For Clarke 1880 this is 6378249.145 - 6378249.145 / 293.465, about 6356514.870.
      reference.b = row.publishedA - row.publishedA / row.publishedInverseFlattening;
    }
    GeodEllipsoid e;
    ASSERT_EQ(Geod_GetEllipsoid(i, &e), 0);
    EXPECT_STREQ(e.name, row.name);
    EXPECT_NEAR(e.a, reference.a, 1e-4) << row.name;
    EXPECT_NEAR(e.b, reference.b, 2.5e-3) << row.name;
    // An axis difference of 2.5 mm changes f by about 2.5e-3 / 6.4e6 = 4e-10, so this limit leaves
    // room for PROJ's rounded axes.
    EXPECT_NEAR(e.f, 1.0 - reference.b / reference.a, 1e-9) << row.name;
    const double e2 = 1.0 - (reference.b / reference.a) * (reference.b / reference.a);
    EXPECT_NEAR(e.e2, e2, 1e-9) << row.name;
    // The second eccentricity squared is taken relative to b: for WGS 84, 0.00669438 / 0.99330562
    // is about 0.0067395.
    EXPECT_NEAR(e.secondE2, e2 / (1.0 - e2), 1e-9) << row.name;
  }
  GeodEllipsoid e;
  // Indexes run from 0 to 24, so 25 is the first one past the end.
  EXPECT_EQ(Geod_GetEllipsoid(25, &e), 1);
  EXPECT_EQ(Geod_GetEllipsoid(-1, &e), 1);
}

TEST(GeodEllipsoids, InitRefusesFlatteningAboveOneIn310) {
  GeodEllipsoid e;
  // A null name is accepted and still yields a usable ellipsoid; a null output, tested below, is
  // refused.
  EXPECT_EQ(Geod_InitEllipsoid(nullptr, 6378137.0, 298.257223563, &e), 0);
  EXPECT_STREQ(e.name, "");
  // The argument is 1/f, not f. Passing a plain flattening such as 0.003 would mean f = 333, which
  // is refused.
  EXPECT_EQ(Geod_InitEllipsoid("x", 6378137.0, 0.003, &e), 1);
  EXPECT_EQ(Geod_InitEllipsoid("x", 6378137.0, -1.0, &e), 1);
  EXPECT_EQ(Geod_InitEllipsoid("x", 6378137.0, 298.0, nullptr), 1);
  // A name longer than the field is cut, never overrun.
  const std::string longName(100, 'n');
  ASSERT_EQ(Geod_InitEllipsoid(longName.c_str(), 6378137.0, 298.0, &e), 0);
  // One byte of the field stays reserved for the terminator.
  EXPECT_EQ(std::strlen(e.name), sizeof e.name - 1);
}

TEST(GeodDatumTable, CodesOrderAndReferences) {
  const std::vector<std::string> codes = words(kCodes);
  // Both sizes are asserted because the loop below indexes both arrays up to 270.
  ASSERT_EQ(codes.size(), 271u);
  ASSERT_EQ(Geod_GetDatumTableCount(), 271);
  const GeodDatumRow* rows = Geod_GetDatumTable();
  // These sets name the rows that depart from the default link, which runs from the row itself to
  // row 2 (W84). Rows in fromPuk and fromW84 are stored in the opposite sense, from the reference
  // to the row; rows in toPuk end at row 0 instead.
  const std::set<int> fromPuk{1, 4, 5, 6, 7, 244};
  const std::set<int> fromW84{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 245, 246, 247, 248};
  const std::set<int> toPuk{2, 3, 243};
  for (int i = 0; i < 271; ++i) {
    const GeodDatumRow& r = rows[i];
    EXPECT_EQ(r.code, codes[i]) << i;
    // Row 85 keeps the default 85 -> 2, row 247 becomes 2 -> 247 and row 243 becomes 243 -> 0. Row
    // 270 is tested last because it has no link at all and must override the default.
    int from = i, to = 2;
    if (i == 0) from = 0;
    if (fromPuk.count(i)) from = 0, to = i;
    if (fromW84.count(i)) from = 2, to = i;
    if (toPuk.count(i)) to = 0;
    if (i == 270) from = -1, to = -1;
    EXPECT_EQ(r.fromIndex, from) << r.code;
    EXPECT_EQ(r.toIndex, to) << r.code;
    if (i != 270) {
      EXPECT_GE(r.ellipsoid, 0) << r.code;
      EXPECT_LT(r.ellipsoid, kGeodEllipsoidCount) << r.code;
    }
    EXPECT_LT(std::strlen(r.name), sizeof r.name);
  }
}

TEST(GeodDatumTable, RowsGivenInFull) {
  // Shifts are signed for the direction from -> to, so reversing a link also means negating them.
  // A key of 0 means the row has none, and s is a fraction added to 1, so 4.6121e-06 is 4.6121
  // parts per million.
  struct Full {
    int index;
    const char* code;
    const char* name;
    int from, to;
    double dx, dy, dz;
    int ellipsoid, key;
    bool rotated;
    double rx, ry, rz, s;
  } full[] = {
      {0, "PUK", "PULKOVO 1942 Russia", 0, 2, 28, -130, -95, 0, 114, false, 0, 0, 0, 0},
      // Sign corrected: as printed (-23, 133, 79) it moved points the wrong way.
      {1, "W72", "WGS 1972 (Pulkovo)", 0, 1, 23, -133, -79, 1, 1, false, 0, 0, 0, 0},
      {2, "W84", "WGS 1984", 2, 0, -26.944, 122.93, 76.833, 2, 2, false, 0, 0, 0, 0},
      {3, "BES", "BESSEL (Pulkovo)", 3, 0, -140, -516, 673, 4, 0, false, 0, 0, 0, 0},
      {8, "W72", "WGS 1972", 2, 8, 0, 0, -4.5, 1, 0, false, 0, 0, 0, 0},
      {85, "TOY", "TOKYO", 85, 2, -148, 507, 685, 4, 102, false, 0, 0, 0, 0},
      {92, "EUR", "EUROPEAN 1950", 92, 2, -87, -98, -121, 3, 3, false, 0, 0, 0, 0},
      {243, "EST", "ESTONIA", 243, 0, -21.58719, 97.54127, 60.92546, 2, 0, true, 4.914944e-06, 2.817592e-06,
       1.138342e-06, 4.6121e-06},
      {247, "RT90", "RT - 90 Sweden", 2, 247, 424.3, -80.5, 613.1, 3, 126, true, -1.922286e-06, -9.631308e-06,
       2.51356501e-05, 0},
      // The published CH1903 set; as printed the values were shifted by one field.
      {249, "SWISS", "SWISS CH-1903", 249, 2, 674.374, 15.056, 405.346, 4, 0, false, 0, 0, 0, 0},
      {267, "SK42", "SK-42 Russia", 267, 2, 23.92, -141.27, -80.9, 0, 0, true, 0, -1.696847883883376e-06,
       -3.9754721850981945e-06, -1.2e-07},
      {270, "Inp", "Input Transform Params", -1, -1, 0, 0, 0, -1, 0, false, 0, 0, 0, 0},
  };
  for (const Full& f : full) {
    const GeodDatumRow& r = Geod_GetDatumTable()[f.index];
    EXPECT_STREQ(r.code, f.code);
    EXPECT_STREQ(r.name, f.name);
    EXPECT_EQ(r.fromIndex, f.from);
    EXPECT_EQ(r.toIndex, f.to);
    EXPECT_EQ(r.dx, f.dx) << f.code;
    EXPECT_EQ(r.dy, f.dy) << f.code;
    EXPECT_EQ(r.dz, f.dz) << f.code;
    EXPECT_EQ(r.ellipsoid, f.ellipsoid) << f.code;
    EXPECT_EQ(r.key, f.key) << f.code;
    // Must stop the test on a mismatch, since the checks below would otherwise read through a null
    // pointer.
    ASSERT_EQ(r.rotations != nullptr, f.rotated) << f.code;
    if (f.rotated) {
      EXPECT_EQ(r.rotations[0], f.rx);
      EXPECT_EQ(r.rotations[1], f.ry);
      EXPECT_EQ(r.rotations[2], f.rz);
      EXPECT_EQ(r.rotations[3], f.s);
    }
  }
}

TEST(GeodDatumTable, RotationsExactlyWhereExpected) {
  const std::set<std::string> rotated{"EST",  "E90",  "EST92", "KKJ",  "RT90", "UFAL", "USCO",
                                      "UBCH", "UIRS", "UKNY",  "UHBR", "USHL", "UMOF", "UWHL",
                                      "UTWS", "UECS", "SK42",  "SK95", "PZ90"};
  for (int i = 0; i < kGeodDatumRowCount; ++i) {
    const GeodDatumRow& r = Geod_GetDatumTable()[i];
    // Matching by code suffices because none of the listed codes occurs twice in the table.
    EXPECT_EQ(r.rotations != nullptr, rotated.count(r.code) == 1) << r.code;
  }
}

TEST(GeodDatumTable, RowsWithoutPublishedShiftsAreExactlyThese) {
  // No public value exists for these; they keep a zero shift. NAR rows are
  // published as zero (NAD 83 coincides with WGS 84 at this accuracy).
  const std::vector<std::string> expected =
      words("NAM SAM AUS GBR BES GNA SER LOS MOL MAU OAH KAU NAR-A NAR NAR-B NAR-C NAR-D E90 KKJ-2 SGS85 MERCM "
            "MERC UYAM UTRI UTAB UFAL USCO UBCH UIRS UKNY UHBR USHL UMOF UWHL UTWS UECS Inp");
  // Codes are gathered in table order and compared as a sequence, so order counts too. BES here is
  // row 9; row 3 has the same code but a nonzero shift.
  std::vector<std::string> zero;
  for (int i = 0; i < kGeodDatumRowCount; ++i) {
    const GeodDatumRow& r = Geod_GetDatumTable()[i];
    // A rotation block can be present and hold four zeros, as for UFAL, so the values are tested
    // and not just the pointer.
    const bool rotation = r.rotations && (r.rotations[0] || r.rotations[1] || r.rotations[2] || r.rotations[3]);
    if (r.dx == 0 && r.dy == 0 && r.dz == 0 && !rotation && i != kGeodDatumWgs84) zero.push_back(r.code);
  }
  EXPECT_EQ(zero, expected);
}

TEST(GeodDatumTable, FindByKeyAndByReference) {
  EXPECT_STREQ(Geod_FindDatumByKey(114), "PUK");
  EXPECT_STREQ(Geod_FindDatumByKey(2), "W84");
  EXPECT_STREQ(Geod_FindDatumByKey(1), "W72");
  EXPECT_STREQ(Geod_FindDatumByKey(3), "EUR");
  EXPECT_STREQ(Geod_FindDatumByKey(102), "TOY");
  EXPECT_STREQ(Geod_FindDatumByKey(126), "RT90");
  EXPECT_EQ(Geod_FindDatumByKey(999), nullptr);
  // 0 marks rows without a key; it names no datum.
  EXPECT_EQ(Geod_FindDatumByKey(0), nullptr);

  GeodEllipsoid e;
  int row = -1;
  // Duplicate codes: the reference picks the row.
  ASSERT_EQ(Geod_FindDatumRow("W72", &e, 0, &row), 0);
  EXPECT_EQ(row, 1);
  ASSERT_EQ(Geod_FindDatumRow("W72", &e, 2, &row), 0);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(e.a, 6378135.0);
  ASSERT_EQ(Geod_FindDatumRow("BES", &e, 2, &row), 0);
  EXPECT_EQ(row, 9);
  ASSERT_EQ(Geod_FindDatumRow("EUR-F", &e, 2, &row), 0);
  // EUR-F occurs twice with the same reference, at rows 43 and 96; the first one wins.
  EXPECT_EQ(row, 43);
  ASSERT_EQ(Geod_FindDatumRow("TOY", &e, 2, &row), 0);
  EXPECT_EQ(row, 85);
  EXPECT_EQ(e.a, 6377397.155);
  // TOY exists but hangs on W84, so asking for it under PUK finds nothing.
  EXPECT_EQ(Geod_FindDatumRow("TOY", &e, 0, &row), 1);
  EXPECT_EQ(Geod_FindDatumRow("Inp", &e, -1, &row), 1);  // no ellipsoid to load
  EXPECT_EQ(Geod_FindDatumRow("tOY", &e, 2, &row), 1);   // codes are case-sensitive
  // Without a reference, the first of the two IDN rows is returned.
  EXPECT_EQ(Geod_FindDatumIndex("IDN"), 74);
  EXPECT_EQ(Geod_FindDatumIndex("XYZ"), -1);
}
