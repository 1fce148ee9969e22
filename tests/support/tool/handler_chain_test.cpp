/*
 * Drives a chain of named handlers with recording probes and compares what the probes saw with
 * what the chain returned. A probe logs its call before anything else, notices included, and then
 * answers from a script, so the log gives both the order of calls and the value passed from one
 * handler to the next. The fixture holds one chain on its own heap, while the dispatcher and heap
 * tests build their own chains. Probes and logs must outlive the chain that points to them,
 * because destroying a chain still calls the handlers left in it.
 */
#include "support/tool/handler_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/win/heap.h"

namespace {

// One call a handler saw.
struct Seen {
  std::string name;
  void* context;
  int argument;
  // Result of the handler called before; the notices carry fixed values here instead, -3 on
  // joining and -1 on leaving.
  int previous;
};

// A handler's user data: it logs every call and answers from a script.
struct Probe {
  std::string name;
  std::vector<Seen>* log;
  std::vector<int> answers;  // answers to calls (not to notices); the last repeats
  int status = 0;            // written to the status word on every call
  int calls = 0;
};

int probeHandler(void* context, void* userData, int argument, int previous, int* status) {
  auto* probe = static_cast<Probe*>(userData);
  probe->log->push_back({probe->name, context, argument, previous});
  // Notices leave before the script is touched, so joining does not use up the first answer and
  // the status word stays unwritten.
  if (argument == TOOL_CHAIN_JOIN || argument == TOOL_CHAIN_LEAVE) return 0;
  *status = probe->status;
  if (probe->answers.empty()) return 0;
  // The index stops at the last answer: with {-2, 5} the calls answer -2, 5, 5 and so on.
  const std::size_t at = std::min<std::size_t>(probe->calls++, probe->answers.size() - 1);
  return probe->answers[at];
}

// The dispatcher under test answers this and records what it was given.
int g_dispatcherAnswer = 0;
struct DispatcherSaw {
  void* context = nullptr;
  int argument = 0;
  int extra = 0;
  ToolChainNode* node = nullptr;
} g_dispatcherSaw;

// Takes one int from the variable arguments, so a call that reaches this dispatcher must pass an
// int after the argument.
int scriptedDispatcher(void* context, ToolChainArgs* args, ToolChainNode* node) {
  g_dispatcherSaw = {context, args->argument, va_arg(args->more, int), node};
  return g_dispatcherAnswer;
}

class HandlerChain : public ::testing::Test {
 protected:
  // A null heap makes the chain create and own one, so no heap has to be released here.
  void SetUp() override { m_chain = Tool_ChainCreate(nullptr); }
  void TearDown() override {
    // Destroying sends leave notices to the probes, which works because the fixture's members are
    // still alive at this point. A test that destroys the chain itself must set m_chain to null.
    if (m_chain) Tool_ChainDestroy(m_chain);
  }
  Probe* probe(const std::string& name, std::vector<int> answers = {}) {
    m_probes.push_back(Probe{name, &m_log, std::move(answers)});
    return &m_probes.back();
  }
  // Makes a probe even when the chain already has the name, so positions in m_probes follow the
  // calls to add, not the nodes in the chain.
  int add(const std::string& name, int priority, std::vector<int> answers = {}) {
    return Tool_ChainAdd(m_chain, name.c_str(), probeHandler, probe(name, std::move(answers)), priority);
  }
  // Walks the nodes directly, which shows the order without calling a handler.
  std::vector<std::string> order() const {
    std::vector<std::string> names;
    for (const ToolChainNode* node = m_chain->first; node; node = node->next) names.push_back(node->name);
    return names;
  }
  // Names come from the probes, not from the nodes, so swapped user data shows up here.
  std::vector<std::string> calls() const {
    std::vector<std::string> names;
    for (const Seen& seen : m_log)
      if (seen.argument != TOOL_CHAIN_JOIN && seen.argument != TOOL_CHAIN_LEAVE) names.push_back(seen.name);
    return names;
  }

