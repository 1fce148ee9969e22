#pragma once
// ReformatOSM: an OpenStreetMap XML file rewritten as all nodes, then all
// ways, then all relations, one element per line with its direct children
// indented below it, without the editing metadata (changeset, timestamp,
// uid, user, version), so that files in mixed order load.

struct ConversionJob;

// 0 when the copy was written; non-zero when nothing was written (the same
// file given twice, a file that cannot be opened or created, a parse error;
// the job has the message).
// The target is written under a temporary name beside it and renamed into
// place only when every pass succeeded, so a failure never leaves a cut
// copy or harms an earlier file.
int ReformatOSM(ConversionJob& job, const char* sourcePath, const char* targetPath);
