#pragma once
// The rules-script hook of the packaged-map export (the job's scriptHook):
// a rules function named by the graphic library runs on the script object
// attached to the export's working chart.

#include <cstdint>

// The function name with "*3" runs on the script object attached to the
// chart (rules) with (its dataset handle, index + 1, 0). 1 when the call
// failed, gave a text (copied into the output) or the number 0; 0 for any
// other number or no value.
int ConvRuleScriptHook(const char* function, void* rules, std::int32_t index, std::uintptr_t data, char* output,
                       std::int32_t outputSize);
