// Operator chains: the flattened sequence, precedences, debug forms, the
// invariant stops, and long chains on a small stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/small_stack.h"
#include "tools/pyfmt/expression_run.h"
#include "vesk_python_formatter/expression/binary_like.h"
#include "vesk_support/stop.h"

namespace {

using vesk::BinaryLikePart;
using vesk::BinaryLikeSequence;
using vesk::OperatorPrecedence;

// An expression parsed with its comments and a formatting context over it.
struct Chain {
  // The steps depend on each other: the ranges come from the parsed tokens, and the comments map
  // needs both the module and those ranges. A parse error is only recorded by EXPECT_TRUE, so
  // construction goes on after it.
  explicit Chain(std::string text) : source(std::move(text)) {
    vesk::ParseOptions options = vesk::kDefaultExpressionOptions;
    options.target_version = vesk::kPy315;
    parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, options));
    EXPECT_TRUE(parsed->errors.empty()) << source;
    module = parsed->syntax.get_if<vesk::ModExpression>();
    ranges = vesk::collect_comment_and_paren_ranges(parsed->tokens);
    context.source = source;
    context.comments = vesk::build_comments_map(vesk::NodeRef(*module), source, ranges);
    // The context keeps the address of this object's own `ranges`. A Chain therefore has to stay
    // where it was constructed: a copied or moved one would have a context that still points into
    // the old object.
    context.comment_ranges = &ranges;
    context.tokens = parsed->tokens;
  }

  // The root expression flattened by the builder of its kind.
  void flatten(BinaryLikeSequence& sequence) const {
    // The root has to be a binary operation, a comparison or a boolean operation. Boolean is the
    // fallthrough case, taken for whatever the first two tests reject, so a lone name such as `a`
    // is given to `push_operand` in the tests instead.
    const vesk::PyExpr& root = *module->body;
    if (const auto* op = root.get_if<vesk::ExprBinOp>()) return vesk::flatten_binary_operation(*op, {}, {}, context, sequence);
    if (const auto* op = root.get_if<vesk::ExprCompare>()) return vesk::flatten_comparison(*op, {}, {}, context, sequence);
    vesk::flatten_boolean_operation(root.as<vesk::ExprBoolOp>(), {}, {}, context, sequence);
  }

  // The parts as "Left(a) + Right(b)": operands by position and source text
  // (with "#n" for n comments), operators by text (with "#n" likewise).
  std::string shape(const BinaryLikeSequence& sequence) const {
    // Indexed by the numeric value of `part.tag`, so the order here has to match the order of the
    // operand tags. Operators are handled in the branch before the lookup and never reach this
    // table.
    static constexpr const char* kTags[] = {"Left", "Middle", "Right"};
    std::string out;
    for (const BinaryLikePart& part : sequence.parts()) {
      if (!out.empty()) out += ' ';
      if (part.is_operator()) {
        out += part.symbol.text();
      } else {
        const vesk::TextRange range = part.expression->range();
        out += std::string(kTags[static_cast<int>(part.tag)]) + "(" +
               source.substr(range.start(), range.length()) + ")";
      }
      if (!part.comments.empty()) out += "#" + std::to_string(part.comments.size());
    }
    return out;
  }

  std::string source;
  std::optional<vesk::PyParsed> parsed;
  const vesk::ModExpression* module = nullptr;
  vesk::CommentAndParenRanges ranges;
  vesk::PythonFormatContext context;
};

