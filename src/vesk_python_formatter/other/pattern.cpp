// Match patterns.
#include "vesk_python_formatter/other/pattern.h"

#include <algorithm>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"

namespace vesk {
namespace {

using E = FormatElement;

// Writes the patterns of case clauses as format elements, recursing through nested patterns.
// Control enters at format_pattern, which settles the parentheses and passes on to
// format_pattern_fields; that puts the pattern's leading and trailing comments around format_kind,
// which branches on the kind. The sequence, mapping and class rules write their brackets, find a
// place for dangling comments, and hand their members to a comma-separated list whose entries come
// back to format_pattern. The rules read the source text and the comments from the formatter's
// context, and an error from a nested write ends the rule at once.
FormatResult write_name(PyFormatter& f, const Identifier& name) { return write_source_slice(f, name.range); }

// A `group` around `content`.
template <class Content>
FormatResult grouped(PyFormatter& f, const Content& content) {
  // The end tag is written after the content has succeeded, so start and end are balanced only
  // when the result is not an error; callers have to pass an error on.
  f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  TOLVO_TRY_VOID(f.write_fmt(content));
  f.write_element(E::end(TagKind::Group));
  return {};
}

// Whether the only positional pattern of a class pattern stands in
// parentheses of its own: after it, skipping trivia and commas, a closing
// parenthesis, and then a second one before any other token.
bool only_positional_parenthesized(const Pattern& pattern, const PatternArguments& arguments,
                                   std::string_view source) {
  // The range runs to the end of the argument list, so the list's own ")" is counted too, which is
  // why two are needed. "A((x))" leaves ")" and ")" after x and gives true; "A(x,)" leaves a comma
  // and one ")" and gives false.
  SimpleTokenizer tokens = simple_tokenizer_new(source, TextRange(pattern.range().end(), arguments.range.end()));
  int closing = 0;
  while (const auto token = tokens.next_simple_token()) {
    if (is_trivia(token->kind) || token->kind == SimpleTokenKind::Comma) continue;
    if (token->kind != SimpleTokenKind::RParen) return false;
    if (++closing == 2) return true;
  }
  return false;
}

// Picks the brackets from the way the source wrote the sequence. The order of the tests matters:
// empty and one-element sequences are settled before the unparenthesized case, because neither can
// be written without brackets or a comma.
FormatResult format_sequence(PyFormatter& f, const PatternMatchSequence& sequence) {
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(sequence));
  const SequencePatternKind kind = sequence_pattern_kind(sequence, f.context().source);
  const auto entries = [&](PyFormatter& inner) { return format_sequence_entries(inner, sequence); };
  if (sequence.patterns.empty()) {
    return kind == SequencePatternKind::Bracketed ? format_empty_parenthesized(f, "[", dangling, "]")
                                                  : format_empty_parenthesized(f, "(", dangling, ")");
  }
  if (kind == SequencePatternKind::Bracketed) return write_in_parentheses(f, "[", dangling, entries, "]", false);
  // A single element outside square brackets needs its comma, since "(x)" is just x in parentheses
  // while "(x,)" is a sequence. The comma is therefore written here as fixed text instead of being
  // left to the list, and "case x,:" becomes "case (x,):".
  if (sequence.patterns.size() == 1) {
    const Pattern& only = sequence.patterns.span().front();
    auto single = [&](PyFormatter& inner) -> FormatResult {
      TOLVO_TRY_VOID(format_pattern(inner, only, ParenthesesMode::AsInSource));
      inner.write_element(E::static_text(","));
      return {};
    };
    return write_in_parentheses(f, "(", dangling, single, ")", false);
  }
  if (kind == SequencePatternKind::Parenthesized) return write_in_parentheses(f, "(", dangling, entries, ")", false);
  // What is left is a sequence such as "case a, b:" without brackets in the source; parentheses
  // are an option for it when it has to split, not a fixed part of the output.
  return omissible_parentheses_group(f, entries);
}

// With a rest entry, the dangling comments are cut into three runs by position: those after "{",
// those up to the rest name, and those behind it. The cuts take prefixes of the span, so they rely
// on the comments being in source order.
FormatResult format_mapping(PyFormatter& f, const PatternMatchMapping& mapping) {
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(mapping));
  if (mapping.keys.empty() && !mapping.rest) return format_empty_parenthesized(f, "{", dangling, "}");
  std::span<const SourceComment> open = dangling;
  std::span<const SourceComment> double_star;
  std::span<const SourceComment> after_rest;
  if (mapping.rest) {
    const std::string_view source = f.context().source;
    // The search for "**" starts behind the last value, so tokens inside the keys and values are
    // not looked at. With no pairs it starts at the mapping itself.
    const TextSize from = mapping.patterns.empty() ? mapping.range.start() : mapping.patterns.span().back().range().end();
    SimpleTokenizer tokens = simple_tokenizer_starts_at(from, source);
    std::optional<TextSize> star;
    while (const auto token = tokens.next_simple_token()) {
      if (token->kind == SimpleTokenKind::DoubleStar) {
        star = token->start();
        break;
      }
    }
    // Take "{ # a", then "# b" on its own line, "** # c" and "rest # d". Comment a is end-of-line
    // and before the star, so it goes to open; b stops the first loop because it is on its own
    // line; b and c start before the name and go to double_star; d is left for after_rest. Without
    // a star all of them stay with the opening brace.
    if (star) {
      size_t n_open = 0;
      while (n_open < dangling.size() && !dangling[n_open].is_own_line() && dangling[n_open].range().start() < *star)
        ++n_open;
      size_t n_star = n_open;
      while (n_star < dangling.size() && dangling[n_star].range().start() < mapping.rest->range.start()) ++n_star;
      open = dangling.first(n_open);
      double_star = dangling.subspan(n_open, n_star - n_open);
      after_rest = dangling.subspan(n_star);
    }
  }
  const auto entries = [&](PyFormatter& inner) {
    return format_mapping_entries(inner, mapping, double_star, after_rest);
  };
  return write_in_parentheses(f, "{", open, entries, "}", false);
}

