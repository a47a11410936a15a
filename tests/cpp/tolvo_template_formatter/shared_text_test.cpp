// A shared text reads the bytes it was made from on both sides of its
// inline length, through copies, moves and assignments that outlive the
// text they came from.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/shared_text.h"

namespace {

namespace tf = tolvo::template_formatter;

// A text of `size` bytes whose neighbouring bytes differ.
std::string text_of(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i % 26);
  return out;
}

TEST(SharedText, CopiesAndMovesKeepTheBytesAfterTheOriginalIsGone) {
  for (const size_t size : {size_t{0}, size_t{1}, tf::SharedText::kInline, tf::SharedText::kInline + 1, size_t{200}}) {
    const std::string bytes = text_of(size);
    std::vector<tf::SharedText> copies;
    {
      std::optional<tf::SharedText> original(std::in_place, bytes);
      copies.push_back(*original);                 // copied
      tf::SharedText assigned;
      assigned = *original;                        // copy-assigned over an empty text
      copies.push_back(std::move(assigned));       // moved
      tf::SharedText over("previous text, long enough to be shared");
      over = copies.front();                       // copy-assigned over a shared text
      copies.push_back(over);
      original.reset();
    }
    for (const tf::SharedText& copy : copies) {
      EXPECT_EQ(copy.view(), bytes) << size;
      EXPECT_EQ(copy.size(), size);
      EXPECT_EQ(copy.empty(), size == 0);
    }
    tf::SharedText moved_from(bytes);
    const tf::SharedText taken(std::move(moved_from));
    EXPECT_EQ(taken, bytes);
    tf::SharedText self(bytes);
    const tf::SharedText& same = self;
    self = same;  // assigned to itself
    EXPECT_EQ(self, bytes) << size;
  }
}

TEST(SharedText, ComparesByBytes) {
  const std::string long_text = text_of(40);
  const tf::SharedText a(long_text);
  const tf::SharedText b{std::string(long_text)};  // made apart, same bytes
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, long_text);
  EXPECT_EQ(long_text, a);
  EXPECT_EQ(tf::SharedText("{{ x }}"), "{{ x }}");
  EXPECT_NE(a, tf::SharedText(long_text.substr(1)));
  EXPECT_NE(tf::SharedText("ab"), "abc");
  EXPECT_NE(tf::SharedText("abc"), tf::SharedText("abd"));
}

}  // namespace
