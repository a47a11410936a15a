// Comment placement on parsed sources: the general chain, the rules by kind
// of the enclosing node, the scanning helpers and deep trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/small_stack.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace {

using vesk::PlacementDecision;

// Keeps the source text, its parse and its comment ranges alive together. Later steps slice the
// source by offsets that come from the other two members, so the three belong to one parse and
// must not be mixed between objects.
struct Parsed {
  std::string source;
  std::optional<vesk::PyParsed> parsed;
  vesk::CommentAndParenRanges ranges;
};

// Parses a whole module and gathers its comment and parenthesis ranges from the tokens. The result
// lives on the heap so that the string keeps one address: moving a short std::string would
// relocate its characters, along with anything that points into them.
std::unique_ptr<Parsed> parse(std::string source) {
  auto p = std::make_unique<Parsed>();
  p->source = std::move(source);
  vesk::ParseOptions options;
  options.target_version = vesk::kPy315;
  options.mode = vesk::Mode::Module;
  // The parser is given p->source rather than the parameter, which has already been moved from.
  p->parsed = vesk::parser_parse(vesk::parser_new_at(p->source, 0, options));
  // An EXPECT and not an ASSERT, because ASSERT macros return without a value and this function
  // must return one. A failed parse therefore still reaches the caller, which has to look at the
  // errors itself.
  EXPECT_TRUE(p->parsed->errors.empty()) << p->source;
  p->ranges = vesk::collect_comment_and_paren_ranges(p->parsed->tokens);
  return p;
}

// "comment text -> run Kind `owner text`" per comment, one per line.
std::string placements(const std::string& source) {
  // Owns the text and the tree that root, the comments map and the placed comments refer to, so it
  // has to outlive them.
  auto p = parse(source);
  // This fixed text matches no expected placement, so a case that does not parse fails in its own
  // comparison as well.
  if (!p->parsed->errors.empty()) return "parse error";
  const vesk::NodeRef root(p->parsed->syntax);
  const vesk::SharedComments comments = vesk::build_comments_map(root, p->source, p->ranges);
  std::string out;
  for (const vesk::PlacedComment& c : vesk::placed_comments(root, comments.map())) {
    std::string owner(vesk::node_range(c.node).slice(p->source));
    // Line feeds inside the owner become slashes, which keeps one output line for one comment.
    for (char& ch : owner)
      if (ch == '\n') ch = '/';
    // The cut comes after the replacement and counts bytes. The for statement in the chain test
    // shows it: "for x in y:/    pass/# c" is exactly 24 bytes, and the rest becomes "...".
    if (owner.size() > 24) owner = owner.substr(0, 24) + "...";
    out += std::string(c.comment->range().slice(p->source)) + " -> " +
           (c.run == PlacementDecision::Kind::Leading    ? "leading "
            : c.run == PlacementDecision::Kind::Dangling ? "dangling "
                                                         : "trailing ") +
           std::string(vesk::debug_name(c.node.kind())) + " `" + owner + "`\n";
  }
  return out;
}

struct Case {
  const char* name;
  const char* source;
  const char* placed;
};

// Runs the whole table even when a case fails, and prints the name and the source of the failing
// one, since the line number alone would point here for every case.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(placements(c.source), c.placed) << c.name << "\n" << c.source;
}

TEST(CommentPlacement, GeneralChain) {
  // Small changes in layout pick the owner. Between two statements, an own-line comment leads the
  // next one, but an empty line after the comment makes it trail the previous one. Before an else,
  // indentation decides: at the column of the else it leads the clause, at the column of the body
  // it trails the last statement there.
  check({
      {"end of line after an assignment", "x = 1  # c\n", "# c -> trailing StmtAssign `x = 1`\n"},
      {"own line before a statement", "a = 1\n# c\nb = 2\n", "# c -> leading StmtAssign `b = 2`\n"},
      {"own line with an empty line after it", "a = 1\n# c\n\nb = 2\n", "# c -> trailing StmtAssign `a = 1`\n"},
      {"after the last statement", "a = 1\nb = 2\n# c\n", "# c -> trailing StmtAssign `b = 2`\n"},
      {"after an if header", "if x:  # c\n    pass\n", "# c -> dangling StmtIf `if x:  # c/    pass`\n"},
      {"before else at the else indentation", "if x:\n    pass\n# c\nelse:\n    pass\n",
       "# c -> leading ElifElseClause `else:/    pass`\n"},
      {"before else at the body indentation", "if x:\n    pass\n    # c\nelse:\n    pass\n",
       "# c -> trailing StmtPass `pass`\n"},
      {"before a for's else", "for x in y:\n    pass\n# c\nelse:\n    pass\n",
       "# c -> dangling StmtFor `for x in y:/    pass/# c...`\n"},
      {"after the opening parenthesis of a value", "x = (  # c\n    1\n)\n",
       "# c -> leading ExprNumberLiteral `1`\n"},
      {"after the opening parenthesis of a call", "f(  # c\n    a\n)\n", "# c -> dangling Arguments `(  # c/    a/)`\n"},
      {"between the parts of an f-string in parentheses", "x = (\n    f\"a\"  # c\n    f\"b\"\n)\n",
       "# c -> trailing FString `f\"a\"`\n"},
      {"end of line after a nested body", "if x:\n    if y:\n        pass  # c\n",
       "# c -> trailing StmtPass `pass`\n"},
      {"between a decorator and the function", "@d\n# c\ndef f(): pass\n",
       "# c -> dangling StmtFunctionDef `@d/# c/def f(): pass`\n"},
  });
}

