#include "kwlib/container/package_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kwlib/array/c_array.h"
#include "kwlib/container/zip_reader.h"
#include "kwlib/files/os_path.h"
#include "platform/win/files.h"

namespace kwlib {
namespace {

constexpr char kCatalogMember[] = "Catalog";

// The reason an archive that its reader refused gave it.
std::string archiveFailure(const FaultRecord& faults, const std::string& path) {
  const StreamFault& fault = faults.LastFault();
  switch (fault.kind) {
    case FaultKind::kTruncated:
      if (fault.offset == 0) return "an empty file";
      return "not a whole zip archive (cut short at byte " + std::to_string(fault.offset) + ")";
    case FaultKind::kBadSize: return "not a whole zip archive (its directory does not match its end record)";
    case FaultKind::kDuplicateName: {
      // The fault names "archive:member".
      const std::string prefix = path + ":";
      const bool named = fault.name.compare(0, prefix.size(), prefix) == 0;
      const std::string member = named ? fault.name.substr(prefix.size()) : fault.name;
      return "it holds two members named '" + member + "' (only the first could be read)";
    }
    default: return "not a zip archive";
  }
}

// The file system's reason when the file cannot be read; "" when it can.
std::string fileFailure(const char* path) {
  const std::string resolved = detail::resolveExisting(path).string();
  if (const std::string what = platform::win::notARegularFile(resolved); !what.empty())
    return "it is " + what + ", not a file";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(resolved.c_str(), "rbe"), std::fclose);
  if (!file) return std::strerror(errno);
  return {};
}

}  // namespace

std::string describePackageFailure(const char* path) {
  if (!path || !*path) return "no file named";
  if (std::string cause = fileFailure(path); !cause.empty()) return cause;
  FaultRecord faults;
  detail::ZipArchiveReader zip(faults);
  if (!zip.open(path)) return archiveFailure(faults, path);
  cArray catalog;
  cArray_Init(&catalog, 1, 4096);
  std::uint32_t size = 0;
  const bool present = zip.readMember(kCatalogMember, nullptr, false, &size);
  const bool read = present && zip.readMember(kCatalogMember, &catalog, false, nullptr);
  cArray_Free(&catalog);
  if (!present && !faults.HasFault()) return "it has no catalogue (\"Catalog\" member)";
  if (!read) return "its catalogue is damaged (" + describeFault(faults.LastFault()) + ")";
  return "its catalogue is unreadable";
}

std::string findDamagedMember(const char* path) {
  if (!path || !*path) return "no file named";
  if (std::string cause = fileFailure(path); !cause.empty()) return std::string(path) + ": " + cause;
  FaultRecord faults;
  detail::ZipArchiveReader zip(faults);
  if (!zip.open(path)) return std::string(path) + ": " + archiveFailure(faults, path);
  if (zip.testMembers()) return {};
  const std::string fault = describeFault(faults.LastFault());
  return fault.empty() ? std::string(path) + ": a member does not read" : fault;
}

}  // namespace kwlib
