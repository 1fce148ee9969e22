// The attribute exchange file as pasted: any bytes read from "~copypaste"
// go into rows of every value type; whatever pastes must give values that
// the rows can write back and copy again.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/attr_exchange.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"

namespace {

// Pastes the input as attribute text into rows built from this small dictionary, one row for each
// of its attributes, and then reads each row's value. The rows are next formatted and pasted into
// themselves, so the second paste starts from whatever the first left behind. Nothing compares the
// results: a run fails only by crashing or through a sanitizer.
const char* const kDictionary = R"(
idcode ListOfAllObjects { };
idcode ListOfAllAttributes { ENUM LIST REAL REAL1 SMALL SHORT INT TIME TEXT DATE CODE WIDE PREFIX ENUM16 LIST16
  UINT USHORT UBYTE };
ENUM { uint2 dx90code 1; byte type 1; string values { "one" "two" "three" }; }
LIST { uint2 dx90code 2; byte type 2; string values { "one" "two" "three" }; }
REAL { uint2 dx90code 3; byte type 3; }
REAL1 { uint2 dx90code 11; byte type 11; }
SMALL { uint2 dx90code 4; byte type 4; }
SHORT { uint2 dx90code 5; byte type 5; }
INT { uint2 dx90code 6; byte type 6; }
TIME { uint2 dx90code 7; byte type 7; }
TEXT { uint2 dx90code 8; byte type 8; }
DATE { uint2 dx90code 9; byte type 9; }
CODE { uint2 dx90code 10; byte type 10; }
WIDE { uint2 dx90code 12; byte type 12; }
PREFIX { uint2 dx90code 13; byte type 13; }
ENUM16 { uint2 dx90code 14; byte type 14; string values { "a" "b" "c" }; }
LIST16 { uint2 dx90code 22; byte type 22; string values { "a" "b" "c" }; }
UINT { uint2 dx90code 250; byte type -6; }
USHORT { uint2 dx90code 251; byte type -5; }
UBYTE { uint2 dx90code 252; byte type -4; }
)";

// The dictionary is compiled and opened on the first call and kept for later inputs. A null result
// is kept too, and then each input ends at once.
DictHandle* dictionary() {
  static DictHandle* handle = [] {
    int error = 0;
    return Dict_OpenTree(Dict_CompileText(kDictionary, nullptr), &error);
  }();
  return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DictHandle* dict = dictionary();
  if (!dict) return 0;
  std::vector<editor::AttrRow> rows;
  for (int n = 0; n < Dict_GetAttrCount(dict); ++n) {
    editor::AttrRow row;
    row.attrItem = Dict_GetAttrItem(n, dict);
    row.dictionary = dict;
    row.SetValue(nullptr);
    // Odd rows start checked and even ones unchecked, so one input meets both states.
    row.checked = n % 2;
    rows.push_back(row);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The length's parity picks the flag, which leaves the text itself free of control bytes.
  editor::PasteExchangeText(text, rows, size % 2 == 0);
  std::vector<std::uint8_t> stored;
  for (const auto& row : rows) row.GetValue(stored);
  editor::PasteExchangeText(editor::FormatExchangeText(1, rows), rows, false);
  return 0;
}
