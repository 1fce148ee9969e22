// DBRecordset: the fields of the current record, read and written by name, as
// values or in typed forms.

#include <cmath>

#include "script/core/ansi_text.h"
#include "script/core/ole_date.h"
#include "script/db/binary_text.h"
#include "script/db/detail/recordset_guard.h"

namespace script::db {
namespace {

// Code of the failure that FieldValue and PutValue raise for a name without a visible column; the
// surrounding OnCursor catches it and makes it the recordset's error.
constexpr std::uint32_t kNoSuchField = 0x800A0CC1u;

kwxVariant narrowValue(std::int32_t value, std::uint16_t type) {
  kwxVariant v;
  v.InitInt(value, type);
  return v;
}

}  // namespace

// Empty on failure, filled on success even when the field holds a database null. OnCursor can only
// answer an int, so the lambda hands the value out through the captured optional and the int is
// dropped.
std::optional<kwxVariant> DBRecordset::FieldValue(std::string_view name) {
  std::optional<kwxVariant> value;
  OnCursor([&](detail::RecordsetCursor& cursor) {
    const std::optional<std::size_t> column = cursor.Column(name);
    if (!column)
      throw DbFailure(kNoSuchField, "DBRecordset",
                      "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    value = cursor.FieldValue(*column);
    return 1;
  });
  return value;
}

// Asks the cursor without OnCursor, so a closed recordset or an unknown name answers 0 and sets no
// error.
int DBRecordset::HasField(std::string_view name) { return m_cursor && m_cursor->Column(name) ? 1 : 0; }

// Leaves destination unchanged on failure; the typed getters below read through it into m_scratch.
int DBRecordset::GetFieldValue(std::string_view name, kwxVariant& destination) {
  std::optional<kwxVariant> value = FieldValue(name);
  if (!value) return 0;
  destination = std::move(*value);
  return 1;
}

kwxVariant DBRecordset::GetValue(std::string_view name) {
  GetFieldValue(name, m_scratch);
  return m_scratch;
}

int DBRecordset::GetField(std::string_view name, std::vector<std::uint8_t>& bytes) {
  if (!GetFieldValue(name, m_scratch)) return 0;
  // A field that yields no array answers 0 and leaves bytes alone. The data is copied out because
  // the next getter overwrites m_scratch.
  const kwxSafeArray* array = m_scratch.Array();
  if (!array) return 0;
  bytes = array->data;
  return 1;
}

int DBRecordset::GetInt(std::string_view name) {
  if (!GetFieldValue(name, m_scratch)) return 0;
  // True is -1, as in a VARIANT_BOOL, whereas kwxComDB::GetValue gives scripts 1.
  if (m_scratch.Type() == VT_BOOL) return (m_scratch.IntValue() & 0xFFFF) != 0 ? -1 : 0;
  // Keeps the low 32 bits: 4294967298 gives 2.
  if (m_scratch.Type() == VT_I8) return static_cast<int>(m_scratch.Int64Value());
  return m_scratch.IsNumber() ? m_scratch.ToInt() : 0;
}

double DBRecordset::GetDouble(std::string_view name) {
  if (!GetFieldValue(name, m_scratch)) return 0.0;
  if (m_scratch.Type() == VT_DATE) return m_scratch.GetDouble();
  return m_scratch.IsNumber() ? m_scratch.ToDouble() : 0.0;
}

// Rounds to float precision before widening again: 0.1 comes back as 0.10000000149011612.
double DBRecordset::GetFloat(std::string_view name) { return static_cast<float>(GetDouble(name)); }

// An empty string stands for a failed read and for a field that is no text, as well as for an
// empty text.
std::string DBRecordset::GetString(std::string_view name) {
  if (!GetFieldValue(name, m_scratch) || !m_scratch.IsString()) return {};
  return m_scratch.ToCString();
}

int DBRecordset::GetWString(std::string_view name, std::u16string& text) {
  if (!GetFieldValue(name, m_scratch) || !m_scratch.IsString()) return 0;
  // The length is passed, so a zero character inside the text does not end it.
  text.assign(m_scratch.Text(), m_scratch.TextLength());
  return 1;
}

std::int32_t DBRecordset::GetTime(std::string_view name) {
  if (!GetFieldValue(name, m_scratch) || m_scratch.Type() != VT_DATE) return -1;
  // -1 covers a failed read, a field of another type and a date that has no value in seconds.
  return script::secondsFromOleDate(m_scratch.GetDouble()).value_or(-1);
}

int DBRecordset::GetBinaryText(std::string_view name, std::vector<std::uint8_t>& bytes) {
  if (!GetFieldValue(name, m_scratch) || !m_scratch.IsString()) return 0;
  std::optional<std::vector<std::uint8_t>> decoded = DecodeBinaryText(m_scratch.ToCString());
  if (!decoded) return 0;
  bytes = std::move(*decoded);
  return 1;
}

int DBRecordset::GetId() { return GetInt("ID"); }

int DBRecordset::PutValue(std::string_view name, const kwxVariant& value) {
  return OnCursor([&](detail::RecordsetCursor& cursor) {
    const std::optional<std::size_t> column = cursor.Column(name);
    if (!column)
      throw DbFailure(kNoSuchField, "DBRecordset",
                      "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    // Changes the waiting value only; the table gets it with Update.
    cursor.Assign(*column, value);
    return 1;
  });
}

// The mask keeps the low byte: 256 becomes 0 and -1 becomes 255.
int DBRecordset::PutByte(std::string_view name, int value) { return PutValue(name, narrowValue(value & 0xFF, VT_UI1)); }

int DBRecordset::PutShort(std::string_view name, int value) { return PutValue(name, narrowValue(value, VT_I2)); }

int DBRecordset::PutLong(std::string_view name, std::int32_t value) {
  return PutValue(name, narrowValue(value, VT_I4));
}

int DBRecordset::PutBool(std::string_view name, int value) {
  // -1 has all bits set, the VARIANT_BOOL form of true; GetInt reads it back as -1.
  return PutValue(name, narrowValue(value != 0 ? -1 : 0, VT_BOOL));
}

int DBRecordset::PutFloat(std::string_view name, float value) {
  kwxVariant v;
  v.InitFloat(value);
  return PutValue(name, v);
}

int DBRecordset::PutDouble(std::string_view name, double value) {
  kwxVariant v;
  v.InitDouble(value);
  return PutValue(name, v);
}

int DBRecordset::PutString(std::string_view name, std::string_view value) {
  kwxVariant v;
  v.InitText(value);
  return PutValue(name, v);
}

int DBRecordset::PutWString(std::string_view name, std::u16string_view value) {
  kwxVariant v;
  v.InitWideText(value);
  return PutValue(name, v);
}

int DBRecordset::PutTime(std::string_view name, std::int32_t seconds) {
  return PutDate(name, script::oleDateFromSeconds(seconds).value_or(0.0));
}

int DBRecordset::PutDate(std::string_view name, double date) {
  kwxVariant v;
  v.InitDate(date);
  return PutValue(name, v);
}

int DBRecordset::PutBinary(std::string_view name, std::span<const std::uint8_t> bytes) {
  kwxVariant v;
  v.InitByteArray(bytes);
  return PutValue(name, v);
}

// Keeps bytes in a text field: EncodeBinaryText makes a string of them, which GetBinaryText
// decodes again.
int DBRecordset::PutBinaryText(std::string_view name, std::span<const std::uint8_t> bytes) {
  return PutString(name, EncodeBinaryText(bytes));
}

}  // namespace script::db
