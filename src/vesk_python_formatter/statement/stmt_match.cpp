// `match` statements and their `case` clauses, and the parentheses of a case
// header's pattern.
#include <algorithm>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/other/pattern.h"
#include "vesk_python_formatter/statement/clause.h"
#include "vesk_python_formatter/statement/compound.h"
#include "vesk_python_formatter/statement/statement.h"

namespace vesk {
namespace {

using E = FormatElement;

// What a case header's pattern needs in the way of parentheses.
enum class PatternNeed : uint8_t { Multiline, Always, BestFit, Never };

// Sorts the pattern by kind only; comments around it are dealt with by `format_case_pattern`
// before it asks.
PatternNeed pattern_need(const Pattern& pattern, const MatchCase& match_case, const PythonFormatContext& context) {
  switch (pattern.kind()) {
    case PatternKind::MatchValue:
      // A value pattern wraps an expression, so the expression rules decide, with the case as the
      // parent, and their four answers map one to one.
      switch (parentheses_need(*pattern.as<PatternMatchValue>().value, NodeRef(match_case), context)) {
        case ParenthesesNeed::IfMultiline:
          return PatternNeed::Multiline;
        case ParenthesesNeed::Required:
          return PatternNeed::Always;
        case ParenthesesNeed::BestFit:
          return PatternNeed::BestFit;
        case ParenthesesNeed::NotNeeded:
          return PatternNeed::Never;
      }
      break;
    case PatternKind::MatchSingleton:
      return PatternNeed::BestFit;
    case PatternKind::MatchClass:
      // Dangling comments of a class pattern force parentheses around the whole pattern; without
      // them it is written bare.
      return context.comments->dangling_comments(NodeRef(pattern)).empty() ? PatternNeed::Never : PatternNeed::Always;
    case PatternKind::MatchAs:
      // The wildcard `_` is a `MatchAs` without a name and takes the best-fit layout; a capture
      // such as `x` or `[a] as x` has one.
      return pattern.as<PatternMatchAs>().name ? PatternNeed::Multiline : PatternNeed::BestFit;
    case PatternKind::MatchOr:
      return PatternNeed::Multiline;
    default:
      return PatternNeed::Never;
  }
  return PatternNeed::Never;
}

// What a walk over a pattern's loosest operators finds (see
// `can_omit_optional_parentheses`).
struct PatternPrecedence {
  // The order of the enumerators matters, because `add` compares them: `Or` outranks `Additive`,
  // and `None` is below both.
  enum class Rank : uint8_t { None, Additive, Or };
  bool first_is_token = false;
  const Pattern* first = nullptr;
  const Pattern* last = nullptr;
  Rank max = Rank::None;
  uint32_t count = 0;
  bool any_bracketed = false;

