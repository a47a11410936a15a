// Suppression regions, skipped lines and the line-by-line verbatim writer.
#include "vesk_python_formatter/statement/verbatim.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vesk_python_ast/source_order.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_formatter/statement/suite.h"
#include "vesk_python_trivia/suppression.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

// End-of-line comments fail the test whatever they say, so `x = 1  # fmt: off` opens no region
// here.
bool is_own_line_of(const SourceComment& comment, std::string_view source, SuppressionKind kind) {
  return comment.is_own_line() && suppression_kind(source_code_slice_text(comment.slice, source)) == kind;
}

// The first own-line comment of `kind` in `comments`, as an index, or the size.
size_t find_own_line(std::span<const SourceComment> comments, std::string_view source, SuppressionKind kind) {
  for (size_t i = 0; i < comments.size(); ++i)
    if (is_own_line_of(comments[i], source, kind)) return i;
  // The size doubles as "not found": callers compare the index with the span's size, and
  // `first(index)` then yields the whole span.
  return comments.size();
}

// The flag is changed through a const reference, so marking works directly on the spans that the
// comments map hands out.
void mark_formatted(std::span<const SourceComment> comments) {
  for (const SourceComment& comment : comments) comment.mark_formatted();
}

void mark_unformatted(std::span<const SourceComment> comments) {
  for (const SourceComment& comment : comments) comment.formatted = false;
}

// Called before a range is built from the same two offsets, so that a reversed pair stops the
// program instead of reaching the verbatim writer.
void assert_ordered(TextSize start, TextSize end) {
  if (start > end) stop("assertion failed: start.raw <= end.raw");
}

// Writes one statement as the suite would: plainly or as a docstring.
FormatResult write_child(PyFormatter& f, SuiteChild child) {
  // The kind travels as a plain `uint8_t` in `SuiteChild` and is turned back into a `BodyKind`
  // here. Statements that a region takes from the cursor carry no kind and are written plainly.
  if (child.docstring_kind) return format_docstring_statement(f, *child.statement, static_cast<BodyKind>(*child.docstring_kind));
  return format_statement(f, *child.statement);
}

// Answers whether `format_suppressed_from_trailing` may be called for the statement: that function
// stops when its first step does not start a region.
bool has_own_line_off_trailing(PyFormatter& f, const PyStmt& statement) {
  const std::string_view source = f.context().source;
  for (const SourceComment& comment : f.context().comments->trailing_comments_of(NodeRef(statement)))
    if (is_own_line_of(comment, source, SuppressionKind::Off)) return true;
  return false;
}

[[noreturn]] void unreachable() { stop("internal error: entered unreachable code"); }

}  // namespace

// A two-state machine over one node's comments; each call consumes a run from `remaining` and may
// flip `in_region`. For the own-line comments a, off, b, on, c, starting outside a region, the
// first step is SuppressionStarts with a as formatted, the second is RegionEnds with b as
// suppressed and c as formatted, and the third call returns none.
std::optional<SuppressionStep> next_suppression_comments(SuppressionComments& state) {
  const std::span<const SourceComment> rest = state.remaining;
  if (rest.empty()) return std::nullopt;
  SuppressionStep step{};
  if (state.in_region) {
    const size_t on = find_own_line(rest, state.source, SuppressionKind::On);
    // Without an `on` comment the region outlives this node. `in_region` stays true, and the
    // caller goes on to what follows the node.
    if (on == rest.size()) {
      step.kind = SuppressionStep::Kind::AllSuppressed;
      step.suppressed = rest;
      state.remaining = {};
      return step;
    }
    step.kind = SuppressionStep::Kind::RegionEnds;
    step.suppressed = rest.first(on);
    step.on = &rest[on];
    // The step looks ahead past the `on` comment to the next `off`, so the caller gets the end of
    // one region and the possible start of the next together.
    const std::span<const SourceComment> after = rest.subspan(on + 1);
    const size_t off = find_own_line(after, state.source, SuppressionKind::Off);
    step.formatted = after.first(off);
    // When another `off` follows, `in_region` is left true because the next region is already
    // open. The step that reports it is this RegionEnds one, and no SuppressionStarts follows for
    // it.
    if (off < after.size()) {
      step.next_off = &after[off];
      state.remaining = after.subspan(off + 1);
    } else {
      state.remaining = {};
      state.in_region = false;
    }
    return step;
  }
  // Outside a region only `off` matters. A stray `on` comment is passed along among the formatted
  // ones.
  const size_t off = find_own_line(rest, state.source, SuppressionKind::Off);
  if (off == rest.size()) {
    step.kind = SuppressionStep::Kind::AllFormatted;
    step.formatted = rest;
    state.remaining = {};
    return step;
  }
  step.kind = SuppressionStep::Kind::SuppressionStarts;
  step.formatted = rest.first(off);
  step.off = &rest[off];
  // If `off` was the last comment, nothing remains and the next call returns none rather than
  // AllSuppressed. Callers therefore treat the end of the steps, not AllSuppressed, as the sign
  // that the region is still open.
  state.remaining = rest.subspan(off + 1);
  state.in_region = true;
  return step;
}

