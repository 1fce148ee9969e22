/*
 * Builds small yard graphs through the Create call and checks what is refused, how lengths are
 * scaled and how the direction words are packed. The traits struct answers the maker's questions
 * from tables that a test alters before calling Create. A null result means refusal, and the alarm
 * passed along collects the text, if there is one. With n edge slots, the word of signed edge e is
 * found at index n + e.
 */
#include "kwlib/route/yard_graph.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Traits answering from tables; a word gets `entriesPerWord` ordinary
// entries naming +1 unless the table says otherwise.
struct TableTraits : jRgYardGraphMakerTraits {
  // Slots, counting slot 0, so 3 means the edges 1 and 2 that the length table names.
  std::uint32_t edges = 3;
  std::map<std::uint32_t, std::uint32_t> lengths{{1, 10}, {2, 20}};
  std::uint32_t entriesPerWord = 1;
  std::vector<std::uint8_t> classes{4};
  std::uint32_t edgeCount() override { return edges; }
  std::uint32_t edgeLength(std::uint32_t edge) override { return lengths.count(edge) ? lengths[edge] : 0; }
  std::uint32_t directionWord(std::int32_t, std::uint32_t* entries) override {
    // Edge numbers are stored with n added, so +1 becomes 4 when there are three slots.
    for (std::uint32_t k = 0; k < entriesPerWord; ++k) entries[k] = edges + 1;
    // The entry count sits in bits 24 to 26, so a word can name at most seven entries.
    return entriesPerWord << 24;
  }
  std::vector<std::uint8_t> classValues() override { return classes; }
};

// The prefix records the severity, so a test comparing whole lines also notices an error reported
// as a warning.
struct YardMessages : KwAlarm {
  std::vector<std::string> lines;
  void report(const char* text, bool warning) override { lines.push_back((warning ? "W " : "E ") + std::string(text)); }
};

// Seven entries per word make 7, 14, 21 and then 28, which passes the 24 places of three slots at
// the fourth word, that of edge 2. With 0x100001 slots the highest index is 2n - 1 = 0x200001,
// which needs 22 bits.
TEST(YardGraph, GraphsThatCannotBeStoredAreRefused) {
  struct Case {
    const char* name;
    void (*change)(TableTraits&);
    const char* message;  // null: refused without a message
  } cases[] = {
      {"one edge slot", [](TableTraits& t) { t.edges = 1; }, nullptr},
      {"no length", [](TableTraits& t) { t.lengths.clear(); }, nullptr},
      {"no length value", [](TableTraits& t) { t.lengths[2] = 0xFFFFFFFF; }, nullptr},
      {"nine classes", [](TableTraits& t) { t.classes.assign(9, 1); }, nullptr},
      {"entries past their area", [](TableTraits& t) { t.entriesPerWord = 7; },
       "E too many yard entries at edge #2"},
      {"edge numbers past 21 bits", [](TableTraits& t) { t.edges = 0x100001; }, "E too many yard edges 1048577"},
  };
  for (const Case& c : cases) {
    TableTraits traits;
    c.change(traits);
    YardMessages messages;
    EXPECT_EQ(jRgYardGraph::Create(traits, RouteMapIdentity{}, &messages), nullptr) << c.name;
    EXPECT_EQ(messages.lines, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.name;
  }
  // Four words of six entries fill the 8 entries per edge slot of three
  // slots exactly.
  TableTraits full;
  full.entriesPerWord = 6;
  const auto graph = jRgYardGraph::Create(full, RouteMapIdentity{});
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->entryCount(), 24u);
}

// The expected divisor is the longest length over 0xFFFF, rounded up: 0x1FFFE gives exactly 2,
// while 0x1FFFF gives 3 and is stored as 131071 / 3 = 43690 = 0xAAAA. All lengths share the
// divisor and lose their remainder, so the 5 of edge 2 becomes 1 with divisor 3 and 0 with 0x8001.
TEST(YardGraph, LengthsAreDividedOnceTheLongestPassesSixteenBits) {
  struct Case {
    std::uint32_t longest;
    std::uint16_t divisor;
    std::uint32_t stored;
  } cases[] = {{0xFFFF, 1, 0xFFFF}, {0x10000, 2, 0x8000}, {0x1FFFE, 2, 0xFFFF}, {0x1FFFF, 3, 0xAAAA},
               {0x80000000, 0x8001, 0xFFFE}};
  for (const Case& c : cases) {
    TableTraits traits;
    traits.lengths = {{1, c.longest}, {2, 5}};
    const auto graph = jRgYardGraph::Create(traits, RouteMapIdentity{});
    ASSERT_NE(graph, nullptr) << c.longest;
    EXPECT_EQ(graph->divisor(), c.divisor) << c.longest;
    EXPECT_EQ(graph->length(1), c.stored) << c.longest;
    EXPECT_EQ(graph->length(2), 5u / c.divisor) << c.longest;
  }
}

// Entry places are handed out in index order: word 1 (edge -2) takes 0 and 1, word 2 (edge -1)
// takes none but still gets the next place, 2, word 4 takes 2 and 3, and word 5 takes 4 and 5. The
// place is stored from bit 2 up, over whatever the traits returned there.
TEST(YardGraph, WordsKeepTheirFlagsCountAndClassAndGetTheirEntryIndex) {
  struct Traits : TableTraits {
    std::uint32_t directionWord(std::int32_t signedEdge, std::uint32_t* entries) override {
      if (signedEdge == -1) return 0xFFFFFFFF & ~(7u << 24);  // no entries, every other bit set
      entries[0] = 0x00200005;
      entries[1] = 0x7E000009;
      return 2u << 24 | 5u << 27 | kYardWordJunction;
    }
  } traits;
  const auto graph = jRgYardGraph::Create(traits, RouteMapIdentity{7, 1, 0, 3});
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->word(0), 0u);
  EXPECT_EQ(graph->word(3), 0u) << "word n";
  EXPECT_EQ(graph->word(2), 0x38000003u | 2u << 2) << "-1: flags and class kept, no entries";
  EXPECT_EQ(graph->word(1), 2u << 24 | 5u << 27 | kYardWordJunction);
  EXPECT_EQ(graph->word(4), 2u << 24 | 5u << 27 | kYardWordJunction | 2u << 2);
  EXPECT_EQ(YardWord_First(graph->word(5)), 4u);
  EXPECT_EQ(graph->entryCount(), 6u);
  EXPECT_EQ(graph->entry(5), 0x7E000009u);
  KwIo::CBinStreamUCharVec stream;
  ASSERT_TRUE(graph->Write(&stream));
  const auto& bytes = stream.bytes();
  // 30 equals three 16-bit lengths and six 32-bit words, 24 the six entries. In the last 14 bytes
  // a count of 1 and the class 4 are followed by seven bytes of 10; the final four bytes are not
  // compared.
  ASSERT_EQ(bytes.size(), 27u + 30 + 24 + 14);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 14, bytes.end() - 4),
            (std::vector<std::uint8_t>{1, 4, 10, 10, 10, 10, 10, 10, 10, 0}));
}

}  // namespace
