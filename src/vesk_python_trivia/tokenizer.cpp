// The forward and backward steps of the trivia tokenizer and the helpers
// built on it.
#include "vesk_python_trivia/tokenizer.h"

#include <algorithm>
#include <limits>

#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_source_file/char_boundary.h"
#include "vesk_source_file/line_ranges.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = SimpleTokenKind;

void check_source_length(std::string_view source) {
  if (source.size() > std::numeric_limits<TextSize>::max()) [[unlikely]]
    stop("called `Result::unwrap()` on an `Err` value");
}

// The keyword kind of an ASCII word, or `Name`. `case` is here although it is
// a soft keyword like `match` and `type`: the formatter finds case headers by
// this kind.
SimpleTokenKind keyword_or_name(std::string_view word) {
  switch (word.size()) {
    case 2:
      if (word == "as") return K::As;
      if (word == "if") return K::If;
      if (word == "in") return K::In;
      if (word == "is") return K::Is;
      if (word == "or") return K::Or;
      break;
    case 3:
      if (word == "and") return K::And;
      if (word == "def") return K::Def;
      if (word == "del") return K::Del;
      if (word == "for") return K::For;
      if (word == "not") return K::Not;
      if (word == "try") return K::Try;
      break;
    case 4:
      if (word == "case") return K::Case;
      if (word == "elif") return K::Elif;
      if (word == "else") return K::Else;
      if (word == "from") return K::From;
      if (word == "lazy") return K::Lazy;
      if (word == "pass") return K::Pass;
      if (word == "type") return K::Type;
      if (word == "with") return K::With;
      break;
    case 5:
      if (word == "async") return K::Async;
      if (word == "await") return K::Await;
      if (word == "break") return K::Break;
      if (word == "class") return K::Class;
      if (word == "match") return K::Match;
      if (word == "raise") return K::Raise;
      if (word == "while") return K::While;
      if (word == "yield") return K::Yield;
      break;
    case 6:
      if (word == "assert") return K::Assert;
      if (word == "except") return K::Except;
      if (word == "global") return K::Global;
      if (word == "import") return K::Import;
      if (word == "lambda") return K::Lambda;
      if (word == "return") return K::Return;
      break;
    case 7:
      if (word == "finally") return K::Finally;
      break;
    case 8:
      if (word == "continue") return K::Continue;
      if (word == "nonlocal") return K::Nonlocal;
      break;
  }
  return K::Name;
}

// Whether `word` is a string prefix: one of b f r t u (either case), or r/R
// with one of b f t (either case), in either order.
bool is_string_prefix(std::string_view word) {
  auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  if (word.size() == 1) {
    switch (lower(word[0])) {
      case 'b': case 'f': case 'r': case 't': case 'u': return true;
      default: return false;
    }
  }
  if (word.size() != 2) return false;
  char a = lower(word[0]), b = lower(word[1]);
  auto other = [](char c) { return c == 'b' || c == 'f' || c == 't'; };
  return (a == 'r' && other(b)) || (other(a) && b == 'r');
}

