// Suites: separators between statements, docstrings, suppressed statements.
#include "vesk_python_formatter/statement/suite.h"

#include <algorithm>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_formatter/statement/verbatim.h"
#include "vesk_python_formatter/string/implicit.h"
#include "vesk_python_trivia/suppression.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

bool is_definition(const PyStmt& s) { return s.kind() == StmtKind::FunctionDef || s.kind() == StmtKind::ClassDef; }
bool is_definition(NodeRef n) { return n.kind() == NodeKind::StmtFunctionDef || n.kind() == NodeKind::StmtClassDef; }
bool is_import(const PyStmt& s) { return s.kind() == StmtKind::Import || s.kind() == StmtKind::ImportFrom; }

bool is_compound(const PyStmt& s) { return is_compound_statement(s.kind()); }

// An own-line comment behind a node comes between it and whatever follows. The spacing rules below
// therefore stop treating the node as the direct neighbour of the next statement.
bool has_own_line_trailing(NodeRef node, const CommentsMap& comments) {
  const auto trailing = comments.trailing_comments_of(node);
  return std::any_of(trailing.begin(), trailing.end(), [](const SourceComment& c) { return c.is_own_line(); });
}

// End-of-line comments are left out on purpose, as `skipped_line_range` deals with those.
bool has_own_line_suppression(std::span<const SourceComment> comments, std::string_view source, SuppressionKind kind) {
  return std::any_of(comments.begin(), comments.end(), [&](const SourceComment& c) {
    return c.is_own_line() && suppression_kind(source_code_slice_text(c.slice, source)) == kind;
  });
}

// Where a statement's text ends for counting the lines after it: the end of
// its last trailing comment, or its own end.
TextSize end_with_trailing(const PyStmt& s, const CommentsMap& comments) {
  const auto trailing = comments.trailing_comments_of(NodeRef(s));
  return trailing.empty() ? s.range().end() : trailing.back().range().end();
}

// Counting upward has to begin at the first leading comment. From the statement itself, the count
// would stop at that comment and miss the blank lines above it.
TextSize start_with_leading(const PyStmt& s, const CommentsMap& comments) {
  const auto leading = comments.leading_comments(NodeRef(s));
  return leading.empty() ? s.range().start() : leading.front().range().start();
}

// Other statements give an empty span, which `is_ellipsis_only_body` answers with false.
std::span<const PyStmt> definition_body(const PyStmt& s) {
  if (const auto* def = s.get_if<StmtFunctionDef>()) return def->body.span();
  if (const auto* cls = s.get_if<StmtClassDef>()) return cls->body.span();
  return {};
}

bool has_decorators(const PyStmt& s) {
  if (const auto* def = s.get_if<StmtFunctionDef>()) return !def->decorator_list.empty();
  if (const auto* cls = s.get_if<StmtClassDef>()) return !cls->decorator_list.empty();
  return false;
}

// `count` is the number of blank lines. To end the line without a blank one, use `hard`.
void empty(PyFormatter& f, int count) {
  for (int i = 0; i < count; ++i) f.write_element(E::line(LineMode::Empty));
}

void hard(PyFormatter& f) { f.write_element(E::line(LineMode::Hard)); }

