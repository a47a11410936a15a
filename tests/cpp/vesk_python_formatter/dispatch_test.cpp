// The statement and expression dispatch tables, and a module holding every
// kind of statement, expression and pattern that formats without copying any
// of its source text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_formatter/document_dump.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/statement/module.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace {

using vesk::ExprKind;
using vesk::NodeKind;
using vesk::StmtKind;

// One rule per kind, in kind order, each the named one and none a copy of
// the source text.
template <typename Rules, typename Expected, size_t N>
void expect_rules(const Rules& rules, const Expected (&expected)[N]) {
  // ASSERT because the loop runs over `rules.size()` and indexes `expected` with it: a longer
  // table would read past the array. A failure returns from this helper only, not from the test
  // that called it.
  ASSERT_EQ(N, rules.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    // The position matters as well as the content. Two swapped rows would still name the right
    // rules, but they would sit at the wrong index.
    EXPECT_EQ(rules[i].kind, expected[i].kind) << i;
    EXPECT_EQ(rules[i].name, expected[i].rule) << i;
    EXPECT_NE(rules[i].format, nullptr) << i;
    // Catches a table entry whose rule is named as a verbatim copy, even if the expected list were
    // changed to agree with it.
    EXPECT_EQ(rules[i].name.find("verbatim"), std::string_view::npos) << rules[i].name;
  }
}

// Kinds may share a rule despite the test's name: Global and Nonlocal both use
// `format_global_names`, and Pass, Break and Continue use `static_text`. Adding a statement kind
// means adding a row at the same position as in the table, or the size check stops the test.
TEST(DispatchTables, EveryStatementKindHasItsOwnRule) {
  const struct {
    StmtKind kind;
    std::string_view rule;
  } expected[] = {
      {StmtKind::FunctionDef, "format_function_definition"},
      {StmtKind::ClassDef, "format_class_definition"},
      {StmtKind::Return, "format_return"},
      {StmtKind::Delete, "format_delete"},
      {StmtKind::TypeAlias, "format_type_alias"},
      {StmtKind::Assign, "format_assign"},
      {StmtKind::AugAssign, "format_aug_assign"},
      {StmtKind::AnnAssign, "format_ann_assign"},
      {StmtKind::For, "format_for_statement"},
      {StmtKind::While, "format_while_statement"},
      {StmtKind::If, "format_if_statement"},
      {StmtKind::With, "format_with_statement"},
      {StmtKind::Match, "format_match_statement"},
      {StmtKind::Raise, "format_raise_statement"},
      {StmtKind::Try, "format_try_statement"},
      {StmtKind::Assert, "format_assert_statement"},
      {StmtKind::Import, "format_import"},
      {StmtKind::ImportFrom, "format_import_from"},
      {StmtKind::Global, "format_global_names"},
      {StmtKind::Nonlocal, "format_global_names"},
      {StmtKind::Expr, "format_expression_statement"},
      {StmtKind::Pass, "static_text"},
      {StmtKind::Break, "static_text"},
      {StmtKind::Continue, "static_text"},
      {StmtKind::IpyEscapeCommand, "format_escape_command"},
  };
  expect_rules(vesk::statement_rules(), expected);
}

// Sharing is expected here too: BoolOp, BinOp and Compare go through `format_binary_like`, and the
// three keyword literals through `write_keyword`. Name and IpyEscapeCommand use
// `write_source_slice`, which passes the check against "verbatim" in the helper.
TEST(DispatchTables, EveryExpressionKindHasItsOwnRule) {
  const struct {
    ExprKind kind;
    std::string_view rule;
  } expected[] = {
      {ExprKind::BoolOp, "format_binary_like"},
      {ExprKind::Named, "format_named_expression"},
      {ExprKind::BinOp, "format_binary_like"},
      {ExprKind::UnaryOp, "format_unary_operation"},
      {ExprKind::Lambda, "format_lambda"},
      {ExprKind::If, "format_conditional_expression"},
      {ExprKind::Dict, "format_dict"},
      {ExprKind::Set, "format_set"},
      {ExprKind::ListComp, "format_list_comprehension"},
      {ExprKind::SetComp, "format_set_comprehension"},
      {ExprKind::DictComp, "format_dict_comprehension"},
      {ExprKind::Generator, "format_generator"},
      {ExprKind::Await, "format_await"},
      {ExprKind::Yield, "format_yield"},
      {ExprKind::YieldFrom, "format_yield_from"},
      {ExprKind::Compare, "format_binary_like"},
      {ExprKind::Call, "format_call"},
      {ExprKind::FString, "format_f_string"},
      {ExprKind::TString, "format_t_string"},
      {ExprKind::StringLiteral, "format_string_literal_expression"},
      {ExprKind::BytesLiteral, "format_bytes_literal"},
      {ExprKind::NumberLiteral, "format_number_literal"},
      {ExprKind::BooleanLiteral, "write_keyword"},
      {ExprKind::NoneLiteral, "write_keyword"},
      {ExprKind::EllipsisLiteral, "write_keyword"},
      {ExprKind::Attribute, "format_attribute"},
      {ExprKind::Subscript, "format_subscript"},
      {ExprKind::Starred, "format_starred"},
      {ExprKind::Name, "write_source_slice"},
      {ExprKind::List, "format_list"},
      {ExprKind::Tuple, "format_tuple"},
      {ExprKind::Slice, "format_slice"},
      {ExprKind::IpyEscapeCommand, "write_source_slice"},
  };
  expect_rules(vesk::expression_rules(), expected);
}