TEST(CommentPlacement, RulesByEnclosingNode) {
  // Pairs of cases differ in one detail that changes the owner. With string parts on separate
  // lines in plain parentheses the comment trails the last part; with the parts on one line, or
  // inside call parentheses, it trails the whole string expression. Likewise an operator alone on
  // its line leaves the comment dangling on the binary operation, while one that ends the left
  // operand's line gives it to that operand.
  check({
      {"implicit concatenation in parentheses, one part per line", "x = (\n    \"a\"\n    \"b\"  # c\n)\n",
       "# c -> trailing StringLiteral `\"b\"`\n"},
      {"implicit concatenation on one line", "x = (\n    \"a\" \"b\"  # c\n)\n",
       "# c -> trailing ExprStringLiteral `\"a\" \"b\"`\n"},
      {"implicit concatenation in call parentheses", "f(\n    \"a\"\n    \"b\"  # c\n)\n",
       "# c -> trailing ExprStringLiteral `\"a\"/    \"b\"`\n"},
      {"after a list's opening bracket", "x = [  # c\n    a,\n]\n", "# c -> dangling ExprList `[  # c/    a,/]`\n"},
      {"after a list element and its comma", "x = [\n    a,  # c\n    b,\n]\n", "# c -> trailing ExprName `a`\n"},
      {"keyword value in parentheses", "f(a=(  # c\n    1\n))\n", "# c -> leading ExprNumberLiteral `1`\n"},
      {"lambda, end of line", "f = (\n    lambda  # c\n    x: x\n)\n",
       "# c -> dangling ExprLambda `lambda  # c/    x: x`\n"},
      {"lambda, own line before the parameters", "f = (\n    lambda\n    # c\n    x: x\n)\n",
       "# c -> leading Parameters `x`\n"},
      {"parameter separators", "def f(\n    a,\n    # c\n    /,\n    b,\n    *,  # d\n    e,\n):\n    pass\n",
       "# c -> dangling Parameters `(/    a,/    # c/    /,/...`\n"
       "# d -> dangling Parameters `(/    a,/    # c/    /,/...`\n"},
      {"slice, upper bound on the next line", "x[a:  # c\n  b]\n", "# c -> leading ExprName `b`\n"},
      {"slice without an upper bound", "x[a:  # c\n]\n", "# c -> dangling ExprSlice `a:`\n"},
      {"import, before as", "from m import (a  # c\n    as b)\n", "# c -> trailing Identifier `a`\n"},
      {"import, after as", "from m import (a as  # c\n    b)\n", "# c -> leading Identifier `b`\n"},
      {"operator alone on its line", "x = (\n    a\n    +  # c\n    b\n)\n",
       "# c -> dangling ExprBinOp `a/    +  # c/    b`\n"},
      {"operator ending the left operand's line", "x = (\n    a +  # c\n    b\n)\n",
       "# c -> trailing ExprName `a`\n"},
      {"a module of comments only", "# a\n# b\n", "# a -> leading ModModule `# a/# b/`\n# b -> leading ModModule `# a/# b/`\n"},
      {"with item before as", "with (\n    a  # c\n    as b\n):\n    pass\n", "# c -> trailing ExprName `a`\n"},
      {"comparison before the operator", "x = (\n    a  # c\n    < b\n)\n", "# c -> trailing ExprName `a`\n"},
      {"dict after the opening brace", "x = {  # c\n    a: b\n}\n", "# c -> dangling ExprDict `{  # c/    a: b/}`\n"},
      {"conditional expression after if", "x = (\n    a if  # c\n    b else d\n)\n",
       "# c -> leading ExprName `b`\n"},
      {"comprehension before the target", "x = [\n    a for  # c\n    a in b\n]\n",
       "# c -> dangling Comprehension `for  # c/    a in b`\n"},
  });
}

