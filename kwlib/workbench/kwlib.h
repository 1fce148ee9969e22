#pragma once
// The stream library as the workbench (and the quality checker) use it: the
// shared core and the workbench's forms of the functions that differ.

#include "kwlib/c_array.h"
#include "kwlib/c_file.h"
#include "kwlib/checksum.h"
#include "kwlib/fx_trig.h"
#include "kwlib/name_table.h"
#include "kwlib/scramble.h"
#include "kwlib/std_file.h"
#include "kwlib/text.h"
#include "kwlib/text_conv.h"
#include "kwlib/time_stamps.h"
#include "kwlib/workbench/array.h"
#include "kwlib/workbench/checksum.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/std_file.h"
#include "kwlib/workbench/text.h"
