#include "kwlib/container/package_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kwlib/array/c_array.h"
#include "kwlib/container/zip_reader.h"
#include "kwlib/files/os_path.h"

namespace kwlib {
namespace {

constexpr char kCatalogMember[] = "Catalog";

// The reason an archive that minizip refused gave its reader.
std::string archiveFailure(const FaultRecord& faults) {
  switch (faults.LastFault().kind) {
    case FaultKind::kTruncated: return "not a whole zip archive (cut short)";
    case FaultKind::kBadSize: return "not a whole zip archive (its directory does not match its end record)";
    default: return "not a zip archive";
  }
}

// The file system's reason when the file cannot be read; "" when it can.
std::string fileFailure(const char* path) {
  const std::string resolved = detail::resolveExisting(path).string();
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
  if (!zip.open(path)) return archiveFailure(faults);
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
  if (!zip.open(path)) return std::string(path) + ": " + archiveFailure(faults);
  if (zip.testMembers()) return {};
  const std::string fault = describeFault(faults.LastFault());
  return fault.empty() ? std::string(path) + ": a member does not read" : fault;
}

}  // namespace kwlib
