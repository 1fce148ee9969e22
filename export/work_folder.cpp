#include "export/work_folder.h"

#include <filesystem>
#include <fstream>

#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/conversion_job.h"
#include "export/runtime/zip_members.h"

bool OpenExportWorkFolder(ConversionJob& job, const std::string& folder, bool& created) {
  created = false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(folder, error);
  if (std::filesystem::exists(status)) {
    if (std::filesystem::is_directory(std::filesystem::status(folder, error))) return true;
  } else if (std::filesystem::create_directory(folder, error)) {
    created = true;
    return true;
  }
  ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
             ConvFormat("cannot create working folder %s", folder.c_str()));
  return false;
}

void RemoveEmptyExportWorkFolder(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error) && !error)
    std::filesystem::remove(folder, error);
}

bool WriteCrLfTextFile(const std::string& path, const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  bool written = false;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    written = file && file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
  }
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return written;
}

bool AddWorkFileToPackage(ConversionJob& job, const std::string& outputPath, const std::string& path) {
  const char* files[] = {path.c_str()};
  const bool added = ZipReplaceFiles(job, outputPath.c_str(), 1, files) != 0;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return added;
}