TEST(CommentPlacement, SequencePatternKinds) {
  // The first case shows why the opening character cannot settle the kind: "(a), b" begins with a
  // parenthesis, but that one closes before the comma and encloses only the first element, so the
  // sequence is Bare.
  const struct {
    const char* pattern;
    vesk::SequencePatternKind kind;
  } cases[] = {
      {"(a), b", vesk::SequencePatternKind::Bare},
      {"(a, b)", vesk::SequencePatternKind::Parenthesized},
      {"[a, b]", vesk::SequencePatternKind::Bracketed},
      {"a, b", vesk::SequencePatternKind::Bare},
      {"()", vesk::SequencePatternKind::Parenthesized},
  };
  for (const auto& c : cases) {
    // The pattern is parsed inside a full match statement, as a pattern is not a module by itself.
    auto p = parse(std::string("match x:\n    case ") + c.pattern + ":\n        pass\n");
    const auto& match = p->parsed->syntax.get_if<vesk::ModModule>()->body.front().get_if<vesk::StmtMatch>();
    // ASSERT leaves the test at once, which keeps the next line from reading through a null
    // pointer.
    ASSERT_NE(match, nullptr) << c.pattern;
    const auto* sequence = match->cases.front().pattern.get_if<vesk::PatternMatchSequence>();
    ASSERT_NE(sequence, nullptr) << c.pattern;
    EXPECT_EQ(vesk::sequence_pattern_kind(*sequence, p->source), c.kind) << c.pattern;
  }
}

TEST(CommentPlacement, SliceColonErrors) {
  // Turns either outcome into text: a success gives "ok", so an input that unexpectedly passes
  // fails the comparison instead of reading an error that is not there.
  auto error = [](std::string_view source, vesk::TextRange range, std::optional<vesk::TextRange> lower,
                  std::optional<vesk::TextRange> upper) {
    auto result = vesk::slice_colon_positions(source, range, lower, upper);
    return result ? std::string("ok") : vesk::display_text(result.error());
  };
  // The lower bound covers the entire range, so no token is left to be the first colon.
  EXPECT_EQ(error("a", vesk::TextRange(0, 1), vesk::TextRange(0, 1), std::nullopt),
            "syntax error: Didn't find any token for slice first colon");
  // The search starts after the lower bound, and the next token is the name at offset 2, not a
  // colon.
  EXPECT_EQ(error("a b", vesk::TextRange(0, 3), vesk::TextRange(0, 1), std::nullopt),
            "syntax error: Slice first colon token was not a colon");
  // The first colon at offset 1 is found. After the upper bound, which ends at 3, comes the name
  // at offset 4 where only a second colon may stand.
  EXPECT_EQ(error("a:b c", vesk::TextRange(0, 5), vesk::TextRange(0, 1), vesk::TextRange(2, 3)),
            "syntax error: Expected a colon for the second colon token");
  // Both bounds are skipped in turn: the first colon is sought after offset 1 and the second after
  // offset 3, giving the ranges 1 to 2 and 3 to 4.
  auto colons = vesk::slice_colon_positions("a:b:c", vesk::TextRange(0, 5), vesk::TextRange(0, 1), vesk::TextRange(2, 3));
  ASSERT_TRUE(colons.has_value());
  EXPECT_EQ(colons->first, vesk::TextRange(1, 2));
  EXPECT_EQ(colons->second, vesk::TextRange(3, 4));
}

TEST(CommentPlacement, NoCommentsVisitNoNode) {
  auto p = parse("def f(a, b):\n    return [a + b for a in b]\n");
  const vesk::SharedComments comments = vesk::build_comments_map(vesk::NodeRef(p->parsed->syntax), p->source, p->ranges);
  EXPECT_TRUE(comments.empty());
  // The counter takes no argument, so it is read right after the build it describes and before the
  // next one.
  EXPECT_EQ(vesk::comments_walk_visited_nodes(), 0u);
  // With one comment at the end, the statements before it are not opened.
  auto q = parse("a = 1\nb = 2\nc = 3\nd = [1, 2, 3]\n# end\n");
  // The returned comments are dropped because only the count of visited nodes matters here.
  vesk::build_comments_map(vesk::NodeRef(q->parsed->syntax), q->source, q->ranges);
  EXPECT_EQ(vesk::comments_walk_visited_nodes(), 1u);  // the module
}

// Both chains nest to the left, one level for each repetition, so the trees are about 100000
// levels deep. A stack of 256 KiB leaves less than 3 bytes per level, so a walk that recursed once
// per level would overflow it.
TEST(CommentPlacement, DeepChainsOnASmallStack) {
  std::string operands = "x = 1";
  std::string members = "y = a";
  for (int i = 0; i < 100000; ++i) {
    operands += "+1";
    members += ".b";
  }
  for (const std::string& chain : {operands, members}) {
    // Parsing stays outside the small stack, so the limit applies to building the map and listing
    // the placements.
    auto p = parse(chain + "  # c\n");
    // Carries the kind out of the lambda as an owned string. The ASSERT in there returns from the
    // lambda alone; if it fails, this stays empty and the comparison after the run fails too.
    std::string placed;
    tolvo_test::run_with_stack(256 * 1024, [&] {
      const vesk::NodeRef root(p->parsed->syntax);
      const vesk::SharedComments comments = vesk::build_comments_map(root, p->source, p->ranges);
      const auto all = vesk::placed_comments(root, comments.map());
      ASSERT_EQ(all.size(), 1u);
      placed = std::string(vesk::debug_name(all[0].node.kind()));
    });
    EXPECT_EQ(placed, "StmtAssign");
  }
}

}  // namespace
