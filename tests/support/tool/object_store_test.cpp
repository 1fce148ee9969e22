/*
 * Exercises a store of named entries and nested folders, mainly through the codes and pointers its
 * calls return, with a null folder argument standing for the root. The fixture starts the store
 * with a short lock timeout and stops it after the test, so entries do not carry over from one
 * test to the next. Calls meant to meet a busy lock run on a second thread, or on the test's own
 * thread while a Holder keeps the entry locked elsewhere. Where a call gives only a null pointer,
 * the reason is read from lastError. In these tests 4019 marks a lock that was not obtained in
 * time, 4010 a name clash, 4004 a missing name and 4001 a bad argument.
 */
#include "support/tool/object_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <latch>
#include <string>
#include <thread>

namespace {

// A blocked call waits this long before it gives 4019, so the value sets the cost of the timeout
// tests and also the time RemoveWaitsForTheHolder has to free its entry.
constexpr int kShortMs = 50;
// Differs from TOOL_REG_FOLDER (0xF000, or 61440), which matters where a test opens such an entry
// as a folder and expects null.
constexpr int kChartType = 100001;

class ObjectStore : public ::testing::Test {
 protected:
  // The old timeout is kept because the setting lives outside the fixture and would otherwise leak
  // into later tests. A result of 0 also shows that no earlier test left the store running, since
  // a start on a running store gives 4006.
  void SetUp() override {
    m_previousTimeout = tool::setRegLockTimeoutMs(kShortMs);
    ASSERT_EQ(Tool_RegStart(), 0);
  }
  // GoogleTest calls this even when an ASSERT ended the test early, so the store is stopped and
  // the timeout restored on failures too.
  void TearDown() override {
    Tool_RegStop();
    tool::setRegLockTimeoutMs(m_previousTimeout);
  }

  // The root's last error, read under its own lock.
  static int rootLastError() {
    ToolRegFolder* root = Tool_RegLockRoot(0);
    // The -1 for a root that could not be locked matches none of the codes the tests compare with,
    // so that case shows up as a failure. The unlock below then gets a null folder, which it
    // answers with 4001.
    const int code = root ? root->lastError : -1;
    Tool_RegUnlockFolder(root, 0);
    return code;
  }

  // Holds an entry of `folder` exclusively (or shared) on another thread
  // until release() is called.
  class Holder {
   public:
    // The constructor returns only after the worker has tried the lock, so held() is settled by
    // then. The worker does both the locking and the unlocking, which makes the hold belong to a
    // thread other than the test's.
    Holder(ToolRegFolder* folder, const char* name, bool exclusive)
        : m_thread([this, folder, name, exclusive] {
            ToolRegEntry* entry = Tool_RegLockEntry(folder, name, exclusive);
            m_held = entry != nullptr;
            // Comes after the write to m_held: the latch orders that write before the
            // constructor's return, so a plain bool is enough.
            m_taken.count_down();
            m_release.wait();
            Tool_RegUnlockEntry(entry, exclusive);
          }) {
      m_taken.wait();
    }
    ~Holder() { release(); }
    bool held() const { return m_held; }
    void release() {
      // join() leaves the thread no longer joinable, so an explicit release() followed by the
      // destructor counts the latch down once. A second count_down() would take it below zero,
      // which is undefined.
      if (m_thread.joinable()) {
        m_release.count_down();
        m_thread.join();
      }
    }

   private:
    std::latch m_taken{1}, m_release{1};
    bool m_held = false;
    // Must stay the last member. Members are initialised in declaration order, and the worker uses
    // the latches and m_held as soon as it starts.
    std::thread m_thread;
  };

  // Whether another thread can take the entry exclusively right now.
  static bool freeForOthers(ToolRegFolder* folder, const char* name) {
    // get() waits until the probe has unlocked again, so a true answer leaves the entry free. A
    // missing name gives false just like a busy one, so true also proves that the entry exists.
    return std::async(std::launch::async, [=] {
             ToolRegEntry* entry = Tool_RegLockEntry(folder, name, 1);
             Tool_RegUnlockEntry(entry, 1);
             return entry != nullptr;
           })
        .get();
  }

