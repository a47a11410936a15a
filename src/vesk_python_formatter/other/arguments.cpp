// Member chains and call arguments.
#include "vesk_python_formatter/other/arguments.h"

#include <algorithm>
#include <vector>

#include "vesk_python_ast/literal_helpers.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expr_attribute.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_formatter/subtree.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"

namespace vesk {
namespace {

using E = FormatElement;
using Tag = MemberChainLayout::Tag;

// The kinds that can continue a chain; any other kind ends the walks in `chain_layout` and
// `write_chain`. `Member::node`, `Member::inner` and `member_suffix` treat whatever is neither
// call nor attribute as a subscript, so a kind added here needs its own case in those switches
// too.
bool is_member_kind(ExprKind kind) {
  return kind == ExprKind::Call || kind == ExprKind::Attribute || kind == ExprKind::Subscript;
}

/// One member of a chain: a call, attribute or subscript record.
struct Member {
  // Selects the type behind `record`. The two must agree, because the accessors below cast without
  // a check.
  ExprKind kind;
  // Borrowed from the syntax tree: a copied Member stays cheap, but it must not outlive the tree.
  const void* record;
  // For the outermost member, what the caller passed or `format_member` resolved; for the others,
  // what `inner_layout` handed down. `chain_layout` leaves it at its default and does not read it.
  MemberChainLayout layout;
  bool parenthesized_inner = false;  // the inner expression is written in parentheses