TEST(BinaryLikeSequence, FlattensUnparenthesizedChainsOfEveryKind) {
  // `highest` is the precedence of the loosest-binding operator in the flat sequence: `a + b * c`
  // gives Additive, not Multiplicative. Operators inside a parenthesized operand do not count, so
  // `(a + b) * c` gives Multiplicative. A nested chain's operands get positions of their own: in
  // `a < b + c < d` the middle operand turns into Left(b) and Right(c), and no Middle remains.
  const struct {
    const char* source;
    const char* shape;
    OperatorPrecedence highest;
  } cases[] = {
      {"a + b * c", "Left(a) + Left(b) * Right(c)", OperatorPrecedence::Additive},
      // A parenthesized operand is one operand.
      {"(a + b) * c", "Left(a + b) * Right(c)", OperatorPrecedence::Multiplicative},
      {"a and b or c", "Left(a) and Right(b) or Right(c)", OperatorPrecedence::Boolean},
      {"a < b == c", "Left(a) < Middle(b) == Right(c)", OperatorPrecedence::Comparator},
      {"a ** b + c", "Left(a) ** Right(b) + Right(c)", OperatorPrecedence::Additive},
      {"a + b < c and d", "Left(a) + Right(b) < Right(c) and Right(d)", OperatorPrecedence::Boolean},
      {"a < b + c < d", "Left(a) < Left(b) + Right(c) < Right(d)", OperatorPrecedence::Comparator},
      {"a or (b and c) or d", "Left(a) or Middle(b and c) or Right(d)", OperatorPrecedence::Boolean},
      {"a is not b not in c", "Left(a) is not Middle(b) not in Right(c)", OperatorPrecedence::Comparator},
      {"a | b ^ c & d << e", "Left(a) | Left(b) ^ Left(c) & Left(d) << Right(e)", OperatorPrecedence::BitOr},
  };
  for (const auto& c : cases) {
    Chain chain(c.source);
    BinaryLikeSequence sequence;
    chain.flatten(sequence);
    EXPECT_EQ(chain.shape(sequence), c.shape) << c.source;
    EXPECT_EQ(vesk::highest_operator_precedence(sequence.parts()), c.highest) << c.source;
  }
  // An operand that is not a chain skips the stack: it goes straight into the sequence and leaves
  // `pending` empty. The next case reuses `pending` and relies on that, since its loop pops
  // whatever the stack holds.
  Chain chain("a");
  BinaryLikeSequence pending;
  BinaryLikeSequence one;
  vesk::push_operand(BinaryLikePart::left(*chain.module->body, {}), chain.context, pending, one);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(chain.shape(one), "Left(a)");
  // A chain pushed as an operand waits on the stack, its first part on top,
  // and nothing reaches the sequence yet.
  Chain sum("a + b");
  BinaryLikeSequence none;
  vesk::push_operand(BinaryLikePart::middle(*sum.module->body), sum.context, pending, none);
  EXPECT_TRUE(none.empty());
  // Popping gives `a`, `+`, `b` in source order, so the parts were stacked in reverse. The sum
  // went in as a Middle operand, yet its own operands come out as Left and Right.
  BinaryLikeSequence popped;
  while (!pending.empty()) popped.push(pending.pop());
  EXPECT_EQ(sum.shape(popped), "Left(a) + Right(b)");
  // Without an operator there is no precedence to report, so a single operand and an empty list
  // both give None.
  EXPECT_EQ(vesk::highest_operator_precedence(one.parts()), OperatorPrecedence::None);
  EXPECT_EQ(vesk::highest_operator_precedence({}), OperatorPrecedence::None);
}

TEST(BinaryLikeSequence, EightPartsInlineThenTheHeapInOrder) {
  // A chain of n operands has 2n - 1 parts. Four operands make 7 parts, which fit the inline
  // storage; the five operands below make 9, one more than the eight inline places, and move the
  // sequence to the heap with a capacity of 16.
  Chain seven("a + b - c + d");
  BinaryLikeSequence inline_parts;
  seven.flatten(inline_parts);
  EXPECT_EQ(inline_parts.size(), 7u);
  EXPECT_FALSE(inline_parts.on_heap());

  Chain nine("a + b - c + d - e");
  BinaryLikeSequence heap_parts;
  nine.flatten(heap_parts);
  EXPECT_TRUE(heap_parts.on_heap());
  EXPECT_EQ(heap_parts.capacity(), 16u);
  EXPECT_EQ(nine.shape(heap_parts), "Left(a) + Right(b) - Right(c) + Right(d) - Right(e)");

  // A comparison reserves its whole size at once.
  Chain compare("a < b < c < d < e < f");
  // Six operands and five operators make 11 parts, and the capacity is 16 rather than an exact 11.
  BinaryLikeSequence reserved;
  compare.flatten(reserved);
  EXPECT_EQ(reserved.size(), 11u);
  EXPECT_EQ(reserved.capacity(), 16u);
}

