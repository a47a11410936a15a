// The Python handler's loop analysis of `<c-for>` `each` values: shapes,
// names, positions and messages, and the clauses of every comprehension of
// the Python library against a reference built on Python's own `ast`.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "tolvo_template_parser/lang/python_language.h"
#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using namespace tolvo::template_parser::testing;

// Builds a new handler for each call, so a case cannot depend on state an earlier one left in the
// handler object. The result holds either the variables or a message, and callers check which
// before they read it.
std::expected<LoopVariables, std::string> loop_of(std::string_view each) {
  return PythonLanguage().extract_loop_variables(each);
}

// The whole message is compared, so its wording and the number in `Discriminant(...)` are fixed by
// these cases. A value that closes one bracket and opens another, such as `x in items) or (1`,
// must be refused as no comprehension, not read as a loop over `items`.
TEST(LoopVariables, ShapesThatAreRefusedBeforeAnyNameIsRead) {
  const struct {
    const char* each;
    const char* message;
  } cases[] = {
      {"[a, b] in pairs",
       "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but found: "
       "Discriminant(29)"},
      {"a.b in xs",
       "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but found: "
       "Discriminant(25)"},
      {"x in xs for a[0] in ys",
       "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but found: "
       "Discriminant(26)"},
      {"x in items) or (1",
       "Tag '<c-for>' 'each' attribute must be a comprehension expression (e.g., 'target in iterable' or 'x in "
       "range(3) for y in range(2) if x > y')."},
      {"() in items",
       "Tag '<c-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable."},
      {"x in xs for () in ys",
       "Tag '<c-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable."},
      // Starred targets Python's `for` refuses: one standing alone, two in
      // one tuple at any depth.
      {"*rest in rows", "starred assignment target must be in a list or tuple"},
      {"*(a, b) in rows", "starred assignment target must be in a list or tuple"},
      {"x in xs for *y in ys", "starred assignment target must be in a list or tuple"},
      {"*a, *b in rows", "multiple starred expressions in assignment"},
      {"(*a, *b) in rows", "multiple starred expressions in assignment"},
      {"a, (b, (*c, *d)) in rows", "multiple starred expressions in assignment"},
      {"a, *(*b, *c) in rows", "multiple starred expressions in assignment"},
  };
  for (const auto& c : cases) {
    auto loop = loop_of(c.each);
    // Stops the test if a value is accepted, because calling `error()` on a result that holds
    // variables is undefined.
    ASSERT_FALSE(loop.has_value()) << c.each;
    EXPECT_EQ(loop.error(), c.message) << c.each;
  }
  // Parse errors carry byte ranges of the value, not of the wrapped text.
  for (const char* each : {"", "x in", "x y in z", "x in (", "for x in y"}) {
    auto loop = loop_of(each);
    ASSERT_FALSE(loop.has_value()) << each;
    // Fixes only the prefix for these values; the text and range after it are checked for one of
    // them below.
    EXPECT_TRUE(loop.error().starts_with("Parse error: ")) << each << ": " << loop.error();
  }
  // `error()` is read unchecked because the loop above has already asserted that this value is
  // refused. `x in` is four bytes long, so the range 5..6 lies past its end, and code that cuts
  // the value by such a range needs a bounds check.
  EXPECT_EQ(loop_of("x in").error(), "Parse error: Expected an expression at byte range 5..6");
}

// Expected spans read `name start..end line:column`. Offsets are bytes from 0 with the end
// excluded; lines and columns start at 1, and columns count characters. In `é in è` the first name
// takes bytes 0..2, so the second starts at byte 6 but at column 6, where ASCII text would give
// column 7.
TEST(LoopVariables, NamesRangesAndReads) {
  const struct {
    const char* each;
    const char* loop;
    // A name counts as read unless an earlier target has bound it. `x in xs for y in x` reads only
    // `xs`, while in `x in x.children` the iterable is evaluated before `x` is bound, so that `x`
    // is a read. Repeated reads stay separate entries, as the two `range` calls show.
    const char* used;
  } cases[] = {
      {"item in items", "item 0..4 1:1", "items 8..13 1:9"},
      {"key, value in pairs", "key 0..3 1:1, value 5..10 1:6", "pairs 14..19 1:15"},
      {"(key, value) in pairs", "key 1..4 1:2, value 6..11 1:7", "pairs 16..21 1:17"},
      {"a, (b, c) in t", "a 0..1 1:1, b 4..5 1:5, c 7..8 1:8", "t 13..14 1:14"},
      {"first, *rest in rows", "first 0..5 1:1, rest 8..12 1:9", "rows 16..20 1:17"},
      {"(first, *rest) in rows", "first 1..6 1:2, rest 9..13 1:10", "rows 18..22 1:19"},
      {"(*rest,) in rows", "rest 2..6 1:3", "rows 12..16 1:13"},
      // One starred target per tuple, as Python allows at every depth.
      {"*a, (b, *c) in t", "a 1..2 1:2, b 5..6 1:6, c 9..10 1:10", "t 15..16 1:16"},
      {"a, *(b, *c) in t", "a 0..1 1:1, b 5..6 1:6, c 9..10 1:10", "t 15..16 1:16"},
      {"x in range(3) for y in range(2) if x > y", "x 0..1 1:1, y 18..19 1:19", "range 5..10 1:6, range 23..28 1:24"},
      {"x in xs for y in x", "x 0..1 1:1, y 12..13 1:13", "xs 5..7 1:6"},
      {"x in x.children", "x 0..1 1:1", "x 5..6 1:6"},
      {"x in items if y", "x 0..1 1:1", "items 5..10 1:6, y 14..15 1:15"},
      {"x in items\nif x", "x 0..1 1:1", "items 5..10 1:6"},
      {"x in items\nif y", "x 0..1 1:1", "items 5..10 1:6, y 14..15 2:4"},
      {"x in items  # note", "x 0..1 1:1", "items 5..10 1:6"},
      {"x in [y for y in ys]", "x 0..1 1:1", "ys 17..19 1:18"},
      {"é in è", "é 0..2 1:1", "è 6..8 1:6"},
      // A name the parser folds to NFKC keeps its written text, and the
      // folded form is what binds: the second iterable reads nothing.
      {"\xEF\xAC\x81 in xs for y in \xEF\xAC\x81.kids", "\xEF\xAC\x81 0..3 1:1, y 14..15 1:13", "xs 7..9 1:6"},
  };
  for (const auto& c : cases) {
    auto loop = loop_of(c.each);
    ASSERT_TRUE(loop.has_value()) << c.each << ": " << loop.error();
    EXPECT_EQ(spans(loop->loop_variables), c.loop) << c.each;
    EXPECT_EQ(spans(loop->used_variables), c.used) << c.each;
  }
  // An assignment target in a clause is no read; an iterable the sandbox
  // refuses gives the handler's message unchanged.
  auto assigned = loop_of("x in (y := z)");
  ASSERT_TRUE(assigned.has_value()) << assigned.error();
  // `y` at byte 6 is written to, so only `z` at byte 11 is listed.
  EXPECT_EQ(spans(assigned->used_variables), "z 11..12 1:12");
  auto refused = loop_of("x in [i async for i in y]");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Validation Error: Async comprehensions are not allowed for security reasons");
}

// The script prints one record per line. C opens a case with its clause text, L and U add a loop
// or used name with its byte range, F names a refused target, and E closes the case and runs the
// comparison. C must come first and E last, since the collected strings are reset only at C.
TEST(LoopVariables, LibraryComprehensionsAgreeWithTheAstReference) {
  const std::optional<std::string> root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library to read";
  const std::string output =
      tolvo_test::python_output("'" TOLVO_LOOP_CLAUSE_ORACLE_SCRIPT "' '" + *root + "'");
  // A script that printed nothing would otherwise show up only as a case count of zero at the end.
  ASSERT_FALSE(output.empty());
  std::istringstream lines(output);
  // These live outside the loop because one case is spread over several lines of output.
  std::string line, text, loop, used, bad;
  size_t cases = 0, mismatches = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string tag, value;
    fields >> tag >> value;
    if (tag == "C") {
      // The text is hex in the output, so blanks or line ends inside a clause cannot break the
      // splitting into lines and fields.
      text = tolvo_test::from_hex(value), loop.clear(), used.clear(), bad.clear();
    } else if (tag == "L" || tag == "U") {
      uint64_t start = 0, end = 0;
      fields >> start >> end;
      std::string& list = tag == "L" ? loop : used;
      // Gives for example `a 0..1, b 4..5`. The strings built from the handler's tokens below must
      // use this same form, as the two are compared as plain text; line and column are left out of
      // both.
      list += (list.empty() ? "" : ", ") + tolvo_test::from_hex(value) + " " + std::to_string(start) + ".." +
              std::to_string(end);
    } else if (tag == "F") {
      // Kept as it is printed, not decoded from hex, because it is matched against the number in
      // the handler's message.
      bad = value;
    } else if (tag == "E") {
      ++cases;
      auto found = loop_of(text);
      std::string got_loop, got_used, got;
      if (!found) {
        got = "error: " + found.error();
      } else {
        for (const Token& t : found->loop_variables)
          got_loop += (got_loop.empty() ? "" : ", ") + t.content + " " + std::to_string(t.start_index) + ".." +
                      std::to_string(t.end_index);
        for (const Token& t : found->used_variables)
          got_used += (got_used.empty() ? "" : ", ") + t.content + " " + std::to_string(t.start_index) + ".." +
                      std::to_string(t.end_index);
      }
      // Without an F record the handler must accept the clause and both lists must match. With
      // one, say 25, it must refuse with a message ending in `Discriminant(25)`. The tests of
      // `found` come first so that `error()` is read only on a refusal.
      const bool agree = bad.empty() ? found && got_loop == loop && got_used == used
                                     : !found && found.error().ends_with("Discriminant(" + bad + ")");
      // The increment runs for each disagreement, but only the first ten are printed, so the total
      // below stays exact while the log stays short.
      if (!agree && ++mismatches <= 10)
        ADD_FAILURE() << "clause text: " << text << "\n  expected loop [" << loop << "] used [" << used << "]"
                      << (bad.empty() ? "" : " bad target " + bad) << "\n  found " << got << " loop [" << got_loop
                      << "] used [" << got_used << "]";
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // Guards against a pass that compared next to nothing, for instance when the script finds few
  // comprehensions.
  EXPECT_GT(cases, 500u);
  std::cout << cases << " comprehension clauses compared\n";
}

}  // namespace
