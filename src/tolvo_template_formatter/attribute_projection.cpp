// Projection of attribute values and Python expressions.
#include <algorithm>

#include "tolvo_template_formatter/attribute_fragment.h"
#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/contract_projection.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/projection_span_check.h"
#include "tolvo_template_formatter/template_expression.h"
#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/token.h"
#include "vesk_python_parser/parser.h"
#include "vesk_unicode/debug_quote.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_formatter {
namespace {

// Whether `text` is `lower` with ASCII letters in either case.
bool ascii_equal_lower(std::string_view text, std::string_view lower) {
  // Only `text` is folded, so `lower` must already be in lower case: "C-Fill" matches "c-fill",
  // but an upper-case letter in `lower` could never match. Bytes outside A-Z are compared as they
  // are.
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The tokens a comment's neighbours are looked up past.
bool is_comment_trivia(vesk::PyTokenKind kind) {
  // EndOfFile counts as trivia too, so a comment with no code after it gets "None" as its next
  // neighbour rather than an empty end token.
  return kind == vesk::PyTokenKind::Comment || kind == vesk::PyTokenKind::Newline ||
         kind == vesk::PyTokenKind::NonLogicalNewline || kind == vesk::PyTokenKind::Indent ||
         kind == vesk::PyTokenKind::Dedent || kind == vesk::PyTokenKind::EndOfFile;
}

// `None`, or `Some("Kind:text")` in the one-line form. The token's line
// breaks read as "\n", as the comparable form reads those of a string's
// value: the formatter writes the template's own line break wherever an
// expression breaks, inside a string continued with a backslash too, and the
// provider proves its layouts over text read that way.
std::string neighbour_text(std::string_view source, const vesk::PyToken* token) {
  // A null token means the comment has no code on that side.
  if (token == nullptr) return "None";
  std::string inner(vesk::debug_name(token->kind));
  inner += ':';
  std::string storage;
  // `storage` backs the view that normalize_newlines may return, so it has to outlive the append.
  inner += normalize_newlines(source.substr(token->start(), token->end() - token->start()), storage);
  std::string out = "Some(";
  vesk::append_debug_quoted(out, inner);
  out += ')';
  return out;
}

}  // namespace

// The three parts are adjacent views that together give back `text`. For " <>a</>" the content
// starts at offset 3 with size 1, so the suffix starts at 4: " <>", "a", "</>". A value that is no
// fragment has offset 0 and gets an empty prefix and suffix.
TemplateValueSplit split_template_value(std::string_view text) {
  const AttributeFragment fragment = unwrap_fragment(text);
  const size_t suffix_start = fragment.offset + fragment.content.size();
  return {text.substr(0, fragment.offset), fragment.content, text.substr(suffix_start)};
}

// Each later member views the one before it, so the declaration order matters: members are
// destroyed in reverse, views first. The object must also stay where it is once parsed, because a
// short std::string can hold its characters inside itself and a move would leave the parse
// pointing at the old place.
struct PythonValueProjection::Source {
  explicit Source(std::string_view written) : text(written) {}
  std::string text;                               // the expression as written
  std::optional<TemplateExpressionParse> parse;   // of `text`, which it views
  std::optional<vesk::ComparableExpr> form;       // of the parse's expression, which it views
};

// Valid only once project_python has filled `source` and its `form`; neither is checked here.
const vesk::ComparableExpr& PythonValueProjection::form() const { return *source->form; }

std::string PythonValueProjection::syntax() const { return vesk::comparable_expr_debug_text(form()); }

// Layout is ignored because the comparison is over forms, not written text. Comments are compared
// in order, together with their neighbours, so a comment that moved past a code token makes the
// values unequal.
bool operator==(const PythonValueProjection& a, const PythonValueProjection& b) {
  return vesk::comparable_expr_eq(a.form(), b.form()) && a.comments == b.comments;
}

std::expected<AttrValueProjection, ProjectionError> project_python(std::string_view text, std::string_view what) {
  // The parse views the text and the form views the parse: both are kept,
  // in place, with the form.
  auto source = std::make_shared<PythonValueProjection::Source>(text);
  // Parses the owned copy, not the caller's `text`, since the result may outlive that text. Both
  // hold the same bytes, so token offsets can be used on either one below.
  auto parsed = parse_template_expression(source->text);
  if (!parsed) {
    ProjectionError error;
    error.kind = ProjectionError::Kind::PythonProjectionFailed;
    error.what = what;
    error.message = vesk::to_string(parsed.error());
    return std::unexpected(std::move(error));
  }
  source->parse.emplace(std::move(*parsed));
  source->form.emplace(vesk::comparable_expr_from(source->parse->expression()));
  PythonValueProjection python;

  // The nearest tokens that are not trivia, before and after each position,
  // found in one pass each way.
  const std::span<const vesk::PyToken> tokens = source->parse->tokens();
  // `after[i]` is the nearest code token at index i or later. The extra last slot stays null, so
  // `after[i + 1]` can be read even for the final token.
  std::vector<const vesk::PyToken*> after(tokens.size() + 1, nullptr);
  for (size_t i = tokens.size(); i-- > 0;) {
    after[i] = is_comment_trivia(tokens[i].kind) ? after[i + 1] : &tokens[i];
  }
  const vesk::PyToken* before = nullptr;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const vesk::PyToken& token = tokens[i];
    // A comment never becomes `before`, so several comments in a row share the same preceding code
    // token.
    if (token.kind != vesk::PyTokenKind::Comment) {
      if (!is_comment_trivia(token.kind)) before = &token;
      continue;
    }
    std::string_view comment = text.substr(token.start(), token.end() - token.start());
    // Dropping the '#' and trimming makes "#x" and "#  x" give the same descriptor.
    if (comment.starts_with('#')) comment.remove_prefix(1);
    std::string descriptor(vesk::trim_white_space(comment));
    bool same_line = false;
    // True only for a comment that trails code on its own line; a comment with no code before it
    // counts as false.
    if (before != nullptr) {
      const std::string_view between = text.substr(before->end(), token.start() - before->end());
      same_line = between.find_first_of("\r\n") == std::string_view::npos;
    }
    // The descriptor reads comment, previous token, same-line flag, next token. In "(a # n\n)" the
    // comment gives "n", the neighbour `a`, true, and the neighbour `)`, the line break being
    // skipped.
    descriptor += '|';
    descriptor += neighbour_text(text, before);
    descriptor += same_line ? "|true|" : "|false|";
    descriptor += neighbour_text(text, after[i + 1]);
    python.comments.push_back(std::move(descriptor));
  }
  // Must come after the loop: the move leaves the local `source` null, while the loop works on
  // tokens owned by its parse.
  python.source = std::move(source);
  return AttrValueProjection{std::make_shared<const PythonValueProjection>(std::move(python))};
}

