// IPython escapes in `Mode::Ipython`: the kind and value of escape-command
// lines and expressions, help-end requests (`obj.attr??`) and their errors;
// and the same text refused outside that mode.
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "test_support/small_stack.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::parse_module;

struct EscapeCase {
  std::string_view source;
  IpyEscapeKind kind;
  std::string_view value;
  std::string_view errors = "";
};

// The escape command of the first statement, as a statement or as the
// value of an assignment.
std::pair<IpyEscapeKind, std::string> escape_of(const PyStmt& statement) {
  if (const auto* command = statement.get_if<StmtIpyEscapeCommand>())
    return {command->kind, std::string(command->value.view())};
  const auto& value = statement.as<StmtAssign>().value->as<ExprIpyEscapeCommand>();
  return {value.kind, std::string(value.value.view())};
}

void expect_escape(const EscapeCase& c) {
  SCOPED_TRACE(::testing::PrintToString(std::string(c.source)));
  const auto parsed = parse_module(c.source, Mode::Ipython);
  const auto [kind, value] = escape_of(parsed.statement(0));
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(parsed.errors, c.errors);
}

TEST(IpythonEscapes, KindsAndValuesOfCommandLines) {
  using enum IpyEscapeKind;
  const EscapeCase cases[] = {
      {"!ls -la\n", Shell, "ls -la"},
      {"!!ls\n", ShCap, "ls"},
      {"%%timeit x\n", Magic2, "timeit x"},
      {"%matplotlib?\n", Help, "%matplotlib"},
      {"%%cell??\n", Help2, "%%cell"},
      {"??obj?\n", Help, "obj"},
      {"? ?obj?\n", Help, "obj"},
      {"?obj\n", Help, "obj"},
      {"??obj\n", Help2, "obj"},
      // Not help requests: a blank before the run, a run of three, an empty
      // value, or an escape that is neither help nor magic.
      {"%foo ?\n", Magic, "foo ?"},
      {"%foo???\n", Magic, "foo???"},
      {"%?\n", Magic, "?"},
      {"%a?b\n", Magic, "a?b"},
      {"!echo a?b\n", Shell, "echo a?b"},
      {"!echo a?\n", Shell, "echo a?"},
      // An escaped line break continues the command; other backslashes stay.
      {"!pwd \\\n && ls\n", Shell, "pwd  && ls"},
      {"!pwd \\\r\n && ls\n", Shell, "pwd  && ls"},
      {"!echo a\\b\n", Shell, "echo a\\b"},
      {"!echo a\\\n", Shell, "echo a"},
      {",f a b\n", Quote, "f a b"},
      {";f a b\n", Quote2, "f a b"},
      {"/f a b\n", Paren, "f a b"},
      // As an expression only `!` and `%` escape, one character each.
      {"x = !ls\n", Shell, "ls"},
      {"x = !!ls\n", Shell, "!ls"},
      {"x = %%time f\n", Magic, "%time f"},
      {"x = %ls?\n", Magic, "ls?"},
  };
  for (const EscapeCase& c : cases) expect_escape(c);
}

TEST(IpythonEscapes, HelpEndRequests) {
  using enum IpyEscapeKind;
  const EscapeCase cases[] = {
      {"obj?\n", Help, "obj"},
      {"obj.attr??\n", Help2, "obj.attr"},
      {"seq[0]?\n", Help, "seq[0]"},
      // An integer index is written as its value.
      {"seq[0x10]?\n", Help, "seq[16]"},
      {"seq[18446744073709551616]?\n", Help, "seq[18446744073709551616]"},
      {"a.b[1].c[2]?\n", Help, "a.b[1].c[2]"},
      {"d[\"k\"]?\n", Help, "d[\"k\"]",
       "Only integer literals are allowed in subscript expressions in help end escape command at byte range 2..5"},
      {"f().x?\n", Help, ".x",
       "Expected name, subscript or attribute expression in help end escape command at byte range 0..3"},
      {"(obj)?\n", Help, "obj",
       "Help end escape command cannot be applied on a parenthesized expression at byte range 5..6"},
      // The third `?` is left to the statement's end.
      {"obj???\n", Help2, "obj",
       "Maximum of 2 `?` tokens are allowed in help end escape command at byte range 5..6; "
       "Expected a statement at byte range 6..7"},
  };
  for (const EscapeCase& c : cases) expect_escape(c);
  EXPECT_EQ(parse_module("obj.attr??\n", Mode::Ipython).tree, "IpyEscape[0:10]");
}

TEST(IpythonEscapes, OnlyInIpythonMode) {
  const auto help = parse_module("obj?\n");
  EXPECT_EQ(help.tree, "Expr[0:3](Name[0:3](obj,Load))");
  EXPECT_EQ(help.errors, "Got unexpected token ? at byte range 3..4; Expected a statement at byte range 4..5");
  EXPECT_EQ(parse_module("!ls\n").errors, "Expected a statement at byte range 0..1");
  EXPECT_EQ(parse_module("x = %ls\n").errors, "Expected an expression at byte range 4..5");
}

TEST(IpythonEscapes, LongHelpEndChainsOnASmallStack) {
  tolvo_test::run_with_stack(256 << 10, [] {
    std::string source = "a";
    for (int i = 0; i < 100000; ++i) source += ".b[1]";
    source += "?\n";
    const auto parsed = parse_module(source, Mode::Ipython);
    EXPECT_EQ(parsed.errors, "");
    const auto& command = parsed.statement(0).as<StmtIpyEscapeCommand>();
    EXPECT_EQ(command.value.view(), source.substr(0, source.size() - 2));
  });
}

}  // namespace
}  // namespace vesk
