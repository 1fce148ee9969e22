/*
 * Checks page by page which memory PagesAhead::beforeWrite and makePagesResident bring in. The
 * tests map fresh anonymous memory, pass addresses inside it to the code under test, and compare
 * the residency string read back from the kernel with one built by pagesIn. Beforehand each test
 * asks systemPopulates whether the kernel knows MADV_POPULATE_WRITE, and is skipped if not.
 */
#include "platform/win/pages_ahead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::win {
namespace {

// Must stay above kStretchPages, which divides by it: both are set in order of definition.
const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
const std::size_t kStretchPages = PagesAhead::kStretchBytes / kPage;

// Fresh anonymous memory: no page is resident until written or populated.
class FreshMapping {
 public:
  explicit FreshMapping(std::size_t pages) : m_pages(pages) {
    void* at = ::mmap(nullptr, pages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not null, so it is turned into null, the one value that mapped() and the
    // destructor test for.
    m_base = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
  }
  ~FreshMapping() {
    if (m_base) ::munmap(m_base, m_pages * kPage);
  }
  // k may equal the page count: that gives the end address of a block, which must not be
  // dereferenced.
  char* page(std::size_t k) const { return m_base + k * kPage; }
  bool mapped() const { return m_base != nullptr; }
  // Which pages are resident, as a string of '1' and '0'.
  std::string residency() const {
    std::vector<unsigned char> flags(m_pages);
    // The error text can equal no string of '1' and '0', so a failed query fails the comparison
    // and shows why.
    if (::mincore(m_base, m_pages * kPage, flags.data()) != 0) return "mincore failed";
    std::string text;
    // mincore defines only the lowest bit of each flag; the others are masked off.
    for (unsigned char flag : flags) text += (flag & 1) ? '1' : '0';
    return text;
  }

 private:
  std::size_t m_pages;
  char* m_base = nullptr;
};

// Marks pages from up to but not including to, cut off at total; equal bounds mark none.
std::string pagesIn(std::size_t from, std::size_t to, std::size_t total) {
  std::string text(total, '0');
  for (std::size_t k = from; k < to && k < total; ++k) text[k] = '1';
  return text;
}

bool systemPopulates() {
  FreshMapping probe(1);
  // Only EINVAL counts as lacking support. After another error the tests still run, and errno is
  // read only once madvise has failed.
  return probe.mapped() && (::madvise(probe.page(0), kPage, MADV_POPULATE_WRITE) == 0 || errno != EINVAL);
}

TEST(PagesAhead, MakesResidentOneStretchFromTheWriteWithinTheBlock) {
  if (!systemPopulates()) GTEST_SKIP() << "the system cannot populate pages ahead";
  struct Case {
    const char* what;
    std::size_t blockBytes;  // the block starts at the mapping's start
    std::size_t writePage;
    std::size_t residentFrom, residentTo;
  };
  const std::size_t mappingPages = 4 * kStretchPages;
  // The block's end rounds up to a whole page: 4.5 pages written from page 1 make pages 1 to 4
  // resident, hence the bound 5.
  const Case cases[] = {
      {"a write at the block's start", mappingPages * kPage, 0, 0, kStretchPages},
      {"a write further on", mappingPages * kPage, kStretchPages + 3, kStretchPages + 3, 2 * kStretchPages + 3},
      {"a block shorter than a stretch", 5 * kPage, 0, 0, 5},
      {"a block ending inside a page", 4 * kPage + kPage / 2, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshMapping mapping(mappingPages);
    ASSERT_TRUE(mapping.mapped());
    // A new object for each case, so no stretch remembered from an earlier mapping counts as
    // ready.
    PagesAhead ahead;
    ahead.beforeWrite(mapping.page(c.writePage) + 8, mapping.page(0) + c.blockBytes);
    EXPECT_EQ(mapping.residency(), pagesIn(c.residentFrom, c.residentTo, mappingPages));
  }
}

TEST(PagesAhead, FollowsTheWritesIntoTheNextStretchAndAnotherBlock) {
  if (!systemPopulates()) GTEST_SKIP() << "the system cannot populate pages ahead";
  const std::size_t pages = 3 * kStretchPages;
  FreshMapping first(pages), second(pages);
  ASSERT_TRUE(first.mapped() && second.mapped());
  PagesAhead ahead;
  ahead.beforeWrite(first.page(0), first.page(pages));
  // The last byte of the stretch is ready: nothing more is made resident.
  ahead.beforeWrite(first.page(kStretchPages) - 1, first.page(pages));
  EXPECT_EQ(first.residency(), pagesIn(0, kStretchPages, pages));
  // One byte past the stretch is enough to bring in the whole next one.
  ahead.beforeWrite(first.page(kStretchPages), first.page(pages));
  EXPECT_EQ(first.residency(), pagesIn(0, 2 * kStretchPages, pages));
  // A new block, wherever the system placed it.
  ahead.beforeWrite(second.page(0), second.page(pages));
  EXPECT_EQ(second.residency(), pagesIn(0, kStretchPages, pages));
  EXPECT_EQ(first.residency(), pagesIn(0, 2 * kStretchPages, pages));
}

TEST(PagesAhead, MakesResidentOnlyTheWholePagesOfARangeAndKeepsTheirBytes) {
  if (!systemPopulates()) GTEST_SKIP() << "the system cannot populate pages ahead";
  struct Case {
    const char* what;
    std::size_t beginPage, beginOffset, bytes;
    std::size_t residentFrom, residentTo;
  };
  const std::size_t pages = 8;
  // Here partial pages are left out. With both ends inside pages, the range runs from the last
  // byte of page 1 to one byte into page 4, leaving pages 2 and 3.
  const Case cases[] = {
      {"whole pages", 1, 0, 3 * kPage, 1, 4},
      {"a start inside a page", 1, 100, 3 * kPage, 2, 4},
      {"an end inside a page", 2, 0, 2 * kPage + kPage / 2, 2, 4},
      {"both inside pages", 1, kPage - 1, 2 * kPage + 2, 2, 4},
      {"within one page", 3, 8, 100, 0, 0},
      {"no bytes", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshMapping mapping(pages);
    ASSERT_TRUE(mapping.mapped());
    makePagesResident(mapping.page(c.beginPage) + c.beginOffset, c.bytes);
    EXPECT_EQ(mapping.residency(), pagesIn(c.residentFrom, c.residentTo, pages));
  }
  FreshMapping written(pages);
  ASSERT_TRUE(written.mapped());
  // Even pages get a distinct byte, at offset k of page k, and are resident before the call; odd
  // pages stay untouched and must read as zero afterwards.
  for (std::size_t k = 0; k < pages; k += 2) written.page(k)[k] = static_cast<char>(k + 1);
  makePagesResident(written.page(0), pages * kPage);
  // Compared before the loop below, whose reads could bring pages in by themselves.
  EXPECT_EQ(written.residency(), pagesIn(0, pages, pages));
  for (std::size_t k = 0; k < pages; ++k) {
    EXPECT_EQ(written.page(k)[k], k % 2 == 0 ? static_cast<char>(k + 1) : 0) << k;
  }
}

}  // namespace
}  // namespace platform::win
