#pragma once
// The converters (Polish and OpenStreetMap readers, the Polish writer, the
// packaged-map export) never talk to a window: everything they tell the user
// or the host goes through the callback slots of their conversion job
// (conversion_job.h).
//
// Each call-through takes the job: the readers, the Polish writer, the
// export driver and its steps are handed their job and pass it on.
//
// Message lines (one per ConvPrint, no line break) begin "***** " for a
// fatal condition that ends the conversion, "*** " for an error in one object
// or step, "* warning: " for a notice and "* " for the summaries of a pass.
// Messages that point into the input go through ConvReport as records
// (conversion_message.h), which keep file and line or offset for the host.

#include <cstdint>
#include <string>

#include "convert/conversion_job.h"

// The call-throughs: each forwards to its slot and returns the slot's
// result; an empty slot does nothing and gives 0.
int ConvPrint(ConversionJob& job, const char* line);
// The sink of message records: hands the record to the job's report slot,
// then prints its line (conversion_message.h); print's result.
int ConvReport(ConversionJob& job, const ConversionMessage& message);
// A message that points at no place in the input.
int ConvReport(ConversionJob& job, ConvSeverity severity, ConvCode code, const std::string& text);
// The fatal "cannot open file <path>" and "cannot create file <path>", as
// records of that file.
int ConvReportCannotOpen(ConversionJob& job, const std::string& path);
// Input files are regular files: a folder, a named pipe or a device is
// refused before it is opened ("cannot open file <path>: it is a folder"),
// since opening a pipe nobody writes blocks for ever and a folder reads as
// an empty file. True when the path may be opened (also when it does not
// exist: opening it then says so).
bool ConvInputIsAFile(ConversionJob& job, const std::string& path);
int ConvReportCannotCreate(ConversionJob& job, const std::string& path);
int ConvProgressStart(ConversionJob& job, const char* caption, std::int32_t total);
int ConvProgressStep(ConversionJob& job);
int ConvProgressSet(ConversionJob& job, std::int32_t position);
int ConvProgressEnd(ConversionJob& job);
// The state before the call; with an empty slot flag itself, so a caller that
// restores what it got back restores what it set.
int ConvEnableProgress(ConversionJob& job, int flag);
// 0 (not handled, output empty) with an empty slot.
int ConvRunScriptHook(ConversionJob& job, const char* function, void* rules, std::int32_t index, std::uintptr_t data,
                      char* output, std::int32_t outputSize);
// Whether the job has a rules-script hook.
bool ConvHasScriptHook(const ConversionJob& job);
