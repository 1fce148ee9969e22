#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

TEST(GeodEllipsoids, TableIsExact) {
  struct Row {
    const char* name;
    double a, inverseFlattening;
  } expected[kGeodEllipsoidCount] = {
      {"Krassowsky 1940", 6378245.0, 298.3},
      {"WGS 1972", 6378135.0, 298.26},
      {"WGS 1984", 6378137.0, 298.25722356311},
      {"International 1924", 6378388.0, 297.0},
      {"Bessel 1841", 6377397.155, 299.1528128},
      {"Clarke 1866", 6378206.4, 294.9786982},
      {"Australian National", 6378160.0, 298.25},
      {"Clarke 1880", 6378249.145, 293.465},
      {"Everest India 1830", 6377276.345, 300.8017},
      {"Modified Airy", 6377340.189, 299.3249646},
      {"Everest Malaysia 1948", 6377304.063, 300.8017},
      {"Airy 1830", 6377563.396, 299.3249646},
      {"Bessel Namibia", 6377483.865, 299.1528128},
      {"Everest Bruney", 6377298.556, 300.8017},
      {"Everest India 1956", 6377301.243, 300.8017},
      {"Everest Pakistan", 6377309.613, 300.8017},
      {"Everest W.Malaysia 1969", 6377295.664, 300.8017},  // the published Everest 1830 (RSO 1969)
      {"Geodretic Reference System 1980", 6378137.0, 298.257222101},
      {"Helmert 1906", 6378200.0, 298.3},
      {"Hough 1960", 6378270.0, 297.0},
      {"Indonesian 1974", 6378160.0, 298.247},
      {"Modified Fisher 1960", 6378155.0, 298.3},
      {"Sourth American 1969", 6378160.0, 298.25},
      {"Fisher 1968", 6378150.0, 298.3},
      {"Soviet Geodetic System 1985", 6378136.0, 298.257},
  };
  for (int i = 0; i < kGeodEllipsoidCount; ++i) {
    GeodEllipsoid e;
    ASSERT_EQ(Geod_GetEllipsoid(i, &e), 0);
    EXPECT_STREQ(e.name, expected[i].name);
    EXPECT_EQ(e.a, expected[i].a) << i;
    EXPECT_EQ(e.inverseFlattening, expected[i].inverseFlattening) << i;
    const double f = 1.0 / expected[i].inverseFlattening;
    EXPECT_DOUBLE_EQ(e.f, f);
    EXPECT_DOUBLE_EQ(e.b, e.a - e.a * f);
    EXPECT_DOUBLE_EQ(e.e2, f * (2 - f));
    EXPECT_DOUBLE_EQ(e.secondE2, e.e2 / (1 - e.e2));
  }
  GeodEllipsoid e;
  EXPECT_EQ(Geod_GetEllipsoid(25, &e), 1);
  EXPECT_EQ(Geod_GetEllipsoid(-1, &e), 1);
}

TEST(GeodEllipsoids, InitRefusesFlatteningAboveOneIn310) {
  GeodEllipsoid e;
  EXPECT_EQ(Geod_InitEllipsoid(nullptr, 6378137.0, 298.257223563, &e), 0);
  EXPECT_STREQ(e.name, "");
  EXPECT_EQ(Geod_InitEllipsoid("x", 6378137.0, 0.003, &e), 1);
  EXPECT_EQ(Geod_InitEllipsoid("x", 6378137.0, -1.0, &e), 1);
  EXPECT_EQ(Geod_InitEllipsoid("x", 6378137.0, 298.0, nullptr), 1);
  // A name longer than the field is cut, never overrun.
  const std::string longName(100, 'n');
  ASSERT_EQ(Geod_InitEllipsoid(longName.c_str(), 6378137.0, 298.0, &e), 0);
  EXPECT_EQ(std::strlen(e.name), sizeof e.name - 1);
}

TEST(GeodDatumTable, CodesOrderAndReferences) {
  const std::vector<std::string> codes = words(kCodes);
  ASSERT_EQ(codes.size(), 271u);
  ASSERT_EQ(Geod_GetDatumTableCount(), 271);
  const GeodDatumRow* rows = Geod_GetDatumTable();
  const std::set<int> fromPuk{1, 4, 5, 6, 7, 244};
  const std::set<int> fromW84{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 245, 246, 247, 248};
  const std::set<int> toPuk{2, 3, 243};
  for (int i = 0; i < 271; ++i) {
    const GeodDatumRow& r = rows[i];
    EXPECT_EQ(r.code, codes[i]) << i;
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
    EXPECT_EQ(r.rotations != nullptr, rotated.count(r.code) == 1) << r.code;
  }
}

TEST(GeodDatumTable, RowsWithoutPublishedShiftsAreExactlyThese) {
  // No public value exists for these; they keep a zero shift. NAR rows are
  // published as zero (NAD 83 coincides with WGS 84 at this accuracy).
  const std::vector<std::string> expected =
      words("NAM SAM AUS GBR BES GNA SER LOS MOL MAU OAH KAU NAR-A NAR NAR-B NAR-C NAR-D E90 KKJ-2 SGS85 MERCM "
            "MERC UYAM UTRI UTAB UFAL USCO UBCH UIRS UKNY UHBR USHL UMOF UWHL UTWS UECS Inp");
  std::vector<std::string> zero;
  for (int i = 0; i < kGeodDatumRowCount; ++i) {
    const GeodDatumRow& r = Geod_GetDatumTable()[i];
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
  EXPECT_EQ(row, 43);
  ASSERT_EQ(Geod_FindDatumRow("TOY", &e, 2, &row), 0);
  EXPECT_EQ(row, 85);
  EXPECT_EQ(e.a, 6377397.155);
  EXPECT_EQ(Geod_FindDatumRow("TOY", &e, 0, &row), 1);
  EXPECT_EQ(Geod_FindDatumRow("Inp", &e, -1, &row), 1);  // no ellipsoid to load
  EXPECT_EQ(Geod_FindDatumRow("tOY", &e, 2, &row), 1);   // codes are case-sensitive
  EXPECT_EQ(Geod_FindDatumIndex("IDN"), 74);
  EXPECT_EQ(Geod_FindDatumIndex("XYZ"), -1);
}
