/*
 * Builds the printed line of a message record by joining severity prefix, subject, place and text
 * in that order. The record's file, code and byte offset do not enter the line.
 */
#include "convert/conversion_message.h"

#include "convert/conv_text.h"

namespace {

const char* prefixOf(ConvSeverity severity) {
  switch (severity) {
    case ConvSeverity::kFatal: return "***** ";
    case ConvSeverity::kError: return "*** ";
    case ConvSeverity::kWarning: return "* warning: ";
    case ConvSeverity::kRemark: return "* ";
  }
  return "";
}

}  // namespace

std::string RenderConversionMessage(const ConversionMessage& message) {
  std::string line = prefixOf(message.severity);
  const std::string place = message.line ? "[" + std::to_string(*message.line) + "]" : std::string();
  if (!message.subject.empty()) {
    line += message.subject;
    if (!place.empty()) line += " at " + place;
    line += ": ";
  } else if (!place.empty()) {
    line += place + " ";
  }
  line += message.text;
  // The cut falls on the finished line, so prefix, subject and place use up part of the limit.
  if (line.size() > kConvMessageMax) line.resize(kConvMessageMax);
  return line;
}
