// The lexer core: lines, indentation, blanks, comments, newlines, operators,
// IPython escapes, the end of the source, snapshots and re-lexing.
#include "vesk_python_parser/lexer.h"

#include <array>
#include <bit>

#include "vesk_source_file/byte_search.h"
#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk {
namespace {

// How two indentation levels compare. They compare consistently only when
// both measures order them the same way.
enum class IndentOrder : uint8_t { Less, Equal, Greater, Inconsistent };

// Compares both measures and gives an order only when they agree. Column 8 with 1 character
// against column 8 with 8 characters is Inconsistent: the columns are equal but the character
// counts are not.
IndentOrder compare(Indentation a, Indentation b) {
  if (a.column == b.column && a.character == b.character) return IndentOrder::Equal;
  if (a.column < b.column && a.character < b.character) return IndentOrder::Less;
  if (a.column > b.column && a.character > b.character) return IndentOrder::Greater;
  return IndentOrder::Inconsistent;
}

// False for Inconsistent as well as Greater, so a dedent to an indentation that cannot be ordered
// against the enclosing level ends in an error and not in a Dedent.
bool at_most(Indentation a, Indentation b) {
  const IndentOrder order = compare(a, b);
  return order == IndentOrder::Less || order == IndentOrder::Equal;
}

// The largest length whose end offset still fits in 32 bits; the cursor and token ranges are kept
// as `TextSize`.
constexpr TextSize kMaxSourceLength = 0xFFFFFFFFu;

// What an ASCII byte at the start of a token begins: 1 a name, 2 a name or
// a prefixed string (the letters of string prefixes), 0 something else.
constexpr std::array<uint8_t, 128> kNameStartClass = [] {
  // Zero-filled, so bytes skipped by the loop keep class 0. The table has 128 entries: callers
  // must rule out bytes from 0x80 up before indexing it.
  std::array<uint8_t, 128> table{};
  for (int c = 0; c < 128; ++c) {
    if (!is_ascii_identifier_start(static_cast<char>(c))) continue;
    const bool prefix = c == 'b' || c == 'B' || c == 'f' || c == 'F' || c == 't' || c == 'T' || c == 'u' ||
                        c == 'U' || c == 'r' || c == 'R';
    table[c] = prefix ? 2 : 1;
  }
  return table;
}();

}  // namespace

// Places the cursor without lexing a token. A source that is too long, or a start offset inside a
// multi-byte character, stops the program.
Lexer::Lexer(std::string_view source, TextSize start_offset, Mode mode) : source_(source), mode_(mode) {
  if (source.size() > kMaxSourceLength) stop("Lexer only supports files with a size up to 4GB");
  if (!is_char_boundary(source, start_offset)) stop("assertion failed: source.is_char_boundary(start_offset)");
  cursor_ = start_offset;
  // A byte order mark is skipped only when lexing starts at offset 0. Offsets still count from the
  // beginning of the source, mark included.
  if (start_offset == 0 && starts_with_bom(source)) cursor_ = kBomLength;
  token_start_ = cursor_;
  range_ = TextRange::empty(start_offset);
  // Starting as if one bracket were open makes line breaks non-logical, and the state Other keeps
  // leading blanks from being measured as indentation. `lex_end_of_source` allows for this extra
  // level.
  if (mode == Mode::ParenthesizedExpression) {
    state_ = LexerState::Other;
    nesting_ = 1;
  }
}

