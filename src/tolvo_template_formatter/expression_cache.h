// The results of the Python expression provider remembered over the passes of
// one driver run: a pass re-plans the whole text, and most of its expressions
// come back with the text and width the previous pass gave them.
#pragma once

#include <cstdint>
#include <expected>
#include <forward_list>
#include <memory_resource>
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
/// one) is kept once per text and serves every such width. One that it
/// reports as the same for every re-indented text (an expression over lines)
/// is kept once per shape of the text and serves each of them.
///
/// One cache serves one run of the pass driver (or one plan); it is never
/// shared between runs, so that a second run over the same text recomputes
/// everything. Returned views stay valid until the cache is destroyed (a view
/// of the caller's text as long as that text).
///
/// The keys, the kept texts and the table's own nodes are cut from one
/// arena, in the order the run first asks for them, and go with it at once:
/// a page of thousands of distinct expressions keeps them side by side,
/// where each pass reads them again in that order, instead of in thousands
/// of small blocks spread over the heap and freed one by one.
class ExpressionCache {
 public:
  /// `format_python_expression(text, width, newline)`, or none when the
  /// expression is to be kept as written (`FormattedExpression::as_written`).
  /// A name or a chain of attributes of names, written without blanks inside
  /// and with spaces around at most, is answered without the provider or a
  /// lookup: with the view of `text` that leaves the spaces out, as the
  /// provider prints it.
  std::expected<std::optional<std::string_view>, TemplateFormatFailure> format_expression(std::string_view text,
                                                                                          uint64_t width,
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
  // The kinds of query; each has its own answers for the same text.
  enum class Query : char {
    Expression = 'e',
    // An expression by its shape: its text without the blanks that open its
    // lines (`FormattedExpression::same_when_reindented`).
    Shape = 'r',
    Suppressed = 's',
    Cfor = 'f',
  };

  // The kept answer: a formatted text, or whether the query's text is
  // suppressed (a suppression query), is kept as written (an expression) or
  // has no text (a clause kept as written). A kept text is a view of the
  // arena (`keep` copies it there).
  struct Answer {
    std::string_view text;
    bool flag = false;
    uint64_t from_line_width = 0;
  };

  // One answer kept for one width.
  struct WidthAnswer {
    uint64_t width = 0;
    Answer answer;
  };

  // Every answer kept for one query, text and newline: the one that holds
  // at every width whose provider line width is at least its
  // `from_line_width`, and those known for one width only (a list, so that
  // kept answers never move).
  struct Answers {
    std::optional<Answer> any_width;
    std::forward_list<WidthAnswer> exact;
  };

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  // The answers kept for the query, its newline and its text (looked up
  // once per call), or null; `key_` then holds the key.
  Answers* find(Query query, std::string_view text, std::string_view newline);
  // The same for the shape of `text`, a text over lines; `shape_key_` then
  // holds the key.
  Answers* find_shape(std::string_view text, std::string_view newline);
  // `key` emptied, then given its first bytes for the query and the newline.
  static void start_key(std::string& key, Query query, std::string_view newline);
  // The answer of `answers` (which may be null) at `width`, or null.
  const Answer* at_width(const Answers* answers, uint64_t width);
  // Keeps `answer` for `width` in `answers`, or under the key in `key_`
  // when `answers` is null: under every width from its line width on when
  // it holds there, else under `width` alone. Its text, a view of the
  // caller's, is copied into the arena.
  const Answer& keep(Answers* answers, uint64_t width, Answer answer);
  // The answers kept under `key`, made (empty) when there are none.
  Answers& answers_for(std::string_view key);

  std::pmr::monotonic_buffer_resource arena_;  // declared first: it outlives the table
  std::pmr::unordered_map<std::pmr::string, Answers, Hash, std::equal_to<>> answers_{&arena_};
  std::string key_;        // reused for every lookup
  std::string shape_key_;  // reused for every lookup by shape
  uint64_t hits_ = 0;
  uint64_t misses_ = 0;
};

}  // namespace tolvo::template_formatter
