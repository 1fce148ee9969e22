#include "kwlib/array/name_table.h"

#include <gtest/gtest.h>

namespace {

struct Table : cNameTable {
  Table() { cNameTable_Init(this, 4, 16); }
  ~Table() { cNameTable_Free(this); }
};

TEST(NameTable, FindsNamesWithoutRegardToCaseAfterSorting) {
  Table table;
  const std::int32_t zeta = cNameTable_Add(&table, "zeta", 1);
  cNameTable_Add(&table, "Ab", 2);
  cNameTable_Add(&table, "\xEC\xEE\xF1\xEA\xE2\xE0", 3);  // "москва" in code page 1251
  cNameTable_Add(&table, "beta", 4);
  EXPECT_EQ(zeta, 0);
  cNameTable_Sort(&table);

  std::uint32_t offset = 99, index = 99;
  EXPECT_EQ(cNameTable_Find(&table, "AB", &offset, &index), 2);
  EXPECT_STREQ(cNameTable_GetName(&table, offset), "Ab");
  EXPECT_EQ(index, 0u);  // "AB" sorts first
  EXPECT_EQ(cNameTable_Find(&table, "\xCC\xCE\xD1\xCA\xC2\xC0", nullptr, nullptr), 3);  // "МОСКВА"
  EXPECT_EQ(cNameTable_Find(&table, "ZETA", nullptr, nullptr), 1);

  offset = index = 77;
  EXPECT_EQ(cNameTable_Find(&table, "gamma", &offset, &index), -1);
  EXPECT_EQ(offset, 77u);
  EXPECT_EQ(index, 77u);
  EXPECT_EQ(cNameTable_GetName(&table, table.namePool.count), nullptr);
}

TEST(NameTable, CaseSensitiveTablesTellLettersApart) {
  Table table;
  table.caseSensitive = 1;
  cNameTable_Add(&table, "ab", 1);
  cNameTable_Add(&table, "AB", 2);
  cNameTable_Sort(&table);
  EXPECT_EQ(cNameTable_Find(&table, "ab", nullptr, nullptr), 1);
  EXPECT_EQ(cNameTable_Find(&table, "AB", nullptr, nullptr), 2);
  EXPECT_EQ(cNameTable_Find(&table, "Ab", nullptr, nullptr), -1);
}

}  // namespace
