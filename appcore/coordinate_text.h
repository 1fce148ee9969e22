#pragma once
// Reading a latitude or longitude typed by a user or a script: degrees, then
// optional minutes and seconds, with a hemisphere letter (N, S, E, W in
// either case) or a sign.

#include <string_view>

// True when the text is a latitude or longitude; angle then holds it in
// radians (south and west negative). A text that is none leaves angle as it
// was. Only the first 127 characters are looked at.
bool ParseCoordinateText(std::string_view text, double* angle);
