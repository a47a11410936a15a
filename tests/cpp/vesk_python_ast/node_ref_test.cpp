// Node references: kinds of union members, ranges, the last child of a final
// body and parameters in source order.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace {

using namespace vesk;
using vesk::test_support::list;
using vesk::test_support::SourceRanges;
using vesk::test_support::stop_message;

// The length is fixed at 4, that of the word `pass`, so a statement made at 40 is recognised later
// by the range 40 to 44.
PyStmt pass_at(TextSize at) { return StmtPass{.range = TextRange::at(at, 4)}; }

// A kind written as a sum is the first kind of the union plus the member's place in it, counted
// from zero. A name expression is 27 + 28 = 55, so reordering the members of a union or adding one
// breaks these numbers.
TEST(NodeRef, UnionMembersMapToTheirFixedKinds) {
  PyExpr expr = ExprName{.range = TextRange(3, 4), .id = Name("x")};
  PyStmt stmt = StmtBreak{.range = TextRange(0, 5)};
  Pattern pattern = PatternMatchOr{.range = TextRange(1, 2)};
  TypeParam type_param = TypeParamParamSpec{.range = TextRange(2, 5), .name = Identifier{.id = Name("P")}};
  PyMod mod = ModExpression{.range = TextRange(0, 9), .body = ExprNoneLiteral{.range = TextRange(0, 4)}};

  struct Case {
    NodeRef ref;
    int kind;
    const void* record;
    TextRange range;
  } cases[] = {
      {NodeRef(expr), 27 + 28, expr.record(), TextRange(3, 4)},
      {expr_as_node(expr), 55, expr.record(), TextRange(3, 4)},
      {NodeRef(stmt), 2 + 22, stmt.record(), TextRange(0, 5)},
      {NodeRef(pattern), 63 + 7, pattern.record(), TextRange(1, 2)},
      {NodeRef(type_param), 71 + 2, type_param.record(), TextRange(2, 5)},
      {NodeRef(mod), 1, mod.record(), TextRange(0, 9)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.ref.kind()), c.kind);
    // The reference points at the record the union holds, not at the union object around it.
    EXPECT_EQ(c.ref.ptr(), c.record);
    EXPECT_EQ(node_range(c.ref), c.range);
  }
  // A reference made through the union equals one made straight from the record, so callers may
  // compare references without knowing which way each was made.
  EXPECT_EQ(NodeRef(expr), NodeRef(expr.as<ExprName>()));
  EXPECT_NE(NodeRef(expr), NodeRef(mod));
  auto [kind, record] = expr_kind_and_node(expr);
  EXPECT_EQ(kind, ExprKind::Name);
  EXPECT_EQ(record, &expr.as<ExprName>());
}

TEST(NodeRef, ReadsRecordsOfItsKindOnly) {
  Identifier id{.id = Name("name"), .range = TextRange(7, 11)};
  NodeRef ref(id);
  EXPECT_EQ(ref.kind(), NodeKind::Identifier);
  EXPECT_EQ(node_range(ref), TextRange(7, 11));
  EXPECT_EQ(ref.get_if<Identifier>(), &id);
  // Asking for another kind with get_if gives null, while as stops the program; use get_if where
  // the kind is not yet known.
  EXPECT_EQ(ref.get_if<Alias>(), nullptr);
  EXPECT_EQ(stop_message([&] { (void)ref.as<Alias>(); }), "assertion failed: kind_ == node_kind_of<T>");
  EXPECT_TRUE(NodeRef().is_none());
  // An empty reference has no range, so callers must test is_none before asking for one.
  EXPECT_EQ(stop_message([] { (void)node_range(NodeRef()); }), "assertion failed: !node.is_none()");
}

