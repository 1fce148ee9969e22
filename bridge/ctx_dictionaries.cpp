// CtxProc's dictionary built-ins: loading a dictionary and looking classes
// and attributes up in a dictionary named by its identifier.

#include <string>

#include "bridge/ctx_proc.h"
#include "chart/model/chart_dictionaries.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_node_values.h"
#include "support/dictionary/dict_tree.h"

namespace {

// The dictionary of an identifier, or null (silently).
DictHandle* dictionaryOf(std::int32_t identifier) { return ch_DictionaryById(identifier); }

}  // namespace

// Returns the version number of the loaded dictionary, or 0 when it cannot be loaded. A name
// containing a slash or backslash is used as given.
std::int32_t CtxProc::LoadDictionaryFile(const std::string& name) {
  std::string path = name;
  // A bare name is a file of the program folder.
  if (name.find_first_of("\\/") == std::string::npos) path = (platform::win::programFolder() / name).string();
  DictHandle* dictionary = ch_LoadDictionary(path.c_str());
  return dictionary ? Dict_GetVersion(dictionary) : 0;
}

// Looks the acronym up among the object classes or the attributes, as object says. A result of 0
// covers both an unknown dictionary and an unknown acronym.
std::int32_t CtxProc::DictionaryCode(std::int32_t identifier, const std::string& acronym, bool object) {
  DictHandle* dictionary = dictionaryOf(identifier);
  if (!dictionary) return 0;
  const std::int16_t item = object ? Dict_FindObjectByAcronym(acronym.c_str(), dictionary)
                                   : Dict_FindAttrByAcronym(acronym.c_str(), dictionary);
  // Item indexes start at 0 and a negative one means not found, so the test must let 0 through.
  return item >= 0 ? Dict_GetItemCode(item, dictionary) : 0;
}

// Sets text in every case: it becomes empty when the dictionary or the code is unknown. The return
// value tells this apart from an item that is found but has no text, which gives 1.
int CtxProc::DictionaryItemText(std::int32_t identifier, std::int32_t code, bool object, bool title,
                                std::string& text) {
  DictHandle* dictionary = dictionaryOf(identifier);
  std::int16_t item = -1;
  // The item stays -1 when there is no dictionary, so a missing dictionary and an unknown code
  // share the path below.
  if (dictionary) item = object ? Dict_ObjectItemByCode(code, dictionary) : Dict_AttrItemByCode(code, dictionary);
  const char* found = item < 0 ? "" : title ? Dict_GetItemTitle(item, dictionary) : Dict_GetItemAcronym(item, dictionary);
  text = found ? found : "";
  return item < 0 ? 0 : 1;
}

std::int32_t CtxProc::DictionaryObjectAttr(std::int32_t identifier, std::int32_t code, std::int32_t n) {
  DictHandle* dictionary = dictionaryOf(identifier);
  return dictionary ? ObjectAttrOf(dictionary, code, n) : 0;
}

// Reduces the dictionary's attribute types to the set that scripts see. Types 4 to 6 and their
// negatives all become 6, the listed ones pass unchanged and the rest become 0. So -5 gives 6, 9
// gives 9 and 11 gives 0, the same as an unknown attribute.
std::int32_t CtxProc::DictionaryAttrType(std::int32_t identifier, std::int32_t code) {
  DictHandle* dictionary = dictionaryOf(identifier);
  const std::int16_t item = dictionary ? Dict_AttrItemByCode(code, dictionary) : -1;
  const int type = item >= 0 ? Dict_GetAttrType(item, dictionary) : 0;
  switch (type) {
    case 4:
    case 5:
    case 6:
    case -4:
    case -5:
    case -6: return 6;
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
    case 22: return type;
    default: return 0;
  }
}

int CtxProc::RunDsLoad() {
  PushInt(LoadDictionaryFile(PopText()));
  return 0;
}

int CtxProc::RunDsCodeByAcro(bool object) {
  // The acronym lies on top of the stack, so it is popped into a variable before the identifier is
  // popped inside the call.
  const std::string acronym = PopText();
  PushInt(DictionaryCode(PopInt(), acronym, object));
  return 0;
}

int CtxProc::RunDsObjCodeByAcro() { return RunDsCodeByAcro(true); }
int CtxProc::RunDsAttrCodeByAcro() { return RunDsCodeByAcro(false); }

// The four text built-ins share this body. The variable is written even when nothing is found, and
// then receives an empty text along with the result 0.
int CtxProc::RunDsItemText(bool object, bool title) {
  kwxVariant& out = PopVarRef();
  const std::int32_t code = PopInt();
  std::string text;
  const int found = DictionaryItemText(PopInt(), code, object, title, text);
  SetPageText(out, text);
  PushInt(found);
  return 0;
}

int CtxProc::RunDsObjAcroByCode() { return RunDsItemText(true, false); }
int CtxProc::RunDsAttrAcroByCode() { return RunDsItemText(false, false); }
int CtxProc::RunDsObjTitle() { return RunDsItemText(true, true); }
int CtxProc::RunDsAttrTitle() { return RunDsItemText(false, true); }

