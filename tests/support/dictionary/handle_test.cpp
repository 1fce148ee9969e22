// Opening a dictionary and looking things up in it: by code, acronym and
// position, and the default of every lookup that misses.

#include <cerrno>
#include <cfloat>
#include <cstring>
#include <string>

#include "support/dictionary/dict_keys.h"
#include "support/tool/tool_heap.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

// The dictionary most tests here read; their expected numbers come from this text. An entry named
// by a plus sign and a number gives its key directly. Some oddities are there to be tested:
// "missing" is listed but defined nowhere, DEPARE and SOUNDG share code 42, LONGNAME has no code,
// SEAARE has 65535, and LONGNAME and SEVENAB have more than six letters.
const char* const kCatalogue = R"(
int4 version 3;
string title "Test catalogue";
string +-1723395276 "03.1";
string +-510701524 "2.0";
string +627359718 "ENC product";
int4 +-170016784 1;
uint2 +316621504 { 2 };
int4 +-648340947 3;
int4 +-1303169177 33;
int4 +115131503 { 1 2 };
string +1658930696 { "GB####" "" };
ubyte +700505606 { 2 };
idcode +1727755951 { POSACC missing };
idcode ListOfAllObjects { DEPARE DEPCNT SOUNDG LONGNAME SEAARE missing };
idcode ListOfAllAttributes { DRVAL1 NATSUR OBJNAM SEVENAB POSACC };
DEPARE { uint2 dx90code 42; string title "Depth area"; byte geometry { 4 8 };
         idcode group_A { DRVAL1 NATSUR }; idcode group_B { OBJNAM }; idcode group_C { missing };
         uint2 +-1697712799 { 3 5 }; }
DEPCNT { uint2 dx90code 43; byte geometry 4; }
SOUNDG { uint2 dx90code 42; }
LONGNAME { string title "No code"; byte group -3; }
SEAARE { uint2 dx90code 65535; }
DRVAL1 { uint2 dx90code 87; byte type 3; real8 min -10; real8 max 100; int4 +1265386643 10; }
NATSUR { uint2 dx90code 113; byte type 2; string values { "mud" "clay" }; string +832225614 { "1" "2" }; }
OBJNAM { uint2 dx90code 116; byte type 8; string format "%s"; }
SEVENAB { uint2 dx90code 300; byte type 4; }
POSACC { uint2 dx90code 401; byte type 3; }
Agencies { AA { uint2 dx90code 100; } BB { uint2 dx90code 200; } }
)";

class DictLookups : public ::testing::Test {
 protected:
  // open records a failure without stopping the test. The handle is then null, and the getters
  // answer with their defaults, so the checks fail one by one.
  void SetUp() override { m_dict = open(kCatalogue); }
  const DictHandle* dict() const { return m_dict.get(); }
  // Item numbers do not appear in the source text, so the tests get them by acronym instead of
  // writing them down.
  std::int16_t object(const char* name) const { return Dict_FindObjectByAcronym(name, dict()); }
  std::int16_t attr(const char* name) const { return Dict_FindAttrByAcronym(name, dict()); }
  Handle m_dict;
};

