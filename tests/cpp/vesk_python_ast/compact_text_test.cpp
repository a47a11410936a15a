// Name and Text: inline short texts, shared or duplicated long ones.
#include "vesk_python_ast/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using vesk::Name;
using vesk::Text;

// Sixteen and seventeen bytes lie on either side of the inline limit, so the tests catch a limit
// that is off by one.
constexpr std::string_view kSixteen = "abcdefghijklmnop";
constexpr std::string_view kSeventeen = "abcdefghijklmnopq";

TEST(CompactText, UpToSixteenBytesStayInline) {
  for (std::string_view text : {std::string_view(), std::string_view("x"), kSixteen}) {
    Name name(text);
    Text owned(text);
    EXPECT_FALSE(name.is_heap()) << text;
    EXPECT_FALSE(owned.is_heap()) << text;
    EXPECT_EQ(name.view(), text);
    EXPECT_EQ(owned.view(), text);
    // The bytes live inside the value itself.
    auto inside = [](const void* value, const char* data) {
      auto* begin = static_cast<const char*>(value);
      // The 20 is the size of both types, which the `sizeof` checks below hold in place. An
      // address in this range cannot be a heap block.
      return data >= begin && data < begin + 20;
    };
    EXPECT_TRUE(inside(&name, name.data()));
    EXPECT_TRUE(inside(&owned, owned.data()));
  }
  EXPECT_EQ(sizeof(Name), 20u);
  EXPECT_EQ(sizeof(Text), 20u);
}

TEST(CompactText, LongNamesAreSharedAndLongTextsDuplicated) {
  Name name(kSeventeen);
  ASSERT_TRUE(name.is_heap());
  Name copy = name;
  // Equal addresses show that the copy shares the block. For `Text` below, the addresses must
  // differ while the contents stay equal.
  EXPECT_EQ(copy.data(), name.data());
  Name assigned;
  assigned = copy;
  EXPECT_EQ(assigned.data(), name.data());

  Text text(kSeventeen);
  Text text_copy = text;
  EXPECT_NE(text_copy.data(), text.data());
  EXPECT_EQ(text_copy, text);

  // Dropping the first holder leaves the shared text alive for the others.
  { Name gone = std::move(name); }
  EXPECT_EQ(copy.view(), kSeventeen);
  EXPECT_EQ(assigned.view(), kSeventeen);
}

TEST(CompactText, MovesLeaveTheSourceEmpty) {
  // Runs once with an inline text and once with a heap text, since a move has to empty the source
  // in both.
  for (std::string_view text : {std::string_view("short"), kSeventeen}) {
    Name from(text);
    Name to = std::move(from);
    EXPECT_EQ(to.view(), text);
    EXPECT_TRUE(from.empty());  // NOLINT(bugprone-use-after-move)
    // Thirty bytes, so the move assignment below meets a target that already owns a heap block.
    Name other("replaced by a long text, freed");
    other = std::move(to);
    EXPECT_EQ(other.view(), text);
  }
}

// Four threads make and drop 10,000 copies each. A lost update of the count could free the block
// while `shared` still uses it.
TEST(CompactText, SharedCountsSurviveCopiesOnManyThreads) {
  Name shared("a name long enough to be shared");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 10000; ++i) {
        Name copy = shared;
        ASSERT_EQ(copy.data(), shared.data());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared.view(), "a name long enough to be shared");
}

}  // namespace
