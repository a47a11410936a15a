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

std::expected<std::string_view, TemplateFormatFailure> ExpressionCache::format_expression(std::string_view text,
                                                                                          uint64_t width,
                                                                                          std::string_view newline) {
  const std::string_view key = key_of(Query::Expression, text, width, newline);
  if (const Answer* known = find(key)) return std::string_view(known->text);
  auto formatted = format_python_expression(text, width, newline);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  return std::string_view(keep(key, {std::move(*formatted), false}).text);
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
  const std::string_view key = key_of(Query::Cfor, clause, width, newline);
  const Answer* answer = find(key);
  if (answer == nullptr) {
    auto formatted = format_cfor_clause(clause, width, newline);
    if (!formatted) return std::unexpected(std::move(formatted.error()));
    Answer made;
    made.flag = !formatted->has_value();
    if (*formatted) made.text = std::move(**formatted);
    answer = &keep(key, std::move(made));
  }
  if (answer->flag) return std::optional<std::string_view>();
  return std::optional<std::string_view>(answer->text);
}

}  // namespace tolvo::template_formatter
