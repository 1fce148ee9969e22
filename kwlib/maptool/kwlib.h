#pragma once
// The stream library as the map tool uses it: the shared core and the map
// tool's forms of the functions that differ.

#include "kwlib/c_array.h"
#include "kwlib/c_file.h"
#include "kwlib/checksum.h"
#include "kwlib/direction.h"
#include "kwlib/file_listing.h"
#include "kwlib/geometry.h"
#include "kwlib/maptool/array.h"
#include "kwlib/maptool/checksum.h"
#include "kwlib/maptool/codepage.h"
#include "kwlib/maptool/letter_tables.h"
#include "kwlib/maptool/std_file.h"
#include "kwlib/maptool/text.h"
#include "kwlib/scramble.h"
#include "kwlib/std_file.h"
#include "kwlib/text.h"
#include "kwlib/text_conv.h"
#include "kwlib/time_stamps.h"
