// Code-bearing attribute values: expression attributes, `#c-key`, `c-for`
// clauses and `<c-fill>` data bindings.
#include "tolvo_template_formatter/attribute_values.h"

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/flat_expression.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/python_provider.h"
#include "tolvo_template_formatter/template_expression.h"
#include "tolvo_template_parser/tag_tables.h"
#include "vesk_python_ast/comparable.h"
#include "vesk_python_parser/parser.h"
#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_formatter {
namespace {

constexpr uint64_t kTemplateWidth = 100;

TemplateFormatFailure invariant(std::string message) { return TemplateFormatFailure::invariant(std::move(message)); }

std::string cfor_wrapper(std::string_view clause, std::string_view newline) {
  std::string wrapper;
  wrapper.reserve(clause.size() + 11 + newline.size());
  wrapper.append("(None for ").append(clause).append(newline).append(")");
  return wrapper;
}

// The proof of a new clause: inside its own wrapper it parses to the tree
// of the input's wrapper `parsed`, with the same `comments`.
std::expected<FormattedCforClause, TemplateFormatFailure> prove_cfor_clause(
    const vesk::PyParsedExpression& parsed, const std::vector<PythonCommentRecord>& comments,
    std::string clause_out, uint64_t same_from) {
  const std::string check = cfor_wrapper(clause_out, "\n");
  auto checked = vesk::parse_python_expression(check);
  if (!checked)
    return std::unexpected(invariant("Python expression provider returned an invalid c-for clause: " +
                                     vesk::to_string(checked.error())));
  if (!vesk::comparable_expr_eq(vesk::comparable_expr_from(*parsed.syntax.body),
                                vesk::comparable_expr_from(*checked->syntax.body)))
    return std::unexpected(invariant("Python expression provider changed the c-for syntax tree"));
  if (!python_comments_eq(comments, python_comment_records(check, checked->tokens)))
    return std::unexpected(invariant("Python expression provider changed c-for comments"));
  return FormattedCforClause{std::move(clause_out), same_from};
}

}  // namespace

bool is_cfor_clause(std::string_view tag_name, std::string_view name, std::string_view value) {
  using template_parser::equal_ignoring_ascii_case;
  const bool named = equal_ignoring_ascii_case(name, "c-for") ||
                     (equal_ignoring_ascii_case(tag_name, "c-for") && equal_ignoring_ascii_case(name, "each"));
  if (!named) return false;
  // The parser reads only the lower-case names as a loop; in any other case
  // the attribute is an ordinary one, whose value may be no clause at all.
  if (name == "c-for" || (tag_name == "c-for" && name == "each")) return true;
  return vesk::parse_python_expression(cfor_wrapper(value, "\n")).has_value();
}

uint64_t attribute_value_width(uint64_t column, std::string_view name) {
  const uint64_t used = column + 5 + count_characters(name);
  return used >= kTemplateWidth ? 0 : kTemplateWidth - used;
}

std::string fill_data_text(const template_parser::FillDataPattern& pattern, uint64_t width) {
  if (pattern.whole) return pattern.whole->content;
  std::vector<std::string> parts;
  for (const template_parser::FillDataField& field : pattern.fields) {
    std::string part = field.source.content.str();
    if (field.source.content != field.target.content) part.append(" as ").append(field.target.content);
    parts.push_back(std::move(part));
  }
  if (pattern.rest) parts.push_back("**" + pattern.rest->content);
  std::string one_line = "{";
  for (size_t i = 0; i < parts.size(); ++i) one_line.append(i == 0 ? "" : ", ").append(parts[i]);
  one_line.push_back('}');
  if (count_characters(one_line) <= width) return one_line;
  std::string lines = "{\n  ";
  for (size_t i = 0; i < parts.size(); ++i) lines.append(i == 0 ? "" : ",\n  ").append(parts[i]);
  lines.append(",\n}");
  return lines;
}

bool can_write_value(std::string_view text, std::optional<char32_t> quote) {
  if (quote) {
    // No escapes inside quoted values: the quote must not occur at all. An
    // ASCII quote in an ASCII text is found by its byte; any other byte
    // sends the text to the character walk below.
    if (*quote < 0x80) {
      const char byte = static_cast<char>(*quote);
      bool ascii = true;
      for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
          ascii = false;
          break;
        }
        if (c == byte) return false;
      }
      if (ascii) return true;
    }
    for (size_t i = 0; i < text.size();) {
      const vesk::Utf8Char c = vesk::decode_utf8_at(text, i, text.size());
      if (c.code_point == *quote) return false;
      i += c.length;
    }
    return true;
  }
  if (text.empty() || text.find("{#") != std::string_view::npos) return false;
  for (size_t i = 0; i < text.size();) {
    const vesk::Utf8Char c = vesk::decode_utf8_at(text, i, text.size());
    switch (c.code_point) {
      case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
      case '"': case '\'': case '=': case '<': case '>': case '/':
        return false;
      default:
        if (vesk::is_unicode_white_space(c.code_point)) return false;
    }
    i += c.length;
  }
  return true;
}

std::expected<std::optional<std::string>, TemplateFormatFailure> format_cfor_clause(std::string_view clause,
                                                                                     uint64_t width,
                                                                                     std::string_view newline) {
  auto formatted = format_cfor_clause_measured(clause, width, newline);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  return std::move(formatted->clause);
}

