#pragma once
// The switch of the progress messages of long chart operations. It is off
// after start-up; operations that want their progress shown (the converters
// through their enable-progress callback, the chart editor, long document
// operations) switch it on and restore what they found. Progress reported
// while it is off reaches no display.

// 1 when progress messages are on.
int GetProgressEnabled();
// Sets the switch (any non-zero value is on) and returns the previous value.
int SetProgressEnabled(int value);
