#pragma once
// Failures of the database wrappers. Every failing call of the database
// interface becomes a DbFailure carrying what an automation error carries: a
// result code, a source and a description; the wrappers turn it into their
// error text "Error: %08lx (%s)\nSource: %s\n\n%s".

#include <cstdint>
#include <stdexcept>
#include <string>

namespace script::db {

// The code of every failure the driver reports (an unspecified failure).
inline constexpr std::uint32_t kFailed = 0x80004005u;
// An argument the wrapper refuses (a seek operator it does not know).
inline constexpr std::uint32_t kInvalidArgument = 0x80070057u;
// A request the recordset cannot carry out (a criterion it cannot read, a
// change of a read-only recordset, a record it cannot locate).
inline constexpr std::uint32_t kNotSupported = 0x800A0CB3u;

class DbFailure : public std::runtime_error {
 public:
  DbFailure(std::uint32_t code, std::string source, std::string description)
      : std::runtime_error(description), m_code(code), m_source(std::move(source)),
        m_description(std::move(description)) {}
  std::uint32_t Code() const { return m_code; }
  const std::string& Source() const { return m_source; }
  const std::string& Description() const { return m_description; }

 private:
  std::uint32_t m_code;
  std::string m_source, m_description;
};

// The system's text for a result code. No message table exists here, so it
// is the original's fallback: "IDispatch error #%d" for the interface codes
// from 0x80040200, "Unknown error 0x%0lX" for every other code.
std::string resultCodeText(std::uint32_t code);

// "Error: %08lx (%s)\nSource: %s\n\n%s" of a failure.
std::string errorText(const DbFailure& failure);

// Shows a wrapper's error text in an error box: the program's own box when a
// Qt application object exists, else one captioned "ADO Exception" (which
// prints to standard error without a window).
void showDatabaseError(const std::string& text);

}  // namespace script::db