// Splits the leading comments at the first `off`: those before it are formatted, and the ones
// after it stay in `state.remaining` for `format_suppressed_statements`, which starts inside the
// region. The child itself is not written here.
CoveredStatement format_suppressed_from_leading(PyFormatter& f, SuiteChild child, StatementCursor& cursor) {
  const SharedComments comments = f.context().comments;
  SuppressionComments state{comments->leading_comments(NodeRef(*child.statement)), f.context().source, false};
  const std::optional<SuppressionStep> first = next_suppression_comments(state);
  if (!first) stop("Suppressed node to have leading comments");
  if (first->kind != SuppressionStep::Kind::SuppressionStarts) stop("Expected SuppressionStarts");
  TOLVO_TRY_VOID(format_leading_comments(f, first->formatted));
  TOLVO_TRY_VOID(format_comment(f, *first->off));
  first->off->mark_formatted();
  return format_suppressed_statements(f, *first->off, child, state.remaining, cursor);
}

CoveredStatement format_suppressed_from_trailing(PyFormatter& f, SuiteChild child, StatementCursor& cursor) {
  const SharedComments comments = f.context().comments;
  const std::string_view source = f.context().source;
  const PyStmt& statement = *child.statement;
  // The blanks to strip from the copied lines come from this statement's line, since the region
  // begins after it and at its level.
  const uint32_t indentation = statement_indentation(statement, source);
  const std::span<const SourceComment> trailing = comments->trailing_comments_of(NodeRef(statement));
  SuppressionComments state{trailing, source, false};
  const std::optional<SuppressionStep> first = next_suppression_comments(state);
  if (!first) stop("Suppressed statement to have trailing comments");
  if (first->kind != SuppressionStep::Kind::SuppressionStarts) stop("Expected SuppressionStarts");
  const SourceComment* off = first->off;
  // The `off` comment and those after it are marked before the statement is written, which leaves
  // them to the loop below instead of to the statement's own trailing comments. Those that turn
  // out to lie outside the copied text are unmarked again just before they are written.
  mark_formatted(trailing.subspan(static_cast<size_t>(off - trailing.data())));
  TOLVO_TRY_VOID(write_child(f, child));
  off->formatted = false;
  // Keeps the blank lines that separate the `off` comment from the statement in the source.
  TOLVO_TRY_VOID(empty_lines(f, lines_before(off->range().start(), source)));
  TOLVO_TRY_VOID(format_comment(f, *off));
  off->mark_formatted();
  // The first step opened the region and `in_region` stays true until a RegionEnds without
  // `next_off`, which returns. So AllFormatted and SuppressionStarts cannot turn up in this loop.
  while (const std::optional<SuppressionStep> step = next_suppression_comments(state)) {
    switch (step->kind) {
      case SuppressionStep::Kind::RegionEnds: {
        // Undoes the early marking for the `on` comment and the ordinary comments after it,
        // because they are written as comments and not copied.
        step->on->formatted = false;
        mark_unformatted(step->formatted);
        assert_ordered(off->range().end(), step->on->range().start());
        // The copy starts right behind the `off` comment, so its first line is normally empty and
        // supplies the line break after that comment.
        TOLVO_TRY_VOID(format_verbatim_range(f, TextRange(off->range().end(), step->on->range().start()), indentation));
        TOLVO_TRY_VOID(format_trailing_comments(f, std::span(step->on, 1)));
        TOLVO_TRY_VOID(format_trailing_comments(f, step->formatted));
        // The region closed among the trailing comments of the statement. The cursor has not
        // moved, and the suite goes on with the next statement as usual.
        if (step->next_off == nullptr) return &statement;
        off = step->next_off;
        off->formatted = false;
        TOLVO_TRY_VOID(empty_lines(f, lines_before(off->range().start(), source)));
        TOLVO_TRY_VOID(format_comment(f, *off));
        off->mark_formatted();
        break;
      }
      // These comments were marked before the statement was written and will be part of the copied
      // text, so nothing is left to do for them.
      case SuppressionStep::Kind::AllSuppressed:
        break;
      default:
        unreachable();
    }
  }
  // The region is still open and the suite has more statements. The next one is taken off the
  // cursor so that the suite does not write it again, and its leading comments are searched for an
  // `on`.
  if (const PyStmt* next = cursor.take()) {
    return format_suppressed_statements(f, *off, SuiteChild{next, std::nullopt},
                                        comments->leading_comments(NodeRef(*next)), cursor);
  }
  // No statement is left, so the region covers just the remaining trailing comments. If `off` is
  // the last of them, the range is empty and nothing is written.
  if (!trailing.empty()) {
    TOLVO_TRY_VOID(
        format_verbatim_range(f, TextRange(off->range().end(), trailing.back().range().end()), indentation));
  }
  return &statement;
}