  int m_previousTimeout = 0;
};

// A start on a running store gives 4006, and a stop on one that is down gives 4012, the same code
// the add and the folder creation report below. The last start is there so that TearDown finds a
// running store.
TEST_F(ObjectStore, StartAndStopAreCounted) {
  EXPECT_EQ(Tool_RegStart(), 4006);
  EXPECT_EQ(Tool_RegStop(), 0);
  EXPECT_EQ(Tool_RegStop(), 4012);
  // Stopped: the root is gone and operations on it say so.
  EXPECT_EQ(Tool_RegLockRoot(0), nullptr);
  EXPECT_EQ(Tool_RegAdd(nullptr, "x", 1, nullptr, 0), 4012);
  EXPECT_EQ(Tool_RegLockEntry(nullptr, "x", 0), nullptr);
  EXPECT_EQ(Tool_RegCreateFolder(nullptr, "f", nullptr), 4012);
  EXPECT_EQ(Tool_RegStart(), 0);
}

TEST_F(ObjectStore, NamesAreUniqueIgnoringCase) {
  int chart = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &chart, 0), 0);
  ToolRegEntry* entry = Tool_RegLockEntry(nullptr, "CHART1", 0);
  ASSERT_NE(entry, nullptr);
  // The lookup ignores case, but the entry keeps the spelling it was added with.
  EXPECT_STREQ(entry->name, "Chart1");
  EXPECT_EQ(entry->type, kChartType);
  EXPECT_EQ(Tool_RegUnlockEntry(entry, 0), 0);

  struct Case {
    const char* name;
    int result;
  };
  // The rows share one store that already holds Chart1, so their order counts: the first "\xC4" is
  // new and its repeat clashes. "\xE4" between them is accepted although the two bytes are a case
  // pair in Latin-1. "Chart" and "Chart10" show that whole names are compared, not prefixes.
  const Case cases[] = {
      {"chart1", 4010},
      {"CHART1", 4010},
      {"Chart2", 0},
      {"Chart", 0},
      {"Chart10", 0},
      {"\xC3\x84gypten", 0},             // "Ägypten"
      {"\xC3\xA4GYPTEN", 4010},          // "äGYPTEN"
      {"\xD0\x9C\xD0\xBE\xD1\x80\xD0\xB5", 0},     // "Море"
      {"\xD0\xBC\xD0\x9E\xD0\xA0\xD0\x95", 4010},  // "мОРЕ"
      {"\xC4", 0},                       // bytes that are not UTF-8 compare exactly
      {"\xE4", 0},
      {"\xC4", 4010},
  };
  for (const Case& c : cases) EXPECT_EQ(Tool_RegAdd(nullptr, c.name, kChartType, &chart, 0), c.result) << c.name;
  EXPECT_EQ(rootLastError(), 4010);
}

// A size of 0 registers the caller's pointer itself, so the object must outlive the entry. A
// positive size makes the store copy that many bytes.
TEST_F(ObjectStore, DataIsReferencedOrCopied) {
  int chart = 0;
  char bytes[20];
  std::memset(bytes, 'x', sizeof bytes);
  ASSERT_EQ(Tool_RegAdd(nullptr, "ref", kChartType, &chart, 0), 0);
  ASSERT_EQ(Tool_RegAdd(nullptr, "copy", 1, bytes, sizeof bytes), 0);
  // Overwriting the buffer after the add tells the two cases apart: an entry that only pointed at
  // it would now read 'y'.
  std::memset(bytes, 'y', sizeof bytes);

  // Starts at -1 so that the 0 expected for the referenced entry proves that the size was written.
  int size = -1;
  ToolRegEntry* ref = Tool_RegLockEntry(nullptr, "ref", 0);
  EXPECT_EQ(Tool_RegGetData(ref, &size), &chart);
  EXPECT_EQ(size, 0);
  ToolRegEntry* copy = Tool_RegLockEntry(nullptr, "copy", 0);
  auto* data = static_cast<char*>(Tool_RegGetData(copy, &size));
  EXPECT_NE(data, bytes);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(std::string(data, 20), std::string(20, 'x'));
  EXPECT_EQ(Tool_RegGetData(copy, nullptr), data);
  Tool_RegUnlockEntry(ref, 0);
  Tool_RegUnlockEntry(copy, 0);

  EXPECT_EQ(Tool_RegGetData(nullptr, &size), nullptr);
  EXPECT_EQ(Tool_RegAdd(nullptr, nullptr, 1, bytes, 4), 4001);
  // Null data is accepted with size 0, as other tests do, but not with a size that promises bytes
  // to copy.
  EXPECT_EQ(Tool_RegAdd(nullptr, "bad", 1, nullptr, 4), 4001);
  EXPECT_EQ(Tool_RegAdd(nullptr, "bad", 1, bytes, -4), 4001);
}