TEST_F(DictLookups, WholeDictionaryValues) {
  EXPECT_EQ(Dict_GetVersion(dict()), 3);
  EXPECT_STREQ(Dict_GetTitle(dict()), "Test catalogue");
  EXPECT_FALSE(Dict_IsCaseSensitive(dict()));
  EXPECT_STREQ(Dict_GetExchangeEdition(dict()), "03.1");
  EXPECT_STREQ(Dict_GetProductEdition(dict()), "2.0");
  EXPECT_STREQ(Dict_GetProductDescription(dict()), "ENC product");
  EXPECT_EQ(Dict_GetProductSpec(dict()), 1);
  // The value stands in a list of one, { 2 }, and is read just like a plain value.
  EXPECT_EQ(Dict_GetWriteProfile(dict()), 2);
  EXPECT_EQ(Dict_GetReadProfile(dict()), 3);
  EXPECT_EQ(Dict_GetAltVersion(dict()), 33);
  EXPECT_EQ(Dict_GetPatternCount(dict()), 2);
  // Pattern values and pattern texts are separate lists read with the same position: 0 gives 1 and
  // "GB####", 1 gives 2 and an empty text.
  EXPECT_EQ(Dict_GetPatternValue(1, dict()), 2);
  EXPECT_STREQ(Dict_GetPattern(0, dict()), "GB####");
  EXPECT_EQ(Dict_GetDefaultListCount(dict()), 1);
  EXPECT_EQ(Dict_GetDefaultListValue(0, dict()), 2);
  EXPECT_EQ(Dict_GetSpatialAttrCount(dict()), 2);
  EXPECT_EQ(Dict_GetSpatialAttr(0, dict()), attr("POSACC"));
  EXPECT_EQ(Dict_GetSpatialAttr(1, dict()), -1);  // names no item
}

TEST_F(DictLookups, IndexedValuesOutsideTheirListGiveTheDefault) {
  EXPECT_EQ(Dict_GetPatternValue(2, dict()), -1);
  EXPECT_EQ(Dict_GetPatternValue(-1, dict()), -1);
  EXPECT_STREQ(Dict_GetPattern(5, dict()), "");
  EXPECT_EQ(Dict_GetDefaultListValue(1, dict()), -1);
  // The answer is the same -1 that position 1 gives for a name without an item, so a caller who
  // must tell the two apart has to ask for the count.
  EXPECT_EQ(Dict_GetSpatialAttr(2, dict()), -1);
}