  ToolHandlerChain* m_chain = nullptr;
  std::vector<Seen> m_log;
  std::deque<Probe> m_probes;  // stable addresses for the user data
};

TEST_F(HandlerChain, KeepsDescendingPriorityAndAdditionOrder) {
  ASSERT_NE(m_chain, nullptr);
  EXPECT_EQ(add("A", 40), 0);
  EXPECT_EQ(add("B", 40), 0);
  EXPECT_EQ(add("C", 20000), 0);
  EXPECT_EQ(add("D", -5), 0);
  EXPECT_EQ(add("A", 99999), 0);  // already there: nothing changes, no notice
  EXPECT_EQ(order(), (std::vector<std::string>{"C", "A", "B", "D"}));
  // Four join notices for five calls to add, as the second "A" was not added.
  EXPECT_EQ(m_log.size(), 4u);

  // Drops the join notices, whose context is the node and would fail the checks in the loop.
  m_log.clear();
  int context = 0;
  EXPECT_EQ(Tool_ChainCall(m_chain, &context, 1001), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"C", "A", "B", "D"}));
  for (const Seen& seen : m_log) {
    EXPECT_EQ(seen.context, &context);
    EXPECT_EQ(seen.argument, 1001);
  }
}

TEST_F(HandlerChain, HandlersPassTheirResultOnAndTheCallEndsWithZero) {
  add("first", 2, {11});
  add("second", 1, {22});
  EXPECT_EQ(Tool_ChainCall(m_chain, nullptr, 5), 0);
  ASSERT_EQ(m_log.size(), 4u);
  // Entries 0 and 1 are the join notices, so the calls start at 2. The first handler gets 0, the
  // second gets the 11 before it, and the final 22 is not returned.
  EXPECT_EQ(m_log[2].previous, 0);
  EXPECT_EQ(m_log[3].previous, 11);

  ToolHandlerChain* empty = Tool_ChainCreate(nullptr);
  EXPECT_EQ(Tool_ChainCall(empty, nullptr, 5), 0);
  EXPECT_EQ(Tool_ChainDestroy(empty), 0);
}

TEST_F(HandlerChain, JoinAndLeaveNoticesComeOnceWithTheNodeAsContext) {
  add("UserLoader", 40);
  ToolChainNode* node = Tool_ChainFind(m_chain, "UserLoader");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(m_log.size(), 1u);
  EXPECT_EQ(m_log[0].context, node);
  // Plain numbers instead of the constants, so a changed value of a notice code fails here.
  EXPECT_EQ(m_log[0].argument, -1);
  EXPECT_EQ(m_log[0].previous, -3);

  EXPECT_EQ(Tool_ChainRemove(m_chain, "UserLoader"), 0);
  ASSERT_EQ(m_log.size(), 2u);
  // The node has been removed by now; its address is compared but not followed.
  EXPECT_EQ(m_log[1].context, node);
  EXPECT_EQ(m_log[1].argument, -2);
  EXPECT_EQ(m_log[1].previous, -1);
  EXPECT_EQ(Tool_ChainRemove(m_chain, "UserLoader"), 4002);
  EXPECT_EQ(m_chain->lastError, 4002);

  // Destroying tells every remaining handler, in chain order.
  add("low", 1);
  add("high", 2);
  // Leaves just the notices that destroying sends.
  m_log.clear();
  EXPECT_EQ(Tool_ChainDestroy(m_chain), 0);
  // Keeps TearDown from destroying the chain a second time.
  m_chain = nullptr;
  ASSERT_EQ(m_log.size(), 2u);
  EXPECT_EQ(m_log[0].name, "high");
  EXPECT_EQ(m_log[1].name, "low");
  EXPECT_EQ(m_log[1].argument, -2);
  EXPECT_EQ(m_log[1].previous, -1);
}

// An answer of -2 brings in the dispatcher. The default one ends the call with the handler's
// status word, which becomes both the result and lastError, and "after" is not reached.
TEST_F(HandlerChain, DefaultDispatcherStopsWithTheStatusWord) {
  add("asks", 2, {-2});
  add("after", 1);
  // Index 0 is "asks", the first probe added. Setting the status after joining is early enough,
  // since notices do not write it.
  m_probes[0].status = 77;
  EXPECT_EQ(Tool_ChainCall(m_chain, nullptr, 3), 77);
  EXPECT_EQ(m_chain->lastError, 77);
  EXPECT_EQ(calls(), std::vector<std::string>{"asks"});
}