  static Member of(const PyExpr& e, MemberChainLayout layout) {
    // The last field is a placeholder until `write_chain` has examined the inner expression.
    return {e.kind(), expr_kind_and_node(e).second, layout, false};
  }
  const ExprCall& call() const { return *static_cast<const ExprCall*>(record); }
  const ExprAttribute& attribute() const { return *static_cast<const ExprAttribute*>(record); }
  const ExprSubscript& subscript() const { return *static_cast<const ExprSubscript*>(record); }
  NodeRef node() const {
    switch (kind) {
      case ExprKind::Call:
        return NodeRef(call());
      case ExprKind::Attribute:
        return NodeRef(attribute());
      default:
        return NodeRef(subscript());
    }
  }
  /// The callee, the attribute's value or the subscripted value.
  const PyExpr& inner() const {
    switch (kind) {
      case ExprKind::Call:
        return *call().func;
      case ExprKind::Attribute:
        return *attribute().value;
      default:
        return *subscript().value;
    }
  }
};

// Walks from the outermost member inwards and counts places where a dot follows brackets; two of
// them make the chain fluent. `a.b().c()` has one (before `.c`) and stays plain. `a.b().c().d()`
// has two (before `.c` and `.d`) and becomes fluent with a count of 3.
MemberChainLayout chain_layout(ExprKind kind, const void* record, const PythonFormatContext& context) {
  uint32_t after_brackets = 0;
  // Counts runs of adjacent calls and subscripts rather than single ones: `a.b()[0]` adds one.
  // `inner_layout` counts this number down again while going inwards.
  uint32_t calls = 0;
  Member current{kind, record, {}, false};
  for (;;) {
    if (current.kind == ExprKind::Attribute) {
      const PyExpr& value = current.inner();
      if (has_source_parentheses(value, context)) {
        // A parenthesized value counts as brackets before the dot and as one more run, then ends
        // the walk. In `(a + b).c().d()` this gives two bracketed dots and a count of 3, so the
        // attribute `.c` still receives `FluentChain`, not `FluentFirstCall`.
        ++after_brackets;
        ++calls;
        break;
      }
      if (value.kind() == ExprKind::Call || value.kind() == ExprKind::Subscript) ++after_brackets;
      if (!is_member_kind(value.kind())) break;
      current = Member::of(value, {});
    } else if (current.kind == ExprKind::Call || current.kind == ExprKind::Subscript) {
      const PyExpr& inner = current.inner();
      // Parentheses around a callee or subscripted value end the chain without adding to either
      // count, since no dot follows them.
      if (has_source_parentheses(inner, context)) break;
      // The run is counted at its innermost member, where the next expression inwards is no longer
      // a call or subscript.
      if (inner.kind() != ExprKind::Call && inner.kind() != ExprKind::Subscript) ++calls;
      if (!is_member_kind(inner.kind())) break;
      current = Member::of(inner, {});
    } else {
      break;
    }
  }
  return {after_brackets >= 2 ? Tag::FluentChain : Tag::PlainChain, calls};
}

// Integer and float literals take parentheses before a dot: `(1).real`,
// `(1.5).real`; prefixed integers (`0x1.real`) and complex numbers do not.
bool number_needs_parentheses(const PyExpr& value, std::string_view source) {
  const auto* number = value.get_if<ExprNumberLiteral>();
  if (number == nullptr) return false;
  // Alternative 1 of the value is the float and alternative 0 the integer; the remaining case,
  // complex, falls through to false on the next line.
  if (number->value.index() == 1) return true;
  if (number->value.index() != 0) return false;
  const std::string_view text = source.substr(number->range.start(), number->range.length());
  // The size test keeps a lone `0` from being read past its end; it has no prefix and so gets
  // parentheses.
  const bool prefixed = text.size() >= 2 && text[0] == '0' && std::string_view("bBoOxX").find(text[1]) != std::string_view::npos;
  return !prefixed;
}

// The layout a member hands to its inner member.
MemberChainLayout inner_layout(const Member& member, ExprKind inner_kind) {
  // Passing from a call or subscript to an attribute uses up one run of the count. For
  // `a.b().c().d()`, starting at 3, `.d` receives 2, `.c` receives 1, and `.b` becomes
  // `FluentFirstCall` with 0. The count here must go down at the same points where `chain_layout`
  // counts up, or the first call is marked at the wrong dot.
  MemberChainLayout layout = member.layout;
  if (member.kind == ExprKind::Attribute) {
    if (!layout.is_fluent()) return MemberChainLayout::plain();
    // Attributes further in than the first call, such as `.x` in `a.x.b().c().d()`, get a tag that
    // allows no soft break before their dot, unless their value is itself parenthesized or ends in
    // brackets.
    if (layout.tag == Tag::FluentFirstCall) layout.tag = Tag::FluentBeforeFirstCall;
    return layout;
  }
  // A call directly on a call or subscript, as in `a.b()[0]`, keeps the layout unchanged, because
  // both belong to one run.
  if (inner_kind == ExprKind::Attribute && layout.tag == Tag::FluentChain) {
    // Tests the count before it is lowered, so a remaining count of 1 marks this attribute as the
    // one of the first call.
    layout.tag = layout.count < 2 ? Tag::FluentFirstCall : Tag::FluentChain;
    // The count is clamped at zero, so a layout that arrives with zero does not wrap around.
    layout.count = layout.count > 0 ? layout.count - 1 : 0;
  }
  return layout;
}

// What follows an attribute's value: the line break before the dot, the
// comments around the dot, the dot and the name.
[[gnu::noinline]] FormatResult attribute_suffix(PyFormatter& f, const Member& member, bool value_parenthesized) {
  const PythonFormatContext& context = f.context();
  const ExprAttribute& attribute = member.attribute();
  const PyExpr& value = *attribute.value;
  const CommentsMap& map = context.comments.map();
  // An end-of-line comment of the value after the value's closing
  // parentheses breaks the line before the dot.
  bool hard = false;
  if (const std::span<const SourceComment> value_trailing = map.trailing_comments_of(expr_as_node(value));
      !value_trailing.empty()) {
    std::optional<SimpleToken> last_paren;
    // The value's range ends before any parentheses around it, so the scan steps over trivia and
    // closing parentheses and remembers the last one. Without such a parenthesis no hard break is
    // forced here.
    SimpleTokenizer tokens = simple_tokenizer_starts_at(value.range().end(), context.source);
    while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
      if (is_trivia(token->kind)) continue;
      if (token->kind != SimpleTokenKind::RParen) break;
      last_paren = token;
    }
    if (last_paren) {
      // In `(a) # note` followed by `.b` on the next line, the comment starts after the `)`, and a
      // dot written on the same line would become part of the comment. A comment inside the
      // parentheses starts before `last_paren` ends and does not count.
      for (const SourceComment& comment : value_trailing)
        if (!comment.is_own_line() && comment.slice.start >= last_paren->end()) hard = true;
    }
  }
  if (hard) {
    f.write_element(E::line(LineMode::Hard));
  } else if (member.layout.is_fluent() &&
             (value_parenthesized || value.kind() == ExprKind::Call || value.kind() == ExprKind::Subscript ||
              (member.layout.tag == Tag::FluentFirstCall && context.options.uses_alternate_layout()))) {
    f.write_element(E::line(LineMode::Soft));
  }
  const std::span<const SourceComment> dangling = map.dangling_comments(NodeRef(attribute));
  if (dangling.empty()) {
    f.write_element(E::static_text("."));
  } else {
    // The dot is looked up only when there are comments to place around it; its position decides
    // on which side each one is written.
    const SimpleToken dot =
        only_token_in_range(TextRange(value.range().end(), attribute.attr.range.start()), context.source);
    // The binary search relies on the dangling comments being in source order. With comments
    // starting at 10 and 30 and the dot at 20, `before` is 1.
    const auto split = std::partition_point(dangling.begin(), dangling.end(),
                                            [&](const SourceComment& c) { return c.slice.start < dot.start(); });
    const size_t before = static_cast<size_t>(split - dangling.begin());
    TOLVO_TRY_VOID(format_dangling_comments(f, dangling.first(before)));
    f.write_element(E::static_text("."));
    TOLVO_TRY_VOID(format_dangling_comments(f, dangling.subspan(before)));
  }
  return write_source_slice(f, attribute.attr.range);
}

[[gnu::noinline]] FormatResult subscript_suffix(PyFormatter& f, const ExprSubscript& subscript) {
  // A local copy of the handle, so that the comments passed on below stay reachable while the
  // slice is written.
  const SharedComments comments = f.context().comments;
  auto slice = [&](PyFormatter& inner) -> FormatResult {
    // A tuple slice goes straight to the tuple rule with its parentheses kept as written, so `x[a,
    // b]` gains none and `x[(a, b)]` keeps its own. That route needs the wrapper that also writes
    // the tuple's leading and trailing comments.
    if (const auto* tuple = subscript.slice->get_if<ExprTuple>())
      return format_tuple_with_comments(inner, TupleParentheses::KeepAsWritten, *tuple);
    return maybe_parenthesize_expression(inner, *subscript.slice, ParenthesesMode::AsInSource);
  };
  return write_in_parentheses(f, "[", comments->dangling_comments(NodeRef(subscript)), slice, "]", false);
}

// Writes what a member adds after its inner expression, which must already have been written.
// `value_parenthesized` matters to attributes alone.
[[gnu::noinline]] FormatResult member_suffix(PyFormatter& f, const Member& member, bool value_parenthesized) {
  switch (member.kind) {
    case ExprKind::Attribute:
      return attribute_suffix(f, member, value_parenthesized);
    case ExprKind::Call:
      // Dangling comments of the call itself belong between callee and argument list; those of the
      // `Arguments` node are handled by `format_arguments`.
      TOLVO_TRY_VOID(format_dangling_comments(f, NodeRef(member.call())));
      return format_arguments(f, member.call().arguments);
    default:
      return subscript_suffix(f, member.subscript());
  }
}

// Writes the chain whose outermost member is `top`: every inner member that
// receives a layout (or is written the ordinary way) with its leading
// comments before and its trailing comments after it, the innermost
// expression, then each member's own part from the inside out. A loop over
// the members instead of a call per member.
FormatResult write_chain(PyFormatter& f, Member top, bool group) {
  // The leading and trailing comments of `top` itself are not written here; the loops below start
  // and stop at member 1 for that reason.
  const PythonFormatContext& context = f.context();
  const PyExpr& top_inner = top.inner();
  // The number test applies to attributes only, since the trouble is a dot directly after the
  // digits; `1[0]` has none.
  top.parenthesized_inner = has_source_parentheses(top_inner, context) ||
                            (top.kind == ExprKind::Attribute && number_needs_parentheses(top_inner, context.source));
  if (top.parenthesized_inner || !is_member_kind(top_inner.kind())) {
    // One member (`f(x)`, `a.b`, `x[1]`), most chains: no member list.
    if (group) f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
    // The decision about parentheses is already made, so the mode is forced either way and the
    // inner expression is not judged again.
    TOLVO_TRY_VOID(maybe_parenthesize_expression(
        f, top_inner, top.parenthesized_inner ? ParenthesesMode::Always : ParenthesesMode::Never));
    TOLVO_TRY_VOID(member_suffix(f, top, top.parenthesized_inner));
    if (group) f.write_element(E::end(TagKind::Group));
    return {};
  }
  // Most chains are short: their members stay in the local array.
  constexpr size_t kLocal = 4;
  Member local[kLocal];
  std::vector<Member> spilled;
  size_t count = 0;
  // Index 0 is the outermost member. In a chain of six, members 0 to 3 sit in `local` and 4 and 5
  // in `spilled[0]` and `spilled[1]`.
  auto at = [&](size_t i) -> Member& { return i < kLocal ? local[i] : spilled[i - kLocal]; };
  auto push = [&](const Member& member) {
    if (count < kLocal) {
      local[count] = member;
    } else {
      spilled.push_back(member);
    }
    ++count;
  };
  push(top);
  push(Member::of(top_inner, inner_layout(top, top_inner.kind())));
  const PyExpr* innermost = nullptr;
  for (;;) {
    // This reference may point into `spilled`, and the `push` at the end of the loop can move that
    // storage. It is therefore fetched anew on every round and not used after the push; `inner`
    // refers to the syntax tree and is unaffected.
    Member& member = at(count - 1);
    const PyExpr& inner = member.inner();
    member.parenthesized_inner =
        has_source_parentheses(inner, context) ||
        (member.kind == ExprKind::Attribute && number_needs_parentheses(inner, context.source));
    if (member.parenthesized_inner || !is_member_kind(inner.kind())) {
      innermost = &inner;
      break;
    }
    push(Member::of(inner, inner_layout(member, inner.kind())));
  }
  const CommentsMap& map = context.comments.map();
  if (group) f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  // Leading comments of all inner members come before the innermost expression, because every one
  // of these members starts where that expression does. They are written from the outside in.
  for (size_t i = 1; i < count; ++i) TOLVO_TRY_VOID(format_leading_comments(f, map.leading_comments(at(i).node())));
  TOLVO_TRY_VOID(maybe_parenthesize_expression(
      f, *innermost, at(count - 1).parenthesized_inner ? ParenthesesMode::Always : ParenthesesMode::Never));
  // Counts down to 0 with an unsigned index: the test reads `i` before lowering it, so the loop
  // ends without wrapping. For `a.b(c)` the list is call, attribute; `a` is already out, then come
  // `.b` and `(c)`.
  for (size_t i = count; i-- > 0;) {
    const Member& member = at(i);
    TOLVO_TRY_VOID(member_suffix(f, member, member.parenthesized_inner));
    if (i > 0) TOLVO_TRY_VOID(format_trailing_comments(f, map.trailing_comments_of(member.node())));
  }
  if (group) f.write_element(E::end(TagKind::Group));
  return {};
}

// The entry of the call, attribute and subscript rules.
FormatResult format_member(PyFormatter& f, Member member) {
  // A layout chosen by the caller is kept as it is, and no group is opened for it here.
  if (member.layout.tag != Tag::Unresolved) return write_chain(f, member, false);
  // Breaking before a dot is valid Python only inside brackets, so outside them the chain stays
  // plain however many calls it has.
  const MemberChainLayout resolved = f.context().node_level.is_parenthesized()
                                         ? chain_layout(member.kind, member.record, f.context())
                                         : MemberChainLayout::plain();
  member.layout = resolved;
  // The group makes the soft breaks of a fluent chain decide together: all dots that offer a break
  // take it, or none does.
  return write_chain(f, member, resolved.is_fluent());
}

// `has_own_parentheses` read with the trivia tokenizer.
bool own_parentheses_by_tokens(TextRange gap, std::string_view source);

// Whether the sole argument has parentheses of its own besides the call's:
// two closing parentheses in a row after it (commas and trivia between).
[[gnu::noinline]] bool has_own_parentheses(const PyExpr& argument, const Arguments& arguments, std::string_view source) {
  // Reaches from the argument's end through the call's own `)`. That one is always found, so a
  // second one must belong to the argument: `f((a))` leaves `))` and gives true, `f(a)` leaves `)`
  // and gives false.
  const TextRange gap(argument.range().end(), arguments.range.end());
  // Blanks, commas and parentheses are read here; a comment, a line
  // continuation or a non-ASCII byte takes the tokenizer.
  int closing = 0;
  for (TextSize at = gap.start(); at < gap.end(); ++at) {
    const char c = source[at];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r' || c == ',') continue;
    if (c == ')') {
      if (++closing == 2) return true;
      continue;
    }
    // A `)` inside a comment must not be counted. The tokenizer starts over from the beginning of
    // the gap, so the count made so far is dropped.
    if (c == '#' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) return own_parentheses_by_tokens(gap, source);
    return false;
  }
  return false;
}

bool own_parentheses_by_tokens(TextRange gap, std::string_view source) {
  SimpleTokenizer tokens = simple_tokenizer_new(source, gap);
  int closing = 0;
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    // Commas are skipped as in the byte scan, so `f((a),)` still gives true; the two versions must
    // agree on every gap.
    if (is_trivia(token->kind) || token->kind == SimpleTokenKind::Comma) continue;
    if (token->kind != SimpleTokenKind::RParen) return false;
    if (++closing == 2) return true;
  }
  return false;
}