// The separator between definitions (or after a body ending in one) in a
// stub file.
void stub_separator(PyFormatter& f, const PyStmt& p, const PyStmt& n, BodyKind kind) {
  const CommentsMap& comments = f.context().comments.map();
  const std::string_view source = f.context().source;
  const bool p_class = p.kind() == StmtKind::ClassDef;
  const bool n_class = n.kind() == StmtKind::ClassDef;
  const bool p_ellipsis = is_definition(p) && is_ellipsis_only_body(definition_body(p), comments);
  const bool n_ellipsis = is_definition(n) && is_ellipsis_only_body(definition_body(n), comments);
  // Two cases may sit together: a `...` class followed by an undecorated `...` class, and a `...`
  // function followed by a function with whatever body.
  const bool compact = (p_class && n_class && p_ellipsis && n_ellipsis && !has_decorators(n)) ||
                       (p.kind() == StmtKind::FunctionDef && p_ellipsis && n.kind() == StmtKind::FunctionDef);
  // `keep` is weaker than `required`. In a module either one gives a blank line, but in a nested
  // suite `keep` counts only if the source has a blank line there.
  const bool keep = !comments.trailing_comments_of(NodeRef(p)).empty() ||
                    !comments.leading_comments(NodeRef(n)).empty() || !compact;
  bool required = false;
  if (p_class && p_ellipsis) {
    required = has_decorators(p) || (n_class && (!n_ellipsis || has_decorators(n))) ||
               n.kind() == StmtKind::FunctionDef;
  } else if (p_class) {
    required = !has_own_line_trailing(NodeRef(p), comments);
  } else {
    // `p` is no class here, but it may end in one. An `if` whose last statement is a class needs
    // the blank line as well, unless an own-line comment on the way down separates them.
    for (NodeRef node = last_child_in_body(NodeRef(p)); !node.is_none(); node = last_child_in_body(node)) {
      if (has_own_line_trailing(node, comments)) break;
      if (node.kind() == NodeKind::StmtClassDef) {
        required = true;
        break;
      }
    }
  }
  if (kind == BodyKind::ModuleBody) {
    keep || required ? empty(f, 1) : hard(f);
    return;
  }
  // The blank lines that count are those after `p`'s trailing comments: the
  // comment writer keeps the ones among them, and a comment that moves from
  // trailing `p` to leading `n` on the next run must not change the result.
  const std::span<const SourceComment> trailing = comments.trailing_comments_of(NodeRef(p));
  const TextSize end = trailing.empty() ? p.range().end() : trailing.back().range().end();
  // The count is of line breaks, so more than 1 means at least one blank line. Longer gaps shrink
  // to one.
  if (required || (keep && lines_after_trailing_comment(end, source) > 1)) {
    empty(f, 1);
  } else {
    hard(f);
  }
}

void definition_separator(PyFormatter& f, const PyStmt& p, const PyStmt& n, BodyKind kind) {
  const CommentsMap& comments = f.context().comments.map();
  // Overload-style runs stay together: a `...` function with another function directly below it
  // gets no blank lines. One blank line in the source, or an own-line comment after the first
  // function, leads to the usual spacing.
  if (p.kind() == StmtKind::FunctionDef && n.kind() == StmtKind::FunctionDef &&
      is_ellipsis_only_body(definition_body(p), comments) &&
      lines_after_trailing_comment(p.range().end(), f.context().source) <= 1 &&
      !has_own_line_trailing(NodeRef(p), comments)) {
    return;
  }
  empty(f, kind == BodyKind::ModuleBody ? 2 : 1);
}

// The rules are tried in order of strength: definitions, imports, compound statements, docstring,
// then the source's own spacing. The docstring rule therefore has no effect when a definition
// follows.
void write_separator(PyFormatter& f, const PyStmt& p, const PyStmt& n, BodyKind kind, bool docstring) {
  const PythonFormatContext& context = f.context();
  const CommentsMap& comments = context.comments.map();
  const std::string_view source = context.source;
  const bool stub = context.options.source_kind == SourceKind::Stub;
  const bool module = kind == BodyKind::ModuleBody;
  // The second test catches statements that end in a definition: after `if x:` with a `def` as its
  // last statement, `y = 1` is spaced as if it followed the `def` directly.
  if (is_definition(n) || is_definition(definition_chain_end(NodeRef(p), comments))) {
    stub ? stub_separator(f, p, n, kind) : definition_separator(f, p, n, kind);
    return;
  }
  // Two imports without a comment between them fall through to the source's spacing. Otherwise at
  // least one blank line follows the import.
  if (is_import(p) && (!is_import(n) || !comments.leading_comments(NodeRef(n)).empty())) {
    if (!module) return empty(f, 1);
    const uint32_t lines = lines_after(end_with_trailing(p, comments), source);
    // Fewer than 3 line breaks, meaning at most one blank line in the source, give one. Three or
    // more give two, except in a stub.
    return empty(f, lines < 3 || stub ? 1 : 2);
  }
  if (is_compound(p)) {
    // Counted upward from `n`, because the last statement nested in `p` can carry trailing
    // comments that are not among those of `p` itself.
    const uint32_t lines = lines_before(start_with_leading(n, comments), source);
    if (lines <= 1) return hard(f);
    return empty(f, lines == 2 || !module || stub ? 1 : 2);
  }
  if (docstring) return empty(f, 1);
  const uint32_t lines = lines_after(end_with_trailing(p, comments), source);
  if (lines <= 1) return hard(f);
  // At module level 2 line breaks give one blank line, and 3 or more give two. Nested suites and
  // stubs are limited to one.
  empty(f, lines == 2 || !module || stub ? 1 : 2);
}