// Every statement, expression and pattern kind, decorators, type parameters,
// the `async` forms and comments in many placements; no suppression comment
// and no self-documenting replacement field. A notebook source, for the
// escape commands.
constexpr std::string_view kEveryKind = R"py(# A module comment.
"""The module's docstring."""

import os  # after an import
import a.b as c
from . import (  # after the parenthesis
    d as e,
    # before a name
    f,
)
global_value: int = 1
x = y = [1, 2.5, 3J, 0XFF]  # after a value
x += 1
del x, y
type Alias[T: int = str, *Ts, **P] = list[T]
!ls -la
files = !ls


# Before a decorator.
@decorator  # after a decorator
@other.decorator(argument)
# Between the decorators and the definition.
async def function[T](a, /, b: int = 1, *args, c, d=2, **kwargs) -> Set[T]:  # after the colon
    """The function's docstring."""
    global global_value
    value = (await a) + (yield b)
    other = yield from c
    async for item in other:  # after the loop's colon
        pass
    else:
        break
    async with a as b, c:
        continue

    def inner():
        nonlocal value
        return lambda x, *y, z=1: x if y else z

    return inner


class Base(object, metaclass=Meta):
    # Before the first statement.
    attribute: "str" = b"bytes" + rb"raw"

    @property
    def name(self):
        ...


while not (x := compute(True)) and -x < 0 <= +x:
    if x is None or x is not ...:
        raise ValueError("message") from None
    elif ~x:
        assert x, f"{x!r:>{width}} and {x['k']}"
    else:  # after else
        print(t"{x} and {y:>10}", *args, sep="", **kwargs)

for i in range(10):
    result = {i: i**2 for i in range(3) if i} | {j for j in x} | [k async for k in y]
    total = sum(z for z in result)
    pairs = {1: 2, **others}, {1, 2}, x[1:2:3], x[::2], (a, *b)
    first, *rest = items

try:
    pass
except* (A, B) as error:
    pass

try:
    risky()
except KeyError:
    pass
except Exception as error:  # after the handler
    pass
else:
    pass
finally:
    cleanup()

match command.split():
    case [action]:
        pass
    case [action, obj, *rest]:  # after a case
        pass
    case Point(x = 0,y=0)|Point(1, _) as origin if origin:
        pass

    # Between two cases.
    case {"key": value, **extra}:
        pass
    case (1 | -2 | 3.5 | "text") as literal:
        pass
    case None | True:
        pass
    case _:
        pass
)py";

// The kinds of the nodes of `root`, by node kind.
std::bitset<static_cast<size_t>(NodeKind::None)> node_kinds(vesk::NodeRef root) {
  // The set has one bit for each value below `NodeKind::None`. `set` throws for a position outside
  // that range, so a kind placed after None would end the test with an exception.
  std::bitset<static_cast<size_t>(NodeKind::None)> seen;
  // A worklist instead of recursion. The visiting order does not matter, because the result is
  // only which kinds occurred.
  std::vector<vesk::NodeRef> stack{root};
  while (!stack.empty()) {
    const vesk::NodeRef node = stack.back();
    stack.pop_back();
    seen.set(static_cast<size_t>(node.kind()));
    // An identifier is recorded but not expanded; the other nodes push their children for later
    // turns of the loop.
    if (node.kind() != NodeKind::Identifier) vesk::append_child_nodes(node, stack);
  }
  return seen;
}