template <class Record>
FormatResult with_comments(PyFormatter& f, const Record& record, auto&& rule) {
  // Holds the comments while `own` refers to them, as `rule` runs in between.
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(record));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  // Dangling comments are not written by this wrapper; the rule has to deal with them.
  TOLVO_TRY_VOID(rule());
  return format_trailing_comments(f, own.trailing);
}

}  // namespace

// Reports the layout by shape alone. Unlike `format_member`, it does not look at the node level,
// so it can answer fluent for a chain that would be written plain outside brackets.
MemberChainLayout member_chain_layout(const PyExpr& member, const PythonFormatContext& context) {
  return chain_layout(member.kind(), expr_kind_and_node(member).second, context);
}

FormatResult format_call(PyFormatter& f, const ExprCall& call, MemberChainLayout layout) {
  return format_member(f, {ExprKind::Call, &call, layout, false});
}

FormatResult format_attribute(PyFormatter& f, const ExprAttribute& attribute, MemberChainLayout layout) {
  return format_member(f, {ExprKind::Attribute, &attribute, layout, false});
}

FormatResult format_subscript(PyFormatter& f, const ExprSubscript& subscript, MemberChainLayout layout) {
  return format_member(f, {ExprKind::Subscript, &subscript, layout, false});
}

FormatResult format_tuple_with_comments(PyFormatter& f, TupleParentheses parentheses, const ExprTuple& tuple) {
  return with_comments(f, tuple, [&] { return format_tuple(f, tuple, parentheses); });
}