// Picks the scanner for the next token. The order matters: literal text of an open interpolated
// string comes first, since blanks belong to it, then dedents still owed, then the indentation of
// a new line, and only then blanks and ordinary tokens.
PyTokenKind Lexer::lex_token() {
  if (!interpolated_strings_.empty()) {
    if (in_interpolated_string_text()) {
      // No kind means there is no text token to return here, and lexing goes on with ordinary
      // tokens.
      if (auto kind = lex_interpolated_string_text()) return *kind;
    }
  } else if (pending_dedent_) {
    if (auto kind = lex_pending_dedent()) return *kind;
  }
  if (state_ == LexerState::LineStart) return lex_line_start();
  // Blanks are scanned only when one (or a continuation) comes next.
  if (const unsigned char c = byte_at(cursor_); c == ' ' || c == '\t' || c == '\f' || c == '\\') {
    if (auto kind = skip_blanks()) return *kind;
  }
  token_start_ = cursor_;
  if (at_end()) return lex_end_of_source();
  // Names that cannot be string prefixes, the most common tokens, go
  // straight to their scanner.
  if (const unsigned char c = source_[cursor_]; c < 0x80 && kNameStartClass[c] == 1) {
    // Does what `lex_first_char` does for class 1: steps over the first byte and sets the state
    // before calling `lex_name`. The two paths must stay in step.
    ++cursor_;
    state_ = LexerState::Other;
    return lex_name(/*non_ascii=*/false);
  }
  return lex_first_char();
}

// Returns one owed Dedent per call, since a line can close several levels. With levels 4 and 8 and
// a line at 0, `lex_line_start` pops 8 and returns the first Dedent; this call pops 4 and returns
// the second; the next finds 0 equal to 0 and returns nothing, so the line's first token follows.
std::optional<PyTokenKind> Lexer::lex_pending_dedent() {
  pending_dedent_ = false;
  token_start_ = cursor_;
  const Indentation pending = pending_indentation_;
  const Indentation top = indentations_.empty() ? Indentation{} : indentations_.back();
  const IndentOrder order = compare(top, pending);
  // Less occurs after a mismatch: with level 4 and a line at 2, level 4 was popped and the error
  // recorded, leaving 0 below 2. Nothing more is owed, so the line is lexed normally.
  if (order == IndentOrder::Less || order == IndentOrder::Equal) return std::nullopt;
  if (order == IndentOrder::Greater) {
    // Set again because further levels may have to be closed by the next call.
    pending_dedent_ = true;
    VESK_ASSERT(!indentations_.empty());
    indentations_.pop_back();
    const Indentation next = indentations_.empty() ? Indentation{} : indentations_.back();
    if (at_most(pending, next)) return PyTokenKind::Dedent;
  }
  return error(LexErrorKind(LexErrorKind::Tag::UnindentMismatch));
}

// Measures the blanks at the start of a line and compares them with the innermost open level. The
// result is an Indent, the first of one or more Dedents, an error, or the line's first token when
// the level is unchanged.
PyTokenKind Lexer::lex_line_start() {
  const TextSize line_start = cursor_;
  token_start_ = line_start;
  Indentation measured;
  // After a continuation inside the indentation, the next line's blanks
  // count only while nothing was counted before it.
  bool counting = true;
  while (!at_end()) {
    const unsigned char c = source_[cursor_];
    if (c == ' ') {
      ++cursor_;
      if (counting) {
        ++measured.column;
        ++measured.character;
      }
    } else if (c == '\t') {
      ++cursor_;
      if (counting) {
        // Tab stops every 2 columns.
        measured.column = (measured.column & ~1u) + 2;
        ++measured.character;
      }
    } else if (c == '\f') {
      ++cursor_;
      // A form feed restarts the measurement: three spaces, a form feed and two spaces measure as
      // 2.
      if (counting) measured = Indentation{};
    } else if (c == '\\') {
      if (auto kind = skip_continuation(line_start)) return *kind;
      if (measured.column != 0 || measured.character != 0) counting = false;
    } else {
      break;
    }
  }
  // Moves the token start past the blanks, so a Dedent or the first token begins after them.
  // Indent and the mismatch error set it back to the line's start to cover the blanks.
  token_start_ = cursor_;
  if (at_end()) return lex_end_of_source();

  const unsigned char c = source_[cursor_];
  // Blank and comment-only lines take no part in indentation.
  if (c == '#' || c == '\n' || c == '\r' || c == '\0') return lex_first_char();

  // Marks the indentation as settled, so the next call does not measure it again, while IPython
  // escapes are still accepted as at the start of a line.
  state_ = LexerState::LineIndented;
  const Indentation top = indentations_.empty() ? Indentation{} : indentations_.back();
  switch (compare(measured, top)) {
    case IndentOrder::Equal:
      return lex_first_char();
    case IndentOrder::Greater:
      indentations_.push_back(measured);
      token_start_ = line_start;
      return PyTokenKind::Indent;
    case IndentOrder::Less: {
      pending_dedent_ = true;
      pending_indentation_ = measured;
      // The stack cannot be empty here: an empty one compares as zero, and nothing measures less
      // than zero.
      indentations_.pop_back();
      const Indentation next = indentations_.empty() ? Indentation{} : indentations_.back();
      if (at_most(measured, next)) return PyTokenKind::Dedent;
      break;
    }
    case IndentOrder::Inconsistent:
      break;
  }
  token_start_ = line_start;
  return error(LexErrorKind(LexErrorKind::Tag::UnindentMismatch));
}

