#pragma once
// Texts the presentation procedures compose: numbers with their unit, and
// the abbreviated characteristic of a light from its S-57 attributes
// ("Fl(2)R10s15m20M").

#include <cstddef>
#include <cstdint>

// The number with its unit: "15m", "2.5s" (one decimal unless the value is
// whole). The text is cut to the buffer. Returns the buffer.
char* Pres_FormatNumber(char* buffer, std::size_t bufferSize, double value, const char* unit);

// The bracketed groups of a signal group text, without "()" and "(1)": "(2)(1)"
// gives "(2)". Text after the last ")" is dropped. Returns the output.
char* Pres_FilterSignalGroup(const char* signalGroup, char* output, std::size_t outputSize);

// The light description from the attribute values a light has; any may be
// null (absent). Lists are S-57 list values: a count byte, then that many
// values. The text is cut to the output buffer. Returns the output.
struct PresLightAttributes {
  const std::uint8_t* catlit = nullptr;       // list: category of light
  const std::uint8_t* litchr = nullptr;       // one byte: light characteristic
  const char* siggrp = nullptr;               // signal group, "(2)(1)"
  const std::uint8_t* colour = nullptr;       // list
  const double* sigper = nullptr;             // signal period, seconds
  const double* height = nullptr;             // metres
  const double* valnmr = nullptr;             // nominal range, sea miles
  const std::uint8_t* status = nullptr;       // list
  const std::uint8_t* mltylt = nullptr;       // one byte: number of lights
};
char* Pres_LightDescription(const PresLightAttributes& light, char* output, std::size_t outputSize);
