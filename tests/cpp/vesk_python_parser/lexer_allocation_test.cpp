// The lexer allocates nothing per token: lexing a large module allocates
// only when its indentation or f-string stacks first grow.
#include <string>

#include <gtest/gtest.h>

#include "test_support/allocation_counter.h"
#include "vesk_python_parser/lexer.h"

namespace {

TEST(LexerAllocation, NoAllocationPerToken) {
  std::string source;
  for (int i = 0; i < 2000; ++i) {
    source += "class C" + std::to_string(i) + "(Base):\n";
    source += "    def f(self, x: int = 0x1F, *args) -> str:\n";
    source += "        if x >= 1.5e3 and not args:  # comment\n";
    source += "            return f'{x!r:>{self.w}} {\"y\"}' + r'''raw\n''' + b'\\x00'\n";
    source += "        return [a for a in args if a]\n\n";
  }
  vesk::Lexer lexer(source, 0, vesk::Mode::Module);
  size_t tokens = 0;
  const long allocations = tolvo_test::allocations_during([&] {
    while (lexer.next_token() != vesk::PyTokenKind::EndOfFile) ++tokens;
  });
  EXPECT_GT(tokens, 100000u);
  EXPECT_TRUE(lexer.errors().empty());
  EXPECT_LT(allocations, 16) << "allocations while lexing " << tokens << " tokens";
}

}  // namespace
