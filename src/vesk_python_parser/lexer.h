// The Python lexer: source text to tokens, one token per call, on demand.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_python_ast/token.h"
#include "vesk_python_parser/interpolated_string.h"
#include "vesk_python_parser/lex_error.h"
#include "vesk_python_parser/mode.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// Where the lexer stands in a logical line.
enum class LexerState : uint8_t {
  /// At the start of a physical line whose indentation is not measured yet.
  LineStart = 0,
  /// After a line's indentation was measured, before its first token.
  LineIndented = 1,
  /// Right after an `Equal` token.
  AfterEqual = 2,
  /// Anywhere else in a logical line.
  Other = 3,
};

/// The blanks before a line's first character, counted two ways: `character`
/// counts blank characters; `column` adds 1 per space and moves a tab to the
/// next multiple of 2. A form feed resets both.
struct Indentation {
  uint32_t column = 0;
  uint32_t character = 0;

  friend bool operator==(Indentation, Indentation) = default;
};

/// A snapshot of everything `Lexer::rewind` restores. Owns copies of the
/// lexer's two stacks; reuse one object for repeated snapshots to keep their
/// capacity (see `Lexer::checkpoint(LexerCheckpoint&)`).
struct LexerCheckpoint {
  TextSize cursor = 0;
  PyTokenKind kind = PyTokenKind::EndOfFile;
  TextRange range;
  TokenFlags flags;
  LexerState state = LexerState::LineStart;
  uint32_t nesting = 0;
  bool pending_dedent = false;
  Indentation pending_indentation;
  std::vector<Indentation> indentations;
  std::vector<InterpolatedStringContext> interpolated_strings;
  size_t error_count = 0;
};

/// Turns Python source into tokens. It never stops at bad input: every
/// malformed piece becomes a `LexicalError` in `errors()` and, as a rule, an
/// `Unknown` token, and lexing goes on. The lexer borrows the source, which
/// must outlive it, and copies no token text: tokens are ranges.
///
/// After `next_token` the current token (kind, range, flags) is available
/// until the next call. Before the first call the current token is an empty
/// `EndOfFile` at the start offset.
///
/// The parser drives it through its token source and may
///  - snapshot and restore it (`checkpoint`, `rewind`) for lookahead and
///    speculative parses;
///  - re-lex after an unclosed bracket (`re_lex_logical_token`);
///  - repair the two broken-input cases of f-string and t-string fields
///    (`re_lex_string_token_in_interpolation_element`,
///    `re_lex_raw_string_as_conversion`).
class Lexer {
 public:
  /// A lexer over `source` from `start_offset` in `mode`.
  ///
  /// Stops with "Lexer only supports files with a size up to 4GB" when the
  /// source does not fit 32-bit offsets, and when `start_offset` lies outside
  /// the text or inside a character. At offset 0 a byte-order mark (U+FEFF)
  /// is skipped. In `ParenthesizedExpression` mode the lexer starts inside
  /// one open bracket (state `Other`, nesting 1), otherwise at a line start.
  Lexer(std::string_view source, TextSize start_offset, Mode mode);

  /// Forms the next token, makes it current and returns its kind. After
  /// `EndOfFile` it keeps returning `EndOfFile`.
  PyTokenKind next_token() {
    flags_ = TokenFlags{};
    kind_ = lex_token();
    range_ = TextRange(token_start_, cursor_);
    return kind_;
  }

  PyTokenKind current_kind() const { return kind_; }
  TextRange current_range() const { return range_; }
  TokenFlags current_flags() const { return flags_; }
  /// The current token as the token list records it.
  PyToken current_token() const { return PyToken{range_, flags_, kind_}; }

  /// Brackets `(`, `[`, `{` opened and not yet closed (never below 0).
  uint32_t nesting() const { return nesting_; }

  /// The indentation levels above the bottom level (0, 0), innermost last.
  const std::vector<Indentation>& indentations() const { return indentations_; }
  /// The open f-strings and t-strings, innermost last.
  const std::vector<InterpolatedStringContext>& interpolated_strings() const { return interpolated_strings_; }

  /// The errors found so far, in the order found.
  const std::vector<LexicalError>& errors() const { return errors_; }
  /// Hands the error list over to the caller and leaves it empty.
  std::vector<LexicalError> take_errors() { return std::move(errors_); }

  /// A snapshot of the lexer's state and the length of its error list.
  LexerCheckpoint checkpoint() const;
  /// The same snapshot written into `into`, reusing its stacks' capacity, so
  /// that repeated lookahead allocates nothing once warmed up.
  void checkpoint(LexerCheckpoint& into) const;
  /// Restores a snapshot taken from this lexer; errors recorded since are
  /// dropped.
  void rewind(const LexerCheckpoint& checkpoint);

