#pragma once
// The stream library as the workbench (and the quality checker) use it: the
// shared core and the workbench's forms of the functions that differ.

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

// The fixed names of this program's forms, visible unqualified. Code that needs
// both programs' forms includes their headers and names kwlib::workbench:: or
// kwlib::maptool:: instead.
using kwlib::workbench::cArray_Add;
using kwlib::workbench::cArray_AddN;
using kwlib::workbench::cArray_AddStrZ;
using kwlib::workbench::cArray_Move;
using kwlib::workbench::cArray_Sort;
using kwlib::workbench::CodePageToWide;
using kwlib::workbench::CodePageToWideSimple;
using kwlib::workbench::CodePageToWideZ;
using kwlib::workbench::Crc32_Calc;
using kwlib::workbench::Crc32_Update;
using kwlib::workbench::cStdFile_GetExt;
using kwlib::workbench::cStdFile_GetTitle;
using kwlib::workbench::cStdFile_ReadAll;
using kwlib::workbench::cStdFile_SetExt;
using kwlib::workbench::cTextConv_PassThrough;
using kwlib::workbench::cTextConv_ToWide;
using kwlib::workbench::cXmlDoc_Find;
using kwlib::workbench::KwDataReader;
using kwlib::workbench::KwDataReaderKwFile;
using kwlib::workbench::KwDataReaderZip;
using kwlib::workbench::KwStreamBinFile;
using kwlib::workbench::KwStreamDataReader;
using kwlib::workbench::KwStreamMemory;
using kwlib::workbench::mem_Copy;
using kwlib::workbench::PackedHoursNow;
using kwlib::workbench::PackedStream_Decode;
using kwlib::workbench::PackedStream_GetSize;
using kwlib::workbench::PackedStream_Read;
using kwlib::workbench::PackedStream_Restart;
using kwlib::workbench::PackedStreamState_Free;
using kwlib::workbench::PackedStreamState_Init;
using kwlib::workbench::str_CopyMax;
using kwlib::workbench::str_FindLastChar;
using kwlib::workbench::str_HasPrefix;
using kwlib::workbench::str_ToCoord;
using kwlib::workbench::str_ToDouble;
using kwlib::workbench::wstr_Compare;
using kwlib::workbench::wstr_CopyMax;
using kwlib::workbench::wstr_HasPrefix;
using kwlib::workbench::wstr_InsertChar;
using kwlib::workbench::wstr_SkipAnyOf;