// Skips blanks and line continuations between tokens. Returns a kind only when a continuation
// fails; otherwise the cursor rests on the next token or at the end of the source.
std::optional<PyTokenKind> Lexer::skip_blanks() {
  const TextSize skip_start = cursor_;
  while (!at_end()) {
    const unsigned char c = source_[cursor_];
    if (c == ' ' || c == '\t' || c == '\f') {
      ++cursor_;
    } else if (c == '\\') {
      if (auto kind = skip_continuation(skip_start)) return kind;
    } else {
      break;
    }
  }
  return std::nullopt;
}

// Consumes a backslash and the line break after it, taking a carriage return and line feed pair as
// one break. A backslash before anything else is an error starting at the backslash; a
// continuation with nothing after it is an error starting at `eof_error_start`, where the caller
// began skipping.
std::optional<PyTokenKind> Lexer::skip_continuation(TextSize eof_error_start) {
  const TextSize backslash = cursor_;
  ++cursor_;
  const unsigned char next = byte_at(cursor_);
  if (!at_end() && next == '\n') {
    ++cursor_;
  } else if (!at_end() && next == '\r') {
    ++cursor_;
    if (byte_at(cursor_) == '\n') ++cursor_;
  } else {
    token_start_ = backslash;
    return error(LexErrorKind(LexErrorKind::Tag::MissingNewlineAfterContinuation));
  }
  if (at_end()) {
    token_start_ = eof_error_start;
    return error(LexErrorKind(LexErrorKind::Tag::UnexpectedEof));
  }
  return std::nullopt;
}

// Called repeatedly at the end, giving one token per call: an error for unclosed brackets, a
// Newline if the last line lacks one, a Dedent per open level, then EndOfFile. Each step changes
// the state that led to it, so the next call moves on.
PyTokenKind Lexer::lex_end_of_source() {
  token_start_ = cursor_;
  while (!interpolated_strings_.empty()) {
    const InterpolatedStringContext context = interpolated_strings_.back();
    interpolated_strings_.pop_back();
    // Drops the brackets opened inside the unterminated string, so they are not reported a second
    // time as unclosed brackets.
    nesting_ = context.nesting;
    record_interpolated_string_error(context, InterpolatedStringErrorKind::UnterminatedString,
                                     TextRange::empty(cursor_));
  }
  const uint32_t outer_nesting = mode_ == Mode::ParenthesizedExpression ? 1 : 0;
  if (nesting_ > outer_nesting) {
    // Cleared so that the next call does not report the same brackets again.
    nesting_ = 0;
    return error(LexErrorKind(LexErrorKind::Tag::UnexpectedEof));
  }
  if (state_ == LexerState::AfterEqual || state_ == LexerState::Other) {
    state_ = LexerState::LineStart;
    return PyTokenKind::Newline;
  }
  if (!indentations_.empty()) {
    indentations_.pop_back();
    return PyTokenKind::Dedent;
  }
  return PyTokenKind::EndOfFile;
}

