// The lexer allocates nothing per token: lexing a large module allocates
// only when its indentation or f-string stacks first grow.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "vesk_python_parser/lexer.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Counting replacements of the global allocation functions for this test
// binary; every other test is unaffected apart from the count. GCC cannot
// see that these deletes pair with the malloc in the new above.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(LexerAllocation, NoAllocationPerToken) {
  // The counter sees allocations at all.
  const long start = allocations.load();
  auto* probe = new std::string(64, 'x');
  delete probe;
  ASSERT_GE(allocations.load() - start, 2);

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
  const long before = allocations.load();
  while (lexer.next_token() != vesk::PyTokenKind::EndOfFile) ++tokens;
  const long during = allocations.load() - before;
  EXPECT_GT(tokens, 100000u);
  EXPECT_TRUE(lexer.errors().empty());
  EXPECT_LT(during, 16) << "allocations while lexing " << tokens << " tokens";
}

}  // namespace