TEST(DictLookupDefaults, EveryLookupOfANullHandleGivesItsDefault) {
  const DictHandle* none = nullptr;
  EXPECT_STREQ(Dict_GetFileTitle(none), "");
  EXPECT_EQ(Dict_GetVersion(none), 0);
  EXPECT_STREQ(Dict_GetTitle(none), "");
  EXPECT_FALSE(Dict_IsCaseSensitive(none));
  EXPECT_STREQ(Dict_GetExchangeEdition(none), "");
  EXPECT_STREQ(Dict_GetProductEdition(none), "");
  EXPECT_STREQ(Dict_GetProductDescription(none), "");
  EXPECT_EQ(Dict_GetProductSpec(none), -1);
  EXPECT_EQ(Dict_GetWriteProfile(none), -1);
  EXPECT_EQ(Dict_GetReadProfile(none), -1);
  EXPECT_EQ(Dict_GetAltVersion(none), -1);
  EXPECT_EQ(Dict_GetPatternCount(none), 0);
  EXPECT_EQ(Dict_GetPatternValue(0, none), -1);
  EXPECT_STREQ(Dict_GetPattern(0, none), "");
  EXPECT_EQ(Dict_GetDefaultListCount(none), 0);
  EXPECT_EQ(Dict_GetSpatialAttrCount(none), 0);
  EXPECT_EQ(Dict_GetSpatialAttr(0, none), -1);
  EXPECT_EQ(Dict_GetListCount(DICT_KEY_VALUES, 0, none), -1);
  EXPECT_EQ(Dict_GetListItem(DICT_KEY_VALUES, 0, 0, none), nullptr);
  EXPECT_EQ(Dict_GetListRef(DICT_KEY_VALUES, 0, 0, none), -1);
  EXPECT_FALSE(Dict_ItemHasKey(DICT_KEY_VALUES, 0, none));
  EXPECT_STREQ(Dict_GetItemTitle(0, none), "");
  // Without a handle there is no code to read, so the answer is the substitute for a class without
  // one: 3 + 15000.
  EXPECT_EQ(Dict_GetItemCode(3, none), 15003);
  EXPECT_STREQ(Dict_GetItemAcronym(0, none), "");
  EXPECT_EQ(Dict_GetItemGroup(0, none), 0);
  EXPECT_EQ(Dict_GetItemValueRef(0, 0, none), 0);
  EXPECT_EQ(Dict_GetObjectCount(none), 0);
  EXPECT_EQ(Dict_GetObjectItem(0, none), -1);
  EXPECT_EQ(Dict_ObjectItemByCode(42, none), -1);
  EXPECT_FALSE(Dict_IsObjectCode(42, none));
  EXPECT_EQ(Dict_FindObjectByAcronym("DEPARE", none), -1);
  EXPECT_EQ(Dict_GetGeometryCount(42, none), 0);
  EXPECT_EQ(Dict_GetGeometry(0, 42, none), 0);
  EXPECT_EQ(Dict_GetObjectAttrCount(0, none), 0);
  EXPECT_EQ(Dict_GetObjectAttr(0, 0, none), 0);
  EXPECT_EQ(Dict_GetAttrCount(none), 0);
  EXPECT_EQ(Dict_GetAttrItem(0, none), -1);
  EXPECT_EQ(Dict_AttrItemByCode(87, none), -1);
  EXPECT_FALSE(Dict_IsAttrCode(87, none));
  EXPECT_EQ(Dict_FindAttrByAcronym("DRVAL1", none), -1);
  EXPECT_EQ(Dict_GetAttrType(0, none), 0);
  EXPECT_EQ(Dict_GetAttrShift(0, none), 0);
  EXPECT_EQ(Dict_GetAttrPrecision(0, none), 0);
  EXPECT_EQ(Dict_GetAttrMin(0, none), DBL_MIN);
  EXPECT_EQ(Dict_GetAttrMax(0, none), DBL_MAX);
  EXPECT_EQ(Dict_GetAttrFormat(0, none), nullptr);
  // Position -1 gives an empty text with or without a handle, while any position that has no name
  // gives null, as the next line shows.
  EXPECT_STREQ(Dict_GetValueName(-1, 0, none), "");
  EXPECT_EQ(Dict_GetValueName(0, 0, none), nullptr);
  EXPECT_EQ(Dict_GetValueCode(0, 0, none), nullptr);
  // This holds just while no agency table is loaded, since a loaded one answers for a null handle
  // too. DictAgencies therefore unloads its table after each test.
  EXPECT_EQ(Dict_GetAgencyCount(none), 0);
  EXPECT_EQ(Dict_GetAgency(0, none), nullptr);
  EXPECT_EQ(Dict_GetAgencyField(DICT_KEY_CODE, 0, none), nullptr);
}

TEST_F(DictLookups, AbsentValuesGiveTheirDefaults) {
  // Both lists must be there or the tree would not open. x and y have no content, so the lookups
  // reach an existing item and find nothing in it.
  Handle bare = open("idcode ListOfAllObjects { x }; idcode ListOfAllAttributes { y }; int2 version 4; x; y;");
  EXPECT_EQ(Dict_GetVersion(bare.get()), 0);  // "version" counts only as int4
  // A handle without a title gives null, whereas a null handle gives an empty text; callers have
  // to expect both.
  EXPECT_EQ(Dict_GetTitle(bare.get()), nullptr);
  EXPECT_STREQ(Dict_GetExchangeEdition(bare.get()), "");
  EXPECT_EQ(Dict_GetProductSpec(bare.get()), -1);
  EXPECT_EQ(Dict_GetPatternCount(bare.get()), 0);
  const std::int16_t y = Dict_FindAttrByAcronym("y", bare.get());
  EXPECT_EQ(Dict_GetAttrMin(y, bare.get()), DBL_MIN);
  EXPECT_EQ(Dict_GetAttrMax(y, bare.get()), DBL_MAX);
  EXPECT_EQ(Dict_GetValueName(0, y, bare.get()), nullptr);
  EXPECT_STREQ(Dict_GetItemTitle(y, bare.get()), "");
}

