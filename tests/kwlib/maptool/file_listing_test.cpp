/*
 * Tests the folder listing on a real temporary folder that SetUp fills anew for each test.
 * ReadFolder takes a folder, a mask and a pointer that decides between appending and replacing;
 * ReadFile takes folder and mask as one path. Both fill the same list, which is read back by index
 * through GetItem and IsFile.
 */
#include "kwlib/maptool/file_listing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>

#include "kwlib/files/time_stamps.h"
#include "tests/kwlib/test_support.h"

namespace {

using kwtest::TempFolder;

// Create() returns another pointer type, hence the cast; the unique_ptr then owns the listing and
// deletes it when the test ends.
std::unique_ptr<KwFileAttrContWin> makeListing() {
  return std::unique_ptr<KwFileAttrContWin>(static_cast<KwFileAttrContWin*>(KwFileAttrCont::Create()));
}

std::vector<std::string> names(KwFileAttrContWin& listing) {
  std::vector<std::string> result;
  // Relies on GetItem returning null just past the end.
  for (std::uint32_t i = 0; KwFileAttr* item = listing.GetItem(i); ++i) result.push_back(item->name);
  return result;
}

class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.write("One.WAV", "12345");
    m_folder.write("two.wav", "1");
    m_folder.write("notes.txt", "1");
    m_folder.write("voices.wav/inside.wav", "1");  // a folder whose name matches
    m_folder.write("other/x.wav", "1");
  }
  TempFolder m_folder;
};

TEST_F(FolderListing, MaskMatchesWithoutRegardToCase) {
  auto listing = makeListing();
  // One.WAV, two.wav and the folder voices.wav; the .wav files one level down are not counted, so
  // the search does not descend.
  EXPECT_EQ(listing->ReadFolder(m_folder.text().c_str(), "*.wav", nullptr), 3);
  EXPECT_EQ(names(*listing), (std::vector<std::string>{"One.WAV", "two.wav", "voices.wav"}));
  EXPECT_TRUE(listing->IsFile(0));
  EXPECT_FALSE(listing->IsFile(2));  // a folder
  EXPECT_FALSE(listing->IsFile(3));
  EXPECT_EQ(listing->GetItem(3), nullptr);
  const KwFileAttr* one = listing->GetItem(0);
  EXPECT_EQ(one->size, 5u);
  EXPECT_EQ(one->attrib & kFileAttrArchive, kFileAttrArchive);
  EXPECT_EQ(listing->GetItem(2)->attrib & kFileAttrFolder, kFileAttrFolder);
}

TEST_F(FolderListing, AllEntriesIncludeDotsAndFolders) {
  auto listing = makeListing();
  // Two dot entries and the five made in SetUp.
  EXPECT_EQ(listing->ReadFolder(m_folder.text().c_str(), nullptr, nullptr), 7);
  const auto all = names(*listing);
  EXPECT_EQ(all[0], ".");
  EXPECT_EQ(all[1], "..");
  EXPECT_FALSE(listing->IsFile(0));
  EXPECT_FALSE(listing->IsFile(1));
  // Compared as a set, so only the two dot entries have a fixed place.
  EXPECT_EQ(std::set<std::string>(all.begin() + 2, all.end()),
            (std::set<std::string>{"One.WAV", "two.wav", "notes.txt", "voices.wav", "other"}));
}

TEST_F(FolderListing, FolderWithOrWithoutSeparatorGivesTheSameList) {
  auto plain = makeListing(), backslash = makeListing(), slash = makeListing();
  plain->ReadFolder(m_folder.text().c_str(), "*.wav", nullptr);
  backslash->ReadFolder((m_folder.text() + "\\").c_str(), "*.wav", nullptr);
  slash->ReadFolder((m_folder.text() + "/").c_str(), "*.wav", nullptr);
  EXPECT_EQ(names(*plain), names(*backslash));
  EXPECT_EQ(names(*plain), names(*slash));
}

TEST_F(FolderListing, AppendKeepsAndNullReplaces) {
  auto listing = makeListing();
  listing->ReadFolder(m_folder.text().c_str(), "*.txt", nullptr);
  const int dummy = 0;
  // The dummy holds 0 and the list is still kept, so what counts is a non-null pointer. The result
  // 2 is the whole list, notes.txt and two.wav, not just the new match.
  EXPECT_EQ(listing->ReadFolder(m_folder.text().c_str(), "two.*", &dummy), 2);
  EXPECT_EQ(listing->ReadFolder(m_folder.text().c_str(), "two.*", nullptr), 1);
  EXPECT_EQ(listing->ReadFolder((m_folder.text() + "/missing").c_str(), "*.*", nullptr), 0);

  EXPECT_TRUE(listing->ReadFile((m_folder.text() + "\\*.TXT").c_str()));
  EXPECT_EQ(names(*listing), std::vector<std::string>{"notes.txt"});
  // No match returns false and still empties the list.
  EXPECT_FALSE(listing->ReadFile((m_folder.text() + "/*.none").c_str()));
  EXPECT_EQ(listing->GetItem(0), nullptr);
}

TEST_F(FolderListing, DateIsTheDayCountOfTheWriteTime) {
  const std::time_t written = LocalPartsToTime(2020, 1, 2, 12, 0, 0);
  const auto file = m_folder.path() / "two.wav";
  struct timespec times[2] = {{written, 0}, {written, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto listing = makeListing();
  ASSERT_EQ(listing->ReadFolder(m_folder.text().c_str(), "two.wav", nullptr), 1);
  // Seconds become days and are shifted by 25569: noon UTC on 2 January 2020 is day 18263.5, so
  // 43832.5.
  EXPECT_DOUBLE_EQ(listing->GetItem(0)->date, static_cast<std::uint32_t>(written) / 86400.0 + 25569.0);
}

}  // namespace