// Dispatches on the first byte, which is consumed before the branches run, so `next` is the byte
// after it. Longer operators are tested before their prefixes: `**=` takes two more bytes, `**`
// one, `*` none.
PyTokenKind Lexer::lex_first_char() {
  using K = PyTokenKind;
  const unsigned char c = source_[cursor_];
  if (c >= 0x80) return lex_non_ascii();
  ++cursor_;
  // Line breaks and comments are handled before the state becomes Other. A comment-only line thus
  // keeps LineStart, and the break after it is non-logical.
  if (c == '\n' || c == '\r') return lex_newline(c);
  if (c == '#') return lex_comment();

  // Kept because the state is overwritten next, while the IPython checks need to know what
  // preceded this character.
  const LexerState before = state_;
  state_ = LexerState::Other;
  if (const uint8_t name_start = kNameStartClass[c]) {
    return name_start == 1 ? lex_name(/*non_ascii=*/false) : lex_name_or_prefixed_string(c);
  }
  if (c >= '0' && c <= '9') return lex_number(c);
  const unsigned char next = byte_at(cursor_);
  // Consumes `n` more bytes and returns `kind`.
  auto take = [this](uint32_t n, K kind) {
    cursor_ += n;
    return kind;
  };
  switch (c) {
    case '"':
    case '\'':
      return lex_string_start(TokenFlags{}, static_cast<char>(c));
    case '.':
      if (next >= '0' && next <= '9') return lex_number(c);
      if (next == '.' && byte_at(cursor_ + 1) == '.') return take(2, K::Ellipsis);
      return K::Dot;
    case '(':
      ++nesting_;
      return K::Lpar;
    case '[':
      ++nesting_;
      return K::Lsqb;
    case '{':
      ++nesting_;
      return K::Lbrace;
    case ')':
      // An unmatched closing bracket leaves the nesting at 0 instead of wrapping the unsigned
      // count. Bracket kinds are not compared here; only the depth is tracked.
      if (nesting_ > 0) --nesting_;
      return K::Rpar;
    case ']':
      if (nesting_ > 0) --nesting_;
      return K::Rsqb;
    case '}':
      if (auto kind = lex_interpolated_string_close_brace()) return *kind;
      if (nesting_ > 0) --nesting_;
      return K::Rbrace;
    case ':':
      // Tested before `:=`, so in a replacement field such as `{x:=5}` a colon that opens the
      // format specifier stays alone and `=5` is left for the specifier.
      if (lex_format_spec_colon()) return K::Colon;
      return next == '=' ? take(1, K::ColonEqual) : K::Colon;
    case '=':
      if (next == '=') return take(1, K::EqEqual);
      // Remembered so that `x = !ls` can be read as an assigned IPython escape; blanks do not
      // change the state, but the next ordinary token does.
      state_ = LexerState::AfterEqual;
      return K::Equal;
    case '!':
      if (ipython_escape_allowed(c, before)) return lex_ipython_escape();
      return next == '=' ? take(1, K::NotEqual) : K::Exclamation;
    case '%':
      if (ipython_escape_allowed(c, before)) return lex_ipython_escape();
      return next == '=' ? take(1, K::PercentEqual) : K::Percent;
    case '&':
      return next == '=' ? take(1, K::AmperEqual) : K::Amper;
    case '|':
      return next == '=' ? take(1, K::VbarEqual) : K::Vbar;
    case '^':
      return next == '=' ? take(1, K::CircumflexEqual) : K::CircumFlex;
    case '+':
      return next == '=' ? take(1, K::PlusEqual) : K::Plus;
    case '@':
      return next == '=' ? take(1, K::AtEqual) : K::At;
    case '-':
      if (next == '=') return take(1, K::MinusEqual);
      return next == '>' ? take(1, K::Rarrow) : K::Minus;
    case '*':
      if (next == '=') return take(1, K::StarEqual);
      if (next == '*') return byte_at(cursor_ + 1) == '=' ? take(2, K::DoubleStarEqual) : take(1, K::DoubleStar);
      return K::Star;
    case '/':
      if (ipython_escape_allowed(c, before)) return lex_ipython_escape();
      if (next == '=') return take(1, K::SlashEqual);
      if (next == '/') return byte_at(cursor_ + 1) == '=' ? take(2, K::DoubleSlashEqual) : take(1, K::DoubleSlash);
      return K::Slash;
    case '<':
      if (next == '<') return byte_at(cursor_ + 1) == '=' ? take(2, K::LeftShiftEqual) : take(1, K::LeftShift);
      return next == '=' ? take(1, K::LessEqual) : K::Less;
    case '>':
      if (next == '>') return byte_at(cursor_ + 1) == '=' ? take(2, K::RightShiftEqual) : take(1, K::RightShift);
      return next == '=' ? take(1, K::GreaterEqual) : K::Greater;
    case ',':
      if (ipython_escape_allowed(c, before)) return lex_ipython_escape();
      return K::Comma;
    case ';':
      if (ipython_escape_allowed(c, before)) return lex_ipython_escape();
      return K::Semi;
    case '?':
      if (ipython_escape_allowed(c, before)) return lex_ipython_escape();
      if (mode_ == Mode::Ipython) return K::Question;
      break;
    case '~':
      return K::Tilde;
    default:
      break;
  }
  return error(LexErrorKind::unexpected_token(c));
}