TEST_F(DictLookups, ByCodeTheLaterOfTwoClassesWins) {
  // DEPARE and SOUNDG both carry 42, and SOUNDG comes later in ListOfAllObjects. The lookup by
  // code leads to SOUNDG, although DEPARE still reports 42 as its own code.
  EXPECT_EQ(Dict_ObjectItemByCode(42, dict()), object("SOUNDG"));
  EXPECT_EQ(Dict_ObjectItemByCode(43, dict()), object("DEPCNT"));
  EXPECT_TRUE(Dict_IsObjectCode(43, dict()));
  EXPECT_FALSE(Dict_IsObjectCode(44, dict()));
  EXPECT_EQ(Dict_AttrItemByCode(113, dict()), attr("NATSUR"));
  // 0xFFFF is no code, and codes beyond the table are not looked up.
  EXPECT_EQ(Dict_ObjectItemByCode(65535, dict()), -1);
  // 70000 does not fit into 16 bits and would become 4464 if cut to them, so the range has to be
  // tested on the full number.
  EXPECT_EQ(Dict_ObjectItemByCode(70000, dict()), -1);
  EXPECT_EQ(Dict_ObjectItemByCode(-1, dict()), -1);
}

TEST_F(DictLookups, AClassWithoutCodeHasItsItemPlus15000) {
  const std::int16_t item = object("LONGNAME");
  ASSERT_GE(item, 0);
  EXPECT_EQ(Dict_GetItemCode(item, dict()), item + 15000);
  // The substitute code works in one direction: an item gives it, but looking it up finds no
  // class.
  EXPECT_FALSE(Dict_IsObjectCode(item + 15000, dict()));
  EXPECT_EQ(Dict_GetItemCode(object("DEPARE"), dict()), 42);
}

TEST_F(DictLookups, AcronymsIgnoreCaseUnlessTheDictionarySaysOtherwise) {
  EXPECT_EQ(object("depare"), object("DEPARE"));
  // The answer is the spelling stored in the dictionary, not the one that was asked for.
  EXPECT_STREQ(Dict_GetItemAcronym(object("depare"), dict()), "DEPARE");
  // The entry "casesensitive" needs no value; being there is enough. SOUNDG and soundg differ in
  // case alone, so a lookup that ignored case would give one item for both.
  Handle strict = open(
      "casesensitive; idcode ListOfAllObjects { DEPARE SOUNDG soundg }; idcode ListOfAllAttributes { }; "
      "DEPARE; SOUNDG; soundg;");
  EXPECT_TRUE(Dict_IsCaseSensitive(strict.get()));
  EXPECT_EQ(Dict_FindObjectByAcronym("depare", strict.get()), -1);
  EXPECT_GE(Dict_FindObjectByAcronym("DEPARE", strict.get()), 0);
  EXPECT_STREQ(Dict_GetItemAcronym(Dict_FindObjectByAcronym("soundg", strict.get()), strict.get()), "soundg");
  EXPECT_STREQ(Dict_GetItemAcronym(Dict_FindObjectByAcronym("SOUNDG", strict.get()), strict.get()), "SOUNDG");
}

TEST_F(DictLookups, LongAcronymsAreFoundByTheFullScanOnly) {
  // Seven letters: no table entry, found whole, in any case.
  EXPECT_GE(attr("SEVENAB"), 0);
  EXPECT_EQ(attr("sevenab"), attr("SEVENAB"));
  // The first six letters of a longer acronym are not enough to find it.
  EXPECT_EQ(attr("SEVENA"), -1);
  EXPECT_GE(object("LONGNAME"), 0);
  // A stored six-letter acronym is found for any longer name that begins with it.
  EXPECT_EQ(object("DEPARE_2"), object("DEPARE"));
  // The rule works one way: DEPARE_2 begins with the stored DEPARE, but DEPAR is shorter than it
  // and finds nothing.
  EXPECT_EQ(object("DEPAR"), -1);
  EXPECT_EQ(object(""), -1);
  EXPECT_EQ(object(nullptr), -1);
  // The name stands in ListOfAllObjects, but no entry defines it, so there is no item to give.
  EXPECT_EQ(object("missing"), -1);
}