// Passes over statements without writing them until an `on` comment turns up, then copies the text
// from the end of `off` up to it in one go. `off` therefore marks where the pending copy begins,
// and it moves only when a new region opens. Comments are marked formatted as they are passed, so
// each way out must either copy them or write them.
CoveredStatement format_suppressed_statements(PyFormatter& f, const SourceComment& first_off, SuiteChild child,
                                              std::span<const SourceComment> leading, StatementCursor& cursor) {
  const SharedComments comments = f.context().comments;
  const std::string_view source = f.context().source;
  const SourceComment* off = &first_off;
  // Measured once on the first statement and used for the later regions of this call too, as the
  // statements belong to the same suite.
  const uint32_t indentation = statement_indentation(*child.statement, source);
  for (;;) {
    const PyStmt& statement = *child.statement;
    // Starts inside the region: the `off` comment lies before this child, so its leading comments
    // are suppressed until an `on`.
    SuppressionComments state{leading, source, true};
    while (const std::optional<SuppressionStep> step = next_suppression_comments(state)) {
      switch (step->kind) {
        case SuppressionStep::Kind::AllSuppressed:
          mark_formatted(step->suppressed);
          break;
        case SuppressionStep::Kind::RegionEnds: {
          mark_formatted(step->suppressed);
          assert_ordered(off->range().end(), step->on->range().start());
          TOLVO_TRY_VOID(
              format_verbatim_range(f, TextRange(off->range().end(), step->on->range().start()), indentation));
          TOLVO_TRY_VOID(format_leading_comments(f, std::span(step->on, 1)));
          TOLVO_TRY_VOID(format_leading_comments(f, step->formatted));
          // Another region opens among the same leading comments. The `break` leaves only the
          // switch, so the remaining comments are searched for the `on` of the new region.
          if (step->next_off != nullptr) {
            TOLVO_TRY_VOID(format_comment(f, *step->next_off));
            step->next_off->mark_formatted();
            off = step->next_off;
            break;
          }
          // The region ended above the statement, so the statement is formatted normally. If an
          // own-line `off` trails it, the trailing writer takes over, because it writes the
          // statement and then opens that region.
          if (has_own_line_off_trailing(f, statement)) return format_suppressed_from_trailing(f, child, cursor);
          TOLVO_TRY_VOID(write_child(f, child));
          return &statement;
        }
        default:
          unreachable();
      }
    }
    // The statement lies inside the region as a whole: the comments of the
    // nodes inside it are part of the copied text.
    mark_comments_inside(f, NodeRef(statement), TextRange(statement.range().start(), UINT32_MAX), false);
    // The statement's own trailing comments were left out of the marking above and are stepped
    // through here, since one of them may be the `on` that ends the region after the statement.
    state = SuppressionComments{comments->trailing_comments_of(NodeRef(statement)), source, true};
    while (const std::optional<SuppressionStep> step = next_suppression_comments(state)) {
      switch (step->kind) {
        case SuppressionStep::Kind::AllSuppressed:
          mark_formatted(step->suppressed);
          break;
        case SuppressionStep::Kind::RegionEnds: {
          mark_formatted(step->suppressed);
          assert_ordered(off->range().end(), step->on->range().start());
          TOLVO_TRY_VOID(
              format_verbatim_range(f, TextRange(off->range().end(), step->on->range().start()), indentation));
          TOLVO_TRY_VOID(format_comment(f, *step->on));
          f.write_element(E::line(LineMode::Hard));
          TOLVO_TRY_VOID(format_trailing_comments(f, step->formatted));
          step->on->mark_formatted();
          // The region ends behind this statement, which becomes the last one covered. Statements
          // still on the cursor are left to the suite.
          if (step->next_off == nullptr) return &statement;
          TOLVO_TRY_VOID(format_comment(f, *step->next_off));
          step->next_off->mark_formatted();
          off = step->next_off;
          break;
        }
        default:
          unreachable();
      }
    }
    // Still inside the region: the next statement joins the pending copy, and nothing is written
    // until a later pass finds the end.
    if (const PyStmt* next = cursor.take()) {
      child = SuiteChild{next, std::nullopt};
      leading = comments->leading_comments(NodeRef(*next));
      continue;
    }
    // The region runs to the end of the suite.
    const CommentsMap& map = comments.map();
    // Finds how far the final copy must reach. Starting at the statement and going down the last
    // children, the first node with trailing comments decides, because comments of an outer node
    // stand behind those of the nodes inside it. These comments are already marked formatted, so
    // ending the copy before them would drop them from the output.
    TextSize end = statement_end(statement);
    NodeRef node(statement);
    NodeRef last = node;
    bool found = false;
    while (!node.is_none()) {
      const std::span<const SourceComment> trailing = map.trailing_comments_of(node);
      if (!trailing.empty()) {
        end = trailing.back().range().end();
        found = true;
        break;
      }
      last = node;
      node = last_child_in_body(node);
    }
    // With no trailing comment the text ends at the innermost last node, but a closing `;` belongs
    // to no node. In `x = 1;` the end moves from behind the 1 to behind the semicolon.
    if (!found) {
      if (const std::optional<TextRange> semicolon = semicolon_after(last, source)) end = semicolon->end();
    }
    assert_ordered(off->range().end(), end);
    TOLVO_TRY_VOID(format_verbatim_range(f, TextRange(off->range().end(), end), indentation));
    return &statement;
  }
}

