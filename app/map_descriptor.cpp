#include "app/map_descriptor.h"

#include <cstdlib>

#include "chart/model/attr_list.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

namespace app {

std::int32_t DescriptorCodePage(const ChFeature* descriptor, const DictHandle* dictionary) {
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_GetFeatureAttr(descriptor, kCodePageAttr, dictionary, &type, nullptr);
  if (!value || value[0] == 0) return 0;
  // The code is above 32767: looked up as the unsigned number it is.
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(kCodePageAttr), dictionary);
  if (value[0] > Dict_GetListCount(DICT_KEY_VALUE_CODES, item, dictionary)) return 0;
  const char* code = Dict_GetValueCode(value[0] - 1, item, dictionary);
  return code ? static_cast<std::int32_t>(std::strtol(code, nullptr, 10)) : 0;
}

}  // namespace app