// The characters that join a run of operator characters read backwards.
bool is_operator_char(char c) {
  switch (c) {
    case '!': case '%': case '&': case '*': case '+': case '-': case '.': case '/':
    case ':': case '<': case '=': case '>': case '@': case '^': case '|': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

SimpleTokenizer simple_tokenizer_new(std::string_view source, TextRange range) {
  check_source_length(source);
  VESK_ASSERT(is_char_boundary(source, range.start()));
  VESK_ASSERT(is_char_boundary(source, range.end()));
  return SimpleTokenizer(source, range, {});
}

SimpleTokenizer simple_tokenizer_starts_at(TextSize offset, std::string_view source) {
  check_source_length(source);
  VESK_ASSERT(is_char_boundary(source, offset));
  return SimpleTokenizer(source, TextRange(offset, static_cast<TextSize>(source.size())), {});
}

SimpleTokenizer simple_tokenizer_up_to(TextSize offset, std::string_view source,
                                       std::span<const TextRange> comment_ranges) {
  check_source_length(source);
  VESK_ASSERT(is_char_boundary(source, offset));
  // A comment that starts at `offset` lies wholly after it, so only comments
  // starting before it are kept.
  auto kept_end = std::partition_point(comment_ranges.begin(), comment_ranges.end(),
                                       [offset](TextRange comment) { return comment.start() < offset; });
  return SimpleTokenizer(source, TextRange(0, offset), comment_ranges.first(kept_end - comment_ranges.begin()));
}

SimpleTokenKind SimpleTokenizer::step_forward() {
  if (bogus_) {
    front_ = back_;
    return K::Bogus;
  }
  TextSize end = front_;
  SimpleTokenKind kind = lex_forward(end);
  front_ = end;
  if (kind == K::Other) bogus_ = true;
  return kind;
}

// Reads one token forward from `pos` (< back_), moving `pos` to its end.
SimpleTokenKind SimpleTokenizer::lex_forward(TextSize& pos) {
  const std::string_view s = source_;
  const TextSize limit = back_;
  // The character at `i`, or NUL past the range (no rule looks for NUL).
  auto at = [&](TextSize i) -> char { return i < limit ? s[i] : '\0'; };
  // `single`, or `with_equal` when `=` follows (and is taken).
  auto or_equal = [&](SimpleTokenKind single, SimpleTokenKind with_equal) {
    if (at(pos) == '=') {
      ++pos;
      return with_equal;
    }
    return single;
  };

  char c = s[pos];
  if (static_cast<unsigned char>(c) >= 0x80 || is_ascii_identifier_start(c)) {
    TextSize start = pos;
    Utf8Char first = decode_utf8_at(s, pos, limit);
    pos += first.length;
    if (!is_identifier_start(first.code_point)) return K::Other;
    while (pos < limit) {
      char next = s[pos];
      if (static_cast<unsigned char>(next) < 0x80) {
        if (!is_ascii_identifier_continue(next)) break;
        ++pos;
        continue;
      }
      Utf8Char ch = decode_utf8_at(s, pos, limit);
      if (!is_identifier_continue(ch.code_point)) break;
      pos += ch.length;
    }
    std::string_view word = s.substr(start, pos - start);
    SimpleTokenKind kind = keyword_or_name(word);
    // The tokenizer does not read strings: a prefix followed by its quote
    // gives up here.
    if (kind == K::Name && (at(pos) == '\'' || at(pos) == '"') && is_string_prefix(word)) return K::Other;
    return kind;
  }

  ++pos;
  switch (c) {
    case ' ':
    case '\t':
    case '\f':
      while (pos < limit && is_python_whitespace(s[pos])) ++pos;
      return K::Whitespace;
    case '\n':
      return K::Newline;
    case '\r':
      if (at(pos) == '\n') ++pos;
      return K::Newline;
    case '#':
      pos = static_cast<TextSize>(find_line_break(s.substr(0, limit), pos));
      return K::Comment;
    case '\\': return K::Continuation;
    case '(': return K::LParen;
    case ')': return K::RParen;
    case '{': return K::LBrace;
    case '}': return K::RBrace;
    case '[': return K::LBracket;
    case ']': return K::RBracket;
    case ',': return K::Comma;
    case ';': return K::Semi;
    case '~': return K::Tilde;
    case '!':
      if (at(pos) == '=') {
        ++pos;
        return K::NotEqual;
      }
      return K::Other;
    case '.':
      if (at(pos) == '.' && at(pos + 1) == '.') {
        pos += 2;
        return K::Ellipsis;
      }
      return K::Dot;
    case '%': return or_equal(K::Percent, K::PercentEqual);
    case '&': return or_equal(K::Ampersand, K::AmperEqual);
    case '+': return or_equal(K::Plus, K::PlusEqual);
    case ':': return or_equal(K::Colon, K::ColonEqual);
    case '=': return or_equal(K::Equals, K::EqEqual);
    case '@': return or_equal(K::At, K::AtEqual);
    case '^': return or_equal(K::Circumflex, K::CircumflexEqual);
    case '|': return or_equal(K::Vbar, K::VbarEqual);
    case '*':
      if (at(pos) == '*') {
        ++pos;
        return or_equal(K::DoubleStar, K::DoubleStarEqual);
      }
      return or_equal(K::Star, K::StarEqual);
    case '/':
      if (at(pos) == '/') {
        ++pos;
        return or_equal(K::DoubleSlash, K::DoubleSlashEqual);
      }
      return or_equal(K::Slash, K::SlashEqual);
    case '-':
      if (at(pos) == '>') {
        ++pos;
        return K::RArrow;
      }
      return or_equal(K::Minus, K::MinusEqual);
    case '<':
      if (at(pos) == '<') {
        ++pos;
        return or_equal(K::LeftShift, K::LeftShiftEqual);
      }
      return or_equal(K::Less, K::LessEqual);
    case '>':
      if (at(pos) == '>') {
        ++pos;
        return or_equal(K::RightShift, K::RightShiftEqual);
      }
      return or_equal(K::Greater, K::GreaterEqual);
    default:
      return K::Other;
  }
}

SimpleTokenKind SimpleTokenizer::step_backward(TextRange& comment) {
  if (bogus_) {
    back_ = front_;
    return K::Bogus;
  }
  // Comments that start at or after the end position lie wholly after it.
  while (!back_comments_.empty() && back_comments_.back().start() >= back_)
    back_comments_ = back_comments_.first(back_comments_.size() - 1);
  if (!back_comments_.empty() && back_comments_.back().end() >= back_) {
    comment = back_comments_.back();
    back_comments_ = back_comments_.first(back_comments_.size() - 1);
    back_ = std::max(comment.start(), front_);
    return K::Comment;
  }
  TextSize start = back_;
  SimpleTokenKind kind = lex_backward(start);
  back_ = start;
  if (kind == K::Other) bogus_ = true;
  return kind;
}

// Reads one token backwards from `pos` (> front_), moving `pos` to its start.
SimpleTokenKind SimpleTokenizer::lex_backward(TextSize& pos) {
  const std::string_view s = source_;
  char c = s[pos - 1];
  switch (c) {
    case ' ':
    case '\t':
    case '\f':
      while (pos > front_ && is_python_whitespace(s[pos - 1])) --pos;
      return K::Whitespace;
    case '\n':
      --pos;
      if (pos > front_ && s[pos - 1] == '\r') --pos;
      return K::Newline;
    case '\r':
      --pos;
      return K::Newline;
    case '!': case '*': case '.': case '/': case '<': case '=': case '>': case '@':
      return lex_operator_run_backward(pos);
    default:
      break;
  }
  // These characters end no longer operator when read backwards.
  SimpleTokenKind single = K::EndOfFile;
  switch (c) {
    case '%': single = K::Percent; break;
    case '&': single = K::Ampersand; break;
    case '(': single = K::LParen; break;
    case ')': single = K::RParen; break;
    case '+': single = K::Plus; break;
    case ',': single = K::Comma; break;
    case '-': single = K::Minus; break;
    case ':': single = K::Colon; break;
    case ';': single = K::Semi; break;
    case '[': single = K::LBracket; break;
    case '\\': single = K::Continuation; break;
    case ']': single = K::RBracket; break;
    case '^': single = K::Circumflex; break;
    case '{': single = K::LBrace; break;
    case '|': single = K::Vbar; break;
    case '}': single = K::RBrace; break;
    case '~': single = K::Tilde; break;
    default: break;
  }
  if (single != K::EndOfFile) {
    --pos;
    return single;
  }

  Utf8Char last = decode_utf8_before(s, front_, pos);
  if (!is_identifier_continue(last.code_point)) {
    pos -= last.length;
    return K::Other;
  }
  TextSize run_end = pos;
  pos -= last.length;
  while (pos > front_) {
    char prev = s[pos - 1];
    if (static_cast<unsigned char>(prev) < 0x80) {
      if (!is_ascii_identifier_continue(prev)) break;
      --pos;
      continue;
    }
    Utf8Char ch = decode_utf8_before(s, front_, pos);
    if (!is_identifier_continue(ch.code_point)) break;
    pos -= ch.length;
  }
  if (is_identifier_start(decode_utf8_at(s, pos, run_end).code_point))
    return keyword_or_name(s.substr(pos, run_end - pos));
  // A run that does not start like a name (a number): give up on its last
  // character.
  pos = run_end - last.length;
  return K::Other;
}

// Reads the operator that ends at `pos` (> front_), whose last character is one
// of ! * . / < = > @: the run of operator characters before `pos` is tokenized
// forward and its last token taken, so `**=` gives DoubleStarEqual and `->`
// RArrow. A run that does not tokenize (a lone `!`) gives `Other` for its last
// character.
SimpleTokenKind SimpleTokenizer::lex_operator_run_backward(TextSize& pos) {
  TextSize run_end = pos;
  TextSize run_start = pos;
  while (run_start > front_ && is_operator_char(source_[run_start - 1])) --run_start;
  SimpleTokenizer run(source_, TextRange(run_start, run_end), {});
  SimpleToken last;
  while (std::optional<SimpleToken> token = run.next_simple_token()) {
    if (token->kind == K::Other) {
      pos = run_end - 1;
      return K::Other;
    }
    last = *token;
  }
  pos = last.start();
  return last.kind;
}

std::optional<SimpleToken> first_non_trivia_token(TextSize offset, std::string_view source) {
  SimpleTokenizer tokenizer = simple_tokenizer_starts_at(offset, source);
  while (std::optional<SimpleToken> token = tokenizer.next_simple_token()) {
    if (!is_trivia(token->kind)) return token;
  }
  return std::nullopt;
}

SimpleToken only_token_in_range(TextRange range, std::string_view source) {
  SimpleTokenizer tokenizer = simple_tokenizer_new(source, range);
  while (std::optional<SimpleToken> token = tokenizer.next_simple_token()) {
    if (!is_trivia(token->kind) && token->kind != K::RParen) return *token;
  }
  stop("Expected a token");
}

uint32_t lines_after_trailing_comment(TextSize offset, std::string_view source) {
  SimpleTokenizer tokenizer = simple_tokenizer_starts_at(offset, source);
  std::optional<SimpleToken> token;
  do {
    token = tokenizer.next_simple_token();
  } while (token && (token->kind == K::Comment || token->kind == K::Whitespace || token->kind == K::Continuation));
  uint32_t newlines = 0;
  while (token && (token->kind == K::Newline || token->kind == K::Whitespace)) {
    newlines += token->kind == K::Newline;
    token = tokenizer.next_simple_token();
  }
  return newlines;
}

}  // namespace vesk
