#pragma once
// The dataset parameter record of a chart: the S-57 dataset description
// (DSID, DSSI, DSPM) or the description of a DX90 data set. Chart readers
// fill it, the feature table owns it, and chart files store it whole as a
// 184-byte record whose text fields hold offsets; the offsets below are
// that stored layout. Record and texts live on the process heap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t kChDatasetParamsStoredSize = 184;
inline constexpr std::size_t kChDatasetParamsTextCount = 10;

struct ChDatasetParams {
  std::uint32_t recordId;        //   0 RCID of DSID
  std::uint8_t expp;             //   4 exchange purpose
  std::uint8_t intu;             //   5 intended usage
  char* dsnm;                    //   6 dataset name
  char* edtn;                    //  10 edition number
  char* updn;                    //  14 update number, decimal
  std::uint32_t uadt;            //  18 update application date YYYYMMDD
  std::uint32_t isdt;            //  22 issue date YYYYMMDD
  std::array<char, 4> sted;      //  26 S-57 edition
  std::array<char, 3> prsp;      //  30 product code (PRSP)
  char* psdn;                    //  33 product description (PSDN)
  char* pred;                    //  37 product edition (PRED)
  std::uint8_t prof;             //  41 application profile
  char* comt;                    //  42 comment of DSID
  std::uint16_t agen;            //  46 producing agency
  std::uint8_t dstr;             //  48 data structure
  std::uint8_t aall;             //  49 lexical level of ATTF
  std::uint8_t nall;             //  50 lexical level of NATF
  std::array<std::uint32_t, 8> recordCounts;  // 51 NOMR NOCR NOGR NOLR NOIN NOCN NOED NOFA
  std::uint32_t dspmRecordId;    //  83
  std::uint32_t cscl;            //  87 compilation scale
  std::uint32_t comf;            //  91 coordinate multiplication factor
  std::uint32_t somf;            //  95 sounding multiplication factor
  std::uint8_t hdat;             //  99 horizontal datum
  std::uint8_t vdat;             // 100
  std::uint8_t sdat;             // 101
  std::uint8_t duni;             // 102
  std::uint8_t huni;             // 103
  std::uint8_t puni;             // 104
  std::uint8_t coun;             // 105 coordinate units
  char* dspmComment;             // 106
  std::array<std::uint8_t, 4> reserved110;
  std::uint32_t dx90FirstDate;   // 114
  std::uint32_t dx90SecondDate;  // 118
  std::array<std::uint8_t, 6> reserved122;
  char* dx90FirstText;           // 128
  char* dx90SecondText;          // 132
  std::array<std::uint8_t, 4> reserved136;
  float dx90FirstReal;           // 140
  float dx90SecondReal;          // 144
  std::array<std::uint8_t, 8> reserved148;
  char* dx90ThirdText;           // 156
  std::array<std::uint8_t, 24> reserved160;
};

namespace chart::model {

// The ten text fields in stored order (offsets 6, 10, 14, 33, 37, 42, 106,
// 128, 132, 156).
std::array<char**, kChDatasetParamsTextCount> datasetParamTexts(ChDatasetParams& params);

// A zero-filled record on the process heap, or null.
ChDatasetParams* newDatasetParams();
// A copy of the record and of every text it holds, on the process heap;
// null for a null record or no memory.
ChDatasetParams* duplicateDatasetParams(const ChDatasetParams* params);
// Field by field, texts by content (null equals null only); two null
// records are equal.
bool datasetParamsEqual(const ChDatasetParams* a, const ChDatasetParams* b);
// Frees the texts and the record; null is ignored.
void freeDatasetParams(ChDatasetParams* params);
// Puts a copy of the text (on the process heap) in place of the field's
// text, which is freed; false, the field unchanged, without memory.
bool replaceDatasetParamText(char*& field, std::string_view text);

// What the workbench keeps in the record beside the data set's description,
// so that chart files carry it: the read-only mark, a 32-bit value in the
// first reserved field (offset 110; -1 read-only, 0 writable), and the file
// name of the graphic library that draws the chart, in the text field at
// offset 156, which only DX90 data sets fill otherwise.
inline constexpr std::int32_t kReadOnlyMark = -1;
inline constexpr std::int32_t kWritableMark = 0;
std::int32_t readOnlyMark(const ChDatasetParams& params);
void setReadOnlyMark(ChDatasetParams& params, std::int32_t mark);
// Null when the record names none.
const char* graphicLibraryName(const ChDatasetParams& params);
bool setGraphicLibraryName(ChDatasetParams& params, std::string_view name);

}  // namespace chart::model