TEST_F(DictLookups, ObjectsAndAttributesByPosition) {
  // The count is the length of the list, with "missing" included: five defined classes and one
  // name without an item. A loop over positions must therefore expect -1 before the end.
  EXPECT_EQ(Dict_GetObjectCount(dict()), 6);
  EXPECT_EQ(Dict_GetObjectItem(0, dict()), object("DEPARE"));
  EXPECT_EQ(Dict_GetObjectItem(5, dict()), -1);  // "missing" names no item
  EXPECT_EQ(Dict_GetObjectItem(6, dict()), -1);
  EXPECT_EQ(Dict_GetAttrCount(dict()), 5);
  EXPECT_EQ(Dict_GetAttrItem(2, dict()), attr("OBJNAM"));
}

TEST_F(DictLookups, GeometryKindsByClassCode) {
  EXPECT_EQ(Dict_GetGeometryCount(42, dict()), 0);  // code 42 is SOUNDG now, without geometry
  // DEPCNT writes its geometry as a single value without braces, which counts as a list of one.
  EXPECT_EQ(Dict_GetGeometryCount(43, dict()), 1);
  EXPECT_EQ(Dict_GetGeometry(0, 43, dict()), 4);
  EXPECT_EQ(Dict_GetGeometry(1, 43, dict()), 0);
  EXPECT_EQ(Dict_GetGeometry(0, 999, dict()), 0);
}

TEST_F(DictLookups, AttributesOfAClassRunThroughItsGroups) {
  const std::int16_t depare = object("DEPARE");
  // group_A gives two, group_B one and group_C one. Positions run on from group to group: 0 and 1
  // lie in group_A, 2 in group_B and 3 in group_C, where "missing" still takes up a place.
  ASSERT_EQ(Dict_GetObjectAttrCount(depare, dict()), 4);
  EXPECT_EQ(Dict_GetObjectAttr(0, depare, dict()), attr("DRVAL1"));
  EXPECT_EQ(Dict_GetObjectAttr(1, depare, dict()), attr("NATSUR"));
  EXPECT_EQ(Dict_GetObjectAttr(2, depare, dict()), attr("OBJNAM"));
  EXPECT_EQ(Dict_GetObjectAttr(3, depare, dict()), -1);  // names no item
  // Past the end the answer is 0 and not -1. Since 0 can also be an item number, callers have to
  // keep the position below the count.
  EXPECT_EQ(Dict_GetObjectAttr(4, depare, dict()), 0);   // past the end
  EXPECT_EQ(Dict_GetObjectAttr(-1, depare, dict()), 0);
}

TEST_F(DictLookups, KeyedListsOfItems) {
  const std::int16_t depare = object("DEPARE");
  EXPECT_EQ(Dict_GetListCount(Dict_NameKey("geometry"), depare, dict()), 2);
  // Three answers are kept apart: 0 for an item without that key, -1 for an item number that does
  // not exist, and -2, tested further down, for an item that is not a datum.
  EXPECT_EQ(Dict_GetListCount(Dict_NameKey("absent"), depare, dict()), 0);
  EXPECT_EQ(Dict_GetListCount(Dict_NameKey("geometry"), 999, dict()), -1);
  EXPECT_EQ(Dict_GetListCount(Dict_NameKey("geometry"), -1, dict()), -1);
  EXPECT_EQ(*static_cast<const std::uint8_t*>(Dict_GetListItem(Dict_NameKey("geometry"), 1, depare, dict())), 8);
  EXPECT_EQ(Dict_GetListItem(Dict_NameKey("geometry"), 2, depare, dict()), nullptr);
  // Dict_GetListRef goes one step further than Dict_GetListItem: it turns the name stored in the
  // list into the number of the item it refers to.
  EXPECT_EQ(Dict_GetListRef(DICT_KEY_GROUP_B, 0, depare, dict()), attr("OBJNAM"));
  EXPECT_TRUE(Dict_ItemHasKey(DICT_KEY_TITLE, depare, dict()));
  EXPECT_FALSE(Dict_ItemHasKey(DICT_KEY_GROUP_D, depare, dict()));
  EXPECT_STREQ(Dict_GetItemTitle(depare, dict()), "Depth area");
  EXPECT_EQ(Dict_GetItemValueRef(1, depare, dict()), 5);
  EXPECT_EQ(Dict_GetItemValueRef(2, depare, dict()), 0);
  // The group is a signed byte; read as unsigned it would be 253.
  EXPECT_EQ(Dict_GetItemGroup(object("LONGNAME"), dict()), -3);
  EXPECT_EQ(Dict_GetItemGroup(depare, dict()), 0);
}

