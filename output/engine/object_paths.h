#pragma once
// Where the file of an image or external-object feature is looked for,
// relative to the chart's own file. Paths may use '\' or '/'.

#include <functional>
#include <string>
#include <string_view>

namespace output {

// The base up to and including its last separator; empty without one.
std::string FolderOfPath(std::string_view base);
// An image's file: a bare (or empty) name in the base's folder; a name with
// a folder as given when it exists, else its last component in the base's
// folder.
std::string ResolveImagePath(std::string_view base, std::string_view name,
                             const std::function<bool(const std::string&)>& exists);
// An external object's file: a name that starts with a separator or has a
// colon second is absolute, any other is put behind the base's folder.
std::string ResolveExtObjectPath(std::string_view base, std::string_view name);
// A file of that path (either separator, letter case tolerated) exists.
bool ObjectFileExists(const std::string& path);

}  // namespace output