// One function answers two questions: n = 0 asks for the number of attributes, and n from 1 up
// asks for the code of the nth. For a class with 3 attributes, n = 0 gives 3, n = 3 reads index 2,
// and n = 4 gives 0. An unknown class gives 0 for any n.
int CtxProc::ObjectAttrOf(DictHandle* dictionary, std::int32_t code, std::int32_t n) {
  const std::int16_t item = Dict_ObjectItemByCode(code, dictionary);
  if (item < 0) return 0;
  const int count = Dict_GetObjectAttrCount(item, dictionary);
  if (n == 0) return count;
  return n >= 1 && n <= count ? Dict_GetItemCode(Dict_GetObjectAttr(n - 1, item, dictionary), dictionary) : 0;
}

int CtxProc::RunDsObjAttr() {
  const std::int32_t n = PopInt();
  const std::int32_t code = PopInt();
  PushInt(DictionaryObjectAttr(PopInt(), code, n));
  return 0;
}

int CtxProc::RunDsAttrType() {
  const std::int32_t code = PopInt();
  PushInt(DictionaryAttrType(PopInt(), code));
  return 0;
}

// Uses the dictionary of the active dataset instead of an identifier from the stack, and gives 0
// when there is no dataset or no dictionary.
int CtxProc::RunDcDictVersion() {
  _chart_* chart = RequireActiveDataset();
  DictHandle* dictionary = chart ? ChartDictionary(chart) : nullptr;
  PushInt(dictionary ? Dict_GetVersion(dictionary) : 0);
  return 0;
}

// The title is cleared first, so no old text survives a failure. A known dictionary without a
// title returns true with an empty one.
bool CtxProc::DictionaryTitle(std::int32_t identifier, std::string& title) {
  title.clear();
  DictHandle* dictionary = dictionaryOf(identifier);
  if (!dictionary) return false;
  const char* text = Dict_GetTitle(dictionary);
  title = text ? text : "";
  return true;
}

// --- Item properties ---------------------------------------------------------------------

int CtxProc::ReadItemProperty(DictHandle* dictionary, std::int16_t item, const char* name, kwxVariant& out) {
  // Every return of 0 leaves out untouched, so the caller's variable keeps its value when the
  // property is missing.
  if (item == -1 || !dictionary) return 0;
  const DictNode* node = Dict_GetItemNode(item, dictionary);
  if (!node || node->type != DICT_DATUM) return 0;
  // The property is a child of the item's node, found by the key made from its name.
  const DictNode* child = dictionary::childOf(node, Dict_NameKey(name));
  if (!child) return 0;
  // A property that is present but holds no values still counts as found, and gives an empty text
  // or 0.
  const bool empty = dictionary::countOf(child) == 0;
  switch (child->type) {
    // A nested group has no single value to hand over, so it counts as not found.
    case DICT_DATUM: return 0;
    case DICT_IDCODE: {
      // The names of the items the list refers to.
      std::string names;
      for (int n = 0; n < dictionary::countOf(child); ++n) {
        const std::int16_t referred = Dict_GetListRef(child->key, n, item, dictionary);
        if (n > 0) names += "|";
        // A reference that does not resolve leaves its place empty while the separator stays, so
        // positions are kept: three entries with the middle one unresolved give "A||C".
        if (referred >= 0) names += Dict_GetItemAcronym(referred, dictionary);
      }
      SetPageText(out, names);
      return 1;
    }
    case DICT_STRING: {
      // Only the first value of a list is returned, here and for the numeric types below; only
      // references are joined.
      const char* text = empty ? "" : dictionary::textAt(child, 0);
      SetPageText(out, text ? text : "");
      return 1;
    }
    case DICT_BYTE:
    case DICT_UBYTE:
    case DICT_INT2:
    case DICT_UINT2:
    case DICT_INT4:
    case DICT_UINT4:
      out.InitInt(empty ? 0 : static_cast<std::int32_t>(dictionary::integerAt(child, 0).value_or(0)));
      return 1;
    default:
      // Types not listed above are read as real numbers, but an empty one gives an integer 0, so
      // the variable's type then differs.
      if (empty)
        out.InitInt(0);
      else
        out.InitDouble(dictionary::realAt(child, 0).value_or(0));
      return 1;
  }
}

int CtxProc::RunExtraInfo(bool object) {
  kwxVariant& out = PopVarRef();
  const std::string key = PopText();
  const std::string acronym = PopText();
  _chart_* chart = RequireActiveDataset();
  DictHandle* dictionary = chart ? ChartDictionary(chart) : nullptr;
  int result = 0;
  if (dictionary) {
    // An unknown acronym yields a negative item, which ReadItemProperty is left to turn into the
    // result 0.
    const std::int16_t item = object ? Dict_FindObjectByAcronym(acronym.c_str(), dictionary)
                                     : Dict_FindAttrByAcronym(acronym.c_str(), dictionary);
    result = ReadItemProperty(dictionary, item, key.c_str(), out);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDcObjExtraInfo() { return RunExtraInfo(true); }
int CtxProc::RunDcAttrExtraInfo() { return RunExtraInfo(false); }