// Comments are written in source order: those dangling on the class pattern stand between the
// class name and the arguments, and those of the argument list around or inside its parentheses.
// The argument list is not a pattern, so its leading and trailing comments have to be written here
// and not by format_pattern_fields.
FormatResult format_class(PyFormatter& f, const PatternMatchClass& cls) {
  const SharedComments comments = f.context().comments;
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *cls.cls, ParenthesesMode::AsInSource));
  TOLVO_TRY_VOID(format_dangling_comments(f, NodeRef(cls)));
  const PatternArguments& arguments = cls.arguments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(arguments));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  if (arguments.patterns.empty() && arguments.keywords.empty()) {
    TOLVO_TRY_VOID(format_empty_parenthesized(f, "(", own.dangling, ")"));
  } else {
    const auto content = [&](PyFormatter& inner) {
      // The arguments get a group of their own inside the parentheses, so that their line breaks
      // are decided apart from those next to the parentheses.
      return grouped(inner, [&](PyFormatter& g) { return format_class_pattern_arguments(g, arguments); });
    };
    TOLVO_TRY_VOID(write_in_parentheses(f, "(", own.dangling, content, ")", false));
  }
  return format_trailing_comments(f, own.trailing);
}

// One node kind covers three spellings: no name is the wildcard "_", a name alone is a capture,
// and a name with a pattern is "pattern as name".
FormatResult format_as(PyFormatter& f, const PatternMatchAs& as) {
  if (!as.name) {
    f.write_element(E::static_text("_"));
    return {};
  }
  if (!as.pattern) return write_name(f, *as.name);
  const SharedComments comments = f.context().comments;
  TOLVO_TRY_VOID(format_pattern(f, *as.pattern, ParenthesesMode::AsInSource));
  // A trailing comment runs to the end of its line, so "as" has to start a new line after it; on
  // the same line it would become part of the comment.
  if (!comments->trailing_comments_of(NodeRef(*as.pattern)).empty())
    f.write_element(E::line(LineMode::Hard));
  else
    f.write_element(E::space());
  f.write_element(E::static_text("as"));
  const std::span<const SourceComment> dangling = comments->dangling_comments(NodeRef(as));
  // Without comments a space separates "as" from the name. If all comments stand on their own
  // lines, a hard break moves them below "as". With an end-of-line comment among them no separator
  // is written here, so that the comment can stay on the line of "as".
  if (dangling.empty())
    f.write_element(E::space());
  else if (std::all_of(dangling.begin(), dangling.end(), [](const SourceComment& c) { return c.is_own_line(); }))
    f.write_element(E::line(LineMode::Hard));
  TOLVO_TRY_VOID(format_dangling_comments(f, dangling));
  return write_name(f, *as.name);
}