CoveredStatement format_skipped_line(PyFormatter& f, const PyStmt& first, StatementCursor& cursor, TextRange range) {
  const PyStmt* last = &first;
  while (const PyStmt* next = cursor.peek()) {
    // Consumes the statements that end within the line. For `a; b; c` with a range over the whole
    // line and `first` at a, the cursor gives up b and c, and `last` ends at c.
    if (next->range().end() > range.end()) break;
    last = cursor.take();
  }
  const SharedComments comments = f.context().comments;
  TOLVO_TRY_VOID(format_leading_comments(f, comments->leading_comments(NodeRef(first))));
  // Walks by pointer, which relies on `first` being an element of the same contiguous span as the
  // cursor's statements. Only comments inside `range` are marked, so a trailing comment beyond it
  // is still written after the copied text.
  for (const PyStmt* s = &first; s <= last; ++s) mark_comments_inside(f, NodeRef(*s), range, true);
  write_source_position(f, range.start());
  // The line is copied as one piece, without the stripping of indentation that
  // `format_verbatim_range` does, because the range starts at the statement and not at the start
  // of its line.
  TOLVO_TRY_VOID(verbatim_text(f, range));
  write_source_position(f, range.end());
  TOLVO_TRY_VOID(format_trailing_comments(f, comments->trailing_comments_of(NodeRef(*last))));
  return last;
}

namespace {

// Calls `visit` with each node below `node` (and `node` itself with
// `with_node`) that has comments, walking with an explicit stack.
template <class Visit>
void for_nodes_with_comments(const CommentsMap& map, NodeRef node, bool with_node, const Visit& visit) {
  if (map.empty()) return;
  std::vector<NodeRef> stack;
  if (with_node) {
    stack.push_back(node);
  } else {
    append_child_nodes(node, stack);
  }
  // An explicit stack keeps deeply nested source from exhausting the call stack. Nodes are not
  // visited in source order, which is harmless as long as `visit` only sets flags.
  while (!stack.empty()) {
    const NodeRef current = stack.back();
    stack.pop_back();
    if (map.has_comments(current)) visit(map.leading_dangling_trailing(current));
    if (current.kind() != NodeKind::Identifier) append_child_nodes(current, stack);
  }
}

}  // namespace

// A comment that only partly overlaps `range`, or lies outside it, keeps its flag and remains to
// be written by its node.
void mark_comments_inside(PyFormatter& f, NodeRef node, TextRange range, bool with_node) {
  for_nodes_with_comments(f.context().comments.map(), node, with_node, [&](const LeadingDanglingTrailing& runs) {
    for (auto run : {runs.leading, runs.dangling, runs.trailing})
      for (const SourceComment& comment : run)
        if (range.contains_range(comment.range())) comment.mark_formatted();
  });
}

