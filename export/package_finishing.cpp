#include "export/package_finishing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "convert/conv_callbacks.h"
#include "convert/conversion_job.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/addresses/address_search.h"
#include "export/catalogue/catalogue_writer.h"
#include "export/router/router_writer.h"
#include "export/package_runtime/ctx_router.h"
#include "export/package_runtime/map_context.h"
#include "export/package_runtime/zip_members.h"
#include "export/addresses/town_search.h"
#include "export/job/worker_job.h"
#include "kwlib/container/zip_append_writer.h"
#include "platform/win/parallel_jobs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kErrorRouterNdx = 57;
constexpr int kErrorAddressSearch = 58, kErrorAddIst = 59;
constexpr int kErrorTownSearch = 60, kErrorAddTnm = 62;

void removeLoose(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// What a search writer made: its result and its message.
struct SearchBuild {
  int result = 0;
  std::string message;
  std::vector<std::string> warnings;
};

// One search writer's file: its message printed as a warning when it was
// written, else as an error; a written file added to the package.
void addSearchFile(ConversionJob& job, const std::string& packagePath, const SearchBuild& built,
                   const char* extension, int buildError, int addError, const char* addMessage) {
  for (const std::string& warning : built.warnings) ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral, warning);
  if (!built.message.empty()) {
    if (built.result == 1) {
      ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral, built.message);
    } else {
      SetExportErrorNumber(job, buildError);
      ConvReport(job, ConvSeverity::kError, ConvCode::kGeneral, built.message);
    }
  }
  if (!(built.result & 1)) return;
  const std::string file = fs::path(packagePath).replace_extension(extension).string();
  const char* files[] = {file.c_str()};
  if (ZipReplaceFiles(job, packagePath.c_str(), 1, files) == 1) {
    removeLoose(file);
    return;
  }
  SetExportErrorNumber(job, addError);
  ConvPrint(job, addMessage);
}

}  // namespace

bool AddPackageMember(ConversionJob& job, const std::string& packagePath, const std::string& filePath,
                      int errorNumber) {
  const char* files[] = {filePath.c_str()};
  if (ZipReplaceFiles(job, packagePath.c_str(), 1, files) == 1) {
    removeLoose(filePath);
    return true;
  }
  SetExportErrorNumber(job, errorNumber);
  ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate,
             ConvFormat("cannot add %s to %s", filePath.c_str(), packagePath.c_str()));
  return false;
}

std::string PathWithoutQnm(const std::string& path) {
  if (path.size() < 4) return path;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".qnm" ? path.substr(0, path.size() - 4) : path;
}

RouterNdxHeader ExpectedRouterNdxHeader(const CatalogueInputs& inputs, const std::string& packagePath) {
  ConversionJob quiet;
  jCatalog catalog(nullptr);
  catalog.ReadHeaderText(BuildCatalogueHeader(quiet, inputs, packagePath));
  return RouterNdxHeader::Of(catalog);
}

RouteIndexAhead::RouteIndexAhead(std::string packagePath, RouterNdxHeader header,
                                 std::shared_ptr<kwlib::ZipAppendWriter> writer, unsigned threads)
    : m_packagePath(std::move(packagePath)),
      m_header(std::move(header)),
      m_writer(std::move(writer)),
      m_threads(threads) {}

RouteIndexAhead::~RouteIndexAhead() {
  if (m_thread.joinable()) m_thread.join();
  if (!m_keptCell.empty()) removeLoose(m_keptCell);
  if (!m_taken && m_built.result == kRouterNdxAdded) removeLoose(m_built.ndxPath);
}

void RouteIndexAhead::release() {
  if (m_thread.joinable()) m_thread.join();
  m_writer.reset();
}

void RouteIndexAhead::cellWritten(const std::string& cellFile) {
  if (!m_keptCell.empty()) return;
  // A second name for the file, which the package's writer reads and then
  // removes under its own.
  m_keptCell = cellFile + ".routed";
  std::error_code failed;
  removeLoose(m_keptCell);
  fs::create_hard_link(cellFile, m_keptCell, failed);
  if (failed && !fs::copy_file(cellFile, m_keptCell, failed)) m_keptCell.clear();
}

void RouteIndexAhead::start() {
  if (m_keptCell.empty() || m_thread.joinable()) return;
  try {
    m_thread = std::thread([this] {
      m_built = WriteRouterNdxOfCell(m_packagePath.c_str(), m_keptCell.c_str(), m_header, m_threads);
      if (m_built.result == kRouterNdxAdded && m_writer) m_writer->deflateAhead(m_built.ndxPath.c_str());
    });
  } catch (const std::system_error&) {
    // Built at the finishing as ever.
  }
}

void RouteIndexAhead::readCell(std::vector<std::uint8_t>* cellBytes) {
  release();
  const bool read = !m_taken && m_built.result == kRouterNdxAdded && !m_keptCell.empty() &&
                    ReadRouterNdxAheadCell(m_keptCell.c_str(), m_built, cellBytes);
  if (!read) *cellBytes = {};
}