PyTokenKind Lexer::lex_newline(unsigned char c) {
  if (c == '\r' && byte_at(cursor_) == '\n') ++cursor_;
  // A break ends a statement only outside brackets and after a token that set the state to Other
  // or AfterEqual. In all other cases it is NonLogicalNewline and the state stays.
  if (nesting_ != 0 || state_ == LexerState::LineStart || state_ == LexerState::LineIndented) {
    if (!interpolated_strings_.empty()) {
      InterpolatedStringContext& context = interpolated_strings_.back();
      // A break inside a format specifier closes that specifier. With one brace open and depth 1,
      // the depth drops to 0; 1 is then greater than 0, so the lexer reads expression tokens of
      // the field again.
      if (context.format_spec_depth > 0 && context.open(nesting_) <= context.format_spec_depth)
        --context.format_spec_depth;
    }
    return PyTokenKind::NonLogicalNewline;
  }
  state_ = LexerState::LineStart;
  return PyTokenKind::Newline;
}

PyTokenKind Lexer::lex_comment() {
  // Stops before the line break, which becomes a token of its own.
  cursor_ = static_cast<TextSize>(find_line_break(source_, cursor_, source_.size()));
  return PyTokenKind::Comment;
}

PyTokenKind Lexer::lex_non_ascii() {
  const Utf8Char ch = decode_utf8_at(source_, cursor_, source_.size());
  cursor_ += ch.length;
  if (is_identifier_start(ch.code_point)) {
    state_ = LexerState::Other;
    return lex_name(/*non_ascii=*/true);
  }
  // Unlike other unexpected characters, this one leaves the state as it is.
  return error(LexErrorKind::unexpected_token(ch.code_point));
}

// Decides from the state before the character. Every escape character works at the start of a
// line; `!` and `%` also work right after `=`, but only outside brackets, so the `=` of a keyword
// argument does not start one.
bool Lexer::ipython_escape_allowed(unsigned char c, LexerState before) const {
  if (mode_ != Mode::Ipython) return false;
  const bool line_begin = before == LexerState::LineStart || before == LexerState::LineIndented;
  if (c == '!' || c == '%') return line_begin || (before == LexerState::AfterEqual && nesting_ == 0);
  return line_begin;
}

PyTokenKind Lexer::lex_ipython_escape() {
  while (!at_end()) {
    const unsigned char c = source_[cursor_];
    // The ending break is left for `lex_newline`, which returns Newline because the state is
    // already Other.
    if (c == '\n' || c == '\r' || c == '\0') break;
    ++cursor_;
    if (c == '\\') {
      // An escaped line break continues the command on the next line.
      const unsigned char next = byte_at(cursor_);
      if (next == '\n') {
        ++cursor_;
      } else if (next == '\r') {
        ++cursor_;
        if (byte_at(cursor_) == '\n') ++cursor_;
      }
    }
  }
  return PyTokenKind::IpyEscapeCommand;
}