  /// The lexer half of re-lexing a logical line whose bracket was never
  /// closed. Lowers the nesting by one (when above 0). Then, when
  /// `non_logical_newline_start` is given, the current token is not part of a
  /// triple-quoted f-string or t-string, and the cursor is to move back:
  /// restores the nesting for a current closing bracket, moves the cursor to
  /// that newline, sets state `Other` and lexes the next token from there
  /// (a `Newline` when no bracket is left open). Returns whether it re-lexed;
  /// the caller then drops its recorded tokens from that newline on.
  /// Stops when the position is not on a character boundary.
  bool re_lex_logical_token(std::optional<TextSize> non_logical_newline_start);

  /// Repairs `f'{x'` at the end of a line: when an f-string or t-string is
  /// open, and the current token is an unclosed, unprefixed `String` with the
  /// innermost string's quote and triple quoting, followed on its line only
  /// by blanks (up to a line break, `#` or the end), the token is in fact the
  /// string's closing quote. It becomes the end token of `kind` (no flags,
  /// covering the quote), its `MissingClosingQuote` error (the last one, with
  /// exactly the token's range) is dropped, the innermost string is popped
  /// with its saved nesting, and lexing resumes after the quote. Otherwise
  /// nothing changes. Returns whether it repaired.
  bool re_lex_string_token_in_interpolation_element(InterpolatedStringKind kind);

  /// Repairs `!r'...` in a replacement field, where the conversion letter and
  /// the following quote were lexed as an unclosed raw string: when the
  /// current token is an unclosed `String` whose only prefix is a lower-case
  /// `r`, it becomes a one-byte `Name` without flags, its
  /// `MissingClosingQuote` error (the last one, with exactly the token's
  /// range) is dropped, and lexing resumes after the `r`. Otherwise nothing
  /// changes. Returns whether it repaired.
  bool re_lex_raw_string_as_conversion();

 private:
  // The steps of `next_token`; each returns the token's kind and leaves the
  // token between `token_start_` and `cursor_` (lexer.cpp).
  PyTokenKind lex_token();
  std::optional<PyTokenKind> lex_pending_dedent();
  PyTokenKind lex_line_start();
  std::optional<PyTokenKind> skip_blanks();
  std::optional<PyTokenKind> skip_continuation(TextSize eof_error_start);
  PyTokenKind lex_end_of_source();
  PyTokenKind lex_first_char();
  PyTokenKind lex_newline(unsigned char c);
  PyTokenKind lex_comment();
  PyTokenKind lex_non_ascii();
  bool ipython_escape_allowed(unsigned char c, LexerState before) const;
  PyTokenKind lex_ipython_escape();

  // Names, numbers and plain strings (lexer_literals.cpp).
  PyTokenKind lex_name_or_prefixed_string(unsigned char first);
  PyTokenKind lex_name(bool non_ascii);
  PyTokenKind lex_number(unsigned char first);
  PyTokenKind lex_string_start(TokenFlags prefix, char quote);
  PyTokenKind lex_plain_string(char quote);

  // f-strings and t-strings (lexer_interpolated_string.cpp).
  PyTokenKind lex_interpolated_string_start(char quote);
  bool in_interpolated_string_text() const;
  std::optional<PyTokenKind> lex_interpolated_string_text();
  bool lex_format_spec_colon();
  std::optional<PyTokenKind> lex_interpolated_string_close_brace();
  void record_interpolated_string_error(const InterpolatedStringContext& context,
                                        InterpolatedStringErrorKind kind, TextRange range);

  // Records an error and returns `Unknown`.
  PyTokenKind error(LexErrorKind kind, TextRange range);
  // Records an error ranged over the current token and returns `Unknown`.
  PyTokenKind error(LexErrorKind kind) { return error(std::move(kind), TextRange(token_start_, cursor_)); }
  // Drops the last error when it is `MissingClosingQuote` over `range`.
  void drop_missing_closing_quote(TextRange range);

  unsigned char byte_at(TextSize offset) const {
    return offset < source_.size() ? static_cast<unsigned char>(source_[offset]) : 0;
  }
  bool at_end() const { return cursor_ >= source_.size(); }

  std::string_view source_;
  Mode mode_;
  // Position of the next character to read.
  TextSize cursor_ = 0;
  // Start of the token being formed.
  TextSize token_start_ = 0;

  PyTokenKind kind_ = PyTokenKind::EndOfFile;
  TextRange range_;
  TokenFlags flags_;

  LexerState state_ = LexerState::LineStart;
  uint32_t nesting_ = 0;
  // Levels above the bottom (0, 0), which is never stored.
  std::vector<Indentation> indentations_;
  // Set while a dedent to `pending_indentation_` is emitted one `Dedent` at a
  // time.
  bool pending_dedent_ = false;
  Indentation pending_indentation_;
  std::vector<InterpolatedStringContext> interpolated_strings_;
  std::vector<LexicalError> errors_;
};

/// The room the parser's token list starts with for a source whose text from
/// the start offset on is `remaining` bytes long: the largest power of two
/// not above `remaining` / 8 for sources of at least 1024 bytes, 0 for
/// shorter ones (they grow the list on demand).
size_t initial_token_capacity(size_t remaining);

}  // namespace vesk