// Writes the statement `child` at the cursor (already taken) by the
// suppression comments it carries; returns the last statement covered.
CoveredStatement write_suite_statement(PyFormatter& f, SuiteChild child, StatementCursor& cursor) {
  const PyStmt& statement = *child.statement;
  // The cursor is already past `child`, so the subspan holds just the statements after it. This
  // test comes first because an end-of-line suppression can cover several statements on the line.
  if (const std::optional<TextRange> skipped =
          skipped_line_range(f, statement, cursor.statements.subspan(cursor.next))) {
    return format_skipped_line(f, statement, cursor, *skipped);
  }
  const CommentsMap& comments = f.context().comments.map();
  const std::string_view source = f.context().source;
  if (has_own_line_suppression(comments.leading_comments(NodeRef(statement)), source, SuppressionKind::Off))
    return format_suppressed_from_leading(f, child, cursor);
  if (has_own_line_suppression(comments.trailing_comments_of(NodeRef(statement)), source, SuppressionKind::Off))
    return format_suppressed_from_trailing(f, child, cursor);
  return nullptr;  // a plain statement: the caller writes it
}

// Restores the node level and the indent level on every way out.
class SuiteScope {
 public:
  // Saves the levels at construction, so the object has to exist before `format_suite` changes
  // them. The early returns taken on errors then restore them too.
  explicit SuiteScope(PyFormatter& f) : f_(f), level_(f.context().node_level), indent_(f.context().indent_level) {}
  ~SuiteScope() {
    f_.context_mut().node_level = level_;
    f_.context_mut().indent_level = indent_;
  }
  SuiteScope(const SuiteScope&) = delete;
  SuiteScope& operator=(const SuiteScope&) = delete;

 private:
  PyFormatter& f_;
  NestingLevel level_;
  uint16_t indent_;
};

}  // namespace

// An end-of-line comment after the `...` is accepted, but an own-line comment on either side makes
// the body count as more than an ellipsis. An empty body gives false.
bool is_ellipsis_only_body(std::span<const PyStmt> body, const CommentsMap& comments) {
  if (body.size() != 1) return false;
  const auto* statement = body[0].get_if<StmtExpr>();
  if (statement == nullptr || statement->value->kind() != ExprKind::EllipsisLiteral) return false;
  return comments.leading_comments(NodeRef(body[0])).empty() && !has_own_line_trailing(NodeRef(body[0]), comments);
}

// Follows the last statement of each body downward and returns the first definition met. For an
// `if` ending in a `while` ending in `def g`, that is `g`. The comment test comes first, so even a
// definition gives none if an own-line comment trails it.
NodeRef definition_chain_end(NodeRef node, const CommentsMap& comments) {
  for (; !node.is_none(); node = last_child_in_body(node)) {
    if (has_own_line_trailing(node, comments)) break;
    if (is_definition(node)) return node;
  }
  return NodeRef();
}

// Checks the form of the statement and the kind of suite, not the position, so callers must pass a
// statement that can open the suite. Clause bodies and the top level of a notebook have no
// docstring.
std::optional<BodyKind> docstring_test(const PyStmt& statement, BodyKind kind, SourceKind source_kind,
                                       const CommentsMap& comments) {
  if (kind == BodyKind::ClauseBodyFollowed || kind == BodyKind::ClauseBodyLast) return std::nullopt;
  if (kind == BodyKind::ModuleBody && source_kind == SourceKind::Ipython) return std::nullopt;
  const auto* expression = statement.get_if<StmtExpr>();
  if (expression == nullptr) return std::nullopt;
  const auto* string = expression->value->get_if<ExprStringLiteral>();
  if (string == nullptr) return std::nullopt;
  if (string->value.is_implicit_concatenated()) {
    // A comment between implicitly concatenated parts rules out docstring treatment.
    for (const StringLiteral& part : string->value.parts())
      if (comments.has_comments(NodeRef(part))) return std::nullopt;
  }
  return kind;
}

