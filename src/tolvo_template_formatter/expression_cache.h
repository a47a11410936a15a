// The results of the Python expression provider remembered over the passes of
// one driver run: a pass re-plans the whole text, and most of its expressions
// come back with the text and width the previous pass gave them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tolvo_template_formatter/failure.h"

namespace tolvo::template_formatter {

/// Remembers `format_python_expression`, `is_expression_suppressed` and
/// `format_cfor_clause` by their arguments. Each is a function of its
/// arguments alone, so an answer from the cache is the answer a call would
/// give. Failures are not kept: a failure ends the pass that met it.
///
/// An answer that the provider reports as holding at every width from some
/// line width on (an expression printed on one line that fits, a suppressed
/// one) is kept once per text and serves every such width.
///
/// One cache serves one run of the pass driver (or one plan); it is never
/// shared between runs, so that a second run over the same text recomputes
/// everything. Returned views stay valid until the cache is destroyed.
class ExpressionCache {
 public:
  /// `format_python_expression(text, width, newline)`.
  std::expected<std::string_view, TemplateFormatFailure> format_expression(std::string_view text, uint64_t width,
                                                                           std::string_view newline);

  /// `is_expression_suppressed(text)`.
  bool is_suppressed(std::string_view text);

  /// `format_cfor_clause(clause, width, newline)`: the clause's text, or none
  /// when it is suppressed.
  std::expected<std::optional<std::string_view>, TemplateFormatFailure> format_cfor(std::string_view clause,
                                                                                    uint64_t width,
                                                                                    std::string_view newline);

  /// Calls answered from the cache and calls computed, over the cache's life.
  uint64_t hits() const { return hits_; }
  uint64_t misses() const { return misses_; }

 private:
  // A query with a width is kept under its width (lower case) or, when its
  // answer holds over a range of widths, under none (upper case).
  enum class Query : char {
    Expression = 'e',
    ExpressionAnyWidth = 'E',
    Suppressed = 's',
    Cfor = 'f',
    CforAnyWidth = 'F',
  };

  // The kept answer: a formatted text, or whether the query's text is
  // suppressed (an expression) or has no text (a suppressed clause); kept
  // under no width, it holds at every width whose provider line width is at
  // least `from_line_width`.
  struct Answer {
    std::string text;
    bool flag = false;
    uint64_t from_line_width = 0;
  };

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  // Fills `key_` with the query, its width and newline, then the text.
  std::string_view key_of(Query query, std::string_view text, uint64_t width, std::string_view newline);
  const Answer* find(std::string_view key);
  const Answer& keep(std::string_view key, Answer answer);
  // The answer to `query` at `width` kept under no width, or null.
  const Answer* find_any_width(Query query, std::string_view text, uint64_t width, std::string_view newline);
  // Keeps `answer` under no width when it holds from a line width on, else
  // under `width`.
  const Answer& keep_measured(Query exact, Query any_width, std::string_view text, uint64_t width,
                              std::string_view newline, Answer answer);

  std::unordered_map<std::string, Answer, Hash, std::equal_to<>> answers_;
  std::string key_;  // reused for every lookup
  uint64_t hits_ = 0;
  uint64_t misses_ = 0;
};

}  // namespace tolvo::template_formatter