TEST(BinaryLikeSequence, OnlyBinaryOperatorsCarryComments) {
  // The shape prints a count for every part that holds comments, so the `and` and `<` rows, which
  // have no "#" at all, show that the comment after such an operator is in no part of the
  // sequence. In the last row `# lead` goes to `a` and `# trail` to `b`, while the `+` between
  // them has none.
  const struct {
    const char* source;
    const char* shape;
  } cases[] = {
      // The operator alone on its line: the comment is the operation's own.
      {"(a\n+  # c\nb)", "Left(a) +#1 Right(b)"},
      {"(a\nand  # c\nb)", "Left(a) and Right(b)"},
      {"(a\n<  # c\nb)", "Left(a) < Right(b)"},
      // A nested chain's comments move to its first and last operands.
      {"(x <\n# lead\na + b  # trail\n< y)", "Left(x) < Left(a)#1 + Right(b)#1 < Right(y)"},
  };
  for (const auto& c : cases) {
    Chain chain(c.source);
    BinaryLikeSequence sequence;
    chain.flatten(sequence);
    EXPECT_EQ(chain.shape(sequence), c.shape) << c.source;
  }
}

TEST(BinaryLikeSequence, DebugForms) {
  // The ranges in the expected texts are offsets into this source: `a` is at 1..2, `# c` at 7..10,
  // and `b`, after the newline and a space, at 12..13. Changing the string shifts them all.
  Chain chain("(a or  # c\n b)");
  BinaryLikeSequence sequence;
  chain.flatten(sequence);
  // Built by hand because a chain of two operands has only a Left and a Right part. The operator's
  // empty comment list below is expected too: `# c` follows `or`, and boolean operators carry no
  // comments.
  const BinaryLikePart middle = BinaryLikePart::middle(*sequence[0].expression);
  EXPECT_EQ(vesk::debug_text(middle),
            "Middle { expression: Name(ExprName { node_index: NodeIndex(None), range: 1..2, id: Name(\"a\"), ctx: Load }) }");
  EXPECT_EQ(vesk::debug_text(sequence[1]), "Operator { symbol: Bool(Or), trailing_comments: [] }");
  EXPECT_EQ(vesk::debug_text(sequence[1], true),
            "Operator {\n    symbol: Bool(\n        Or,\n    ),\n    trailing_comments: [],\n}");
  EXPECT_EQ(vesk::debug_text(vesk::OperatorSymbol::comparator(vesk::CompareOperator::NotIn)), "Comparator(NotIn)");
  EXPECT_EQ(vesk::debug_text(vesk::OperatorSymbol::binary(vesk::BinaryOperator::FloorDiv)), "Binary(FloorDiv)");

  const vesk::SourceComment comment{{7, 10}, vesk::LinePosition::EndOfLine};
  const BinaryLikePart right = BinaryLikePart::right(*sequence[2].expression, std::span(&comment, 1));
  EXPECT_EQ(vesk::debug_text(right),
            "Right { expression: Name(ExprName { node_index: NodeIndex(None), range: 12..13, id: Name(\"b\"), ctx: Load "
            "}), trailing_comments: [SourceComment { slice: SourceCodeSlice(7..10), formatted: Cell { value: false }, "
            "line_position: EndOfLine }] }");
  EXPECT_EQ(vesk::debug_text(comment, true),
            "SourceComment {\n    slice: SourceCodeSlice(\n        7..10,\n    ),\n    formatted: Cell {\n        value: "
            "false,\n    },\n    line_position: EndOfLine,\n}");
  const BinaryLikePart left = BinaryLikePart::left(*sequence[0].expression, {});
  EXPECT_EQ(vesk::debug_text(left, true),
            "Left {\n    expression: Name(\n        ExprName {\n            node_index: NodeIndex(\n                None,\n"
            "            ),\n            range: 1..2,\n            id: Name(\n                \"a\",\n            ),\n"
            "            ctx: Load,\n        },\n    ),\n    leading_comments: [],\n}");
}

