// Compiled dictionary files from memory: the decoding Dict_LoadDic applies to
// the bytes it read. Whatever decodes must open, answer lookups, and write
// back to bytes that decode to the same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "support/dictionary/detail/byte_io.h"
#include "support/dictionary/detail/dic_format.h"
#include "support/dictionary/detail/flat_tree.h"
#include "support/dictionary/detail/tree_text.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

using namespace dictionary::detail;

namespace {

// Turns the four exceptions that mean refused bytes into null. Any other exception leaves the
// function and ends the run as a finding, so a new kind of refusal has to be caught here too.
DictTree* decode(std::span<const std::byte> bytes) {
  try {
    return materialise(decodeDic(bytes));
  } catch (const ShortData&) {
  } catch (const BadBanner&) {
  } catch (const NoTopLevelItem&) {
  } catch (const DamagedTree&) {
  }
  return nullptr;
}

void lookups(const DictHandle* dict) {
  char text[256];
  // At most 64 entries are tried, which keeps inputs with very long lists from slowing the run.
  for (int i = 0; i < Dict_GetAttrCount(dict) && i < 64; ++i) {
    const std::int16_t item = Dict_GetAttrItem(i, dict);
    // The item may be -1 when the list names no entry, and the calls below get it all the same.
    std::uint8_t value[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    Dict_FormatValue(text, item, dict, value, sizeof text);
    Dict_ParseValue("1;2", item, dict, value, sizeof value);
    Dict_CheckValue(item, dict, value);
    Dict_FindAttrByAcronym(Dict_GetItemAcronym(item, dict), dict);
  }
  for (int i = 0; i < Dict_GetObjectCount(dict) && i < 64; ++i) {
    const std::int16_t item = Dict_GetObjectItem(i, dict);
    for (int n = 0; n < Dict_GetObjectAttrCount(item, dict) && n < 64; ++n) Dict_GetObjectAttr(n, item, dict);
    Dict_GetGeometryCount(Dict_GetItemCode(item, dict), dict);
  }
  Dict_FindObjectByAcronym("DEPARE", dict);
  Dict_GetTitle(dict);
  Dict_GetAgency(0, dict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DictTree* tree = decode({reinterpret_cast<const std::byte*>(data), size});
  if (!tree) return 0;
  const std::vector<std::byte> written = encodeDic(flatten(*tree));
  DictTree* again = decode(written);
  // The comparison is with the bytes written first and not with the input, which may for instance
  // carry the older banner.
  if (!again || encodeDic(flatten(*again)) != written) std::abort();
  Dict_FreeTree(again);
  (void)treeToText(*tree);
  // The tree belongs to Dict_OpenTree from here, so it is not freed below. The handle is null when
  // the tree lacks the two lists, and the lookups run on that as well.
  DictHandle* dict = Dict_OpenTree(tree, nullptr);
  lookups(dict);
  Dict_Close(dict);
  return 0;
}