// Records the error and returns Unknown, so a scanner can report and finish in one return
// statement. Lexing can go on afterwards.
PyTokenKind Lexer::error(LexErrorKind kind, TextRange range) {
  errors_.push_back(LexicalError{std::move(kind), range});
  return PyTokenKind::Unknown;
}

// Looks only at the newest error and removes it only if both kind and range match; otherwise
// nothing happens.
void Lexer::drop_missing_closing_quote(TextRange range) {
  if (!errors_.empty() && errors_.back().kind.tag() == LexErrorKind::Tag::MissingClosingQuote &&
      errors_.back().range == range)
    errors_.pop_back();
}

LexerCheckpoint Lexer::checkpoint() const {
  LexerCheckpoint snapshot;
  checkpoint(snapshot);
  return snapshot;
}

// Fills an existing snapshot, whose vectors can reuse their storage. Errors are saved as a count
// only, since `rewind` just has to cut the list back. Source and mode are not saved, so a snapshot
// fits only the lexer it came from.
void Lexer::checkpoint(LexerCheckpoint& into) const {
  into.cursor = cursor_;
  into.kind = kind_;
  into.range = range_;
  into.flags = flags_;
  into.state = state_;
  into.nesting = nesting_;
  into.pending_dedent = pending_dedent_;
  into.pending_indentation = pending_indentation_;
  into.indentations.assign(indentations_.begin(), indentations_.end());
  into.interpolated_strings.assign(interpolated_strings_.begin(), interpolated_strings_.end());
  into.error_count = errors_.size();
}

void Lexer::rewind(const LexerCheckpoint& checkpoint) {
  // The list must not have shrunk below the saved count since the snapshot; dropped errors cannot
  // be restored.
  VESK_ASSERT(checkpoint.error_count <= errors_.size());
  cursor_ = checkpoint.cursor;
  token_start_ = checkpoint.range.start();
  kind_ = checkpoint.kind;
  range_ = checkpoint.range;
  flags_ = checkpoint.flags;
  state_ = checkpoint.state;
  nesting_ = checkpoint.nesting;
  pending_dedent_ = checkpoint.pending_dedent;
  pending_indentation_ = checkpoint.pending_indentation;
  indentations_.assign(checkpoint.indentations.begin(), checkpoint.indentations.end());
  interpolated_strings_.assign(checkpoint.interpolated_strings.begin(), checkpoint.interpolated_strings.end());
  errors_.erase(errors_.begin() + static_cast<std::ptrdiff_t>(checkpoint.error_count), errors_.end());
}

// Gives up one bracket level so that a line break read as non-logical can be lexed again as the
// end of a statement. Returns true only when the lexer moved back and the current token was
// replaced; the nesting may have been lowered even when it returns false.
bool Lexer::re_lex_logical_token(std::optional<TextSize> non_logical_newline_start) {
  if (nesting_ == 0) return false;
  --nesting_;
  if (!non_logical_newline_start) return false;
  // Line breaks inside a triple-quoted f-string or t-string belong to it.
  if (flags_.intersects(TokenFlags::TRIPLE_QUOTED_STRING) &&
      flags_.intersects(TokenFlags::F_STRING | TokenFlags::T_STRING))
    return false;
  // The closing bracket will be lexed again, and raise the nesting again.
  if (kind_ == PyTokenKind::Rpar || kind_ == PyTokenKind::Rsqb || kind_ == PyTokenKind::Rbrace) ++nesting_;
  const TextSize position = *non_logical_newline_start;
  if (!is_char_boundary(source_, position)) stop("assertion failed: source.is_char_boundary(position)");
  cursor_ = position;
  // With LineStart or LineIndented, `lex_newline` would call the break non-logical even at nesting
  // 0.
  state_ = LexerState::Other;
  next_token();
  return true;
}

// Estimates one token per eight bytes, rounded down to a power of two: 10000 bytes give 1250,
// hence 1024. Below 1024 bytes it returns 0, so nothing is reserved up front on its account.
size_t initial_token_capacity(size_t remaining) {
  if (remaining < 1024) return 0;
  return std::bit_floor(remaining / 8);
}

}  // namespace vesk