// The answer is a function of the clause, the newline and the provider's
// text: it holds at every width at which that text does.
std::expected<FormattedCforClause, TemplateFormatFailure> format_cfor_clause_measured(std::string_view clause,
                                                                                      uint64_t width,
                                                                                      std::string_view newline,
                                                                                      ProviderPath path) {
  // Line breaks are read as "\n", as the provider reads an expression's:
  // the new clause comes back with "\n" and is proved over "\n" lines, and
  // its comments keep their neighbours only when both sides read them so
  // (a string continued over "\r\n" is the same token over "\n").
  std::string normalized;
  clause = normalize_newlines(clause, normalized);
  const std::string wrapper = cfor_wrapper(clause, "\n");
  auto parsed = vesk::parse_python_expression(wrapper);
  if (parsed && has_suppression_comment(wrapper, parsed->tokens)) return FormattedCforClause{std::nullopt, 0};
  if (!parsed)
    return std::unexpected(
        provider_parse_failure("Tolvo accepted a c-for clause that the formatter provider rejected: ", parsed.error()));
  const std::vector<PythonCommentRecord> comments = python_comment_records(wrapper, parsed->tokens);

  // A simple clause whose generator fits the provider's line comes back flat;
  // one written that way already needs no proof.
  if (path == ProviderPath::Any) {
    std::string flat;
    if (flat_cfor_clause_layout(wrapper, parsed->tokens, flat) &&
        flat.size() + kFlatCforColumns <= provider_line_width(width)) {
      const uint64_t same_from = flat.size() + kFlatCforColumns;
      if (flat == vesk::trim_white_space(clause)) return FormattedCforClause{std::move(flat), same_from};
      return prove_cfor_clause(*parsed, comments, std::move(flat), same_from);
    }
  }

  auto formatted = format_python_expression_measured(wrapper, width, newline, path);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  // A clause whose comments the rules would move stays as written.
  if (formatted->as_written) return FormattedCforClause{std::nullopt, FormattedExpression::kExactWidth};
  const std::string& text = formatted->text;
  auto reparsed = vesk::parse_python_expression(text);
  if (!reparsed)
    return std::unexpected(invariant("Python expression provider returned an invalid c-for wrapper: " +
                                     vesk::to_string(reparsed.error())));

  const vesk::PyToken* for_token = nullptr;
  for (const vesk::PyToken& token : reparsed->tokens)
    if (token.kind == vesk::PyTokenKind::For) {
      for_token = &token;
      break;
    }
  if (for_token == nullptr) return std::unexpected(invariant("Python provider removed the c-for keyword"));
  const vesk::PyToken* close = nullptr;
  for (auto it = reparsed->tokens.rbegin(); it != reparsed->tokens.rend(); ++it)
    if (it->kind == vesk::PyTokenKind::Rpar) {
      close = &*it;
      break;
    }
  if (close == nullptr) return std::unexpected(invariant("Python provider removed the c-for close"));
  const uint64_t from = for_token->end();
  const uint64_t to = close->start();
  if (from > to || !is_char_boundary(text, from) || !is_char_boundary(text, to))
    return std::unexpected(invariant("Python provider returned invalid c-for token ranges"));
  std::string clause_out(vesk::trim_white_space(std::string_view(text).substr(from, to - from)));
  return prove_cfor_clause(*parsed, comments, std::move(clause_out), formatted->same_from_line_width);
}

std::expected<void, TemplateFormatFailure> format_attribute_values(const template_parser::HtmlStartTag& tag,
                                                                   uint64_t base, std::string_view newline,
                                                                   uint64_t column, EnclosingQuotes quotes,
                                                                   ProtectedRangeQueries& protected_ranges,
                                                                   ExpressionCache& expressions,
                                                                   std::vector<Replacement>& replacements) {
  const std::string_view tag_name = tag.name.content;
  std::string fill_data;  // the text of a `<c-fill>` binding; other values are views into `expressions`
  for (const template_parser::HtmlAttr& attr : tag.attrs) {
    if (!attr.value || !attr.inner_value) continue;
    const uint64_t start = attr.inner_value->start_index + base;
    const uint64_t end = attr.inner_value->end_index + base;
    if (protected_ranges.overlaps(start, end)) continue;

    const std::string_view name = attr.key.content;
    const std::string_view inner = attr.inner_value->content;
    // Only a value that holds code is measured.
    const auto width = [&] { return attribute_value_width(column, name); };
    std::string_view value;
    if (is_cfor_clause(tag_name, name, inner)) {
      auto clause = expressions.format_cfor(inner, width(), newline);
      if (!clause) return std::unexpected(std::move(clause.error()));
      if (!*clause) continue;
      value = **clause;
    } else if (template_parser::equal_ignoring_ascii_case(tag_name, "c-fill") && template_parser::equal_ignoring_ascii_case(name, "data")) {
      if (!attr.fill_data_pattern) continue;
      fill_data = fill_data_text(*attr.fill_data_pattern, width());
      value = fill_data;
    } else if (attr.kind == template_parser::HtmlAttrKind::Expression || template_parser::equal_ignoring_ascii_case(name, "#c-key")) {
      if (holds_no_expression(inner) || expressions.is_suppressed(inner)) continue;
      auto formatted = expressions.format_expression(inner, width(), newline);
      if (!formatted) return std::unexpected(std::move(formatted.error()));
      if (!*formatted) continue;  // kept as written
      value = **formatted;
    } else {
      continue;
    }
    if (!can_write_value(value, attr.quote_char) || holds_enclosing_quote(value, quotes)) continue;

    std::string storage;
    const std::string_view normal = normalize_newlines(value, storage);
    std::string placed;
    placed.reserve(normal.size());
    append_placed_lines(normal, column + 2, newline, placed);
    replacements.push_back({std::move(placed), start, end});
  }
  return {};
}

}  // namespace tolvo::template_formatter