TEST_F(HandlerChain, EveryDispatcherAnswer) {
  struct Case {
    int answer;
    int result;
    std::vector<std::string> calls;
  };
  // For answer 3, A gives 1, B gives -2 and the walk restarts; A repeats 1, B now gives 5, C gives
  // 7 and the result is 0. Without B's second answer of 5 it would ask again and the restart would
  // not end.
  const Case cases[] = {
      {0, 42, {"A", "B"}},                  // stop with B's status word
      {1, 0, {"A", "B", "C"}},              // go on
      {2, 0, {"A", "B", "B", "C"}},         // same handler again
      {3, 0, {"A", "B", "A", "B", "C"}},    // from the first node again
      {4, 4014, {"A", "B"}},                // anything else
      {-1, 4014, {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ToolHandlerChain* chain = Tool_ChainCreate(nullptr);
    chain->dispatcher = scriptedDispatcher;
    std::vector<Seen> log;
    Probe a{"A", &log, {1}}, b{"B", &log, {-2, 5}, 42}, cc{"C", &log, {7}};
    Tool_ChainAdd(chain, "A", probeHandler, &a, 30);
    Tool_ChainAdd(chain, "B", probeHandler, &b, 20);
    Tool_ChainAdd(chain, "C", probeHandler, &cc, 10);
    // Join notices go, so the names below are calls alone.
    log.clear();
    g_dispatcherAnswer = c.answer;
    int context = 0;
    EXPECT_EQ(Tool_ChainCall(chain, &context, 1003, 1234), c.result);
    std::vector<std::string> names;
    for (const Seen& seen : log) names.push_back(seen.name);
    EXPECT_EQ(names, c.calls);
    if (c.result != 0) {
      EXPECT_EQ(chain->lastError, c.result);
    }
    EXPECT_EQ(g_dispatcherSaw.context, &context);
    EXPECT_EQ(g_dispatcherSaw.argument, 1003);
    EXPECT_EQ(g_dispatcherSaw.extra, 1234);
    // The record still shows B after C has run, so C's answer of 7 did not reach the dispatcher.
    EXPECT_EQ(g_dispatcherSaw.node, Tool_ChainFind(chain, "B"));
    if (c.answer == 2) {
      EXPECT_EQ(log[2].previous, -2);  // the repeat sees the -2 it gave
    }
    Tool_ChainDestroy(chain);
  }
}

int removeSelf(void* context, void* userData, int argument, int, int*) {
  // Must come first: in a notice the context is the node, and the cast to a chain below would be
  // wrong.
  if (argument == TOOL_CHAIN_JOIN || argument == TOOL_CHAIN_LEAVE) return 0;
  Tool_ChainRemove(static_cast<ToolHandlerChain*>(context), static_cast<const char*>(userData));
  return 0;
}

// The walk has to survive the loss of the node it stands on and still reach "stays". removeSelf
// writes no log, so its own call does not appear in calls().
TEST_F(HandlerChain, HandlerMayRemoveItselfDuringACall) {
  Tool_ChainAdd(m_chain, "once", removeSelf, const_cast<char*>("once"), 10);
  add("stays", 5);
  // The chain is passed twice, the second time as the context through which removeSelf finds it.
  EXPECT_EQ(Tool_ChainCall(m_chain, m_chain, 1), 0);
  EXPECT_EQ(order(), std::vector<std::string>{"stays"});
  EXPECT_EQ(calls(), std::vector<std::string>{"stays"});
}

TEST_F(HandlerChain, ErrorsAndUserData) {
  EXPECT_EQ(Tool_ChainAdd(nullptr, "x", probeHandler, nullptr, 0), 4001);
  EXPECT_EQ(Tool_ChainRemove(nullptr, "x"), 4001);
  EXPECT_EQ(Tool_ChainSetData(nullptr, "x", nullptr), 4001);
  EXPECT_EQ(Tool_ChainFind(nullptr, "x"), nullptr);
  EXPECT_EQ(Tool_ChainCall(nullptr, nullptr, 0), 4001);
  EXPECT_EQ(Tool_ChainDestroy(nullptr), 4001);
  // A null name counts as a name that is not there, unlike a null chain, which gives 4001.
  EXPECT_EQ(Tool_ChainRemove(m_chain, nullptr), 4002);
  EXPECT_EQ(Tool_ChainAdd(m_chain, "no handler", nullptr, nullptr, 1), 4001);
  EXPECT_EQ(m_chain->lastError, 4001);

  add("", 1);  // a null name is stored as the empty name
  // The name is already taken by "", so this succeeds without adding a node. A join notice would
  // make probeHandler follow the null user data.
  EXPECT_EQ(Tool_ChainAdd(m_chain, nullptr, probeHandler, nullptr, 1), 0);
  EXPECT_EQ(order(), std::vector<std::string>{""});
  EXPECT_EQ(Tool_ChainFind(m_chain, "Other"), nullptr);  // names are case-sensitive
  add("other", 1);
  EXPECT_EQ(Tool_ChainFind(m_chain, "Other"), nullptr);

  Probe* replacement = probe("replacement");
  EXPECT_EQ(Tool_ChainSetData(m_chain, "missing", replacement), 4002);
  EXPECT_EQ(m_chain->lastError, 4002);
  EXPECT_EQ(Tool_ChainSetData(m_chain, "other", replacement), 0);
  m_log.clear();
  Tool_ChainCall(m_chain, nullptr, 1);
  // The node is still called "other"; the logged name comes from the probe that replaced its data.
  EXPECT_EQ(calls(), (std::vector<std::string>{"", "replacement"}));
  EXPECT_EQ(Tool_ChainAdd(m_chain, "fresh", probeHandler, replacement, 1), 0);
  EXPECT_EQ(m_chain->lastError, 0);  // a successful add clears it
}

TEST(HandlerChainHeap, OutOfMemoryWhileAddingAddsNothing) {
  ToolHeap* heap = Tool_HeapCreate(0, 256);  // room for the chain and a node or two
  ToolHandlerChain* chain = Tool_ChainCreate(heap);
  ASSERT_NE(chain, nullptr);
  std::vector<Seen> log;
  std::deque<Probe> probes;
  int result = 0, added = 0;
  // The limit of 100 ends the loop even if the heap never fills up. A deque keeps the earlier
  // probes in place while the chain points to them.
  while (result == 0 && added < 100) {
    probes.push_back(Probe{"p" + std::to_string(added), &log, {}});
    result = Tool_ChainAdd(chain, probes.back().name.c_str(), probeHandler, &probes.back(), 0);
    if (result == 0) ++added;
  }
  EXPECT_EQ(result, 4003);
  EXPECT_EQ(chain->lastError, 4003);
  EXPECT_EQ(log.size(), static_cast<std::size_t>(added));  // the failed one was never told it joined
  int nodes = 0;
  for (ToolChainNode* node = chain->first; node; node = node->next) ++nodes;
  EXPECT_EQ(nodes, added);
  EXPECT_EQ(Tool_ChainDestroy(chain), 0);
  // The chain and its nodes were the heap's sole blocks, so nothing may be left, not even from the
  // add that failed.
  EXPECT_EQ(platform::win::heapBlockCount(heap), 0u);
  Tool_HeapDestroy(heap);
}

TEST(HandlerChainHeap, OnACallersHeapTheChainGivesBackEveryBlock) {
  ToolHeap* heap = Tool_HeapCreate(1024, 0);
  // Measured before the chain exists, so the later comparison covers the chain, both nodes and the
  // one removed early.
  const std::size_t before = platform::win::heapBlockCount(heap);
  ToolHandlerChain* chain = Tool_ChainCreate(heap);
  ASSERT_NE(chain, nullptr);
  // With 0 the heap stays the caller's, and destroying the chain leaves it usable for the count
  // below.
  EXPECT_EQ(chain->ownHeap, 0);
  std::vector<Seen> log;
  Probe a{"a", &log, {}}, b{"b", &log, {}};
  Tool_ChainAdd(chain, "a", probeHandler, &a, 1);
  Tool_ChainAdd(chain, "b", probeHandler, &b, 2);
  Tool_ChainRemove(chain, "a");
  EXPECT_EQ(Tool_ChainDestroy(chain), 0);
  EXPECT_EQ(platform::win::heapBlockCount(heap), before);
  Tool_HeapDestroy(heap);

  ToolHandlerChain* own = Tool_ChainCreate(nullptr);
  EXPECT_EQ(own->ownHeap, 1);
  EXPECT_NE(own->heap, nullptr);
  Tool_ChainDestroy(own);
}

}  // namespace
