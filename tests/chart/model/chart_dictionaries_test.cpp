// The shared dictionary list, the dictionaries of a feature table and the
// agency lookups, on the S-57 edition 3 dictionary compiled at test time.

#include "chart/model/chart_dictionaries.h"

#include <gtest/gtest.h>

#include "chart/model/feature_table.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_handle.h"
#include "tests/chart/dictionary_fixture.h"

namespace {

using chart::test::S57Dictionary;

class ChartDictionaries : public S57Dictionary {};

std::int32_t listedUses(const DictHandle* dictionary) {
  for (ChDictionaryNode* node = ch_FirstLoadedDictionary(); node; node = node->next) {
    if (node->dictionary == dictionary) return node->useCount;
  }
  return 0;
}

TEST_F(ChartDictionaries, LoadsOnceAndSharesByTitle) {
  DictHandle* first = ch_LoadDictionary(dicPath().c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(listedUses(first), 1);
  EXPECT_STREQ(Dict_GetFileTitle(first), "S57_3Eng");
  // A path ending in the file name and the bare name in other letters are
  // the same dictionary.
  EXPECT_EQ(ch_LoadDictionary("s57_3eng"), first);
  EXPECT_EQ(ch_LoadDictionary((folder() / "S57_3ENG.DIC").c_str()), first);
  EXPECT_EQ(listedUses(first), 3);
  EXPECT_EQ(ch_DictionaryCount(), 1);
  EXPECT_EQ(ch_DictionaryAt(0), first);
  EXPECT_EQ(ch_DictionaryAt(1), nullptr);
  EXPECT_EQ(ch_FindDictionary("S57_3ENG"), first);
  EXPECT_EQ(listedUses(first), 3);  // finding counts no use

  // Unloading keeps the extension, so it names no listed dictionary.
  EXPECT_EQ(ch_UnloadDictionary("S57_3Eng.dic"), 2);
  EXPECT_EQ(ch_FindDictionary("S57_3Eng.dic"), nullptr);
  EXPECT_EQ(ch_UnloadDictionary("x\\y\\S57_3Eng"), 0);
  EXPECT_EQ(ch_UnloadDictionary("S57_3Eng"), 0);
  EXPECT_EQ(listedUses(first), 1);
  EXPECT_EQ(ch_UnloadDictionary("S57_3Eng"), 0);
  EXPECT_EQ(ch_DictionaryCount(), 0);
  EXPECT_EQ(ch_UnloadDictionary("S57_3Eng"), 2);
}

TEST_F(ChartDictionaries, MissingFileLeavesTheListAlone) {
  EXPECT_EQ(ch_LoadDictionary((folder() / "nothing").c_str()), nullptr);
  EXPECT_EQ(ch_DictionaryCount(), 0);
}

TEST_F(ChartDictionaries, AddedDictionaryIsListedOnce) {
  int error = 0;
  DictHandle* own = Dict_OpenFile(dicPath().c_str(), &error);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(ch_AddDictionary(own), own);
  EXPECT_EQ(ch_AddDictionary(own), own);
  EXPECT_EQ(listedUses(own), 2);
  EXPECT_EQ(ch_LoadDictionary("S57_3Eng"), own);
  EXPECT_EQ(ch_AddDictionary(nullptr), nullptr);
  ch_UnloadAllDictionaries(nullptr);  // closes it whatever its uses
  EXPECT_EQ(ch_FirstLoadedDictionary(), nullptr);
}

TEST_F(ChartDictionaries, ByVersionLoadsTheStandardDictionary) {
  DictHandle* dictionary = ch_DictionaryById(3);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(Dict_GetVersion(dictionary), 3);
  EXPECT_EQ(ch_DictionaryById(3), dictionary);  // now listed: no further use
  EXPECT_EQ(listedUses(dictionary), 1);
  EXPECT_EQ(ch_DictionaryById(7), nullptr);
  EXPECT_EQ(ch_DictionaryById(2), nullptr);  // S57_2Eng is not installed here
}

TEST_F(ChartDictionaries, AgenciesBothWays) {
  EXPECT_EQ(ch_AgencyCode("AR"), 1);
  EXPECT_EQ(ch_AgencyCode("ca"), 50);
  EXPECT_EQ(ch_AgencyCode("CAnada"), 50);  // the first two characters count
  EXPECT_EQ(ch_AgencyCode("Q?"), -1);
  const char* acronym = ch_AgencyAcronym(530);
  EXPECT_STREQ(acronym, "AE");
  EXPECT_STREQ(ch_AgencyAcronym(60000), "??");
  // The lookups hold the dictionary only while they run; the text stays.
  EXPECT_EQ(ch_DictionaryCount(), 0);
  EXPECT_STREQ(acronym, "AE");
  // A dictionary already listed stays listed with its own uses.
  DictHandle* held = ch_LoadDictionary(dicPath().c_str());
  EXPECT_STREQ(ch_AgencyAcronym(10), "AU");
  EXPECT_EQ(listedUses(held), 1);
}

TEST_F(ChartDictionaries, WithoutTheAgencyDictionary) {
  platform::win::setProgramFolderForTesting(folder() / "empty");
  EXPECT_EQ(ch_AgencyCode("AR"), -1);
  EXPECT_STREQ(ch_AgencyAcronym(1), "??");
}

TEST_F(ChartDictionaries, TableDictionariesAndTheirUse) {
  DictHandle* dictionary = ch_LoadDictionary(dicPath().c_str());
  ASSERT_NE(dictionary, nullptr);
  ChFeatureTable* table = ch_CreateFeatureTable();
  EXPECT_EQ(ch_AddChartDictionary(table, dictionary), 0);
  EXPECT_EQ(ch_AddChartDictionary(table, dictionary), 0);
  EXPECT_EQ(table->dictionaryCount, 1);
  EXPECT_EQ(ch_AddChartDictionary(nullptr, dictionary), 0);
  EXPECT_EQ(ch_ChartDictionary(table, 0), dictionary);
  EXPECT_EQ(ch_ChartDictionary(table, 1), nullptr);
  EXPECT_EQ(ch_ChartDictionary(table, -1), nullptr);

  EXPECT_EQ(ch_ChartDictionaryIndex(table, 3), -1);  // listed but used by no feature
  EXPECT_EQ(ch_UsedDictionaryIds(table, nullptr), 1);
  std::int32_t ids[4] = {};
  EXPECT_EQ(ch_UsedDictionaryIds(table, ids), 0);

  ChFeature* record = ch_CreateFeature(43, table, dictionary);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ch_GetFeatureDictIndex(record), 0);
  EXPECT_EQ(ch_ChartDictionaryIndex(table, 3), 0);
  EXPECT_EQ(ch_ChartDictionaryIndex(table, 0), -1);
  EXPECT_EQ(ch_ChartDictionaryIndex(table, 2), -1);
  EXPECT_EQ(ch_UsedDictionaryIds(table, ids), 1);
  EXPECT_EQ(ids[0], 3);
  ch_DestroyFeatureTable(table);
  EXPECT_EQ(listedUses(dictionary), 1);  // destroying a table releases nothing
}

}  // namespace