FormatResult format_generator_argument(PyFormatter& f, GeneratorParentheses parentheses,
                                       const ExprGenerator& generator) {
  return with_comments(f, generator, [&] { return format_generator(f, generator, parentheses); });
}

bool is_huggable_sole_argument(const Arguments& arguments, const PythonFormatContext& context) {
  const CommentsMap& map = context.comments.map();
  const PyExpr* candidate = nullptr;
  if (arguments.args.size() == 1 && arguments.keywords.empty()) {
    // The candidate is the single positional argument or, in the next branch, the value of a
    // single `**value`. A named keyword such as `f(a=[1])` does not qualify, nor does a `**` entry
    // with comments of its own.
    candidate = &arguments.args[0];
  } else if (arguments.args.empty() && arguments.keywords.size() == 1 && !arguments.keywords[0].arg &&
             !map.has_comments(NodeRef(arguments.keywords[0]))) {
    candidate = &arguments.keywords[0].value;
  } else {
    return false;
  }
  if (is_collection_through_starred(*candidate)) {
    // Lists, dicts and the like hug only in the alternate layout, while the multi-line string case
    // below applies in every layout.
    if (!context.options.uses_alternate_layout()) return false;
  } else {
    // A triple-quoted string literal, not concatenated, over several lines,
    // starting on the line of the opening parenthesis.
    std::optional<StringLikeParts> parts;
    if (const auto* s = candidate->get_if<ExprStringLiteral>()) parts = string_like_parts(s->value);
    if (const auto* b = candidate->get_if<ExprBytesLiteral>()) parts = string_like_parts(b->value);
    if (const auto* fs = candidate->get_if<ExprFString>()) parts = string_like_parts(fs->value);
    if (const auto* ts = candidate->get_if<ExprTString>()) parts = string_like_parts(ts->value);
    // The part count has to be settled before `(*parts)[0]` is read; it also rejects arguments
    // that are not string literals, for which `parts` stays unset.
    if (!parts || parts->size() != 1) return false;
    if (!string_part_flags((*parts)[0]).contains(TokenFlags::TRIPLE_QUOTED_STRING)) return false;
    if (!string_is_multiline(*candidate, context)) return false;
    const TextSize open = arguments.range.start() + 1;
    // The text between the `(` and the argument, with trailing blanks removed. If a line break is
    // what remains at its end, the string began on a line of its own and is not hugged.
    const std::string_view before =
        trim_python_whitespace_end(context.source.substr(open, candidate->range().start() - open));
    if (!before.empty() && (before.back() == '\n' || before.back() == '\r')) return false;
  }
  const LeadingDanglingTrailing comments = map.leading_dangling_trailing(expr_as_node(*candidate));
  // A comment before or after the argument needs room between the bracket and the argument, which
  // hugging removes.
  if (!comments.leading.empty() || !comments.trailing.empty()) return false;
  if (context.options.ignores_magic_trailing_comma()) return true;
  // A trailing comma in the source asks for one entry per line, which contradicts hugging, unless
  // the options ignore such commas.
  return !source_has_trailing_comma(TextRange(candidate->range().end(), arguments.range.end()), context);
}

