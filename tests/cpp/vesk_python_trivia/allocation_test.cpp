// The tokenizer, the trivia helpers and the line helpers allocate nothing per
// call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/allocation_counter.h"
#include "vesk_python_trivia/pragma.h"
#include "vesk_python_trivia/suppression.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_source_file/char_boundary.h"
#include "vesk_source_file/line_index.h"
#include "vesk_source_file/line_ranges.h"

namespace {

using tolvo_test::allocations_during;
using vesk::TextRange;
using vesk::TextSize;

TEST(Allocation, CounterSeesAllocations) {
  // The volatile pointer forces the store, so the compiler can't drop the unused allocation. This
  // test gives the zero in the next one its meaning: a counter that saw nothing would pass there
  // too.
  std::vector<int>* volatile kept = nullptr;
  EXPECT_GT(allocations_during([&] { kept = new std::vector<int>(10); }), 0);
  delete kept;
}

TEST(Allocation, NonePerCall) {
  std::string source =
      "def f(a, b):  # c\n"
      "\t  return a **= b \\\n"
      "    -> x  # fmt: skip\r\n\r\n"
      "class \xC3\xA9t\xC3\xA9(b'x'):\n"
      "    pass  # noqa # fmt: skip\n";
  for (int i = 0; i < 6; ++i) source += source;  // long enough for the block scans
  const TextSize size = static_cast<TextSize>(source.size());
  std::vector<TextRange> comments;
  // Collected before the counting window, since `push_back` allocates. The walk gives up at the
  // string prefix in `b'x'` and stops at the Bogus token after it, so the list holds just `# c`
  // and `# fmt: skip` of the first copy.
  for (auto tokenizer = vesk::simple_tokenizer_starts_at(0, source);;) {
    auto token = tokenizer.next_simple_token();
    if (!token || token->kind == vesk::SimpleTokenKind::Bogus) break;
    if (token->kind == vesk::SimpleTokenKind::Comment) comments.push_back(token->range);
  }
  vesk::LineIndex index(source);
  // Results feed a volatile sum so that the calls can't be optimized away.
  volatile long sink = 0;

  long counted = allocations_during([&] {
    for (TextSize offset = 0; offset <= size; offset += 7) {
      // A step of 7 bytes lands inside names, operators and line breaks, and at times inside the
      // two bytes of an é, an offset the tokenizer constructors refuse.
      if (!vesk::is_char_boundary(source, offset)) continue;
      auto forward = vesk::simple_tokenizer_starts_at(offset, source);
      while (auto token = forward.next_simple_token()) sink = sink + token->end();
      auto back = vesk::simple_tokenizer_up_to(offset, source, comments);
      while (auto token = back.next_simple_token_back()) sink = sink + token->start();
      if (auto token = vesk::first_non_trivia_token(offset, source)) sink = sink + token->end();
      sink = sink + vesk::lines_after_trailing_comment(offset, source) + vesk::lines_after(offset, source) +
             vesk::lines_before(offset, source) + vesk::line_start(source, offset) +
             vesk::contains_line_break(source, TextRange(0, offset)) + index.source_location(offset, source).column;
      if (auto indentation = vesk::indentation_at_offset(offset, source)) sink = sink + indentation->size();
    }
    sink = sink + vesk::only_token_in_range(TextRange(0, size), source).end();
    for (TextRange comment : comments) {
      std::string_view text = comment.slice(source);
      sink = sink + vesk::is_pragma_comment(text) + vesk::suppression_kind(text).has_value() +
             vesk::trim_python_whitespace(text).size();
    }
  });
  // Checked outside the window, because the assertions may allocate themselves.
  EXPECT_EQ(counted, 0);
  EXPECT_NE(sink, 0);
}

}  // namespace
