// Named resources that outlive a run, and the digest of an array.

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/bytes/byte_io.h"
#include "platform/win/case_map.h"
#include "script/core/interpreter.h"
#include "support/tool/ripemd160.h"

namespace {

bool sameResourceName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return platform::win::lowerCaseUnit(x) == platform::win::lowerCaseUnit(y);
         });
}

// The digest's input: integers as 4 bytes, reals as 8, texts as their UTF-16
// units padded to an even count; other values add nothing.
std::vector<std::byte> digestInput(const std::vector<kwxVariant>& items) {
  platform::bytes::ByteWriter out;
  for (const kwxVariant& item : items) {
    if (item.IsInteger()) {
      out.i32le(item.ToInt());
    } else if (item.Type() == VT_R8) {
      out.f64le(item.GetDouble());
    } else if (item.IsString()) {
      const std::u16string_view text(item.Text());
      for (const char16_t unit : text) out.u16le(unit);
      if (text.size() % 2 != 0) out.u16le(0);
    }
  }
  return out.take();
}

}  // namespace

std::vector<kwxResource>::iterator kwxProc::FindResource(std::u16string_view name) {
  const auto found = std::find_if(m_resources.rbegin(), m_resources.rend(),
                                  [&](const kwxResource& entry) { return sameResourceName(entry.name, name); });
  return found == m_resources.rend() ? m_resources.end() : std::prev(found.base());
}

int kwxProc::Builtin_SetResource_2() {
  const kwxVariant& value = PopValue();
  const std::u16string_view name = PopStringView();
  if (name.empty()) {
    PushInt(0);
    return 0;
  }
  const auto entry = FindResource(name);
  if (entry != m_resources.end()) entry->value = value;
  else m_resources.push_back(kwxResource{std::u16string(name), value});
  PushInt(1);
  return 0;
}

int kwxProc::Builtin_GetResource_2() {
  kwxVariant& variable = PopVarRef();
  const std::u16string_view name = PopStringView();
  const auto entry = name.empty() ? m_resources.end() : FindResource(name);
  if (entry == m_resources.end()) {
    PushInt(0);
    return 0;
  }
  variable = entry->value;
  PushInt(1);
  return 0;
}

int kwxProc::Builtin_DeleteResource_1() {
  const std::u16string_view name = PopStringView();
  if (name.empty()) {
    m_resources.clear();
    PushInt(1);
    return 0;
  }
  const auto entry = FindResource(name);
  if (entry == m_resources.end()) {
    PushInt(0);
    return 0;
  }
  m_resources.erase(entry);
  PushInt(1);
  return 0;
}

std::string kwxProc::HashArray(int handle) {
  const kwxVarArray* array = ArrayFromHandle(handle);
  const std::vector<std::byte> input = array ? digestInput(array->items) : std::vector<std::byte>();
  ToolRipemd160State state = Tool_Ripemd160InitSystemOrder();
  Tool_Ripemd160Digest(state, input.data(), input.size());
  char text[41];
  std::snprintf(text, sizeof text, "%08X%08X%08X%08X%08X", state[0], state[1], state[2], state[3], state[4]);
  return text;
}

int kwxProc::Builtin_MD5_1() {
  PushStr(HashArray(PopInt()));
  return 0;
}
