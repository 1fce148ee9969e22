#pragma once
// "printf*2": one value formatted by a C format, without handing the script's
// format to the C formatter. The format is expected to hold one conversion.

#include <string>
#include <string_view>

#include "script/core/values.h"

namespace script::detail {

// The format with its first conversion replaced by the value, the rest as the
// C library copies it ("%%" gives "%"); a conversion the formatter must not
// see ("%n", a '*' width or precision, an unknown letter) and any conversion
// after the first stay as literal text. A format without '%', or without a
// converting letter behind its first '%', is returned unchanged. The result
// is cut to maxChars units.
std::u16string formatValue(std::u16string_view format, const kwxVariant& value, std::size_t maxChars);

}  // namespace script::detail