TEST_F(ObjectStore, RemoveFreesTheNameForReuse) {
  int chart = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &chart, 0), 0);
  EXPECT_EQ(Tool_RegRemove(nullptr, "Chart2"), 4004);
  EXPECT_EQ(rootLastError(), 4004);
  EXPECT_EQ(Tool_RegRemove(nullptr, "chart1"), 0);
  // A null entry has two meanings that only lastError separates: 0 when the name is absent, as
  // here, and 4019 when the lock was not obtained in time.
  EXPECT_EQ(Tool_RegLockEntry(nullptr, "Chart1", 0), nullptr);
  EXPECT_EQ(rootLastError(), 0);  // absent is no lock failure
  EXPECT_EQ(Tool_RegAdd(nullptr, "CHART1", kChartType, &chart, 0), 0);
}

TEST_F(ObjectStore, EntryHeldExclusivelyTimesOutForOthers) {
  int chart = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &chart, 0), 0);
  Holder holder(nullptr, "Chart1", true);
  ASSERT_TRUE(holder.held());
  // An exclusive hold turns away shared requests as well as exclusive ones, and the two attempts
  // wait out the timeout separately.
  EXPECT_EQ(Tool_RegLockEntry(nullptr, "Chart1", 0), nullptr);
  EXPECT_EQ(rootLastError(), 4019);
  EXPECT_EQ(Tool_RegLockEntry(nullptr, "Chart1", 1), nullptr);
  holder.release();
  ToolRegEntry* entry = Tool_RegLockEntry(nullptr, "Chart1", 1);
  EXPECT_NE(entry, nullptr);
  // A lock that succeeds leaves 0 behind, so the 4019 from the earlier attempts does not linger.
  EXPECT_EQ(rootLastError(), 0);
  Tool_RegUnlockEntry(entry, 1);
}

TEST_F(ObjectStore, RemoveWaitsForTheHolder) {
  int chart = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &chart, 0), 0);
  // A shared hold is enough to keep the removal waiting. The unique_ptr lets the test end the hold
  // at a chosen moment instead of at the end of the scope.
  auto holder = std::make_unique<Holder>(nullptr, "Chart1", false);
  auto remover = std::async(std::launch::async, [] { return Tool_RegRemove(nullptr, "Chart1"); });
  // The remover must still be pending after 20 ms, which leaves it roughly 30 of its 50 ms for the
  // holder to let go. A longer check here could turn the expected 0 into 4019.
  EXPECT_EQ(remover.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  holder.reset();
  EXPECT_EQ(remover.get(), 0);
  EXPECT_EQ(Tool_RegLockEntry(nullptr, "Chart1", 0), nullptr);
}