// The child wanted comes from the last list in source order that is not empty. For a try statement
// that means the final body, then the else body, then the handlers, then the body, and each try
// case below leaves out one more of them.
TEST(LastChildInBody, PicksTheListThatEndsTheNode) {
  // Statements are told apart by their ranges.
  auto body = [](std::initializer_list<TextSize> starts) {
    ThinList<PyStmt> stmts;
    for (TextSize start : starts) stmts.push_back(pass_at(start));
    return stmts;
  };
  auto name = [] { return ExprName{.range = TextRange(0, 1), .id = Name("x")}; };
  auto handler = [&](TextSize start) {
    // The handler covers 20 characters from its start and its one statement begins 10 in.
    // handler(200) is thus 200 to 220 with a statement at 210, so the range found tells whether
    // the handler or its statement was returned.
    return ExceptHandler{.range = TextRange::at(start, 20), .body = body({static_cast<TextSize>(start + 10)})};
  };
  // node_range stops on an empty reference, so a missing child is mapped to the default range that
  // the table expects for it.
  auto last_range = [](NodeRef child) { return child.is_none() ? TextRange() : node_range(child); };

  PyStmt for_with_else = StmtFor{.target = name(), .iter = name(), .body = body({10, 20}), .orelse = body({30, 40})};
  PyStmt for_without_else = StmtFor{.target = name(), .iter = name(), .body = body({10, 20})};
  PyStmt while_stmt = StmtWhile{.test = name(), .body = body({10}), .orelse = body({50})};
  // An else or elif clause is not itself the answer: the search goes on into the body of the last
  // clause and gives the statement at 60. Handlers and match cases differ, being returned as nodes
  // themselves.
  PyStmt if_with_else = StmtIf{
      .test = name(),
      .body = body({10}),
      .elif_else_clauses = list<ElifElseClause>(ElifElseClause{.test = name(), .body = body({20})},
                                                ElifElseClause{.body = body({30, 60})})};
  PyStmt if_alone = StmtIf{.test = name(), .body = body({10, 15})};
  PyStmt try_handlers =
      StmtTry{.body = body({10}), .handlers = list<ExceptHandler>(handler(100), handler(200))};
  PyStmt try_else = StmtTry{.body = body({10}), .handlers = list<ExceptHandler>(handler(100)), .orelse = body({70})};
  PyStmt try_finally =
      StmtTry{.body = body({10}), .handlers = list<ExceptHandler>(handler(100)), .orelse = body({70}), .finalbody = body({80})};
  PyStmt try_body_only = StmtTry{.body = body({10, 12})};
  PyStmt with_stmt = StmtWith{.body = body({5, 9})};
  // A class with no statements has no last child, so the result is an empty reference rather than
  // a stop.
  PyStmt class_empty = StmtClassDef{.name = Identifier{}};
  // The last case has a statement at 35, but the case itself, 30 to 40, is the expected child.
  PyStmt match_stmt = StmtMatch{
      .subject = name(),
      .cases = list<MatchCase>(MatchCase{.range = TextRange(10, 20), .pattern = PatternMatchAs{}},
                               MatchCase{.range = TextRange(30, 40), .pattern = PatternMatchAs{}, .body = body({35})})};
  PyStmt pass = pass_at(0);
  PyExpr expr = name();
  ElifElseClause clause{.body = body({90})};
  // Given a handler as the starting node, the search looks in its body and finds the statement at
  // 310. The same handler under a try statement would be the result itself.
  ExceptHandler lone_handler = handler(300);

  struct Case {
    const char* what;
    NodeRef node;
    NodeKind kind;
    TextRange range;
  } cases[] = {
      {"for: the else body", NodeRef(for_with_else), NodeKind::StmtPass, TextRange(40, 44)},
      {"for: the body", NodeRef(for_without_else), NodeKind::StmtPass, TextRange(20, 24)},
      {"while: the else body", NodeRef(while_stmt), NodeKind::StmtPass, TextRange(50, 54)},
      {"if: inside the else clause", NodeRef(if_with_else), NodeKind::StmtPass, TextRange(60, 64)},
      {"if: its own body", NodeRef(if_alone), NodeKind::StmtPass, TextRange(15, 19)},
      {"try: the last handler", NodeRef(try_handlers), NodeKind::ExceptHandler, TextRange(200, 220)},
      {"try: the else body", NodeRef(try_else), NodeKind::StmtPass, TextRange(70, 74)},
      {"try: the final body", NodeRef(try_finally), NodeKind::StmtPass, TextRange(80, 84)},
      {"try: the body", NodeRef(try_body_only), NodeKind::StmtPass, TextRange(12, 16)},
      {"with", NodeRef(with_stmt), NodeKind::StmtPass, TextRange(9, 13)},
      {"class with an empty body", NodeRef(class_empty), NodeKind::None, TextRange()},
      {"match: the last case", NodeRef(match_stmt), NodeKind::MatchCase, TextRange(30, 40)},
      {"handler", NodeRef(lone_handler), NodeKind::StmtPass, TextRange(310, 314)},
      {"clause", NodeRef(clause), NodeKind::StmtPass, TextRange(90, 94)},
      {"a simple statement", NodeRef(pass), NodeKind::None, TextRange()},
      {"an expression", NodeRef(expr), NodeKind::None, TextRange()},
  };
  for (const Case& c : cases) {
    NodeRef child = last_child_in_body(c.node);
    EXPECT_EQ(child.kind(), c.kind) << c.what;
    EXPECT_EQ(last_range(child), c.range) << c.what;
  }
  // The statement found is the list's own element.
  EXPECT_EQ(last_child_in_body(NodeRef(match_stmt)).ptr(), &match_stmt.as<StmtMatch>().cases[1]);
}

