#pragma once
// Name comparison of the named-object store.

namespace tool::detail {

// True when the two UTF-8 names are equal ignoring case, letter by letter
// (simple Unicode case mapping, so "Chart1" equals "CHART1" and "Å" equals
// "å"). Bytes that are not valid UTF-8 compare only with themselves.
bool equalNamesIgnoringCase(const char* a, const char* b);

}  // namespace tool::detail