FormatResult format_kind(PyFormatter& f, const Pattern& pattern) {
  switch (pattern.kind()) {
    case PatternKind::MatchValue:
      // Parentheses around a value pattern have already been decided in format_pattern, so the
      // expression is written without any; asking for them again here could double them.
      return maybe_parenthesize_expression(f, *pattern.as<PatternMatchValue>().value, ParenthesesMode::Never);
    case PatternKind::MatchSingleton: {
      const Singleton value = pattern.as<PatternMatchSingleton>().value;
      f.write_element(E::static_text(value == Singleton::None ? "None" : value == Singleton::True ? "True" : "False"));
      return {};
    }
    case PatternKind::MatchSequence:
      return format_sequence(f, pattern.as<PatternMatchSequence>());
    case PatternKind::MatchMapping:
      return format_mapping(f, pattern.as<PatternMatchMapping>());
    case PatternKind::MatchClass:
      return format_class(f, pattern.as<PatternMatchClass>());
    case PatternKind::MatchStar: {
      const auto& star = pattern.as<PatternMatchStar>();
      f.write_element(E::static_text("*"));
      TOLVO_TRY_VOID(format_dangling_comments(f, NodeRef(star)));
      if (star.name) return write_name(f, *star.name);
      f.write_element(E::static_text("_"));
      return {};
    }
    case PatternKind::MatchAs:
      return format_as(f, pattern.as<PatternMatchAs>());
    case PatternKind::MatchOr: {
      const auto& alternatives = pattern.as<PatternMatchOr>();
      // The breaks between alternatives are tied to enclosing parentheses, because a bare newline
      // before "|" would end the case line.
      return parenthesized_only_group(f, [&](PyFormatter& inner) { return format_or_alternatives(inner, alternatives); });
    }
  }
  // The cases above all return, so this is reached only by a kind that has no case here. A new
  // pattern kind needs its own case.
  stop("internal error: entered unreachable code");
}

}  // namespace

// Without comment ranges in the context there is no record of parentheses, and the answer is
// false.
bool is_pattern_parenthesized(const Pattern& pattern, const PythonFormatContext& context) {
  return context.comment_ranges != nullptr &&
         is_parenthesized_range(context.comment_ranges->parenthesized, pattern.range());
}

