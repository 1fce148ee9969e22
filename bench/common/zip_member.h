#pragma once
// One member added to a zip archive the benchmark writes with minizip
// (deflated, level 1, a fixed date so that runs write the same bytes).

#include <string>

#include <minizip/zip.h>

namespace bench {

inline bool addZipMember(zipFile zip, const std::string& name, const std::string& content) {
  zip_fileinfo info{};
  info.dosDate = 0x5A210000;
  return zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1) == ZIP_OK &&
         (content.empty() || zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK) &&
         zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace bench