std::vector<std::string> names_in_source_order(const Parameters& parameters) {
  std::vector<std::string> names;
  ParametersInSourceOrder it = parameters_in_source_order(parameters);
  // The iterator signals its end with an empty value, so a function without parameters never
  // enters the loop.
  while (auto parameter = it.next()) {
    std::string name(parameter->parameter().name.id.view());
    // The stars are not part of the name, so the prefix is what shows that a parameter came from
    // the vararg or kwarg field.
    if (parameter->variadic()) name.insert(0, "variadic ");
    names.emplace_back(std::move(name));
  }
  return names;
}

// The parameters are stored in separate fields by sort, and the iterator has to merge them:
// positional-only, ordinary, `*args`, keyword-only, `**kw`. The variadic one therefore comes
// between two lists.
TEST(ParametersInSourceOrder, YieldsParametersAsWritten) {
  constexpr std::string_view source = "def f(a, /, b, *args, c, **kw): pass";
  SourceRanges s(source);
  Parameters all{.posonlyargs = list<ParameterWithDefault>(s.parameter("a")),
                 .args = list<ParameterWithDefault>(s.parameter("b")),
                 .vararg = Parameter{.range = s.at("*args"), .name = s.ident("args")},
                 .kwonlyargs = list<ParameterWithDefault>(s.parameter("c")),
                 .kwarg = Parameter{.range = s.at("**kw"), .name = s.ident("kw")}};
  EXPECT_EQ(names_in_source_order(all),
            (std::vector<std::string>{"a", "b", "variadic args", "c", "variadic kw"}));

  // With just `**kw` set, the iterator must pass over the empty lists and the absent vararg
  // without ending early.
  SourceRanges k("def f(**kw): pass");
  Parameters kwarg_only{.kwarg = Parameter{.range = k.at("**kw"), .name = k.ident("kw")}};
  EXPECT_EQ(names_in_source_order(kwarg_only), std::vector<std::string>{"variadic kw"});

  // Here the vararg is the last parameter, so it must still be yielded when no keyword-only
  // parameter follows it.
  SourceRanges v("lambda a, *rest: 0");
  Parameters trailing_vararg{.args = list<ParameterWithDefault>(v.parameter("a")),
                             .vararg = Parameter{.range = v.at("*rest"), .name = v.ident("rest")}};
  EXPECT_EQ(names_in_source_order(trailing_vararg), (std::vector<std::string>{"a", "variadic rest"}));

  EXPECT_TRUE(names_in_source_order(Parameters{}).empty());
}

}  // namespace
