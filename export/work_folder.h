#pragma once
// The working folder of an export (the output path with ".wrk" appended):
// made when missing, used as it is when it exists, and removed at the end
// only when the export made it and nothing is left in it.

#include <string>

struct ConversionJob;

// True when the folder is there to use; created tells whether this call made
// it. A file in its place, or a folder that cannot be made, reports "*****
// cannot create working folder <folder>" to the job and gives false.
bool OpenExportWorkFolder(ConversionJob& job, const std::string& folder, bool& created);
// Removes the folder when it holds nothing; one that still holds files stays.
void RemoveEmptyExportWorkFolder(const std::string& folder);

// Writes a text file of the package with every "\n" as CR LF (the map
// readers rely on it); a file that cannot be written completely is removed.
bool WriteCrLfTextFile(const std::string& path, const std::string& text);
// Puts a file of the working folder into the package (ZipReplaceFiles with
// the job) and deletes it; true when it was added.
bool AddWorkFileToPackage(ConversionJob& job, const std::string& outputPath, const std::string& path);
