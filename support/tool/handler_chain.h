#pragma once
// Handler chains: named handlers ordered by priority that one call passes an
// int argument through. The chain gives the argument no meaning; it fixes the
// call order, tells each handler when it joins (argument -1, previous result
// -3) and leaves (argument -2, previous result -1), and lets a handler that
// returns -2 ask the chain's dispatcher how to go on.
//
// A chain belongs to one owner (a chart handle) that serialises all calls.

#include <cstdarg>

#include "support/tool/tool_heap.h"

struct ToolChainNode;

// (context, user data, argument, previous result, status word) → result.
using ToolChainHandler = int (*)(void* context, void* userData, int argument, int previousResult, int* status);

// What a dispatcher sees of the call: the int argument and the variable
// arguments after it. Each dispatcher call gets a fresh copy of `more`, so it
// may read it with va_arg freely.
struct ToolChainArgs {
  int argument;
  va_list more;
};

// Answers: 0 stop with the node's status word, 1 go on with the next node,
// 2 call the same handler again, 3 restart from the first node; anything else
// stops the call with 4014.
using ToolChainDispatcher = int (*)(void* context, ToolChainArgs* args, ToolChainNode* node);

inline constexpr int TOOL_CHAIN_ASK_DISPATCHER = -2;  // handler result that asks the dispatcher
inline constexpr int TOOL_CHAIN_JOIN = -1;            // argument of the join notice
inline constexpr int TOOL_CHAIN_JOIN_PREVIOUS = -3;
inline constexpr int TOOL_CHAIN_LEAVE = -2;           // argument of the leave notice
inline constexpr int TOOL_CHAIN_LEAVE_PREVIOUS = -1;

struct ToolChainNode {
  char* name;      // the chain's copy; compared case-sensitively
  int priority;
  int status;      // 0 on joining; the handler may write it
  void* userData;
  ToolChainHandler handler;
  ToolChainNode* next;
};

// Nodes are in descending priority, equal priorities in the order added, and
// names are unique within the chain.
struct ToolHandlerChain {
  ToolHeap* heap;       // holds the record and every node
  int ownHeap;          // 1 when the chain created the heap itself
  int lastError;
  ToolChainNode* first;
  ToolChainDispatcher dispatcher;  // the default answers 0
};

// With a heap the chain lives on it; with null it makes a serialised heap of
// its own (10240 bytes initially, growable). Null when out of memory.
ToolHandlerChain* Tool_ChainCreate(ToolHeap* heap);
// 0 (also when the name is already there: nothing is added), 4001, 4003.
// The new handler is told it joined before it is linked in.
int Tool_ChainAdd(ToolHandlerChain* chain, const char* name, ToolChainHandler handler, void* userData,
                  int priority);
// 0, 4001, 4002. The handler is told it leaves after it is unlinked.
int Tool_ChainRemove(ToolHandlerChain* chain, const char* name);
// 0, 4001, 4002.
int Tool_ChainSetData(ToolHandlerChain* chain, const char* name, void* userData);
// The node of that name, or null.
ToolChainNode* Tool_ChainFind(ToolHandlerChain* chain, const char* name);
// Calls every handler in order with (context, its user data, argument, the
// previous handler's result, its status word). The variable arguments after
// `argument` are handed to the dispatcher only. Returns 0 when the nodes are
// exhausted, the asking node's status word when the dispatcher stops, 4014
// for a dispatcher answer outside 0 to 3, 4001 for a null chain.
int Tool_ChainCall(ToolHandlerChain* chain, void* context, int argument, ...);
// Tells every handler it leaves, in chain order, then frees everything.
// 0 or 4001.
int Tool_ChainDestroy(ToolHandlerChain* chain);
