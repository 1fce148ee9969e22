#pragma once
// The last search data of an export: the package's town search (".tnm")
// written beside it from its address search and town lists, and the name of
// the information router chart kept beside the package.

#include <string>

// Writes the town search beside the package (extension ".tnm"): 1 when
// written, 0 with the failure appended to the message (after a line feed
// when it holds text already). The address search is read from the package,
// else from its loose file (".ist") beside it, which stays.
int BuildTownSearch(const char* packagePath, std::string* message);

// The package path without a final ".qnm" (that exact spelling only),
// followed by "--InfRouter.dcf".
std::string InfRouterChartPath(const std::string& packagePath);
