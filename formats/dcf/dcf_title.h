#pragma once
// The title record of a DCF file (the table store's title area at file
// offset 4):
//   record offset 0  u32  84, the record's size
//                 4  32   identifier, zero-padded: "ornvale_file"
//                 36 u16  record-form word A: 1 or 2
//                 38 u16  record-form word B: 3 with A = 1, 0 with A = 2
//                 40 42   zero
// Files of an older writer carry the identifier "tVarn Chart Format".

#include <array>
#include <cstdint>

namespace formats::dcf {

inline constexpr std::size_t kTitleRecordSize = 84;
inline constexpr const char* kDcfIdentifier = "ornvale_file";
inline constexpr const char* kOlderDcfIdentifier = "tVarn Chart Format";

struct RecordForm {
  std::int16_t a = 0;
  std::int16_t b = 0;
  bool operator==(const RecordForm&) const = default;
};
inline constexpr RecordForm kNarrowForm{1, 3};
inline constexpr RecordForm kWideForm{2, 0};

std::array<std::uint8_t, kTitleRecordSize> makeTitleRecord(RecordForm form);
// The form of a title record whose identifier is accepted (the older one only
// when allowed, both without regard to case) and whose word A is 1 or 2;
// false otherwise.
bool readTitleRecord(const std::uint8_t* record, bool acceptOlder, RecordForm& form);

}  // namespace formats::dcf