TEST_F(ObjectStore, RootHeldExclusivelyTimesOutChanges) {
  ToolRegFolder* root = Tool_RegLockRoot(1);
  ASSERT_NE(root, nullptr);
  // Runs one call on a fresh thread and waits for its result, so the calls meet the root lock one
  // after another and the blocked ones each cost a full timeout.
  auto other = [](auto f) { return std::async(std::launch::async, f).get(); };
  EXPECT_EQ(other([] { return Tool_RegAdd(nullptr, "x", 1, nullptr, 0); }), 4019);
  // No "x" exists at this point, so 4019 instead of 4004 shows that the root lock comes before the
  // search for the name.
  EXPECT_EQ(other([] { return Tool_RegRemove(nullptr, "x"); }), 4019);
  EXPECT_EQ(other([] { return Tool_RegRename(nullptr, "x", "y"); }), 4019);
  EXPECT_EQ(other([] { return Tool_RegCreateFolder(nullptr, "f", nullptr); }), 4019);
  EXPECT_EQ(other([] { return Tool_RegRemoveFolder(nullptr, "f"); }), 4019);
  EXPECT_EQ(other([] { return Tool_RegLockRoot(0) == nullptr ? 1 : 0; }), 1);
  EXPECT_EQ(Tool_RegUnlockFolder(root, 1), 0);
  // The result 0 shows that the root is free again and that the timed-out add left no "x" behind,
  // which would give 4010.
  EXPECT_EQ(other([] { return Tool_RegAdd(nullptr, "x", 1, nullptr, 0); }), 0);
}

TEST_F(ObjectStore, RenameKeepsNamesUnique) {
  // Two separate objects, so that the data pointer read after the renames shows which entry was
  // found.
  int a = 0, b = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &a, 0), 0);
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart2", kChartType, &b, 0), 0);
  EXPECT_EQ(Tool_RegRename(nullptr, "Chart1", "CHART2"), 4010);
  EXPECT_EQ(rootLastError(), 4010);
  EXPECT_EQ(Tool_RegRename(nullptr, "Chart9", "Chart3"), 4004);
  EXPECT_EQ(Tool_RegRename(nullptr, "Chart1", nullptr), 4001);

  EXPECT_EQ(Tool_RegRename(nullptr, "chart1", "Harbour"), 0);
  EXPECT_EQ(Tool_RegLockEntry(nullptr, "Chart1", 0), nullptr);
  ToolRegEntry* entry = Tool_RegLockEntry(nullptr, "harbour", 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, "Harbour");
  EXPECT_EQ(Tool_RegGetData(entry, nullptr), &a);
  Tool_RegUnlockEntry(entry, 0);

  EXPECT_EQ(Tool_RegRename(nullptr, "Harbour", "HARBOUR"), 0);  // a change of case is no clash
  entry = Tool_RegLockEntry(nullptr, "harbour", 0);
  EXPECT_STREQ(entry->name, "HARBOUR");
  Tool_RegUnlockEntry(entry, 0);
}

TEST_F(ObjectStore, RenameWaitsForTheEntryLock) {
  int chart = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &chart, 0), 0);
  {
    // Even a shared hold blocks the rename. The braces end this hold before the checks below,
    // which need the entry to be free.
    Holder reader(nullptr, "Chart1", false);
    EXPECT_EQ(Tool_RegRename(nullptr, "Chart1", "Renamed"), 4019);
    EXPECT_EQ(rootLastError(), 4019);
  }
  ToolRegEntry* entry = Tool_RegLockEntry(nullptr, "Chart1", 0);  // unchanged
  ASSERT_NE(entry, nullptr);
  Tool_RegUnlockEntry(entry, 0);
  EXPECT_TRUE(freeForOthers(nullptr, "Chart1"));  // the failed rename holds nothing
  EXPECT_EQ(Tool_RegRename(nullptr, "Chart1", "Renamed"), 0);
}

