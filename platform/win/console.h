#pragma once
// The console programs' key wait: messages are followed by a key press so a
// console window started from a file manager stays readable. Only a terminal
// is waited on, so runs from scripts and tests never block.

namespace platform::win {

// Reads one key press without echo when standard input is a terminal;
// returns at once otherwise.
void waitForKeyOnTerminal();

}  // namespace platform::win