bool pattern_has_own_parentheses(const Pattern& pattern, const PythonFormatContext& context) {
  const CommentsMap& map = context.comments.map();
  switch (pattern.kind()) {
    case PatternKind::MatchAs: {
      const auto& as = pattern.as<PatternMatchAs>();
      // The inner pattern decides for the whole, so "[a] as x" counts as bracketed because of its
      // list.
      if (as.pattern) return pattern_has_own_parentheses(*as.pattern, context);
      break;
    }
    case PatternKind::MatchClass:
      if (!pattern.as<PatternMatchClass>().arguments.patterns.empty()) return true;
      break;
    case PatternKind::MatchSequence:
      // An empty sequence counts when it holds a comment, since its brackets then have content to
      // break around. An empty one without comments falls through to the test for source
      // parentheses.
      if (!pattern.as<PatternMatchSequence>().patterns.empty() || !map.dangling_comments(NodeRef(pattern)).empty())
        return true;
      break;
    case PatternKind::MatchMapping:
      if (!pattern.as<PatternMatchMapping>().keys.empty() || !map.dangling_comments(NodeRef(pattern)).empty())
        return true;
      break;
    default:
      break;
  }
  return is_pattern_parenthesized(pattern, context);
}

// Always and Never override the source; with AsInSource the recorded parentheses decide. Both ways
// end in format_pattern_fields, not in this method again, so one call adds at most one pair.
FormatResult format_pattern(PyFormatter& f, const Pattern& pattern, ParenthesesMode choice) {
  const bool parenthesized = choice == ParenthesesMode::Always ||
                             (choice == ParenthesesMode::AsInSource && is_pattern_parenthesized(pattern, f.context()));
  if (!parenthesized) return format_pattern_fields(f, pattern);
  // If the first leading comment is end-of-line, it goes along with the "(" so that it can stay on
  // that line. Comments on their own lines are not passed as opening comments.
  const std::span<const SourceComment> leading = f.context().comments->leading_comments(NodeRef(pattern));
  const std::span<const SourceComment> open =
      !leading.empty() && !leading.front().is_own_line() ? leading.first(1) : std::span<const SourceComment>();
  const auto fields = [&](PyFormatter& inner) { return format_pattern_fields(inner, pattern); };
  return write_in_parentheses(f, "(", open, fields, ")", false);
}

