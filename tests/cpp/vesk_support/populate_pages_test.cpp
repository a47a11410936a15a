#include "vesk_support/populate_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vesk {
namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// A fresh private mapping of `pages` pages, none of them touched yet.
class Mapping {
 public:
  explicit Mapping(size_t pages) : size_(pages * kPage) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~Mapping() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  char* data() const { return data_; }

  // Which pages are mapped: 1 for each resident page.
  std::vector<int> resident() const {
    std::vector<unsigned char> pages(size_ / kPage);
    if (mincore(data_, size_, pages.data()) != 0) return {};
    std::vector<int> bits;
    for (unsigned char page : pages) bits.push_back(page & 1);
    return bits;
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

// Whether this kernel maps pages on request at all (5.14 and later).
bool populating_works() {
  Mapping probe(1);
  return probe.data() != nullptr && madvise(probe.data(), kPage, 23 /* MADV_POPULATE_WRITE */) == 0;
}

TEST(PopulatePages, MapsTheWholePagesInsideTheRangeAndKeepsTheirContents) {
  if (!populating_works()) GTEST_SKIP() << "the kernel maps no pages on request";
  Mapping mapping(6);
  ASSERT_NE(mapping.data(), nullptr);
  std::memcpy(mapping.data() + kPage + 10, "kept", 4);
  // From the middle of page 1 to the middle of page 4: pages 2 and 3 are
  // whole; page 1 was mapped by the write above, pages 0, 4 and 5 stay out.
  populate_pages_for_writing(mapping.data() + kPage + 100, 3 * kPage);
  EXPECT_EQ(mapping.resident(), (std::vector<int>{0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(std::memcmp(mapping.data() + kPage + 10, "kept", 4), 0);
  EXPECT_EQ(mapping.data()[2 * kPage], 0);
  // Nothing, and less than a page, map nothing.
  populate_pages_for_writing(mapping.data() + 5 * kPage, 0);
  populate_pages_for_writing(mapping.data() + 5 * kPage + 1, kPage - 2);
  populate_pages_for_writing(nullptr, kPage);
  EXPECT_EQ(mapping.resident(), (std::vector<int>{0, 1, 1, 1, 0, 0}));
}

TEST(PagesAhead, MapsAStepAheadOfTheEndAndNeverPastTheCapacity) {
  if (!populating_works()) GTEST_SKIP() << "the kernel maps no pages on request";
  const size_t step_pages = kPagesAheadBytes / kPage;
  Mapping mapping(3 * step_pages);
  ASSERT_NE(mapping.data(), nullptr);
  auto mapped_pages = [&] {
    size_t count = 0;
    for (int page : mapping.resident()) count += static_cast<size_t>(page);
    return count;
  };
  const size_t capacity = step_pages * kPage + step_pages * kPage / 2;  // a step and a half
  PagesAhead pages;
  pages.ahead(mapping.data(), 0, capacity);
  EXPECT_EQ(mapped_pages(), step_pages);
  // Still well inside the mapped step: nothing more.
  pages.ahead(mapping.data(), kPage, capacity);
  EXPECT_EQ(mapped_pages(), step_pages);
  // Past half of it: the next step, cut at the capacity.
  pages.ahead(mapping.data(), step_pages * kPage * 3 / 4, capacity);
  EXPECT_EQ(mapped_pages(), step_pages + step_pages / 2);
  pages.ahead(mapping.data(), capacity, capacity);
  EXPECT_EQ(mapped_pages(), step_pages + step_pages / 2);
}

TEST(PagesAhead, StartsOverForABufferThatMoved) {
  if (!populating_works()) GTEST_SKIP() << "the kernel maps no pages on request";
  const size_t step_pages = kPagesAheadBytes / kPage;
  Mapping first(2 * step_pages);
  Mapping second(4 * step_pages);
  ASSERT_NE(first.data(), nullptr);
  ASSERT_NE(second.data(), nullptr);
  PagesAhead pages;
  pages.ahead(first.data(), 0, 2 * step_pages * kPage);
  // The new buffer holds what was written so far (a step of it, already
  // mapped): mapping goes on from there.
  std::memset(second.data(), 'x', step_pages * kPage);
  pages.ahead(second.data(), step_pages * kPage, 4 * step_pages * kPage);
  std::vector<int> expected(4 * step_pages, 0);
  for (size_t i = 0; i < 2 * step_pages; ++i) expected[i] = 1;
  EXPECT_EQ(second.resident(), expected);
}

}  // namespace
}  // namespace vesk