// Attribute types are kept by the handle once looked up: every answer, the
// first and those after it, is the type its own dictionary gives, also when
// another dictionary with the same items gives other types.
TEST_F(DictLookups, AttributeTypesStayThoseOfTheirOwnDictionary) {
  std::string changed = kCatalogue;
  const std::string drval1Type = "DRVAL1 { uint2 dx90code 87; byte type 3;";
  // Guards the edit below. If the catalogue's line is ever reworded, this names the cause, where
  // replace would throw for a position that does not exist.
  ASSERT_NE(changed.find(drval1Type), std::string::npos);
  changed.replace(changed.find(drval1Type), drval1Type.size(), "DRVAL1 { uint2 dx90code 87; byte type -5;");
  const Handle other = open(changed);
  ASSERT_TRUE(other);
  const struct {
    const char* acronym;
    int type;       // in kCatalogue
    int otherType;  // in the changed copy
  } cases[] = {
      {"DRVAL1", 3, -5}, {"NATSUR", 2, 2}, {"OBJNAM", 8, 8}, {"SEVENAB", 4, 4}, {"POSACC", 3, 3},
      {"DEPARE", 0, 0},  // an object class has no type
      {"version", 0, 0},
  };
  // The first round looks the types up and the second gets what the handles have kept.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.acronym) + (round == 0 ? " first" : " again"));
      std::int16_t item = attr(c.acronym);
      if (item < 0) item = object(c.acronym);
      // "version" stands in neither list, so it is found by going through the acronyms of the
      // items. The catalogue has 26 top-level entries; the limit of 40 must grow if they ever
      // exceed it.
      for (std::int16_t i = 0; i < 40 && item < 0; ++i)
        if (std::strcmp(Dict_GetItemAcronym(i, dict()), c.acronym) == 0) item = i;
      ASSERT_GE(item, 0);
      EXPECT_EQ(Dict_GetAttrType(item, dict()), c.type);
      // Both handles are asked for the same item in turn. If they shared the kept types, DRVAL1
      // would give the same answer for both instead of 3 and -5.
      EXPECT_EQ(Dict_GetAttrType(item, other.get()), c.otherType);
    }
  }
  // -1 and the two ends of the 16-bit range: a kept type may be looked for only after the item
  // number has been checked.
  for (const std::int16_t outside : {std::int16_t{-1}, std::int16_t{-32768}, std::int16_t{32767}}) {
    EXPECT_EQ(Dict_GetAttrType(outside, dict()), 0) << outside;
    EXPECT_EQ(Dict_GetAttrType(outside, nullptr), 0) << outside;
  }
}

TEST_F(DictLookups, ItemsThatAreNotDatumsHaveNoLists) {
  // The top-level "version" is an item too, but holds a number.
  std::int16_t version = -1;
  for (std::int16_t item = 0; item < 40 && version < 0; ++item)
    if (std::strcmp(Dict_GetItemAcronym(item, dict()), "version") == 0) version = item;
  ASSERT_GE(version, 0);
  // -2 says that the item exists but cannot hold lists, unlike the -1 for an item that does not
  // exist.
  EXPECT_EQ(Dict_GetListCount(DICT_KEY_TITLE, version, dict()), -2);
  EXPECT_EQ(Dict_GetListItem(DICT_KEY_TITLE, 0, version, dict()), nullptr);
}