FormatResult format_pattern_fields(PyFormatter& f, const Pattern& pattern) {
  // Nested patterns pass through here on each level, so this is where the depth is limited: too
  // deep a nesting returns an error instead of using up the stack. The scope has to stay alive
  // until the nested writes are done.
  const ExpressionDepthScope depth(f);
  if (depth.too_deep()) return std::unexpected(nested_too_deeply());
  const LeadingDanglingTrailing own = f.context().comments->leading_dangling_trailing(NodeRef(pattern));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(format_kind(f, pattern));
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_sequence_entries(PyFormatter& f, const PatternMatchSequence& sequence) {
  // The list gets the end of the whole sequence, and below the end of each element, which together
  // mark off the source text behind the last element.
  CommaSeparatedList list(f, sequence.range.end());
  for (const Pattern& element : sequence.patterns)
    list.add_entry(element.range().end(),
                   [&](PyFormatter& inner) { return format_pattern(inner, element, ParenthesesMode::AsInSource); });
  return list.finish();
}

FormatResult format_mapping_entries(PyFormatter& f, const PatternMatchMapping& mapping,
                                    std::span<const SourceComment> double_star_comments,
                                    std::span<const SourceComment> after_rest_comments) {
  CommaSeparatedList list(f, mapping.range.end());
  // Taking the shorter length keeps the index valid for both lists if keys and values differ in
  // number.
  const size_t pairs = std::min(mapping.keys.size(), mapping.patterns.size());
  for (size_t i = 0; i < pairs; ++i) {
    const PyExpr& key = mapping.keys.span()[i];
    const Pattern& value = mapping.patterns.span()[i];
    // A key has to start no later than its value ends: a key at 5 with a value ending at 12
    // passes, a key at 13 stops the program.
    if (key.range().start() > value.range().end()) stop("assertion failed: key.start() <= pattern.end()");
    list.add_entry(value.range().end(), [&](PyFormatter& inner) {
      // Key, colon and value share one group per pair, so a long pair can split without forcing
      // the others to.
      return grouped(inner, [&](PyFormatter& g) -> FormatResult {
        TOLVO_TRY_VOID(maybe_parenthesize_expression(g, key, ParenthesesMode::AsInSource));
        g.write_fmt(E::static_text(":"), E::space());
        return format_pattern(g, value, ParenthesesMode::AsInSource);
      });
    });
  }
  if (mapping.rest) {
    // The rest entry is added last, as Python's grammar requires, with its comments ahead of "**".
    list.add_entry(mapping.rest->range.end(), [&](PyFormatter& inner) -> FormatResult {
      TOLVO_TRY_VOID(format_leading_comments(inner, double_star_comments));
      inner.write_element(E::static_text("**"));
      return write_name(inner, *mapping.rest);
    });
  }
  TOLVO_TRY_VOID(list.finish());
  // These comments stood behind the rest name, so they are written once the list has been
  // finished.
  return format_trailing_comments(f, after_rest_comments);
}

FormatResult format_class_pattern_arguments(PyFormatter& f, const PatternArguments& arguments) {
  const PythonFormatContext& context = f.context();
  CommaSeparatedList list(f, arguments.range.end());
  // A sole positional argument is directly surrounded by the parentheses of the argument list,
  // which could be mistaken for its own. The token scan tells them apart, so "A(x)" is written
  // with Never and "A((x))" with Always. With more arguments a comma stands between a pattern and
  // one of the list's parentheses, and AsInSource is enough.
  if (arguments.patterns.size() == 1 && arguments.keywords.empty()) {
    const Pattern& only = arguments.patterns.span().front();
    const ParenthesesMode mode = only_positional_parenthesized(only, arguments, context.source)
                                     ? ParenthesesMode::Always
                                     : ParenthesesMode::Never;
    list.add_entry(only.range().end(), [&](PyFormatter& inner) { return format_pattern(inner, only, mode); });
  } else {
    for (const Pattern& positional : arguments.patterns)
      list.add_entry(positional.range().end(), [&](PyFormatter& inner) {
        return format_pattern(inner, positional, ParenthesesMode::AsInSource);
      });
  }
  for (const PatternKeyword& keyword : arguments.keywords) {
    list.add_entry(keyword.range.end(), [&](PyFormatter& inner) -> FormatResult {
      // A keyword argument is not itself a pattern, so its own comments are written here, while
      // those of the pattern after "=" come from format_pattern.
      const LeadingDanglingTrailing own = inner.context().comments->leading_dangling_trailing(NodeRef(keyword));
      TOLVO_TRY_VOID(format_leading_comments(inner, own.leading));
      TOLVO_TRY_VOID(write_name(inner, keyword.attr));
      inner.write_element(E::static_text("="));
      TOLVO_TRY_VOID(format_pattern(inner, keyword.pattern, ParenthesesMode::AsInSource));
      return format_trailing_comments(inner, own.trailing);
    });
  }
  return list.finish();
}

FormatResult format_or_alternatives(PyFormatter& f, const PatternMatchOr& alternatives) {
  const SharedComments comments = f.context().comments;
  bool first = true;
  for (const Pattern& alternative : alternatives.patterns) {
    if (!first) {
      const std::span<const SourceComment> leading = comments->leading_comments(NodeRef(alternative));
      // A comment before an alternative needs a line of its own, hence the hard break, and it is
      // written ahead of the "|" that belongs to the alternative. Otherwise the break is one that
      // takes effect only inside parentheses.
      if (!leading.empty()) {
        f.write_element(E::line(LineMode::Hard));
        TOLVO_TRY_VOID(format_leading_comments(f, leading));
      } else {
        parenthesized_only_line_break(f, true);
      }
      f.write_fmt(E::static_text("|"), E::space());
    }
    first = false;
    TOLVO_TRY_VOID(format_pattern(f, alternative, ParenthesesMode::AsInSource));
  }
  return {};
}

}  // namespace vesk