// Entries are keyed by the text alone, so on a hit `what` plays no part. A failure is not stored:
// `error` is filled, null is returned, and the same text is projected again next time with its own
// `what`.
PythonProjectionMemo::Entry* PythonProjectionMemo::find_or_project(std::string_view text, std::string_view what,
                                                                   ProjectionError& error) {
  if (auto found = entries_.find(text); found != entries_.end()) return &found->second;
  auto projected = project_python(text, what);
  if (!projected) {
    error = std::move(projected.error());
    return nullptr;
  }
  // project_python succeeds only with this alternative, so the std::get cannot throw.
  auto value = std::get<std::shared_ptr<const PythonValueProjection>>(std::move(projected->value));
  return &entries_.emplace(std::string(text), Entry{std::move(value), std::nullopt}).first->second;
}

std::expected<std::shared_ptr<const PythonValueProjection>, ProjectionError> PythonProjectionMemo::project(
    std::string_view text, std::string_view what) {
  ProjectionError error;
  Entry* entry = find_or_project(text, what, error);
  if (entry == nullptr) return std::unexpected(std::move(error));
  // The caller gets a share of the projection, which stays alive even if the memo goes first.
  return entry->value;
}

std::expected<std::string_view, ProjectionError> PythonProjectionMemo::one_line(std::string_view text,
                                                                                std::string_view what) {
  ProjectionError error;
  Entry* entry = find_or_project(text, what, error);
  if (entry == nullptr) return std::unexpected(std::move(error));
  // Built on first request and then kept in the entry; the returned view points there, so it must
  // not be used after the memo is gone. The namespace qualifier is needed because the member of
  // the same name hides the free function.
  if (!entry->one_line) entry->one_line = template_formatter::one_line(AttrValueProjection{entry->value});
  return *entry->one_line;
}