// Takes the fixture through parsing, comment placement, formatting and printing. It first proves
// that the fixture contains the kinds in question, since a missing kind would make the later "no
// verbatim" checks pass without testing its rule.
TEST(DispatchTables, ModuleOfEveryKindCopiesNoSourceText) {
  vesk::ParseOptions parse_options;
  // The fixture uses type parameter defaults, which Python has since 3.13, and t-strings, which it
  // has since 3.14, so the target must be at least that new.
  parse_options.target_version = vesk::kPy315;
  // Lines such as `!ls -la` are not plain Python; they need the notebook mode to become escape
  // command nodes.
  parse_options.mode = vesk::Mode::Ipython;
  vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(kEveryKind, 0, parse_options));
  // The message is evaluated only when the assertion fails, so `front()` is not reached on an
  // empty error list.
  ASSERT_TRUE(parsed.errors.empty()) << vesk::to_string(parsed.errors.front());

  // The fixture holds what it claims to hold.
  const auto seen = node_kinds(vesk::NodeRef(parsed.syntax));
  // Walks the enum by number, so it relies on the statement and expression kinds standing in one
  // unbroken run between these two ends. A kind added inside the run must also be used in the
  // fixture.
  for (auto kind = static_cast<size_t>(NodeKind::StmtFunctionDef); kind <= static_cast<size_t>(NodeKind::ExprIpyEscapeCommand);
       ++kind)
    EXPECT_TRUE(seen[kind]) << vesk::debug_name(static_cast<NodeKind>(kind));
  // The pattern kinds form a run of their own, with the same reliance on enum order.
  for (auto kind = static_cast<size_t>(NodeKind::PatternMatchValue); kind <= static_cast<size_t>(NodeKind::PatternMatchOr);
       ++kind)
    EXPECT_TRUE(seen[kind]) << vesk::debug_name(static_cast<NodeKind>(kind));
  // Kinds outside the two runs are named one by one; a new kind of this sort is not picked up
  // until it is added to the list.
  for (const NodeKind kind : {NodeKind::Decorator, NodeKind::TypeParamTypeVar, NodeKind::TypeParamTypeVarTuple,
                              NodeKind::TypeParamParamSpec, NodeKind::ExceptHandler, NodeKind::ElifElseClause})
    EXPECT_TRUE(seen[static_cast<size_t>(kind)]) << vesk::debug_name(kind);

  // Kept as a named local because the context stores its address a few lines below, and that
  // address must stay valid through formatting.
  const vesk::CommentAndParenRanges ranges = vesk::collect_comment_and_paren_ranges(parsed.tokens);
  vesk::PythonFormatContext context;
  context.source = kEveryKind;
  // Matches the parser's notebook mode, so that the formatter and the parser agree on what kind of
  // source this is.
  context.options.source_kind = vesk::SourceKind::Ipython;
  // Built from the same tree, text and ranges that are formatted next; comments are attached to
  // the nodes of that very tree, so a second parse could not stand in for it.
  context.comments = vesk::build_comments_map(vesk::NodeRef(parsed.syntax), kEveryKind, ranges);
  context.comment_ranges = &ranges;
  // The context views these tokens in place, so `parsed` has to stay alive as long as the context
  // is used.
  context.tokens = parsed.tokens;
  auto formatted = vesk::format_module_source(context, parsed.syntax);
  // ASSERT, because the result is dereferenced below to reach its comments and its document. After
  // that, each placed comment must be marked as formatted, which catches one that a rule dropped
  // without writing it.
  ASSERT_TRUE(formatted.has_value()) << vesk::display_text(formatted.error());
  for (const vesk::PlacedComment& placed :
       vesk::placed_comments(vesk::NodeRef(parsed.syntax), formatted->context.comments.map()))
    EXPECT_TRUE(placed.comment->formatted) << placed.comment->range().start();

  // The first of two checks for copied text: it looks for the word in the document itself, before
  // any printing, and shows the whole dump on failure.
  const std::string dump = vesk::dump_document(formatted->document, kEveryKind);
  EXPECT_EQ(dump.find("Verbatim"), std::string::npos) << dump;
  auto printed = vesk::print_document(formatted->document, kEveryKind, context.options.printer_options(), 0);
  ASSERT_TRUE(printed.has_value());
  // The second check, on the printer's side: the output must report no range taken over verbatim
  // from the source.
  EXPECT_TRUE(printed->verbatim_ranges.empty());
  // The rules ran, not a copy of the source: these texts were normalised.
  EXPECT_NE(printed->code.find("from . import (  # after the parenthesis\n    d as e,\n"), std::string::npos)
      << printed->code;
  // The fixture has `3J` and `0XFF`; lower-cased suffix and prefix show that the number rule ran,
  // while the hex digits stay upper case and the trailing comment keeps its place.
  EXPECT_NE(printed->code.find("x = y = [1, 2.5, 3j, 0xFF]  # after a value\n"), std::string::npos) << printed->code;
  // Written in the fixture as `Point(x = 0,y=0)|Point(1, _)`, so the spacing around `=`, `,` and
  // `|` must come from the pattern rules.
  EXPECT_NE(printed->code.find("    case Point(x=0, y=0) | Point(1, _) as origin if origin:\n"), std::string::npos)
      << printed->code;
}

}  // namespace