// Writes the comments attached to the expression. Those attached to the enclosing statement are
// separate, and `format_docstring_statement` writes them around this call.
FormatResult format_string_literal_node(PyFormatter& f, const PyExpr& expression, bool docstring) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(expr_as_node(expression));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(format_string_literal_expression(f, expression, docstring));
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_docstring_statement(PyFormatter& f, const PyStmt& statement, BodyKind kind) {
  const auto* expression = statement.get_if<StmtExpr>();
  if (expression == nullptr || expression->value->kind() != ExprKind::StringLiteral)
    stop("a docstring is a string literal statement");
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(statement));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  write_source_position(f, statement.range().start());
  TOLVO_TRY_VOID(format_string_literal_node(f, *expression->value, true));
  write_source_position(f, statement.range().end());
  // An own-line comment directly below a class docstring gets a blank line in front. At most 1
  // line break before the comment means the source has none; with 2 or more nothing is added here.
  if (kind == BodyKind::ClassBody) {
    const auto own_line = std::find_if(own.trailing.begin(), own.trailing.end(),
                                       [](const SourceComment& c) { return c.is_own_line(); });
    if (own_line != own.trailing.end() && lines_before(own_line->range().start(), f.context().source) <= 1)
      empty(f, 1);
  }
  return format_trailing_comments(f, own.trailing);
}

// Finds the whole line that an end-of-line suppression covers. In `a; b; c  # fmt: skip` the
// comment belongs to `c`, but the range has to start at `a`, so the statements up to the next line
// break are gathered first.
std::optional<TextRange> skipped_line_range(PyFormatter& f, const PyStmt& first, std::span<const PyStmt> following) {
  const std::string_view source = f.context().source;
  const PyStmt* last = &first;
  for (const PyStmt& next : following) {
    SimpleTokenizer gap = simple_tokenizer_new(source, TextRange(last->range().end(), next.range().start()));
    bool new_line = false;
    while (const std::optional<SimpleToken> token = gap.next_simple_token()) {
      if (token->kind == SimpleTokenKind::Continuation) {
        // Discards the token after the backslash, the line break it escapes, which would otherwise
        // end the line too early.
        gap.next_simple_token();
      } else if (token->kind == SimpleTokenKind::Newline) {
        new_line = true;
        break;
      }
    }
    if (new_line) break;
    last = &next;
  }
  const auto trailing = f.context().comments->trailing_comments_of(NodeRef(*last));
  const bool skip = std::any_of(trailing.begin(), trailing.end(), [&](const SourceComment& c) {
    // Own-line comments act on what follows them, and the callers test for those separately.
    if (c.is_own_line()) return false;
    const auto kind = suppression_kind(source_code_slice_text(c.slice, source));
    return kind == SuppressionKind::Skip || kind == SuppressionKind::Off;
  });
  if (!skip) return std::nullopt;
  TextSize end = last->range().end();
  // The range takes in a closing semicolon: `a; b;  # fmt: skip` starting at 0 gives 0 to 5, not 0
  // to 4.
  if (const std::optional<TextRange> semicolon = semicolon_after(NodeRef(*last), source)) end = semicolon->end();
  if (first.range().start() > end) stop("assertion failed: start.raw <= end.raw");
  return TextRange(first.range().start(), end);
}

