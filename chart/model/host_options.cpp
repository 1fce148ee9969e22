/*
 * Keeps one process-wide int behind a getter and setter.
 */
#include "chart/model/host_options.h"

namespace {
int g_idAttrTables = 2;
}  // namespace

namespace chart::model {

int idAttrTablesOption() { return g_idAttrTables; }

int setIdAttrTablesOption(int value) {
  // Read before the overwrite, so a caller can restore it later.
  const int previous = g_idAttrTables;
  g_idAttrTables = value;
  return previous;
}

}  // namespace chart::model
