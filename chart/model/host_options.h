#pragma once
// The process-wide library options the topology reads, each behind one
// function so the option store of the tool library can serve it.

namespace chart::model {

// Option 29 (stored setting "S57IDAttrs"): identifier and attribute tables of
// chart elements. 0 none; 1 only when the chart carries a stored block; 2
// always (generated identifiers when no block is stored). Default 2.
int idAttrTablesOption();
// Sets option 29 and returns the previous value.
int setIdAttrTablesOption(int value);

}  // namespace chart::model
