#pragma once
// The chart blocks use the shared little-endian field access.

#include "platform/bytes/byte_io.h"

namespace chart::model::detail {

using platform::bytes::BytePutter;
using platform::bytes::ByteReader;

}  // namespace chart::model::detail
