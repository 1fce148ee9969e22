#pragma once
// The end of an export: the route index and search data of the finished
// package, members added from loose files, the ".bad.zip" name of a package
// with errors, and the saving-time line.

#include <cstdint>
#include <string>

struct ConversionJob;

inline constexpr int kErrorAddAddressFile = 44;
inline constexpr int kErrorAddressFile = 45;
// A member the package could not take (as a layer's cells that cannot be
// added): also a member whose writing failed after its step went on.
inline constexpr int kErrorPackageMember = 25;

// Adds the file to the package and deletes it; otherwise "*** cannot add %s
// to %s" (file, package) with the error number, and the file stays.
bool AddPackageMember(ConversionJob& job, const std::string& packagePath, const std::string& filePath, int errorNumber);

// The route index ("Router.ndx"), the address search (when the router asked
// for it or there are addresses) and the town search of a package whose
// router was written, then the loose ".ist", ".poi", ".scm" and ".tsn" files
// removed. Failures set their error numbers in the job and report to it;
// the steps go on.
void FinishPackage(ConversionJob& job, const std::string& packagePath, int routerBits, bool addressListEmpty);

// The path less a final ".qnm" in any letter case.
std::string PathWithoutQnm(const std::string& path);

// Moves the package built for the output path to "<output>.bad.zip"
// (replacing an older one) and says so with the error number.
void MovePackageToBadZip(ConversionJob& job, const std::string& packagePath, const std::string& outputPath,
                         int errorNumber);

// "%s -- saving time %d'%02d\"" below an hour, else with hours.
std::string FormatSavingTime(const std::string& packagePath, std::int64_t milliseconds);
