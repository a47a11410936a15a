// SimpleTokenizer: the light forward and backward tokenizer for the text
// between syntax-tree nodes, and the questions answered with it.
//
// It knows only what can appear between nodes: blanks, line breaks, line
// continuations, comments, brackets, punctuation, operators, keywords and
// names. At anything else (numbers, strings, unknown characters) it yields one
// `Other` token and then gives up: the next step yields one `Bogus` token for
// all the rest. It allocates nothing and copies no text.
//
// Offsets handed to these functions must lie on character boundaries of the
// source and not after its end, and the source length must fit in 32 bits;
// anything else stops the call (callers pass node ranges, which always do).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vesk_python_trivia/simple_token.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// A tokenizer over a range of one source, stepping forward from the range's
/// start or backwards from its end; a small value, copied freely. The source
/// text and the comment ranges are borrowed and must outlive it.
///
/// Forward and backward steps share the unconsumed part of the range: tokens
/// taken from either end are not seen again from the other.
class SimpleTokenizer {
 public:
  /// The forward step: the next token from the start of the unconsumed part,
  /// or none at the end of the range. The token's range runs from the offset
  /// before the step to the offset after it; only a `Bogus` token reaches
  /// past the range, to the end of the source.
  std::optional<SimpleToken> next_simple_token() {
    if (front_ >= back_) return std::nullopt;
    TextSize start = front_;
    SimpleTokenKind kind = step_forward();
    return SimpleToken{kind, TextRange(start, kind == SimpleTokenKind::Bogus ? bogus_end() : front_)};
  }

  /// The backward step: the token that ends at the end of the unconsumed
  /// part, or none once it reaches the range start. Comments are recognised
  /// only through the comment ranges given to `simple_tokenizer_up_to`; a
  /// backward `Bogus` token runs from offset 0 of the source.
  std::optional<SimpleToken> next_simple_token_back() {
    if (front_ >= back_) return std::nullopt;
    TextSize end = back_;
    TextRange comment;
    SimpleTokenKind kind = step_backward(comment);
    if (kind == SimpleTokenKind::Comment) return SimpleToken{kind, comment};
    return SimpleToken{kind, TextRange(kind == SimpleTokenKind::Bogus ? 0 : back_, end)};
  }

 private:
  SimpleTokenizer(std::string_view source, TextRange range, std::span<const TextRange> back_comments)
      : source_(source), front_(range.start()), back_(range.end()), back_comments_(back_comments) {}

  friend SimpleTokenizer simple_tokenizer_new(std::string_view source, TextRange range);
  friend SimpleTokenizer simple_tokenizer_starts_at(TextSize offset, std::string_view source);
  friend SimpleTokenizer simple_tokenizer_up_to(TextSize offset, std::string_view source,
                                                std::span<const TextRange> comment_ranges);

  // The steps proper, out of line; the public steps wrap their results so
  // that callers build the token in registers. Each consumes one token and
  // returns its kind; the token spans the consumed text, except that `Bogus`
  // reaches the end of the source (forward) or offset 0 (backward), and a
  // backward `Comment` has the range stored into `comment`.
  SimpleTokenKind step_forward();
  SimpleTokenKind step_backward(TextRange& comment);
  TextSize bogus_end() const { return static_cast<TextSize>(source_.size()); }

  SimpleTokenKind lex_forward(TextSize& pos);
  SimpleTokenKind lex_backward(TextSize& pos);
  SimpleTokenKind lex_operator_run_backward(TextSize& pos);

  std::string_view source_;
  TextSize front_;  // Start of the unconsumed part of the range.
  TextSize back_;   // End of the unconsumed part of the range.
  bool bogus_ = false;  // Set after an `Other` token: the next step is `Bogus`.
  // The comments that may still lie before `back_`, sorted; consumed from the
  // back by the backward step.
  std::span<const TextRange> back_comments_;
};

/// A forward tokenizer over `range` of `source`. Stops unless both ends of
/// `range` are character boundaries of `source`.
SimpleTokenizer simple_tokenizer_new(std::string_view source, TextRange range);

/// A forward tokenizer from `offset` to the end of `source`.
SimpleTokenizer simple_tokenizer_starts_at(TextSize offset, std::string_view source);

/// A backward tokenizer over the range from offset 0 to `offset`.
/// `comment_ranges` are the sorted ranges of all comments of `source` (as
/// collected from the lexer's tokens); the tokenizer keeps those that start
/// before `offset`, found by binary search.
SimpleTokenizer simple_tokenizer_up_to(TextSize offset, std::string_view source,
                                       std::span<const TextRange> comment_ranges);

/// The first token at or after `offset` that is not trivia (it may be
/// `Other`), or none when only trivia follows.
std::optional<SimpleToken> first_non_trivia_token(TextSize offset, std::string_view source);

/// The first token of `range` that is neither trivia nor `RParen`. Stops with
/// "Expected a token" when the range holds none.
SimpleToken only_token_in_range(TextRange range, std::string_view source);

/// The number of line breaks after `offset` once an end-of-line comment is
/// passed, the empty lines that follow included: 0 when the first token after
/// `offset` other than a comment, blanks or a continuation is not a line
/// break; otherwise the number of consecutive line breaks (blanks between
/// them skipped) up to the next other token or the end of the source.
uint32_t lines_after_trailing_comment(TextSize offset, std::string_view source);

}  // namespace vesk
