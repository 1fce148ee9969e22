/*
 * Turns a record form into the title bytes a new store is opened with, and the title bytes of an
 * opened store back into a form, refusing a record whose identifier or word A is not accepted.
 */
#include "formats/dcf/dcf_title.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "platform/bytes/byte_io.h"

namespace formats::dcf {

namespace {

constexpr std::size_t kIdentifierAt = 4;
constexpr std::size_t kIdentifierSize = 32;
constexpr std::size_t kWordAAt = 36;

}  // namespace

std::array<std::uint8_t, kTitleRecordSize> makeTitleRecord(RecordForm form) {
  // Starting from zeros gives the identifier its padding and leaves the bytes after word B zero.
  std::array<std::uint8_t, kTitleRecordSize> record{};
  platform::bytes::BytePutter(record.data()).u32le(kTitleRecordSize);
  std::memcpy(record.data() + kIdentifierAt, kDcfIdentifier, std::strlen(kDcfIdentifier));
  platform::bytes::BytePutter words(record.data() + kWordAAt);
  words.u16le(static_cast<std::uint16_t>(form.a));
  words.u16le(static_cast<std::uint16_t>(form.b));
  return record;
}

bool readTitleRecord(const std::uint8_t* record, bool acceptOlder, RecordForm& form) {
  const std::string identifier(reinterpret_cast<const char*>(record + kIdentifierAt),
                               strnlen(reinterpret_cast<const char*>(record + kIdentifierAt), kIdentifierSize));
  const bool known = strcasecmp(identifier.c_str(), kDcfIdentifier) == 0 ||
                     (acceptOlder && strcasecmp(identifier.c_str(), kOlderDcfIdentifier) == 0);
  // The form is filled in even when the answer is false, so a caller must test the result before
  // using it.
  platform::bytes::ByteReader words(std::span<const std::uint8_t>(record + kWordAAt, 4));
  form.a = words.i16le();
  form.b = words.i16le();
  return known && (form.a == 1 || form.a == 2);
}

}  // namespace formats::dcf