namespace {

// The `Python` projection of `text`, through `memo` when given.
std::expected<AttrValueProjection, ProjectionError> project_python_with(std::string_view text, std::string_view what,
                                                                        PythonProjectionMemo* memo) {
  if (memo == nullptr) return project_python(text, what);
  auto projected = memo->project(text, what);
  if (!projected) return std::unexpected(std::move(projected.error()));
  return AttrValueProjection{std::move(*projected)};
}

}  // namespace

std::expected<AttrProjection, ProjectionError> project_attribute(std::string_view source, std::string_view tag_name,
                                                                 const template_parser::HtmlAttr& attr,
                                                                 PythonProjectionMemo* memo) {
  // All spans are checked against `source` before any value is projected, and a failure ends the
  // call with that error.
  if (auto ok = check_span(source, attr.token, "attribute"); !ok) return std::unexpected(std::move(ok.error()));
  auto spelled_key = check_span(source, attr.key, "attribute key");
  if (!spelled_key) return std::unexpected(std::move(spelled_key.error()));
  if (attr.value) {
    if (auto ok = check_span(source, *attr.value, "attribute value"); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  std::string_view inner;
  if (attr.inner_value) {
    auto spelled = check_span(source, *attr.inner_value, "attribute inner value");
    if (!spelled) return std::unexpected(std::move(spelled.error()));
    inner = *spelled;
  }
  const std::string_view key = *spelled_key;
  AttrProjection projection{key, attr.kind, attr.quote_char, {}};

  // An attribute without an inner value keeps the default `value`; an empty inner value goes on to
  // the branches below.
  if (!attr.inner_value) return projection;
  if (is_cfor_clause(tag_name, key, inner)) {
    // The clause becomes a generator expression so that it parses alone: "x in xs" turns into
    // "(None for x in xs\n)". The line break keeps a comment at the end of the clause from
    // swallowing the closing parenthesis. `clause` may be a local because the projection copies
    // its text.
    std::string clause = "(None for ";
    clause.append(inner).append("\n)");
    auto python = project_python_with(clause, "c-for clause", memo);
    if (!python) return std::unexpected(std::move(python.error()));
    projection.value = std::move(*python);
  } else if (ascii_equal_lower(tag_name, "c-fill") && ascii_equal_lower(key, "data") && attr.fill_data_pattern) {
    // The binding is compared by its parsed parts, so its spacing and line breaks drop out. A
    // field with source `a` and target `b` gives the pair (a, b). A `data` value without a pattern
    // falls to the later branches.
    const template_parser::FillDataPattern& pattern = *attr.fill_data_pattern;
    FillDataProjection fill;
    if (pattern.whole) fill.whole = pattern.whole->content;
    for (const template_parser::FillDataField& field : pattern.fields) {
      fill.fields.emplace_back(field.source.content, field.target.content);
    }
    if (pattern.rest) fill.rest = pattern.rest->content;
    projection.value.value = std::move(fill);
  } else if (attr.kind == template_parser::HtmlAttrKind::Expression || ascii_equal_lower(key, "#c-key")) {
    // A `#c-key` value is projected as Python whatever its attribute kind.
    auto python = project_python_with(inner, "attribute expression", memo);
    if (!python) return std::unexpected(std::move(python.error()));
    projection.value = std::move(*python);
  } else if (attr.kind == template_parser::HtmlAttrKind::Template) {
    // Only the inner text is projected as a nested document; prefix and suffix are kept beside it,
    // so the fragment markers remain part of the value. Passing `memo` on lets nested expressions
    // share its entries.
    const TemplateValueSplit split = split_template_value(inner);
    auto document = build_contract_projection(split.inner, nullptr, memo);
    if (!document) return std::unexpected(std::move(document.error()));
    projection.value.value = TemplateValueProjection{
        split.prefix, std::make_unique<DocumentProjection>(std::move(*document)), split.suffix};
  } else {
    // Any other value is kept exactly as spelled, white space included.
    projection.value.value = inner;
  }
  return projection;
}

}  // namespace tolvo::template_formatter