TEST_F(DictLookups, AttributeDescriptions) {
  const std::int16_t drval1 = attr("DRVAL1");
  EXPECT_EQ(Dict_GetAttrType(drval1, dict()), 3);
  EXPECT_EQ(Dict_GetAttrMin(drval1, dict()), -10.0);
  EXPECT_EQ(Dict_GetAttrMax(drval1, dict()), 100.0);
  EXPECT_EQ(Dict_GetAttrPrecision(drval1, dict()), 10);
  // DRVAL1 gives a type, both limits and a precision but no shift, so this is the default.
  EXPECT_EQ(Dict_GetAttrShift(drval1, dict()), 0);
  const std::int16_t natsur = attr("NATSUR");
  EXPECT_STREQ(Dict_GetValueName(1, natsur, dict()), "clay");
  EXPECT_EQ(Dict_GetValueName(2, natsur, dict()), nullptr);
  EXPECT_STREQ(Dict_GetValueName(-1, natsur, dict()), "");
  // Names and codes are two lists with matching positions: "mud" goes with "1" and "clay" with
  // "2".
  EXPECT_STREQ(Dict_GetValueCode(0, natsur, dict()), "1");
  EXPECT_STREQ(Dict_GetAttrFormat(attr("OBJNAM"), dict()), "%s");
  EXPECT_EQ(Dict_GetAttrFormat(natsur, dict()), nullptr);
}

TEST(DictOpenTree, RefusesTreesWithoutBothListsAndFreesThem) {
  int error = 0;
  EXPECT_EQ(Dict_OpenTree(nullptr, &error), nullptr);
  EXPECT_EQ(error, DICT_OPEN_NO_TREE);
  const std::size_t blocksBefore = platform::win::heapBlockCount(Tool_ProcessHeap());
  // Each source has one of the two lists and defines the item it names, so the absent list is the
  // sole reason for a refusal.
  for (const char* source : {"idcode ListOfAllObjects { a }; a;", "idcode ListOfAllAttributes { a }; a;"}) {
    error = 0;
    // The refused tree has been released by its owner and nothing is returned, so Dict_OpenTree
    // itself must free it. The heap count below would show it otherwise.
    EXPECT_EQ(Dict_OpenTree(compile(source).release(), &error), nullptr) << source;
    EXPECT_EQ(error, DICT_OPEN_NO_TREE) << source;
  }
  EXPECT_EQ(platform::win::heapBlockCount(Tool_ProcessHeap()), blocksBefore);
}

class DictOpenFile : public ScratchFolder {};

