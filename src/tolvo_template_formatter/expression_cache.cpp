// The provider's answers kept over the passes of one run.
#include "tolvo_template_formatter/expression_cache.h"

#include <cstring>
#include <utility>

#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/python_provider.h"

namespace tolvo::template_formatter {

ExpressionCache::Answers* ExpressionCache::find(Query query, std::string_view text, std::string_view newline) {
  key_.clear();
  key_.push_back(static_cast<char>(query));
  // The newline is "\n", "\r\n" or "\r": its length and first byte tell them apart.
  key_.push_back(static_cast<char>(newline.size()));
  key_.push_back(newline.empty() ? '\0' : newline.front());
  key_.append(text);
  const auto found = answers_.find(std::string_view(key_));
  return found == answers_.end() ? nullptr : &found->second;
}

const ExpressionCache::Answer* ExpressionCache::at_width(const Answers* answers, uint64_t width) {
  if (answers == nullptr) return nullptr;
  const Answer* answer = nullptr;
  if (answers->any_width && provider_line_width(width) >= answers->any_width->from_line_width) {
    answer = &*answers->any_width;
  } else {
    for (const WidthAnswer& kept : answers->exact)
      if (kept.width == width) answer = &kept.answer;
  }
  if (answer != nullptr) ++hits_;
  return answer;
}

// `key_` still holds the key of the `find` before: the provider calls in
// between do not use this cache.
const ExpressionCache::Answer& ExpressionCache::keep(Answers* answers, uint64_t width, Answer answer) {
  ++misses_;
  if (answers == nullptr) answers = &answers_.try_emplace(key_).first->second;
  if (answer.from_line_width == FormattedExpression::kExactWidth) {
    answers->exact.push_front({width, std::move(answer)});
    return answers->exact.front().answer;
  }
  // An answer kept for a wider line is the same text (both fit flat); it
  // now serves from the narrower line width.
  if (!answers->any_width || answer.from_line_width < answers->any_width->from_line_width)
    answers->any_width = std::move(answer);
  return *answers->any_width;
}

std::expected<std::string_view, TemplateFormatFailure> ExpressionCache::format_expression(std::string_view text,
                                                                                          uint64_t width,
                                                                                          std::string_view newline) {
  Answers* answers = find(Query::Expression, text, newline);
  if (const Answer* known = at_width(answers, width)) return std::string_view(known->text);
  auto formatted = format_python_expression_measured(text, width, newline);
  if (!formatted) {
    ++misses_;
    return std::unexpected(std::move(formatted.error()));
  }
  return std::string_view(
      keep(answers, width, Answer{std::move(formatted->text), false, formatted->same_from_line_width}).text);
}

bool ExpressionCache::is_suppressed(std::string_view text) {
  // Every comment starts with "#": most texts are answered without a lookup.
  if (text.find('#') == std::string_view::npos) return false;
  Answers* answers = find(Query::Suppressed, text, "");
  if (answers != nullptr && answers->any_width) {
    ++hits_;
    return answers->any_width->flag;
  }
  // Holds at every width.
  return keep(answers, 0, Answer{std::string(), is_expression_suppressed(text), 0}).flag;
}

std::expected<std::optional<std::string_view>, TemplateFormatFailure> ExpressionCache::format_cfor(
    std::string_view clause, uint64_t width, std::string_view newline) {
  Answers* answers = find(Query::Cfor, clause, newline);
  const Answer* answer = at_width(answers, width);
  if (answer == nullptr) {
    auto formatted = format_cfor_clause_measured(clause, width, newline);
    if (!formatted) {
      ++misses_;
      return std::unexpected(std::move(formatted.error()));
    }
    Answer made;
    made.flag = !formatted->clause.has_value();
    if (formatted->clause) made.text = std::move(*formatted->clause);
    made.from_line_width = formatted->same_from_line_width;
    answer = &keep(answers, width, std::move(made));
  }
  if (answer->flag) return std::optional<std::string_view>();
  return std::optional<std::string_view>(answer->text);
}

}  // namespace tolvo::template_formatter
