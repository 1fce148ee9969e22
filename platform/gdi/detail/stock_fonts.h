#pragma once
// The fonts GetStockObject hands out, made once for the process.

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi::detail {

LOGFONTA stockFontDescription(int index);
HGDIOBJ makeStockFont(int index);

}  // namespace platform::gdi::detail