bool RouteIndexAhead::take(std::string* ndxPath, KnownPackageMember* routerCell,
                           const std::vector<std::uint8_t>* cellBytes) {
  release();
  std::string cellMember;
  const bool fits = !m_taken && m_built.result == kRouterNdxAdded &&
                    RouterNdxAheadFits(m_packagePath.c_str(), m_built, &cellMember);
  if (fits && routerCell && cellBytes && !cellBytes->empty()) {
    routerCell->name = cellMember;
    routerCell->bytes = *cellBytes;
  }
  if (!m_keptCell.empty()) removeLoose(m_keptCell);
  m_keptCell.clear();
  if (!fits) {
    if (m_built.result == kRouterNdxAdded) removeLoose(m_built.ndxPath);
    m_built.result = kRouterNdxNotBuilt;
    return false;
  }
  m_taken = true;
  *ndxPath = m_built.ndxPath;
  return true;
}

void FinishPackage(ConversionJob& job, const std::string& packagePath, int routerBits, bool addressListEmpty,
                   RouteIndexAhead* ahead) {
  if (!(routerBits & kRouterWritten)) return;
  const bool addresses = (routerBits & kRouterHasStreets) || !addressListEmpty;
  const char* package = packagePath.c_str();
  // The route index and the searches read the package back: every member
  // handed to it must be in it (a write failure is told when the package is
  // finished). None of them reads what another adds, except the town search,
  // which reads the address search from its loose file; so they run at once
  // on the package as it stands, and their files go in with their messages
  // in the order of a serial run. The route index's member, the largest,
  // is deflated while the searches still read, when the package's writer
  // can hold it back from the archive meanwhile. A route index made ahead
  // that fits the package stands for the one built here, and the router
  // cell it was made from spares the address search an inflating; that
  // cell is read while the package's writer deflates its last members.
  std::vector<std::uint8_t> routerCellBytes;
  if (ahead && addresses) ahead->readCell(&routerCellBytes);
  FlushStagedPackage(job);
  StagedPackageWritesHeld hold(job);
  std::string ndxPath;
  KnownPackageMember routerCell;
  const bool madeAhead = ahead && ahead->take(&ndxPath, addresses ? &routerCell : nullptr, &routerCellBytes);
  int ndx = madeAhead ? kRouterNdxAdded : kRouterNdxNoMemory;
  bool ndxAdded = false;
  SearchBuild address, town;
  const auto addNdx = [&] {
    ndxAdded = true;
    if (AddWrittenRouterNdx(job, package, ndx, ndxPath) == kRouterNdxAdded) return;
    SetExportErrorNumber(job, kErrorRouterNdx);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot create Router.ndx");
  };
  const unsigned threads = ExportWorkerThreads(job);
  // The index, then its deflating, is the longest way to the package's end:
  // its graph takes the machine's threads (the package's writer idles).
  const unsigned ndxThreads = threads > 1 ? std::max(threads, ParallelJobs_Threads()) : 1;
  ParallelJobs_RunInOrder(
      2, threads, 2, [](std::size_t) {},
      [&](std::size_t builder) {
        if (builder == 0) {
          if (!madeAhead) ndx = WriteRouterNdxBeside(package, &ndxPath, ndxThreads);
          return;
        }
        const KnownPackageMember* known = routerCell.name.empty() ? nullptr : &routerCell;
        if (addresses) address.result = BuildAddressSearch(package, &address.message, known, &address.warnings);
        town.result = BuildTownSearch(package, &town.message);
      },
      [&](std::size_t builder) {
        if (builder == 0) {
          if (ndx != kRouterNdxAdded || hold.takes(package, ndxPath.c_str())) addNdx();
          return;
        }
        hold.release();
        if (!ndxAdded) addNdx();
      });
  if (addresses)
    addSearchFile(job, packagePath, address, ".ist", kErrorAddressSearch, kErrorAddIst, "*** cannot add IST file");
  addSearchFile(job, packagePath, town, ".tnm", kErrorTownSearch, kErrorAddTnm, "*** cannot add TNM file");
  // The address search is a member now, or failed: its loose file goes
  // whatever the result.
  removeLoose(fs::path(packagePath).replace_extension(".ist").string());
  const std::string base = PathWithoutQnm(packagePath);
  for (const char* extension : {".poi", ".scm", ".tsn"}) removeLoose(base + extension);
}

void MovePackageToBadZip(ConversionJob& job, const std::string& packagePath, const std::string& outputPath,
                         int errorNumber) {
  const std::string bad = outputPath + ".bad.zip";
  removeLoose(bad);
  std::error_code ignored;
  fs::rename(packagePath, bad, ignored);
  ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate,
             ConvFormat("error #%d saving QNM. Result saved with .qnm.bad.zip extension.", errorNumber));
}

std::string FormatSavingTime(const std::string& packagePath, std::int64_t milliseconds) {
  const auto seconds = static_cast<int>(milliseconds / 1000);
  if (seconds < 3600)
    return ConvFormat("%s -- saving time %d'%02d\"", packagePath.c_str(), seconds / 60, seconds % 60);
  return ConvFormat("%s -- saving time %dh%02d'%02d\"", packagePath.c_str(), seconds / 3600, seconds / 60 % 60,
                    seconds % 60);
}