FormatResult argument_list_content(PyFormatter& f, const Arguments& arguments) {
  const PythonFormatContext& context = f.context();
  CommaSeparatedList list(f, arguments.range.end());
  if (arguments.args.size() == 1 && arguments.keywords.empty()) {
    const PyExpr& argument = arguments.args[0];
    // `f(x for x in y)` needs no second pair: the parentheses of the call serve the generator as
    // well.
    if (const auto* generator = argument.get_if<ExprGenerator>()) {
      list.add_entry(argument.range().end(), [&](PyFormatter& inner) {
        return format_generator_argument(inner, GeneratorParentheses::ShareParentheses, *generator);
      });
      return list.finish();
    }
    // With a sole argument the call's own parentheses also surround it, so those of the argument
    // are told apart by counting, and the mode is then forced to match.
    const bool own = has_own_parentheses(argument, arguments, context.source);
    list.add_entry(argument.range().end(), [&](PyFormatter& inner) {
      return maybe_parenthesize_expression(inner, argument, own ? ParenthesesMode::Always : ParenthesesMode::Never);
    });
    return list.finish();
  }
  size_t next_arg = 0;
  size_t next_keyword = 0;
  while (next_arg < arguments.args.size() || next_keyword < arguments.keywords.size()) {
    // Positional arguments and keywords are two lists, merged here by source position. `f(a, k=1,
    // *b)` holds `a`, `*b` in one and `k=1` in the other, and comes out in its written order. The
    // size checks come first, so neither list is read past its end.
    const bool keyword_first =
        next_keyword < arguments.keywords.size() &&
        (next_arg == arguments.args.size() ||
         arguments.keywords[next_keyword].range.start() < arguments.args[next_arg].range().start());
    if (!keyword_first) {
      const PyExpr& argument = arguments.args[next_arg++];
      list.add_entry(argument.range().end(), [&](PyFormatter& inner) {
        return maybe_parenthesize_expression(inner, argument, ParenthesesMode::AsInSource);
      });
      continue;
    }
    const Keyword& keyword = arguments.keywords[next_keyword++];
    list.add_entry(keyword.range.end(), [&](PyFormatter& inner) {
      return with_comments(inner, keyword, [&]() -> FormatResult {
        if (keyword.arg) {
          TOLVO_TRY_VOID(write_source_slice(inner, keyword.arg->range));
          inner.write_element(E::static_text("="));
        } else {
          // A keyword without a name is a `**` unpacking.
          inner.write_element(E::static_text("**"));
        }
        return maybe_parenthesize_expression(inner, keyword.value, ParenthesesMode::AsInSource);
      });
    });
  }
  return list.finish();
}

