// The provider's answers kept over the passes of one run.
#include "tolvo_template_formatter/expression_cache.h"

#include <cstring>
#include <utility>

#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/python_provider.h"

namespace tolvo::template_formatter {

std::string_view ExpressionCache::key_of(Query query, std::string_view text, uint64_t width,
                                         std::string_view newline) {
  key_.clear();
  key_.push_back(static_cast<char>(query));
  char bytes[sizeof width];
  std::memcpy(bytes, &width, sizeof width);
  key_.append(bytes, sizeof bytes);
  // The newline is "\n", "\r\n" or "\r": its length and first byte tell them apart.
  key_.push_back(static_cast<char>(newline.size()));
  key_.push_back(newline.empty() ? '\0' : newline.front());
  key_.append(text);
  return key_;
}

const ExpressionCache::Answer* ExpressionCache::find(std::string_view key) {
  const auto found = answers_.find(key);
  if (found == answers_.end()) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  return &found->second;
}

// `key` is a view of `key_`, which nothing between a lookup and its `keep`
// changes: the provider calls in between do not use this cache.
const ExpressionCache::Answer& ExpressionCache::keep(std::string_view key, Answer answer) {
  return answers_.emplace(std::string(key), std::move(answer)).first->second;
}

const ExpressionCache::Answer* ExpressionCache::find_any_width(Query query, std::string_view text, uint64_t width,
                                                               std::string_view newline) {
  const auto found = answers_.find(key_of(query, text, 0, newline));
  if (found == answers_.end() || provider_line_width(width) < found->second.from_line_width) return nullptr;
  ++hits_;
  return &found->second;
}

const ExpressionCache::Answer& ExpressionCache::keep_measured(Query exact, Query any_width, std::string_view text,
                                                              uint64_t width, std::string_view newline,
                                                              Answer answer) {
  if (answer.from_line_width == FormattedExpression::kExactWidth)
    return keep(key_of(exact, text, width, newline), std::move(answer));
  // An answer kept under no width for a wider line is the same text (both
  // fit flat); it now serves from the narrower line width.
  auto [kept, inserted] = answers_.try_emplace(std::string(key_of(any_width, text, 0, newline)), answer);
  if (!inserted && answer.from_line_width < kept->second.from_line_width) kept->second = std::move(answer);
  return kept->second;
}

std::expected<std::string_view, TemplateFormatFailure> ExpressionCache::format_expression(std::string_view text,
                                                                                          uint64_t width,
                                                                                          std::string_view newline) {
  if (const Answer* known = find_any_width(Query::ExpressionAnyWidth, text, width, newline))
    return std::string_view(known->text);
  if (const Answer* known = find(key_of(Query::Expression, text, width, newline))) return std::string_view(known->text);
  auto formatted = format_python_expression_measured(text, width, newline);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  Answer answer{std::move(formatted->text), false, formatted->same_from_line_width};
  return std::string_view(
      keep_measured(Query::Expression, Query::ExpressionAnyWidth, text, width, newline, std::move(answer)).text);
}

bool ExpressionCache::is_suppressed(std::string_view text) {
  // Every comment starts with "#": most texts are answered without a lookup.
  if (text.find('#') == std::string_view::npos) return false;
  const std::string_view key = key_of(Query::Suppressed, text, 0, "");
  if (const Answer* known = find(key)) return known->flag;
  const bool suppressed = is_expression_suppressed(text);
  return keep(key, {std::string(), suppressed}).flag;
}

std::expected<std::optional<std::string_view>, TemplateFormatFailure> ExpressionCache::format_cfor(
    std::string_view clause, uint64_t width, std::string_view newline) {
  const Answer* answer = find_any_width(Query::CforAnyWidth, clause, width, newline);
  if (answer == nullptr) answer = find(key_of(Query::Cfor, clause, width, newline));
  if (answer == nullptr) {
    auto formatted = format_cfor_clause_measured(clause, width, newline);
    if (!formatted) return std::unexpected(std::move(formatted.error()));
    Answer made;
    made.flag = !formatted->clause.has_value();
    if (formatted->clause) made.text = std::move(*formatted->clause);
    made.from_line_width = formatted->same_from_line_width;
    answer = &keep_measured(Query::Cfor, Query::CforAnyWidth, clause, width, newline, std::move(made));
  }
  if (answer->flag) return std::optional<std::string_view>();
  return std::optional<std::string_view>(answer->text);
}

}  // namespace tolvo::template_formatter
