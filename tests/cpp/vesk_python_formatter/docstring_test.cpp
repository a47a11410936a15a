// Docstrings: the code-example patterns, indentation measures, the
// removability of the common indentation under tab indentation, and the
// width of a code example.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "vesk_python_formatter/string/docstring.h"
#include "vesk_python_formatter/string/example_patterns.h"

namespace {

using vesk::LineIndent;
using K = vesk::LineIndent::Kind;

// Runs first in its process (each test runs in its own): eight threads reach
// both patterns at the same moment and the process compiles each once.
TEST(CodeExamplePatterns, EightThreadsAtOnceCompileEachPatternOnce) {
  ASSERT_EQ(vesk::code_example_pattern_compilations(), 0u);
  std::barrier start(8);
  std::atomic<int> matched{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      matched += vesk::match_fence("```python").has_value() ? 1 : 0;
      matched += vesk::matches_whole(vesk::rst_code_block_pattern(), ".. code-block:: python") ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(matched.load(), 16);
  EXPECT_EQ(vesk::code_example_pattern_compilations(), 2u);
}

TEST(CodeExamplePatterns, Fence) {
  const struct {
    const char* text;
    bool matches;
    size_t ticks;  // the length of the backtick fence, 0 for a tilde fence
  } cases[] = {
      {"```python", true, 3},
      {"````", true, 4},
      {"```PY3 title", true, 3},
      {"```pythonic", true, 3},
      {"~~~~", true, 0},
      {"~~~ python3 anything `at all`", true, 0},
      {"```js", false, 0},
      {"``` ", false, 0},
      {"```python `x`", false, 0},
      {"``", false, 0},
  };
  for (const auto& c : cases) {
    const auto fence = vesk::match_fence(c.text);
    ASSERT_EQ(fence.has_value(), c.matches) << c.text;
    if (!fence) continue;
    EXPECT_EQ(fence->ticks ? fence->ticks->size() : 0u, c.ticks) << c.text;
    EXPECT_EQ(fence->tilds.has_value(), c.ticks == 0) << c.text;
  }
}

TEST(CodeExamplePatterns, Directive) {
  const struct {
    const char* text;
    bool matches;
  } cases[] = {
      {"   .. code-block:: python", true},
      {".. SOURCECODE::py3", true},
      {"..  code-block::   Python3", true},
      {".. code-block:: python extra", false},
      {"..code-block:: python", false},
      {".. code-block::", false},
      {".. code-block:: js", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vesk::matches_whole(vesk::rst_code_block_pattern(), c.text), c.matches) << c.text;
}

TEST(DocstringIndent, MeasureColumnsAndBytes) {
  const struct {
    std::string text;
    LineIndent indent;
    uint32_t columns;
    uint32_t bytes;
  } cases[] = {
      {"x", {K::Spaces, 0, 0}, 0, 0},
      {"    x", {K::Spaces, 4, 0}, 4, 4},
      {"\t\tx", {K::Tabs, 2, 0}, 16, 2},
      {"\t  x", {K::TabsThenSpaces, 1, 2}, 10, 3},
      {"   \tx", {K::SpacesThenTabs, 3, 1}, 8, 4},
      {"  \t  x", {K::Mixed, 12, 5}, 12, 5},
      {"\t \tx", {K::Mixed, 16, 3}, 16, 3},
      {"\t \t\xc2\xa0x", {K::Mixed, 18, 5}, 18, 5},  // a no-break space counts its two bytes
  };
  for (const auto& c : cases) {
    const LineIndent indent = vesk::measure_line_indent(c.text);
    EXPECT_EQ(indent, c.indent) << c.text;
    EXPECT_EQ(vesk::indent_columns(indent), c.columns) << c.text;
    EXPECT_EQ(vesk::indent_byte_length(indent), c.bytes) << c.text;
  }
  EXPECT_EQ(vesk::strip_indent_columns({K::Spaces, 4, 0}, "\t  x"), "  x");
  EXPECT_EQ(vesk::strip_indent_columns({K::Tabs, 1, 0}, "      x"), "x");
  EXPECT_EQ(vesk::strip_indent_columns({K::Spaces, 6, 0}, "  \t x"), " x");
}

// What is left of a line's indentation when the docstring's is taken from
// its start under tab indentation, over the kinds of both.
TEST(DocstringIndent, RemovabilityUnderTabIndentation) {
  const struct {
    LineIndent line;
    LineIndent stripped;
    std::optional<LineIndent> left;
  } cases[] = {
      {{K::Mixed, 12, 5}, {K::Spaces, 2, 0}, std::nullopt},
      {{K::Spaces, 4, 0}, {K::Mixed, 12, 5}, std::nullopt},
      {{K::SpacesThenTabs, 4, 2}, {K::Spaces, 4, 0}, LineIndent{K::Tabs, 2, 0}},
      {{K::SpacesThenTabs, 6, 2}, {K::Spaces, 4, 0}, LineIndent{K::SpacesThenTabs, 2, 2}},
      {{K::SpacesThenTabs, 2, 2}, {K::Spaces, 4, 0}, std::nullopt},
      {{K::SpacesThenTabs, 4, 3}, {K::SpacesThenTabs, 4, 1}, LineIndent{K::Tabs, 2, 0}},
      {{K::SpacesThenTabs, 5, 3}, {K::SpacesThenTabs, 4, 1}, LineIndent{K::SpacesThenTabs, 1, 2}},
      {{K::SpacesThenTabs, 4, 1}, {K::SpacesThenTabs, 4, 2}, std::nullopt},
      {{K::SpacesThenTabs, 4, 1}, {K::Tabs, 1, 0}, std::nullopt},
      {{K::Tabs, 2, 0}, {K::SpacesThenTabs, 1, 1}, std::nullopt},
      {{K::Spaces, 6, 0}, {K::Spaces, 4, 0}, LineIndent{K::Spaces, 2, 0}},
      {{K::Tabs, 3, 0}, {K::Tabs, 1, 0}, LineIndent{K::Tabs, 2, 0}},
      {{K::TabsThenSpaces, 2, 3}, {K::Tabs, 2, 0}, LineIndent{K::Spaces, 3, 0}},
      {{K::TabsThenSpaces, 2, 3}, {K::TabsThenSpaces, 1, 3}, LineIndent{K::Tabs, 1, 0}},
      {{K::TabsThenSpaces, 3, 4}, {K::TabsThenSpaces, 1, 1}, LineIndent{K::TabsThenSpaces, 2, 3}},
      {{K::Tabs, 1, 0}, {K::Spaces, 4, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vesk::remove_indent(c.line, c.stripped), c.left)
        << static_cast<int>(c.line.kind) << " " << c.line.a << "," << c.line.b << " minus "
        << static_cast<int>(c.stripped.kind) << " " << c.stripped.a << "," << c.stripped.b;
  }
}

TEST(DocstringExamples, WidthFromTheIndentation) {
  vesk::PythonFormatContext context;
  context.options.line_width = 88;
  context.options.indent_width = 4;
  context.indent_level = 2;
  vesk::DocExample doctest;
  doctest.kind = vesk::DocExample::Kind::Doctest;
  doctest.ps1_indent = "        ";  // 4 columns deeper than the docstring's text
  const LineIndent stripped{K::Spaces, 4, 0};
  EXPECT_EQ(vesk::docstring_example_width(context, doctest, stripped), 76);
  // Levels 0 and 1 add nothing; a fence adds no prompt.
  vesk::DocExample fence;
  fence.kind = vesk::DocExample::Kind::FencedBlock;
  fence.fence_indent = {K::Spaces, 6, 0};
  context.indent_level = 1;
  EXPECT_EQ(vesk::docstring_example_width(context, fence, stripped), 86);
  // Never below 1, even far past the line width.
  fence.fence_indent = {K::Spaces, 200, 0};
  EXPECT_EQ(vesk::docstring_example_width(context, fence, stripped), 1);
  fence.fence_indent = {K::Mixed, 70000, 70000};
  EXPECT_EQ(vesk::docstring_example_width(context, fence, stripped), 1);
  // A fixed width is used as it is.
  context.options.docstring_code_line_width = 60;
  EXPECT_EQ(vesk::docstring_example_width(context, fence, stripped), 60);
}

}  // namespace