TEST_F(ObjectStore, FoldersHoldTheirOwnEntries) {
  ASSERT_EQ(Tool_RegCreateFolder(nullptr, "__$Charts_@@", nullptr), 0);
  EXPECT_EQ(Tool_RegCreateFolder(nullptr, "__$CHARTS_@@", nullptr), 4010);

  int chart = 0;
  // Opened exclusively because entries are added next. Those adds work on a folder this same
  // thread already holds, so they do not block on its own lock.
  ToolRegFolder* charts = Tool_RegOpenFolder(nullptr, "__$Charts_@@", 1);
  ASSERT_NE(charts, nullptr);
  EXPECT_EQ(Tool_RegAdd(charts, "Chart1", kChartType, &chart, 0), 0);
  EXPECT_EQ(Tool_RegAdd(charts, "chart1", kChartType, &chart, 0), 4010);
  // A failure is recorded in the folder the call worked on. The field can be read directly here
  // because this thread still holds the folder.
  EXPECT_EQ(charts->lastError, 4010);
  EXPECT_EQ(Tool_RegCreateFolder(charts, "inner", nullptr), 0);
  EXPECT_EQ(Tool_RegUnlockFolder(charts, 1), 0);

  // The same name in another folder is no clash.
  EXPECT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &chart, 0), 0);

  // Locking the folder's entry locks the folder.
  {
    Holder holder(nullptr, "__$Charts_@@", true);
    EXPECT_EQ(Tool_RegOpenFolder(nullptr, "__$Charts_@@", 0), nullptr);
    EXPECT_EQ(rootLastError(), 4019);
  }
  charts = Tool_RegOpenFolder(nullptr, "__$charts_@@", 0);
  ASSERT_NE(charts, nullptr);
  // A shared hold on the folder is enough to lock one of its entries exclusively, so threads can
  // work on different entries of one folder at the same time.
  ToolRegEntry* entry = Tool_RegLockEntry(charts, "CHART1", 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Tool_RegGetData(entry, nullptr), &chart);
  Tool_RegUnlockEntry(entry, 1);
  ToolRegFolder* inner = Tool_RegOpenFolder(charts, "inner", 0);
  EXPECT_NE(inner, nullptr);
  Tool_RegUnlockFolder(inner, 0);
  Tool_RegUnlockFolder(charts, 0);

  EXPECT_EQ(Tool_RegUnlockFolder(nullptr, 0), 4001);
  EXPECT_EQ(Tool_RegCreateFolder(nullptr, nullptr, nullptr), 4001);
  // Stopping the store destroys the folders with everything in them.
}

TEST_F(ObjectStore, OpenFolderOnAPlainEntryLeavesItUnlocked) {
  int chart = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "Chart1", kChartType, &chart, 0), 0);
  // Both lock modes are tried, because a lock left behind by the refused open would make the probe
  // after it return false.
  EXPECT_EQ(Tool_RegOpenFolder(nullptr, "Chart1", 1), nullptr);
  EXPECT_TRUE(freeForOthers(nullptr, "Chart1"));
  EXPECT_EQ(Tool_RegOpenFolder(nullptr, "Chart1", 0), nullptr);
  EXPECT_TRUE(freeForOthers(nullptr, "Chart1"));
  EXPECT_EQ(Tool_RegOpenFolder(nullptr, "missing", 0), nullptr);
  // A type 0xF000 entry without data is no folder either.
  ASSERT_EQ(Tool_RegAdd(nullptr, "empty", TOOL_REG_FOLDER, nullptr, 0), 0);
  EXPECT_EQ(Tool_RegOpenFolder(nullptr, "empty", 1), nullptr);
  EXPECT_TRUE(freeForOthers(nullptr, "empty"));
}

TEST_F(ObjectStore, RemoveFolderDestroysItsContents) {
  ASSERT_EQ(Tool_RegCreateFolder(nullptr, "outer", nullptr), 0);
  ToolRegFolder* outer = Tool_RegOpenFolder(nullptr, "outer", 1);
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(Tool_RegCreateFolder(outer, "inner", nullptr), 0);
  ToolRegFolder* inner = Tool_RegOpenFolder(outer, "inner", 1);
  ASSERT_NE(inner, nullptr);
  char bytes[32] = {};
  // The 32 bytes are copied into the store, so the removal of "outer" has to reach a data block
  // two levels down.
  EXPECT_EQ(Tool_RegAdd(inner, "deep", 1, bytes, sizeof bytes), 0);
  Tool_RegUnlockFolder(inner, 1);
  Tool_RegUnlockFolder(outer, 1);

  EXPECT_EQ(Tool_RegRemoveFolder(nullptr, "missing"), 4004);
  EXPECT_EQ(Tool_RegRemoveFolder(nullptr, nullptr), 4001);
  int chart = 0;
  ASSERT_EQ(Tool_RegAdd(nullptr, "plain", 1, &chart, 0), 0);
  // An entry that is not a folder is reported like a missing one, with 4004.
  EXPECT_EQ(Tool_RegRemoveFolder(nullptr, "plain"), 4004);

  EXPECT_EQ(Tool_RegRemoveFolder(nullptr, "OUTER"), 0);
  EXPECT_EQ(Tool_RegOpenFolder(nullptr, "outer", 0), nullptr);
  // Creating the folder again succeeds only if the removal gave the name back; a leftover entry
  // would give 4010.
  EXPECT_EQ(Tool_RegCreateFolder(nullptr, "outer", nullptr), 0);
}

