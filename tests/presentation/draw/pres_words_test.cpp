// Presentation words: records kept once per table set, words made of index
// and kind, values carried in the word, and symbol objects kept by content.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/pres_words.h"
#include "presentation/draw/symbol_objects.h"

namespace {

// Each test gets new tables, so the first record stored in a pool has index 1 and the expected
// words can be written out as index << 8 | kind.
class PresWordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Draw_CreateTables(&m_tables, 25), DRAW_OK); }
  PresTables m_tables;
};

// Records are compared by content. The first line record gets index 1, so its word is 1 * 256 + 2
// = 258, and encoding the same bytes again finds that record instead of adding one.
TEST_F(PresWordsTest, EqualRecordsShareOneWord) {
  const std::uint8_t line[PRES_LINE_SIZE] = {1, 0, 0, 0, 0xFF, 0xFF, 2, 0};
  const std::uint8_t otherLine[PRES_LINE_SIZE] = {2, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(Draw_EncodeLine(&m_tables, line), 258u);
  EXPECT_EQ(Draw_EncodeLine(&m_tables, line), 258u);
  EXPECT_EQ(Draw_EncodeLine(&m_tables, otherLine), 2u << 8 | PRES_KIND_LINE);
  // Each kind has its own pool: the same bytes as a symbol are symbol 1.
  EXPECT_EQ(Draw_EncodeSymbol(&m_tables, line), 1u << 8 | PRES_KIND_SYMBOL);
  const void* stored = Draw_GetRecord(&m_tables, 258);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::memcmp(stored, line, sizeof line), 0);
  // Two line records are stored, so index 3 names none.
  EXPECT_EQ(Draw_GetRecord(&m_tables, 3u << 8 | PRES_KIND_LINE), nullptr);
}

// The size of each pooled kind is probed from both sides: a change in its last byte must make a
// new record, a change one byte further must not. Slots 9 and 10 are absent because they take
// strings and values, which the next test covers.
TEST_F(PresWordsTest, EveryPooledEncoderKeepsItsRecordSize) {
  const struct {
    int slot;
    PresWordKind kind;
    std::size_t size;
  } cases[] = {
      {0, PRES_KIND_SYMBOL, PRES_SYMBOL_SIZE},           {1, PRES_KIND_LINE, PRES_LINE_SIZE},
      {2, PRES_KIND_PATTERN_LINE, PRES_PATTERN_LINE_SIZE}, {3, PRES_KIND_AREA_FILL, PRES_AREA_FILL_SIZE},
      {4, PRES_KIND_SOUNDING_GROUP, PRES_SOUNDING_GROUP_SIZE}, {5, PRES_KIND_TEXT, PRES_TEXT_SIZE},
      {6, PRES_KIND_ARC, PRES_ARC_SIZE},                 {7, PRES_KIND_VECTOR, PRES_VECTOR_SIZE},
      {8, PRES_KIND_TEXT_STYLE, PRES_TEXT_STYLE_SIZE},   {11, PRES_KIND_9, PRES_KIND_9_SIZE},
  };
  for (const auto& c : cases) {
    // Must be longer than the largest record size, since the byte just past the record is written
    // too.
    std::uint8_t record[64] = {};
    // Two records that differ only in their last byte are two records.
    const PresWord first = PresWordEncoders[c.slot](&m_tables, record);
    record[c.size - 1] = 1;
    const PresWord second = PresWordEncoders[c.slot](&m_tables, record);
    EXPECT_EQ(first, 1u << 8 | c.kind) << c.slot;
    EXPECT_EQ(second, 2u << 8 | c.kind) << c.slot;
    // A byte past the record's size is not part of it.
    record[c.size] = 7;
    EXPECT_EQ(PresWordEncoders[c.slot](&m_tables, record), second) << c.slot;
    // Word 0 stands for no record; stored records start at index 1, so their words are never 0.
    EXPECT_EQ(PresWordEncoders[c.slot](&m_tables, nullptr), 0u) << c.slot;
  }
}

TEST_F(PresWordsTest, TextsAndValues) {
  EXPECT_EQ(Draw_EncodeTextString(&m_tables, "Harbour"), 1u << 8 | PRES_KIND_TEXT_STRING);
  EXPECT_EQ(Draw_EncodeTextString(&m_tables, "Pier"), 2u << 8 | PRES_KIND_TEXT_STRING);
  // Slot 9 leads to the same string pool as the direct call, so the string is found again at index
  // 1.
  EXPECT_EQ(PresWordEncoders[9](&m_tables, "Harbour"), 1u << 8 | PRES_KIND_TEXT_STRING);
  EXPECT_STREQ(Draw_GetTextString(&m_tables, 2u << 8 | PRES_KIND_TEXT_STRING), "Pier");
  // Index 2 exists among the strings, but the kind in the word is checked as well.
  EXPECT_EQ(Draw_GetTextString(&m_tables, 2u << 8 | PRES_KIND_LINE), nullptr);

  const std::int32_t five = 5;
  const std::int32_t large = 0x12345678;
  const std::int32_t minusOne = -1;
  // The value sits above the low byte, which holds the kind 0x82: 5 * 256 + 130 = 1410.
  EXPECT_EQ(Draw_EncodeValue(&m_tables, &five), 1410u);
  // No tables are needed here, because the word carries the value itself.
  EXPECT_EQ(PresWordEncoders[10](nullptr, &five), 1410u);
  EXPECT_EQ(Draw_EncodeValue(&m_tables, &large), 0x34567882u);  // the top 8 bits are lost
  // The sign bits fill the upper 24 bits, so -1 becomes 0xFFFFFF above the kind byte.
  EXPECT_EQ(Draw_EncodeValue(&m_tables, &minusOne), 0xFFFFFF82u);
  EXPECT_EQ(Draw_EncodeValue(&m_tables, nullptr), 0u);
}