// Turns an invariant stop into a string that can be compared. A body that returns normally gives
// "no stop", so an absent stop shows up as a readable mismatch; an exception of another type
// passes through.
std::string stop_message(auto&& body) {
  try {
    body();
  } catch (const vesk::InternalStop& s) {
    return s.message();
  }
  return "no stop";
}

TEST(BinaryLikeSequence, BrokenInvariantsStopWithTheirMessages) {
  Chain chain("a + b");
  BinaryLikeSequence sequence;
  chain.flatten(sequence);
  // Operands belong at even indices and operators at odd ones. Swapping the first two parts puts
  // `+` at index 0, which breaks that rule.
  const std::vector<BinaryLikePart> operator_first = {sequence[1], sequence[0], sequence[2]};
  EXPECT_EQ(stop_message([&] { vesk::highest_operator_precedence(operator_first); }),
            "Operator indices must be odd positions");

  vesk::PyFormatState state(chain.context);
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  const std::vector<BinaryLikePart> operator_alone = {sequence[1]};
  EXPECT_EQ(stop_message([&] { (void)vesk::format_chain_slice(f, operator_alone); }),
            "Expected operand but found operator Operator { symbol: Binary(Add), trailing_comments: [] }.");
  // Index 1 should hold an operator but holds `b`, the Right operand at 4..5 of `a + b`, and the
  // message names that part.
  const std::vector<BinaryLikePart> two_operands = {sequence[0], sequence[2], sequence[0]};
  EXPECT_EQ(stop_message([&] { (void)vesk::format_chain_slice(f, two_operands); }),
            "Expected operator but found operand Right { expression: Name(ExprName { node_index: NodeIndex(None), "
            "range: 4..5, id: Name(\"b\"), ctx: Load }), trailing_comments: [] }.");

  // A comparison the parser never builds: one operator, no comparator.
  Chain compare("a < b");
  // The tree is edited after parsing, since no source text gives this state. `a < b` has one
  // operator and one comparator; the extra Gt makes two operators against one comparator, and
  // flattening itself stops on the difference.
  auto& node = const_cast<vesk::ExprCompare&>(compare.module->body->as<vesk::ExprCompare>());
  node.ops.push_back(vesk::CompareOperator::Gt);
  BinaryLikeSequence unbalanced;
  EXPECT_EQ(stop_message([&] { compare.flatten(unbalanced); }),
            "Compare expression with an unbalanced number of comparators and operations.");
}

// For n operands the text has 2n + 1 characters, within the reserved 2n + 2: three give `(1+1+1)`,
// 7 characters. Zero and one both give `(1)`. The parentheses let the formatter break the chain
// over lines.
std::string chain_of(size_t operands) {
  std::string out = "(1";
  out.reserve(operands * 2 + 2);
  for (size_t i = 1; i < operands; ++i) out += "+1";
  out += ')';
  return out;
}

// Left-deep chains are as deep as they are long: flattening and every walk
// over them use loops and explicit stacks.
TEST(BinaryLikeSequence, LongChainOnASmallStack) {
  // With 256 KiB for 100000 nested operations there are fewer than 3 bytes of stack per level, so
  // one recursive call per operand anywhere on the way would overflow.
  tolvo_test::run_with_stack(256 * 1024, [] {
    const std::string source = chain_of(100000);
    vesk::PythonFormatOptions options;
    auto formatted = pyfmt::format_expression_text(source, options);
    ASSERT_TRUE(formatted.has_value()) << formatted.error();
    EXPECT_EQ(formatted->substr(0, 16), "(\n    1\n    + 1\n");
    // One newline follows the opening parenthesis and one follows each of the 100000 operand
    // lines; the closing parenthesis ends the text without one, which makes 100001.
    EXPECT_EQ(std::count(formatted->begin(), formatted->end(), '\n'), 100001);
  });
}

}  // namespace
