#pragma once
// The end of an export: the route index and search data of the finished
// package, members added from loose files, the ".bad.zip" name of a package
// with errors, and the saving-time line.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "export/addresses/address_search.h"
#include "export/package_runtime/ctx_router.h"

struct ConversionJob;
struct CatalogueInputs;
namespace kwlib {
class ZipAppendWriter;
}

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
// A route index made ahead (RouteIndexAhead) stands for the one built here
// when it fits the finished package.
class RouteIndexAhead;
void FinishPackage(ConversionJob& job, const std::string& packagePath, int routerBits, bool addressListEmpty,
                   RouteIndexAhead* ahead = nullptr);

// The route index's header fields the catalogue built from the inputs will
// give (its own messages are the catalogue step's to give, not these).
RouterNdxHeader ExpectedRouterNdxHeader(const CatalogueInputs& inputs, const std::string& packagePath);

// The package's route index made while the layers are still being written:
// built from the router cell's file as soon as the router has written it,
// with the header the catalogue is expected to give, on a thread of its
// own, and deflated for the package's writer. The route index is the
// largest member the package's finishing makes; made ahead, the finishing
// only checks it against the finished package (FinishPackage builds the
// index as ever when it does not fit).
class RouteIndexAhead {
 public:
  // writer: the package's writer, which deflates the index ahead (null:
  // none); threads: for building the graph.
  RouteIndexAhead(std::string packagePath, RouterNdxHeader header, std::shared_ptr<kwlib::ZipAppendWriter> writer,
                  unsigned threads);
  // Waits for the thread; what was not taken goes.
  ~RouteIndexAhead();
  RouteIndexAhead(const RouteIndexAhead&) = delete;
  RouteIndexAhead& operator=(const RouteIndexAhead&) = delete;

  // On the router's thread, with the router cell's file before it goes
  // into the package (which removes it): the file is kept under a name of
  // its own. Only the first call counts.
  void cellWritten(const std::string& cellFile);
  // Begins the index of the kept cell on a thread of its own (nothing
  // without one). Begun once the router and all layers but the last have
  // let their memory go, the index adds nothing to the export's peak.
  void start();
  // Waits for the index; with one built, the router cell it was made from,
  // read from the kept file (empty when it cannot be, or changed since).
  // It needs no package: read while the package's writer still works.
  void readCell(std::vector<std::uint8_t>* cellBytes);
  // Waits for the index; true, with its loose file's path, when it fits
  // the package as it stands (read from its path). Otherwise the index
  // written ahead is removed. With routerCell and the bytes readCell gave,
  // also the router cell as the package holds it (empty when the index does
  // not fit or the bytes are empty); the kept file goes.
  bool take(std::string* ndxPath, KnownPackageMember* routerCell = nullptr,
            const std::vector<std::uint8_t>* cellBytes = nullptr);
  bool taken() const { return m_taken; }

 private:
  void release();

  const std::string m_packagePath;
  const RouterNdxHeader m_header;
  std::shared_ptr<kwlib::ZipAppendWriter> m_writer;
  const unsigned m_threads;
  std::string m_keptCell;
  RouterNdxAhead m_built;
  std::thread m_thread;
  bool m_taken = false;
};

// The path less a final ".qnm" in any letter case.
std::string PathWithoutQnm(const std::string& path);

// Moves the package built for the output path to "<output>.bad.zip"
// (replacing an older one) and says so with the error number.
void MovePackageToBadZip(ConversionJob& job, const std::string& packagePath, const std::string& outputPath,
                         int errorNumber);

// "%s -- saving time %d'%02d\"" below an hour, else with hours.
std::string FormatSavingTime(const std::string& packagePath, std::int64_t milliseconds);
