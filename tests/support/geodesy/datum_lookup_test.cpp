/*
 * Checks how datum codes resolve to ellipsoids, how datums added at run time join that lookup, and
 * how the record list and the box and path helpers behave at their limits. An added datum borrows
 * the ellipsoid of its base, so its lookup leads back to the built-in table. Added datums live in
 * library state that outlasts a call, so the tests depend on starting with an empty list. A datum
 * call reports success as 0 and refusal as 1, while the record list calls use 1 for success and 0
 * for failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "geodesy_fixture.h"
#include "support/geodesy/added_datums.h"
#include "support/geodesy/datum_lookup.h"
#include "support/geodesy/geo_helpers.h"
#include "support/geodesy/record_list.h"

namespace {

using DatumLookupTest = GeodLibraryTest;

}  // namespace

TEST_F(DatumLookupTest, EllipsoidByDatumCode) {
  double a = 0, inverseFlattening = 0;
  ASSERT_EQ(Geod_DatumEllipsoid("W84", &a, &inverseFlattening), 0);
  EXPECT_EQ(a, 6378137.0);
  EXPECT_EQ(inverseFlattening, 298.25722356311);
  ASSERT_EQ(Geod_DatumEllipsoid("TOY", &a, &inverseFlattening), 0);
  EXPECT_EQ(a, 6377397.155);
  // Inp is a table row without an ellipsoid and XYZ is no row at all; a caller gets the same 1 for
  // both.
  EXPECT_EQ(Geod_DatumEllipsoid("Inp", &a, &inverseFlattening), 1);
  EXPECT_EQ(Geod_DatumEllipsoid("XYZ", &a, &inverseFlattening), 1);
  EXPECT_EQ(Geod_DatumEllipsoid(nullptr, &a, &inverseFlattening), 1);
  // Only the first 10 characters of a code count.
  EXPECT_EQ(Geod_DatumEllipsoid("W84", &a, &inverseFlattening), 0);

  GeodEllipsoid e;
  ASSERT_EQ(Geod_EllipsoidRecordForDatum("EUR", &e), 0);
  EXPECT_STREQ(e.name, "International 1924");
  EXPECT_EQ(Geod_EllipsoidRecordForDatum("Inp", &e), 1);

  GeodAxisEccentricity ae;
  ASSERT_EQ(Geod_DatumAxisEccentricity(&ae, "W84"), 0);
  EXPECT_EQ(ae.a, 6378137.0);
  // The first eccentricity is sqrt(2f - f * f): f = 1/298.257 gives sqrt(0.00669438), about
  // 0.0818192.
  EXPECT_NEAR(ae.e, 0.0818191908426, 1e-12);

  GeodRhumbConstants k;
  ASSERT_EQ(Geod_RhumbConstantsForDatum(&k, "PUK"), 0);
  EXPECT_DOUBLE_EQ(k.parallelFactor, kGeodSphereRadius / 6378245.0);
  EXPECT_EQ(Geod_RhumbConstantsForDatum(&k, "Inp"), 1);
}

TEST_F(DatumLookupTest, AddedDatumResolvesThroughItsBase) {
  ASSERT_EQ(Geod_AddDatum(0.0, 0.0, "LOC1", "Local grid", "TOY"), 0);
  double a = 0, inverseFlattening = 0;
  ASSERT_EQ(Geod_DatumEllipsoid("LOC1", &a, &inverseFlattening), 0);
  EXPECT_EQ(a, 6377397.155);
  GeodEllipsoid e;
  ASSERT_EQ(Geod_EllipsoidRecordForDatum("LOC1", &e), 0);
  EXPECT_STREQ(e.name, "");  // made from a and 1/f, without a name
  EXPECT_EQ(e.a, 6377397.155);
  GeodRhumbConstants k;
  EXPECT_EQ(Geod_RhumbConstantsForDatum(&k, "LOC1"), 0);
  // An added datum on a base without an ellipsoid resolves to nothing.
  ASSERT_EQ(Geod_AddDatum(0.0, 0.0, "BAD", "On Inp", "Inp"), 0);
  EXPECT_EQ(Geod_DatumEllipsoid("BAD", &a, &inverseFlattening), 1);
}

TEST_F(DatumLookupTest, AddedDatumListKeepsCutTextsAndRemoves) {
  // Holds only if records from other tests, such as LOC1 above, are gone by now. An empty list is
  // reported as a null pointer.
  EXPECT_EQ(Geod_GetDatumListCount(), 0);
  EXPECT_EQ(Geod_GetDatumList(), nullptr);
  EXPECT_EQ(Geod_AddDatum(0, 0, nullptr, "n", "W84"), 1);
  EXPECT_EQ(Geod_AddDatum(0, 0, "A", nullptr, "W84"), 1);
  EXPECT_EQ(Geod_AddDatum(0, 0, "A", "n", nullptr), 1);
  const std::string longName(80, 'x');
  // Codes are cut to 5 characters and names to 50. The cut base code W84-L matches no table row,
  // yet the call succeeds: the base is not resolved when a datum is added.
  ASSERT_EQ(Geod_AddDatum(0.1, 0.2, "ABCDEFGH", longName.c_str(), "W84-LONG"), 0);
  ASSERT_EQ(Geod_AddDatum(0.3, 0.4, "SECOND", "Second", "PUK"), 0);
  ASSERT_EQ(Geod_GetDatumListCount(), 2);
  const GeodAddedDatum* first = Geod_GetDatumList();
  EXPECT_STREQ(first->code, "ABCDE");
  EXPECT_STREQ(first->baseCode, "W84-L");
  EXPECT_EQ(std::strlen(first->name), 50u);
  EXPECT_EQ(first[1].latOffset, 0.3);
  // Found on the first five characters.
  EXPECT_EQ(Geod_FindAddedDatum("SECONDARY"), &first[1]);
  // The stored code is SECON, and a shorter prefix of it is no match.
  EXPECT_EQ(Geod_FindAddedDatum("SEC"), nullptr);

  // With two records the valid indexes are 0 and 1, so 2 is already out of range.
  EXPECT_EQ(Geod_RemoveAddedDatum(2), 1);
  EXPECT_EQ(Geod_RemoveAddedDatum(-1), 1);
  EXPECT_EQ(Geod_RemoveAddedDatum(0), 0);
  ASSERT_EQ(Geod_GetDatumListCount(), 1);
  EXPECT_STREQ(Geod_GetDatumList()->code, "SECON");
  EXPECT_EQ(Geod_GetDatumPairCount(), 0);
  EXPECT_EQ(Geod_GetDatumPairList(), nullptr);
}

TEST(GeodRecordList, AppendRemoveAndReadiness) {
  GeodRecordList list;
  EXPECT_EQ(Geod_ListInit(nullptr, "x", 4), 0);
  EXPECT_EQ(Geod_ListInit(&list, nullptr, 4), 0);
  EXPECT_EQ(Geod_ListInit(&list, "", 4), 0);
  EXPECT_EQ(Geod_ListInit(&list, "x", 0), 0);
  const int values[] = {10, 20, 30};
  EXPECT_EQ(Geod_ListAppend(&list, &values[0]), 0);  // no record size yet
  ASSERT_EQ(Geod_ListInit(&list, "x", sizeof(int)), 1);
  EXPECT_EQ(Geod_ListIsReady(&list, "x"), 0);  // no block before the first record
  for (const int& v : values) ASSERT_EQ(Geod_ListAppend(&list, &v), 1);
  EXPECT_EQ(Geod_ListIsReady(&list, "x"), 1);
  EXPECT_EQ(Geod_ListIsReady(&list, nullptr), 0);
  EXPECT_EQ(Geod_ListRemove(&list, 3), 0);  // index equal to the count
  EXPECT_EQ(list.count, 3);
  ASSERT_EQ(Geod_ListRemove(&list, 0), 1);
  EXPECT_EQ(list.count, 2);
  // Later records move down one place and keep their order, so 20 takes index 0.
  EXPECT_EQ(*static_cast<const int*>(Geod_ListRecord(&list, 0)), 20);
  EXPECT_EQ(*static_cast<const int*>(Geod_ListRecord(&list, 1)), 30);
  EXPECT_EQ(Geod_ListRecord(&list, 2), nullptr);
  Geod_ListClear(&list);
  EXPECT_EQ(list.count, 0);
  // Clearing drops the record size too, so the list needs Geod_ListInit again before it can take
  // records.
  EXPECT_EQ(list.recordSize, 0);
  EXPECT_EQ(Geod_ListRemove(&list, 0), 0);
}

TEST(GeodHelpers, OrderBoxPutsNorthWestFirst) {
  GeodGeoBox out;
  Geod_OrderBox({10, 30, 20, 25}, &out);
  // Latitudes and longitudes are ordered separately: the larger latitude and the smaller longitude
  // form the first corner, even when they come from different input corners.
  EXPECT_EQ(out.lat1, 20);
  EXPECT_EQ(out.lon1, 25);
  EXPECT_EQ(out.lat2, 10);
  EXPECT_EQ(out.lon2, 30);
}

TEST(GeodHelpers, ProgramPathsFitTheBufferOrFail) {
  char buffer[4096];
  ASSERT_NE(Geod_ProgramFolderInto(buffer, sizeof buffer), nullptr);
  const std::string folder = buffer;
  // The folder ends in a slash, which lets a file name be appended directly.
  EXPECT_EQ(folder.back(), '/');
  ASSERT_NE(Geod_ProgramFilePath(buffer, sizeof buffer, "sdatums.dat"), nullptr);
  EXPECT_EQ(std::string(buffer), folder + "sdatums.dat");
  char small[4] = "abc";
  EXPECT_EQ(Geod_ProgramFilePath(small, sizeof small, "sdatums.dat"), nullptr);
  EXPECT_STREQ(small, "");
}