namespace {

// Writes one logical line of a verbatim range; `first` is the range's first
// line, `ended` whether a line break ends it.
void write_verbatim_line(PyFormatter& f, TextRange line, uint32_t indentation, bool first, bool ended) {
  const std::string_view source = f.context().source;
  TextSize start = line.start();
  // A tab and a space count as one blank alike, and removal stops at the first other character, so
  // a line indented less than the region loses no text. With an indentation of 4, six spaces
  // before `x` leave two, and two tabs before `x` leave none.
  for (uint32_t removed = 0; removed < indentation && start < line.end(); ++removed, ++start)
    if (source[start] != ' ' && source[start] != '\t') break;
  if (start >= line.end()) {
    // An empty first line only finishes the line of the comment before the range, so a plain break
    // is enough. A later empty line is a blank line of the source and is kept as one.
    if (ended) f.write_element(E::line(first ? LineMode::Hard : LineMode::Empty));
    return;
  }
  const TextRange trimmed(start, line.end());
  write_source_position(f, trimmed.start());
  (void)verbatim_text(f, trimmed);
  write_source_position(f, trimmed.end());
  if (ended) f.write_element(E::line(LineMode::Hard));
}

}  // namespace

FormatResult format_verbatim_range(PyFormatter& f, TextRange range, uint32_t indentation) {
  const std::span<const PyToken> tokens = tokens_in_range(f.context().tokens, range);
  // The tokens are checked before the first line is written, so a failure leaves no partly copied
  // range behind.
  for (const PyToken& token : tokens)
    if (token.kind == PyTokenKind::Unknown)
      return std::unexpected(FormatError::syntax_error("Unexpected token when lexing verbatim statement range."));
  // Tracks open brackets, because a line break inside them does not end a logical line. The
  // continuation lines of a bracketed expression, like those of a multi-line string token, are
  // copied with their indentation untouched.
  uint32_t depth = 0;
  TextSize line_start = range.start();
  bool first = true;
  for (const PyToken& token : tokens) {
    switch (token.kind) {
      case PyTokenKind::Lpar:
      case PyTokenKind::Lsqb:
      case PyTokenKind::Lbrace:
        if (depth != UINT32_MAX) ++depth;
        continue;
      case PyTokenKind::Rpar:
      case PyTokenKind::Rsqb:
      case PyTokenKind::Rbrace:
        // The depth stays at 0 on a surplus closing bracket, which keeps later line breaks
        // recognised as line ends.
        if (depth != 0) --depth;
        continue;
      case PyTokenKind::Newline:
        break;
      // Outside brackets this is the break after a blank line or a line holding only a comment,
      // and such a line is stripped like the others.
      case PyTokenKind::NonLogicalNewline:
        if (depth != 0) continue;
        break;
      default:
        continue;
    }
    assert_ordered(line_start, token.start());
    write_verbatim_line(f, TextRange(line_start, token.start()), indentation, first, true);
    first = false;
    // The next line starts behind the break, whose own characters are not copied; the line element
    // written for it stands in their place, whichever form the break had.
    line_start = token.end();
  }
  // Text behind the last break gets no line end. Before an `on` comment indented by 4, this rest
  // is its four blanks: with an indentation of 4 they are removed, nothing is written, and the
  // comment takes the document's own indent.
  if (line_start < range.end()) write_verbatim_line(f, TextRange(line_start, range.end()), indentation, first, false);
  return {};
}

uint32_t statement_indentation(const PyStmt& statement, std::string_view source) {
  const TextSize start = statement.range().start();
  TextSize line = start;
  while (line > 0 && source[line - 1] != '\n' && source[line - 1] != '\r') --line;
  // Counting stops at the first character that is not a blank, so for `b` in a line of four spaces
  // and `a; b` the result is 4, the indentation of the line rather than the column of `b`.
  uint32_t count = 0;
  while (line + count < start && (source[line + count] == ' ' || source[line + count] == '\t')) ++count;
  return count;
}

// Anything other than blanks, continuations and line breaks ends the search, so a semicolon behind
// the next statement is not mistaken for one that closes `node`.
std::optional<TextRange> semicolon_after(NodeRef node, std::string_view source) {
  SimpleTokenizer tokens = simple_tokenizer_starts_at(node_range(node).end(), source);
  while (const std::optional<SimpleToken> token = tokens.next_simple_token()) {
    switch (token->kind) {
      case SimpleTokenKind::Whitespace:
      case SimpleTokenKind::Continuation:
      case SimpleTokenKind::Newline:
        continue;
      case SimpleTokenKind::Semi:
        return token->range;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace vesk
