/*
 * Frees a saved duplicate; its destructor releases the blocks and table.
 */
#include "chart/model/saved_chart.h"

void ch_FreeSavedDuplicate(ChSavedDuplicate* saved) { delete saved; }
