#pragma once
// A message of a conversion as a record: how grave it is, what it is about,
// and where in the input it points (file, line or byte offset). Converters
// build records; only the sink (ConvReport, conv_callbacks.h) turns a record
// into the line users and scripts read, so a host that wants to sort,
// count or jump to the places gets them without parsing text.
//
// The rendered line, from the parts present:
//   <prefix><subject> at [<line>]: <text>    subject and line
//   <prefix>[<line>] <text>                  line only
//   <prefix><text>                           neither
// with the prefix of the severity: "***** " (fatal: the conversion ends),
// "*** " (an object or step failed), "* warning: " (a notice), "* " (a
// remark on one input element). A byte offset is kept in the record only:
// the lines users know carry line numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

enum class ConvSeverity : std::uint8_t { kFatal, kError, kWarning, kRemark };

// What a message is about.
enum class ConvCode : std::uint16_t {
  kGeneral = 0,
  kCannotOpen,    // an input file does not open
  kCannotCreate,  // an output file cannot be made
  kNoMemory,
  kDamagedInput,   // the input breaks its format at the place given
  kDictionary,     // a dictionary does not load
  kScheme,         // the converter scheme names what the dictionary lacks
  kNothingLoaded,  // the input holds no object
  kObject,         // one object is not made or not kept as read
  kRestriction,    // a turn restriction cannot be applied
  kAddress,        // an address cannot be placed
};

inline constexpr std::uint64_t kConvNoOffset = ~std::uint64_t{0};

struct ConversionMessage {
  ConversionMessage(ConvSeverity grade, ConvCode about, std::string message)
      : severity(grade), code(about), text(std::move(message)) {}
  // The place and the subject, set one after another on a new record.
  ConversionMessage& inFile(std::string path) {
    file = std::move(path);
    return *this;
  }
  ConversionMessage& atLine(std::uint64_t number) {
    line = number;
    return *this;
  }
  ConversionMessage& atOffset(std::uint64_t bytes) {
    offset = bytes;
    return *this;
  }
  ConversionMessage& about(std::string what) {
    subject = std::move(what);
    return *this;
  }

  ConvSeverity severity;
  ConvCode code;
  std::string text;
  std::string file;                      // the input the place lies in, empty: none
  std::optional<std::uint64_t> line;     // as the reader counts them
  std::uint64_t offset = kConvNoOffset;  // bytes from the file's start
  std::string subject;                   // what failed, set before the place
};

// The line of a record (see above), cut to kConvMessageMax characters like
// every message line.
std::string RenderConversionMessage(const ConversionMessage& message);