TEST_F(ObjectStore, RemoveFolderWithAHeldEntryChangesNothing) {
  ASSERT_EQ(Tool_RegCreateFolder(nullptr, "outer", nullptr), 0);
  ToolRegFolder* outer = Tool_RegOpenFolder(nullptr, "outer", 1);
  // Gives the outer folder a free entry beside "inner", so that the failed removal can be checked
  // for locks left on entries that were not busy.
  ASSERT_EQ(Tool_RegAdd(outer, "first", 1, nullptr, 0), 0);
  ASSERT_EQ(Tool_RegCreateFolder(outer, "inner", nullptr), 0);
  ToolRegFolder* inner = Tool_RegOpenFolder(outer, "inner", 1);
  ASSERT_EQ(Tool_RegAdd(inner, "busy", 1, nullptr, 0), 0);
  Tool_RegUnlockFolder(inner, 1);
  Tool_RegUnlockFolder(outer, 1);

  // Another thread works inside the inner folder: it holds the folder
  // shared and one of its entries exclusively.
  std::latch taken(1), release(1);
  std::thread worker([&] {
    ToolRegFolder* outerShared = Tool_RegOpenFolder(nullptr, "outer", 0);
    ToolRegFolder* innerShared = Tool_RegOpenFolder(outerShared, "inner", 0);
    ToolRegEntry* busy = Tool_RegLockEntry(innerShared, "busy", 1);
    // Both folders are let go before the test thread is woken, so the lock on "busy" alone makes
    // the removal fail, two levels below the folder being removed.
    Tool_RegUnlockFolder(innerShared, 0);
    Tool_RegUnlockFolder(outerShared, 0);
    taken.count_down();
    release.wait();
    Tool_RegUnlockEntry(busy, 1);
  });
  taken.wait();
  EXPECT_EQ(Tool_RegRemoveFolder(nullptr, "outer"), 4019);
  release.count_down();
  worker.join();

  // Everything is still there and nothing stayed locked.
  EXPECT_TRUE(freeForOthers(nullptr, "outer"));
  outer = Tool_RegOpenFolder(nullptr, "outer", 0);
  ASSERT_NE(outer, nullptr);
  EXPECT_TRUE(freeForOthers(outer, "first"));
  EXPECT_TRUE(freeForOthers(outer, "inner"));
  inner = Tool_RegOpenFolder(outer, "inner", 0);
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(freeForOthers(inner, "busy"));
  // Both shared holds have to go before the final removal, which would otherwise wait on this
  // thread's own locks.
  Tool_RegUnlockFolder(inner, 0);
  Tool_RegUnlockFolder(outer, 0);
  EXPECT_EQ(Tool_RegRemoveFolder(nullptr, "outer"), 0);
}

// A folder class whose set-up fails, as when its heap cannot be made.
int failingClass(ToolRegFolder*, int create) { return create ? 4013 : 0; }

// The code returned by the class function comes out of Tool_RegCreateFolder unchanged, and no
// folder can be opened under the name afterwards.
TEST_F(ObjectStore, FolderClassFailureIsReported) {
  EXPECT_EQ(Tool_RegCreateFolder(nullptr, "broken", failingClass), 4013);
  EXPECT_EQ(Tool_RegOpenFolder(nullptr, "broken", 0), nullptr);
}

}  // namespace
