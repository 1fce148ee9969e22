#pragma once
// ATTF and NATF fields of feature records, in base cells and update files
// alike. NATF (codes 300 to 303) is UCS-2 when the data set's national level
// (NALL) is 2: values in 16-bit units, each closed by a 16-bit unit
// terminator, the field by a 16-bit field terminator. Every other field is
// single-byte; how a tagged national text goes into it depends on the level:
//
//   field   level        tagged text                 untagged text
//   NATF    NALL 2       UCS-2                       UCS-2 (read as Windows-1252)
//   NATF    NALL 0, 1    Windows code page bytes     as stored
//   ATTF    AALL 1       Windows code page bytes     as stored
//   ATTF    AALL 0       the bytes after the tag     as stored
//
// A text stored as UTF-16 cannot pass through the code page conversion: in a
// single-byte field its characters up to U+00FF stand as Latin-1 bytes and
// the others as '.', so no unit's zero byte or terminator-like byte lands in
// the field.

#include <cstdint>
#include <string>

#include "formats/iso8211/iso8211.h"

class DictHandle;

namespace formats::s57export::detail {

enum class AttrTextForm : std::uint8_t {
  kWide,       // UCS-2
  kCodePage,   // tagged texts converted to the Windows code page
  kAfterTag,   // tagged texts as the bytes after their tag
};

// The form of the field that takes an attribute of that code.
AttrTextForm attrTextForm(std::uint16_t code, std::uint8_t aall, std::uint8_t nall);
bool isNationalAttrCode(std::uint16_t code);

// Appends one attribute: its 16-bit code, the value and the unit terminator.
// Null data is the delete mark 0x7F of update files; a null value of the
// dictionary is an empty value.
void putAttrEntry(std::string& field, AttrTextForm form, const DictHandle* dictionary, std::uint16_t code,
                  std::uint8_t type, const std::uint8_t* data);

// Closes the field with its terminator and adds it to the record.
void addAttrField(Iso8211Record& record, const char* tag, std::string field, AttrTextForm form);

}  // namespace formats::s57export::detail