TEST_F(DictOpenFile, OpensACompiledFileAndPassesLoaderCodes) {
  Tree tree = compile(kCatalogue);
  std::snprintf(tree->folder, sizeof tree->folder, "%s/", m_folder.c_str());
  std::strcpy(tree->title, "catalogue");
  ASSERT_EQ(Dict_WriteDic(tree.get()), 0);
  // Starts at a value no check expects, so the 0 below proves that a successful open sets the
  // code.
  int error = 99;
  Handle handle(Dict_OpenFile(path("catalogue").c_str(), &error));
  ASSERT_TRUE(handle);
  EXPECT_EQ(error, 0);
  EXPECT_STREQ(Dict_GetFileTitle(handle.get()), "catalogue");
  EXPECT_EQ(Dict_ObjectItemByCode(43, handle.get()), Dict_FindObjectByAcronym("DEPCNT", handle.get()));
  // The loader's codes come through unchanged, so a caller can tell a missing file from a damaged
  // one.
  EXPECT_EQ(Dict_OpenFile(path("absent").c_str(), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(Dict_OpenFile(dataPath("dic_bad_banner.dic").c_str(), &error), nullptr);
  EXPECT_EQ(error, DICT_LOAD_BAD_BANNER);
  // A compiled file without the two lists.
  EXPECT_EQ(Dict_OpenFile(dataPath("tiny.dic").c_str(), &error), nullptr);
  // The file loads without fault and is turned down in the second step, so the code is one of
  // opening and not of loading.
  EXPECT_EQ(error, DICT_OPEN_NO_TREE);
}

// A loaded agency table serves every handle, and a null one as well, so it would outlive the test
// that loaded it. Unloading in TearDown also covers a test that stops at a failed ASSERT.
class DictAgencies : public ScratchFolder {
 protected:
  void TearDown() override {
    Dict_LoadAgencyTable(nullptr, nullptr);
    ScratchFolder::TearDown();
  }
};

TEST_F(DictAgencies, TheHandlesListServesUntilATableIsLoaded) {
  Handle dict = open(kCatalogue);
  ASSERT_EQ(Dict_GetAgencyCount(dict.get()), 2);
  // The agencies come in key order and not in source order, so the expected first name is worked
  // out from the two keys.
  EXPECT_STREQ(Dict_GetAgency(0, dict.get())->name, Dict_NameKey("AA") < Dict_NameKey("BB") ? "AA" : "BB");
  EXPECT_EQ(Dict_GetAgency(2, dict.get()), nullptr);

  std::FILE* f = std::fopen(path("Agencies.shm").c_str(), "wb");
  std::fputs("Agencies { RU { uint2 dx90code 420; } }\n", f);
  std::fclose(f);
  char error[DICT_ERROR_TEXT_SIZE] = "";
  // The path is in capitals while the file on disk is Agencies.shm, so the lookup must ignore case
  // for source files too. The .shm file is compiled on the way; no compiled copy exists.
  ASSERT_EQ(Dict_LoadAgencyTable(path("AGENCIES.SHM").c_str(), error), 0) << error;
  // The loaded table replaces the handle's own list and is not added to it: 1 and not 3.
  EXPECT_EQ(Dict_GetAgencyCount(dict.get()), 1);
  EXPECT_EQ(Dict_GetAgencyCount(nullptr), 1);
  EXPECT_STREQ(Dict_GetAgency(0, nullptr)->name, "RU");
  EXPECT_EQ(*static_cast<const std::uint16_t*>(Dict_GetAgencyField(DICT_KEY_CODE, 0, nullptr)), 420);
  EXPECT_EQ(Dict_GetAgencyField(DICT_KEY_TITLE, 0, nullptr), nullptr);

  // A null path unloads the table and counts as success, after which the handle's own two agencies
  // are back.
  EXPECT_EQ(Dict_LoadAgencyTable(nullptr, nullptr), 0);
  EXPECT_EQ(Dict_GetAgencyCount(dict.get()), 2);
}

TEST_F(DictAgencies, FailuresReportTheCompilerOrLoaderMessage) {
  char error[DICT_ERROR_TEXT_SIZE] = "";
  // A file that cannot be loaded returns the loader's code, here 2 for ENOENT, and the message is
  // made from that number. A source that does not compile returns 1 and passes on the compiler's
  // text.
  EXPECT_EQ(Dict_LoadAgencyTable(path("missing.dic").c_str(), error), 2);
  EXPECT_STREQ(error, "errorcode 2");
  std::FILE* f = std::fopen(path("bad.shm").c_str(), "wb");
  std::fputs("Agencies {\n", f);
  std::fclose(f);
  EXPECT_EQ(Dict_LoadAgencyTable(path("bad.shm").c_str(), error), 1);
  EXPECT_STREQ(error, "(1): Unexpected end of file");
  // Neither failed load leaves a table behind, so a null handle has no agencies.
  EXPECT_EQ(Dict_GetAgencyCount(nullptr), 0);
}

}  // namespace
}  // namespace dictionary_test