// Writes the first statement apart from the rest, since docstrings and blank lines at the top
// concern it alone. The loop then writes a separator and a statement in turn, with `preceding` as
// the last statement covered so far.
FormatResult format_suite(PyFormatter& f, std::span<const PyStmt> statements, BodyKind kind) {
  if (statements.empty()) return {};
  SuiteScope scope(f);
  PythonFormatContext& context = f.context_mut();
  const bool module = kind == BodyKind::ModuleBody;
  const bool clause = kind == BodyKind::ClauseBodyFollowed || kind == BodyKind::ClauseBodyLast;
  // The module level records whether the statement being written is the last one. For a single
  // statement that holds from the start; otherwise the loop sets it later.
  context.node_level = module ? NestingLevel::module_level(statements.size() == 1) : NestingLevel::clause_body();
  // The check keeps the 16-bit counter at its maximum instead of letting it wrap to 0.
  if (context.indent_level != UINT16_MAX) ++context.indent_level;
  const SharedComments comments = context.comments;
  const CommentsMap& map = comments.map();
  const SourceKind source_kind = context.options.source_kind;
  const std::string_view source = context.source;
  const bool stub = source_kind == SourceKind::Stub;

  StatementCursor cursor{statements, 0};
  const PyStmt& first = *cursor.take();
  SuiteChild child{&first, std::nullopt};
  if (clause) {
    // A definition opening a clause body is set off from the header by a blank line, except in
    // stubs or when leading comments come in between.
    if (is_definition(first) && !stub && map.leading_comments(NodeRef(first)).empty()) empty(f, 1);
  } else if (const auto docstring = docstring_test(first, kind, source_kind, map)) {
    child.docstring_kind = static_cast<uint8_t>(*docstring);
  }
  const PyStmt* preceding = nullptr;
  bool docstring_flag = false;
  if (const std::optional<TextRange> skipped = skipped_line_range(f, first, statements.subspan(1))) {
    preceding = TOLVO_TRY(format_skipped_line(f, first, cursor, *skipped));
    // A docstring kept verbatim by a suppression still has to be followed by its blank line, so
    // the flag is worked out here as well.
    docstring_flag = (kind == BodyKind::ModuleBody || kind == BodyKind::ClassBody) &&
                     docstring_test(*preceding, kind, source_kind, map).has_value();
  } else if (has_own_line_suppression(map.leading_comments(NodeRef(first)), source, SuppressionKind::Off)) {
    preceding = TOLVO_TRY(format_suppressed_from_leading(f, child, cursor));
  } else if (has_own_line_suppression(map.trailing_comments_of(NodeRef(first)), source, SuppressionKind::Off)) {
    preceding = TOLVO_TRY(format_suppressed_from_trailing(f, child, cursor));
  } else {
    // Blank lines below a function header are reduced to one, and 2 line breaks mean there is at
    // least one. The count starts above the leading comments, and a docstring gets no such line.
    if (kind == BodyKind::FunctionBody && !child.docstring_kind &&
        lines_before(start_with_leading(first, map), source) >= 2)
      empty(f, 1);
    if (child.docstring_kind) {
      TOLVO_TRY_VOID(format_docstring_statement(f, first, kind));
    } else {
      TOLVO_TRY_VOID(format_statement(f, first));
    }
    preceding = &first;
    // Function bodies leave the flag false, so the gap after their docstring follows the source.
    // Class and module docstrings force a blank line.
    docstring_flag = kind == BodyKind::ClassBody    ? child.docstring_kind.has_value()
                     : kind == BodyKind::ModuleBody ? docstring_test(first, kind, source_kind, map).has_value()
                                                    : false;
  }

  while (const PyStmt* statement = cursor.take()) {
    // After the last `take`, `next` equals the size, so this statement is the final one of the
    // module.
    if (module && cursor.next == statements.size()) f.context_mut().node_level = NestingLevel::module_level(true);
    write_separator(f, *preceding, *statement, kind, docstring_flag);
    // The flag concerns just the gap right after the docstring, so it is cleared once the first
    // separator is written.
    docstring_flag = false;
    const PyStmt* covered = TOLVO_TRY(write_suite_statement(f, SuiteChild{statement, std::nullopt}, cursor));
    // Null means that no suppression applied and nothing has been written for this statement yet.
    if (covered == nullptr) {
      TOLVO_TRY_VOID(format_statement(f, *statement));
      covered = statement;
    }
    // A suppressed stretch can reach past `statement`, so the next separator has to be measured
    // from the last statement covered.
    preceding = covered;
  }

  // Another clause such as `else` follows this body, and no separator is written between the two.
  // If the body ends in a definition, the blank line before that clause has to come from here.
  if (kind == BodyKind::ClauseBodyFollowed) {
    const NodeRef definition = definition_chain_end(NodeRef(*preceding), map);
    if (!definition.is_none()) {
      TextSize end = node_range(definition).end();
      // `definition_chain_end` has already ruled out own-line trailing comments down to the
      // definition. A hit therefore lies inside the definition's own body, and the gap is then
      // counted from the end of that comment.
      for (NodeRef node(*preceding); !node.is_none(); node = last_child_in_body(node)) {
        if (has_own_line_trailing(node, map)) {
          end = map.trailing_comments_of(node).back().range().end();
          break;
        }
      }
      if (lines_after_trailing_comment(end, source) <= 1) {
        // Reached when the source has no blank line before the next clause. One is added under the
        // alternate layout, or after a class in a stub; otherwise the clause follows directly.
        if (f.context().options.uses_alternate_layout() ||
            (definition.kind() == NodeKind::StmtClassDef && stub)) {
          empty(f, 1);
        }
      }
    }
  }
  return {};
}

}  // namespace vesk
