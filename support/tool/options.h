#pragma once
// Numbered process-wide options (1 to 30 and 100) that the option pages,
// stored settings and batch modes set and that loaders, savers, checks and
// coordinate text read. Plain process-wide values without locking, set and
// read on the user-interface thread.
//
// Numbers with a reader in the libraries:
//   1  message verbosity (0 none, 1 errors, 2 errors and warnings)   default 2
//   3  S-57 producing agency (kept as an unsigned 16-bit value)       default 420
//   4  S-57 export: create CATALOG.030                                default 1
//   8  S-57 loader: look for meta objects first                       default 1
//  10  S-57 export: navigational purpose                              default 4
//  11  S-57 loader: dictionary to load with (0 asks the host)         default 0
//  12  S-57 export: write cartographic objects                        default 0
//  17  geometry test: fix problems automatically                      default 0
//  18  S-57 loader: check CRC                                         default 1
//  19  exchange sets: take the cells' update files along              default 1
//  20  exchange sets: add README.TXT                                  default 1
//  21  S-57 loader: ignore CATALOG.030                                default 0
//  23  S-57 loader: catalogue CRC byte order (0 reverses)             default 1
//  24  coordinate text format (read back with bit 0x400 set)          default 16
//  25  coordinate text decimals                                       default 2
//  27  update application: deletion handling and log object checks   default 0
//  28  feature cloning: a clone does not take the identifier         default 1
//  29  identifier and attribute tables of chart elements             default 2
//  30  chart workspace (setting "UseCRTDAT")                          default 0
// The others are read only by scripts.

enum ToolOption : int {
  TOOL_OPT_VERBOSITY = 1,
  TOOL_OPT_AGENCY = 3,
  TOOL_OPT_COORD_FORMAT = 24,
  TOOL_OPT_COORD_DECIMALS = 25,
};

// Returns the previous value. Option 3 keeps the low 16 bits and returns its
// previous value as unsigned 16-bit; a number outside the table changes
// nothing and returns 0.
int Tool_SetOption(int number, int value);
// Option 24 always reads with bit 0x400 set; a number outside the table gives 0.
int Tool_GetOption(int number);