FormatResult format_arguments(PyFormatter& f, const Arguments& arguments) {
  SharedComments held;  // keeps the map of `own` alive while it is written
  LeadingDanglingTrailing own;
  // With no comments at all the lookup is skipped and `own` keeps its empty spans, which the code
  // below handles like a node without comments.
  if (!f.context().comments.empty()) {
    held = f.context().comments;
    own = held->leading_dangling_trailing(NodeRef(arguments));
  }
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  // Empty parentheses take a separate path, where dangling comments are the only possible content.
  if (arguments.args.empty() && arguments.keywords.empty()) {
    TOLVO_TRY_VOID(format_empty_parenthesized(f, "(", own.dangling, ")"));
  } else {
    const bool hug = is_huggable_sole_argument(arguments, f.context());
    auto content = [&](PyFormatter& inner) -> FormatResult {
      // A group of its own lets the arguments share one line between the parentheses even when the
      // parentheses themselves are broken onto separate lines.
      inner.write_element(E::start_group(GroupId::None, GroupMode::Flat));
      TOLVO_TRY_VOID(argument_list_content(inner, arguments));
      inner.write_element(E::end(TagKind::Group));
      return {};
    };
    TOLVO_TRY_VOID(write_in_parentheses(f, "(", own.dangling, content, ")", hug));
  }
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk
