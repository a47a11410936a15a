// Parameter lists of function definitions (lambda lists are covered with
// the expressions): parentheses, annotations and their recovery.
#include <gtest/gtest.h>

#include "oracle_dump.h"
#include "parse_helpers.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

// Each source is a bare parameter list handed straight to `parse_parameters`, so offset 0 is
// normally the opening parenthesis. An error does not discard the list: `(a, a b)` still yields
// all three parameters.
TEST(ParserParameters, FunctionParameterLists) {
  // The dump has five fields split by `;`: positional-only, ordinary, `*`, keyword-only and `**`
  // parameters, with `-` for an absent star parameter. In `(a=1, *, b)` the bare `*` leaves the
  // third field at `-` and only moves `b` to the fourth.
  const struct {
    std::string_view source;
    std::string_view parameters;
    std::string_view errors;
    std::string_view unsupported = "";
  } cases[] = {
      {"(a, /, b=1, *args, c, **kw)", "Params(a[1:2];b[7:8]=Int(1)[9:10];args[13:17];c[19:20];kw[24:26])", ""},
      {"(a: int, *b: *Ts, **c: d)", "Params(;a[1:2]:Name[4:7](int,Load);b[10:11]:Starred[13:16](Name[14:16](Ts,Load),Load);;c[20:21]:Name[23:24](d,Load))",
       "", "15,0@13..16"},
      {"(a=1, b)", "", "Parameter without a default cannot follow a parameter with a default at byte range 6..7"},
      {"(a=1, *, b)", "Params(;a[1:2]=Int(1)[3:4];-;b[9:10];-)", ""},
      {"(*)", "", "Expected one or more keyword parameter after `*` separator at byte range 1..2"},
      {"(*, **kw)", "", "Expected one or more keyword parameter after `*` separator at byte range 4..8"},
      {"(**a, **b)", "Params(;;-;;b[8:9])", "Parameter cannot follow var-keyword parameter at byte range 6..8"},
      {"(a -> int", "Params(;a[1:2];-;;-)", "Expected `)`, found `->` at byte range 3..5"},
      {"a)", "Params(;a[0:1];-;;-)", "Expected `(`, found name at byte range 0..1"},
      {"(a: )", "", "Expected an expression at byte range 4..5"},
      {"(a, a b)", "Params(;a[1:2],a[4:5],b[6:7];-;;-)", "Expected `,`, found name at byte range 6..7"},
  };
  ParseOptions options = kDefaultExpressionOptions;
  options.mode = Mode::Module;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    PyParser parser(c.source, 0, options);
    const Parameters parameters = parser.parse_parameters(FunctionKind::FunctionDef);
    // An empty string leaves the tree unchecked; a list without parameters would read
    // `Params(;;-;;-)`.
    if (!c.parameters.empty()) {
      EXPECT_EQ(testing::oracle_dump(parameters), c.parameters);
    }
    EXPECT_EQ(testing::describe_errors(parser.errors()), c.errors);
    EXPECT_EQ(testing::describe_unsupported(parser.unsupported_syntax_errors()), c.unsupported);
    // The stack belongs to the parser, so a list must leave nothing on it, even one cut short by
    // an error as in `(a -> int`.
    EXPECT_TRUE(parser.parameter_stack().empty());
  }
}

}  // namespace
}  // namespace vesk
