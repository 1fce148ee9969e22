#pragma once
// The export of a chart in another dictionary than the city dictionary
// (electronic navigational charts): the whole chart copied into a working
// chart of its own dictionary, written as one cell, and a short catalogue.

#include <cstdint>

struct ConversionJob;
struct _chart_;

// 1 when the package was written without error, else 0 (the package is not
// moved aside on failure). Flag 0x4 keeps the working folder. Messages and
// the error number go to the job.
int SaveQNMEnc(ConversionJob& job, const char* outputPath, _chart_* chart, std::uint32_t flags);
