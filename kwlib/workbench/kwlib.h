#pragma once
// The stream library as the workbench (and the quality checker) use it: the
// shared core and the workbench's forms of the functions that differ. The
// forms keep their namespace (kwlib::workbench): a file names the ones it
// uses, so that no file sees a fixed name of the other program's form by
// accident.

#include "kwlib/array/c_array.h"
#include "kwlib/array/name_table.h"
#include "kwlib/container/container_directory.h"
#include "kwlib/files/c_file.h"
#include "kwlib/files/member_name.h"
#include "kwlib/files/std_file.h"
#include "kwlib/files/time_stamps.h"
#include "kwlib/geometry/fx_trig.h"
#include "kwlib/packed/checksum.h"
#include "kwlib/packed/lzf_decode.h"
#include "kwlib/packed/scramble.h"
#include "kwlib/stream/array_stream.h"
#include "kwlib/stream/bin_stream.h"
#include "kwlib/stream/stream.h"
#include "kwlib/text/text.h"
#include "kwlib/text/text_conv.h"
#include "kwlib/workbench/array.h"
#include "kwlib/workbench/checksum.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/data_reader.h"
#include "kwlib/workbench/packed_stream.h"
#include "kwlib/workbench/std_file.h"
#include "kwlib/workbench/streams.h"
#include "kwlib/workbench/text.h"
#include "kwlib/workbench/xml_lookup.h"
#include "kwlib/xml/xml_doc.h"