  void add(Rank rank, uint32_t n) {
    // A higher rank restarts the count and a lower one is ignored. An additive 1 followed by an
    // `Or` 2 leaves `Or` with 2, and a later additive changes nothing.
    if (rank > max) {
      max = rank;
      count = n;
    } else if (rank == max) {
      count += n;
    }
  }
};

void scan_pattern_precedence(const Pattern& root, PatternPrecedence& scan, const PythonFormatContext& context) {
  // An explicit stack of patterns still to walk; a sub-pattern is registered
  // as visited when its walk starts.
  struct Item {
    const Pattern* pattern;
    bool sub;  // a visited sub-pattern (not the root)
  };
  std::vector<Item> stack{{&root, false}};
  while (!stack.empty()) {
    // Copied before the pop, which destroys the element a reference would point to.
    const Item item = stack.back();
    stack.pop_back();
    const Pattern& pattern = *item.pattern;
    // The root is never recorded as first or last, and its own parentheses are not looked at.
    // `last` is overwritten on each visit, so it ends as the sub-pattern visited last.
    if (item.sub) {
      scan.last = &pattern;
      const bool parenthesized = is_pattern_parenthesized(pattern, context);
      if (!scan.first && !scan.first_is_token) scan.first = &pattern;
      // A parenthesized sub-pattern counts as one bracketed unit; its inside is not walked, so
      // operators there do not add to the count.
      if (parenthesized) {
        scan.any_bracketed = true;
        continue;
      }
    }
    switch (pattern.kind()) {
      case PatternKind::MatchSequence:
      case PatternKind::MatchMapping:
        scan.any_bracketed = true;
        break;
      case PatternKind::MatchValue:
        if (pattern.as<PatternMatchValue>().value->kind() == ExprKind::BinOp)
          scan.add(PatternPrecedence::Rank::Additive, 1);
        break;
      case PatternKind::MatchClass:
        scan.any_bracketed = true;
        // Only matters for a class pattern at the root, which starts with a name. A sub-pattern
        // has already been through the check above.
        if (!scan.first) scan.first_is_token = true;
        break;
      case PatternKind::MatchAs:
        if (const auto& sub = pattern.as<PatternMatchAs>().pattern) stack.push_back({&*sub, true});
        break;
      case PatternKind::MatchOr: {
        const auto alternatives = pattern.as<PatternMatchOr>().patterns.span();
        // Counts the `|` signs, not the alternatives: `A | B | C` adds 2. The subtraction relies
        // on there being at least one alternative.
        scan.add(PatternPrecedence::Rank::Or, static_cast<uint32_t>(alternatives.size()) - 1);
        // Pushed in reverse so that the stack gives them back left to right; `first` and `last`
        // depend on that order.
        for (auto it = alternatives.rbegin(); it != alternatives.rend(); ++it) stack.push_back({&*it, true});
        break;
      }
      default:
        break;
    }
  }
}

bool can_omit_optional_parentheses(const Pattern& pattern, const PythonFormatContext& context) {
  PatternPrecedence scan;
  scan_pattern_precedence(pattern, scan, context);
  // `1 | 2` has no brackets to break in, and `[a] | [b] | [c]` has two operators, so both keep the
  // optional parentheses. `[a] | [b]` gets past this line, and its outer alternatives decide, the
  // last one first.
  if (!scan.any_bracketed || scan.count > 1) return false;
  if (scan.last && pattern_has_own_parentheses(*scan.last, context)) return true;
  return scan.first && pattern_has_own_parentheses(*scan.first, context);
}

FormatResult format_case_pattern(PyFormatter& f, const MatchCase& match_case) {
  const Pattern& pattern = match_case.pattern;
  const PythonFormatContext& context = f.context();
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(NodeRef(pattern));
  // Leading comments and own-line trailing comments need lines of their own inside the header,
  // which Python allows only within brackets.
  if (!own.leading.empty() || std::any_of(own.trailing.begin(), own.trailing.end(),
                                          [](const SourceComment& c) { return c.is_own_line(); }))
    return format_pattern(f, pattern, ParenthesesMode::Always);
  const auto bare = [&](PyFormatter& inner) { return format_pattern(inner, pattern, ParenthesesMode::Never); };
  switch (pattern_need(pattern, match_case, context)) {
    case PatternNeed::Always:
      return format_pattern(f, pattern, ParenthesesMode::Always);
    case PatternNeed::Never:
      return format_pattern_fields(f, pattern);
    case PatternNeed::Multiline:
      // Both layouts write the same bare pattern and add the parentheses themselves, which is why
      // `bare` asks for none.
      if (can_omit_optional_parentheses(pattern, context)) return omissible_parentheses_group(f, bare);
      return breaking_parentheses_group(f, bare, true);
    case PatternNeed::BestFit: {
      // Own-line trailing comments were handled at the top, so only end-of-line ones get here.
      if (!own.trailing.empty()) return format_pattern(f, pattern, ParenthesesMode::Always);
      // The id is made first because the nesting level and the best-fit group must name the same
      // group. The level stays in force until the pattern is written.
      const GroupId group = next_group_id(f.state_mut());
      const NodeLevelScope level(f, NestingLevel::expression(group));
      return best_fit_parenthesize(f, [&](PyFormatter& inner) { return format_pattern_fields(inner, pattern); },
                                   group);
    }
  }
  stop("internal error: entered unreachable code");
}

// Starts with its own space, so a case without a guard leaves nothing between the pattern and the
// colon.
FormatResult format_case_guard(PyFormatter& f, const MatchCase& match_case) {
  if (!match_case.guard) return {};
  f.write_fmt(E::space(), E::static_text("if"), E::space());
  return parenthesize_in_position(f, NodeRef(match_case), *match_case.guard, ParenthesizePlacement::WhenBreaking);
}

// A case is not a statement, so the dispatcher does not see it; its leading comments, both source
// markers and its trailing comments are written here around the clause.
FormatResult format_case_clause(PyFormatter& f, const MatchCase& match_case, bool last_suite) {
  const NodeRef self(match_case);
  const LeadingDanglingTrailing own = f.context().comments->leading_dangling_trailing(self);
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  write_source_position(f, match_case.range.start());
  auto header = [&](PyFormatter& inner) -> FormatResult {
    inner.write_fmt(E::static_text("case"), E::space());
    TOLVO_TRY_VOID(format_case_pattern(inner, match_case));
    return format_case_guard(inner, match_case);
  };
  TOLVO_TRY_VOID(format_clause(f, ClauseRequest{{ClauseHeaderKind::MatchCase, self},
                                                std::nullopt,
                                                header,
                                                own.dangling,
                                                match_case.body.span(),
                                                last_suite ? BodyKind::ClauseBodyLast : BodyKind::ClauseBodyFollowed}));
  write_source_position(f, match_case.range.end());
  return format_trailing_comments(f, own.trailing);
}

}  // namespace

FormatResult format_match_statement(PyFormatter& f, const StmtMatch& statement) {
  const NodeRef self(statement);
  const SharedComments comments = f.context().comments;
  auto header = [&](PyFormatter& inner) -> FormatResult {
    inner.write_fmt(E::static_text("match"), E::space());
    return parenthesize_in_position(inner, self, *statement.subject, ParenthesizePlacement::WhenBreakingBestFit);
  };
  // Only the header is written through the clause code, with an empty body, because a `match`
  // holds cases and not statements.
  TOLVO_TRY_VOID(format_clause_header(
      f, ClauseRequest{{ClauseHeaderKind::Match, self}, std::nullopt, header, comments->dangling_comments(self), {},
                       BodyKind::ClauseBodyLast}));
  const std::span<const MatchCase> cases = statement.cases.span();
  if (cases.empty()) return {};
  // Set after the header, so the subject is still formatted at the outer level, and kept for all
  // cases until the function returns.
  const NodeLevelScope level(f, NestingLevel::clause_body());
  for (size_t i = 0; i < cases.size(); ++i) {
    const MatchCase& match_case = cases[i];
    auto clause = [&](PyFormatter& inner) -> FormatResult {
      // The first case has no preceding clause. Each later one passes its leading comments
      // together with the last statement of the case before it.
      if (i != 0) {
        const auto previous_body = cases[i - 1].body.span();
        TOLVO_TRY_VOID(clause_leading_comments(
            inner, AlternateBranchComments{comments->leading_comments(NodeRef(match_case)),
                                           previous_body.empty() ? NodeRef() : NodeRef(previous_body.back())}));
      }
      return format_case_clause(inner, match_case, i != 0 && i + 1 == cases.size());
    };
    TOLVO_TRY_VOID(indented_block(f, clause, IndentBreaks::Hard));
  }
  return {};
}

}  // namespace vesk
