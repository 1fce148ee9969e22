/*
 * Passes one int argument through a linked list of named handlers, feeding each the result of the
 * one before. The chain record, its nodes and their name copies all come from one heap, so a chain
 * that made its own heap is torn down by destroying that heap, while a chain on a caller's heap is
 * freed block by block. Joining and leaving are announced through the same function pointer that
 * serves ordinary calls. A handler result of -2 hands control to the dispatcher, which decides
 * where the walk continues.
 */
#include "support/tool/handler_chain.h"

#include <cstring>

#include "support/tool/tool_errors.h"

namespace {

constexpr std::size_t kOwnHeapInitialBytes = 10240;

int defaultDispatcher(void*, ToolChainArgs*, ToolChainNode*) { return 0; }

ToolChainNode* findNode(const ToolHandlerChain* chain, const char* name) {
  for (ToolChainNode* node = chain->first; node; node = node->next)
    if (std::strcmp(node->name, name) == 0) return node;
  return nullptr;
}

void notifyLeave(ToolChainNode* node) {
  node->handler(node, node->userData, TOOL_CHAIN_LEAVE, TOOL_CHAIN_LEAVE_PREVIOUS, &node->status);
}

// The name goes first because its pointer is read out of the node.
void freeNode(ToolHeap* heap, ToolChainNode* node) {
  Tool_HeapFree(heap, node->name);
  Tool_HeapFree(heap, node);
}

// After the last node whose priority is at least the new one, so equal
// priorities keep the order in which they were added.
void insertByPriority(ToolHandlerChain* chain, ToolChainNode* node) {
  // Holding the address of a link lets insertion at the head work like any other. With priorities
  // 9, 5, 5, 1 a new 5 stops at the link to the 1 and lands after both older fives.
  ToolChainNode** link = &chain->first;
  while (*link && (*link)->priority >= node->priority) link = &(*link)->next;
  node->next = *link;
  *link = node;
}

}  // namespace

ToolHandlerChain* Tool_ChainCreate(ToolHeap* heap) {
  const bool own = heap == nullptr;
  if (own) heap = Tool_HeapCreateSerialised(kOwnHeapInitialBytes, 0);
  if (!heap) return nullptr;
  auto* chain = static_cast<ToolHandlerChain*>(Tool_HeapAlloc(heap, sizeof(ToolHandlerChain)));
  if (!chain) {
    // Only a heap made here is destroyed; a caller's heap stays.
    if (own) Tool_HeapDestroy(heap);
    return nullptr;
  }
  *chain = ToolHandlerChain{heap, own ? 1 : 0, TOOL_OK, nullptr, defaultDispatcher};
  return chain;
}

int Tool_ChainAdd(ToolHandlerChain* chain, const char* name, ToolChainHandler handler, void* userData,
                  int priority) {
  if (!chain) return TOOL_ERR_NULL;
  chain->lastError = TOOL_OK;
  if (!name) name = "";
  // Tested before the handler, so a known name succeeds even with a null handler, and the existing
  // node keeps its handler, data and priority.
  if (findNode(chain, name)) return TOOL_OK;
  // A node without a handler could never be called or told it leaves.
  if (!handler) return chain->lastError = TOOL_ERR_NULL;

  auto* node = static_cast<ToolChainNode*>(Tool_HeapAlloc(chain->heap, sizeof(ToolChainNode)));
  char* copy = Tool_HeapStrDup(chain->heap, name);
  // Both allocations are tried before this test, so either one may have to be given back.
  if (!node || !copy) {
    if (node) Tool_HeapFree(chain->heap, node);
    if (copy) Tool_HeapFree(chain->heap, copy);
    return chain->lastError = TOOL_ERR_NO_MEMORY;
  }
  *node = ToolChainNode{copy, priority, 0, userData, handler, nullptr};
  // The join notice may replace the node's user data before the first call.
  node->handler(node, node->userData, TOOL_CHAIN_JOIN, TOOL_CHAIN_JOIN_PREVIOUS, &node->status);
  insertByPriority(chain, node);
  return TOOL_OK;
}

int Tool_ChainRemove(ToolHandlerChain* chain, const char* name) {
  if (!chain) return TOOL_ERR_NULL;
  ToolChainNode** link = &chain->first;
  while (name && *link && std::strcmp((*link)->name, name) != 0) link = &(*link)->next;
  if (!name || !*link) return chain->lastError = TOOL_ERR_NO_HANDLER;
  ToolChainNode* node = *link;
  *link = node->next;
  notifyLeave(node);
  freeNode(chain->heap, node);
  return TOOL_OK;
}

int Tool_ChainSetData(ToolHandlerChain* chain, const char* name, void* userData) {
  if (!chain) return TOOL_ERR_NULL;
  ToolChainNode* node = name ? findNode(chain, name) : nullptr;
  if (!node) return chain->lastError = TOOL_ERR_NO_HANDLER;
  node->userData = userData;
  return TOOL_OK;
}

ToolChainNode* Tool_ChainFind(ToolHandlerChain* chain, const char* name) {
  if (!chain || !name) return nullptr;
  return findNode(chain, name);
}

int Tool_ChainCall(ToolHandlerChain* chain, void* context, int argument, ...) {
  if (!chain) return TOOL_ERR_NULL;
  va_list more;
  va_start(more, argument);
  int previous = 0;
  int outcome = TOOL_OK;
  ToolChainNode* node = chain->first;
  while (node) {
    // Read before the call: a handler may remove itself.
    ToolChainNode* next = node->next;
    // After the dispatcher answers 1, 2 or 3, the next handler called receives -2 as its previous
    // result, because the asking result is what was stored last.
    previous = node->handler(context, node->userData, argument, previous, &node->status);
    if (previous != TOOL_CHAIN_ASK_DISPATCHER) {
      node = next;
      continue;
    }
    ToolChainArgs args;
    args.argument = argument;
    va_copy(args.more, more);
    const int answer = chain->dispatcher ? chain->dispatcher(context, &args, node) : 0;
    va_end(args.more);
    if (answer == 1) {
      node = next;
    } else if (answer == 2) {
      continue;
    } else if (answer == 3) {
      node = chain->first;
    } else {
      // A node status of 7 with answer 0 makes both the return value and lastError 7; an answer of
      // 5 gives 4014. A walk that runs out of nodes leaves lastError alone.
      outcome = answer == 0 ? node->status : TOOL_ERR_DISPATCH;
      chain->lastError = outcome;
      break;
    }
  }
  va_end(more);
  return outcome;
}

int Tool_ChainDestroy(ToolHandlerChain* chain) {
  if (!chain) return TOOL_ERR_NULL;
  for (ToolChainNode* node = chain->first; node; node = node->next) notifyLeave(node);
  // Copied out because the chain record itself lies on this heap.
  ToolHeap* heap = chain->heap;
  if (chain->ownHeap) {
    Tool_HeapDestroy(heap);
    return TOOL_OK;
  }
  for (ToolChainNode* node = chain->first; node;) {
    ToolChainNode* next = node->next;
    freeNode(heap, node);
    node = next;
  }
  Tool_HeapFree(heap, chain);
  return TOOL_OK;
}
