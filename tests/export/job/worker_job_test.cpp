// A worker's job records what a step tells and tells it to the export's job
// in order. A step on the export's own thread with nothing before it left to
// tell puts its members into the package at once, through the export's
// writer, and still tells the same in the same order; once deferred, its
// later members wait for the replay again.

#include "export/job/worker_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/conv_callbacks.h"
#include "convert/conversion_job.h"
#include "export/package_runtime/zip_members.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> memberNames(const std::string& archive) {
  std::vector<std::string> names;
  for (const auto& member : zipmembers::readArchive(archive)) names.push_back(member.name);
  return names;
}

TEST(WorkerJob, StepsForTheExportThreadRunAtOnceOnlyThroughTheExportsWriter) {
  for (const bool writerMade : {true, false}) {
    SCOPED_TRACE(writerMade ? "the package's writer made" : "no writer yet");
    const fs::path folder = runtime_test::scratchFolder() / (writerMade ? "worker_writer" : "worker_none");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string archive = (folder / "sample.qnm").string();
    ConversionJob exportJob;
    exportJob.stagedPackage = archive;
    exportJob.stagedPackageThreads = 1;
    std::vector<std::string> told;
    exportJob.print = [&told](const char* line) {
      told.push_back(line);
      return 1;
    };
    const auto fileIn = [&](const char* name) {
      const std::string path = (folder / name).string();
      zipmembers::writeText(path, std::string(5000, name[0]));
      return path;
    };
    std::vector<std::string> expectedMembers;
    if (writerMade) {
      const std::string first = fileIn("BUILDS.qnm");
      const char* files[] = {first.c_str()};
      ASSERT_EQ(ZipReplaceFiles(exportJob, archive.c_str(), 1, files), 1);
      expectedMembers.push_back("BUILDS.qnm");
    }

    WorkerJob worker(exportJob);
    worker.runExportThreadStepsNow(exportJob);
    ConvPrint(worker.job(), "before");
    const std::string cell = fileIn("InfRouter.qnm");
    OnExportThread(worker.job(), [&cell](ConversionJob& job) {
      const char* files[] = {cell.c_str()};
      ConvPrint(job, ZipReplaceFiles(job, job.stagedPackage.c_str(), 1, files) == 1 ? "added" : "not added");
    });
    ConvPrint(worker.job(), "after");
    expectedMembers.push_back("InfRouter.qnm");
    // Deferred from here on: the next member waits for the replay, behind
    // the one added at once.
    DeferExportThreadSteps(worker.job());
    const std::string index = fileIn("map.nxi");
    OnExportThread(worker.job(), [&index](ConversionJob& job) {
      const char* files[] = {index.c_str()};
      ConvPrint(job, ZipReplaceFiles(job, job.stagedPackage.c_str(), 1, files) == 1 ? "index added" : "no index");
    });
    ConvPrint(worker.job(), "end");

    // Nothing is told before the replay; the member is in the package by
    // then only with the export's writer to take it.
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(FlushStagedPackage(exportJob));
    EXPECT_EQ(memberNames(archive), writerMade ? expectedMembers : std::vector<std::string>{});
    expectedMembers.push_back("map.nxi");
    worker.replay(exportJob);
    EXPECT_EQ(told, (std::vector<std::string>{"before", "added", "after", "index added", "end"}));
    std::string failure;
    ASSERT_TRUE(FinishStagedPackage(exportJob, &failure)) << failure;
    EXPECT_EQ(memberNames(archive), expectedMembers);
    EXPECT_EQ(exportJob.zipReplaceCalls, expectedMembers.size());
  }
}

}  // namespace