TEST(PresTablesCreate, RefusesNoTablesAndNoCapacity) {
  PresTables tables;
  EXPECT_EQ(Draw_CreateTables(nullptr, 25), DRAW_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Draw_CreateTables(&tables, 0), DRAW_ERR_BAD_ARGUMENT);
  const std::uint8_t record[PRES_SYMBOL_SIZE] = {};
  // Missing tables give word 0, while tables without a pool still give the kind with index 0,
  // which is 1 for a symbol.
  EXPECT_EQ(Draw_EncodeSymbol(nullptr, record), 0u);
  EXPECT_EQ(Draw_EncodeSymbol(&tables, record), 1u);  // no pool: index 0
}

// A symbol object with a content: equal when type and value are.
class ValueSymbol : public gsObject_t {
 public:
  using gsObject_t::gsObject_t;
  void assign(const gsObject_t& other) override { m_value = other.value(); }
  // The type code is compared too, so an object of another type with the same value stays a
  // separate entry.
  bool equals(const gsObject_t* other) const override {
    return other && other->typeCode() == typeCode() && other->value() == value();
  }
  int typeCode() const override { return 7; }
  // The copy is independent of the original and belongs to whoever receives the pointer.
  std::unique_ptr<gsObject_t> clone() const override { return std::make_unique<ValueSymbol>(value()); }
  // Hands the count back, so a caller can tell that its arguments reached this override and its
  // result came out again.
  int draw(DrawContext*, const void*, int count, std::uint32_t, void*) override { return count; }
};

TEST_F(PresWordsTest, SymbolObjectsAreStoredOncePerContent) {
  const ValueSymbol a(10);
  const ValueSymbol b(20);
  // A separate object with the content of a, so a comparison of addresses would not find it.
  const ValueSymbol alsoA(10);
  EXPECT_EQ(Draw_EncodeSymbolObject(&m_tables, &a), 1u << 8 | PRES_KIND_SYMBOL_OBJECT);
  EXPECT_EQ(Draw_EncodeSymbolObject(&m_tables, &b), 2u << 8 | PRES_KIND_SYMBOL_OBJECT);
  EXPECT_EQ(Draw_EncodeSymbolObject(&m_tables, &alsoA), 1u << 8 | PRES_KIND_SYMBOL_OBJECT);
  EXPECT_EQ(Draw_EncodeSymbolObject(&m_tables, &b), 2u << 8 | PRES_KIND_SYMBOL_OBJECT);
  gsObject_t* stored = Draw_GetSymbolObject(&m_tables, 1);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, &a);  // a copy
  EXPECT_EQ(stored->value(), 10);
  // The 3 comes from ValueSymbol::draw, which shows that the call is passed on to the stored
  // object.
  EXPECT_EQ(Draw_DrawSymbolObject(nullptr, stored, nullptr, 3, 0, nullptr), 3);
  // Index 0 is the placeholder's and is not handed out; 3 is one past the two stored objects.
  for (const int index : {-1, 0, 3}) EXPECT_EQ(Draw_GetSymbolObject(&m_tables, index), nullptr) << index;
  EXPECT_EQ(Draw_EncodeSymbolObject(&m_tables, nullptr), 0u);
}

TEST_F(PresWordsTest, ThePlaceholderAtIndexZeroReportsAnUndefinedSymbol) {
  const CGSUndefined undefined;
  // Equal to the placeholder, and never copied: its word names index 0.
  EXPECT_EQ(Draw_EncodeSymbolObject(&m_tables, &undefined), PRES_KIND_SYMBOL_OBJECT);
  EXPECT_EQ(Draw_GetSymbolObject(&m_tables, 0), nullptr);
  // Drawing the placeholder reports its error through the context, so the context needs a state to
  // keep it in.
  DrawState state;
  DrawContext context;
  context.state = &state;
  CGSUndefined placeholder;
  EXPECT_EQ(Draw_DrawSymbolObject(&context, &placeholder, nullptr, 0, 0, nullptr), DRAW_ERR_UNDEFINED_STYLE);
  EXPECT_EQ(Draw_GetError(&context), DRAW_ERR_UNDEFINED_STYLE);
  EXPECT_EQ(Draw_DrawSymbolObject(&context, nullptr, nullptr, 0, 0, nullptr), DRAW_ERR_NULL);
  EXPECT_FALSE(placeholder.equals(nullptr));
  EXPECT_TRUE(placeholder.equals(&undefined));
  EXPECT_FALSE(placeholder.equals(Draw_GetSymbolObject(&m_tables, 1)));
}

// The error code is kept in the DrawState the context points to. Setting returns the code just
// set, so a routine can record an error and return it in one step; without a context both calls
// return DRAW_ERR_NULL.
TEST(DrawContextErrors, SetAndGetThroughTheState) {
  DrawState state;
  DrawContext context;
  context.state = &state;
  EXPECT_EQ(Draw_SetError(10021, &context), 10021);
  EXPECT_EQ(Draw_GetError(&context), 10021);
  EXPECT_EQ(Draw_SetError(10021, nullptr), DRAW_ERR_NULL);
  EXPECT_EQ(Draw_GetError(nullptr), DRAW_ERR_NULL);
}

}  // namespace
