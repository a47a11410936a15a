// SimpleTokenKind and SimpleToken: what the trivia tokenizer yields.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk_text_size/text_size.h"

namespace vesk {

/// The kinds of the trivia tokenizer, one byte, numbered 0 to 90 in the order
/// of simple_token_kinds.inc. `EndOfFile` is never produced: the end of a
/// range yields no token. `Other` is one token the tokenizer cannot classify;
/// after it the tokenizer yields one `Bogus` token for all the rest.
enum class SimpleTokenKind : uint8_t {
#define VESK_SIMPLE_TOKEN_KIND(name) name,
#include "vesk_python_trivia/simple_token_kinds.inc"
#undef VESK_SIMPLE_TOKEN_KIND
};

inline constexpr int kSimpleTokenKindCount = 91;

/// The identifier of the kind, e.g. "RArrow".
std::string_view debug_name(SimpleTokenKind kind);

/// `Comment`, `Whitespace`, `Continuation` and `Newline`.
constexpr bool is_trivia(SimpleTokenKind kind) {
  return kind == SimpleTokenKind::Comment || kind == SimpleTokenKind::Whitespace ||
         kind == SimpleTokenKind::Continuation || kind == SimpleTokenKind::Newline;
}

/// One token of the trivia tokenizer: its kind and its range, in absolute
/// offsets of the source.
struct SimpleToken {
  SimpleTokenKind kind = SimpleTokenKind::EndOfFile;
  TextRange range;

  constexpr TextSize start() const { return range.start(); }
  constexpr TextSize end() const { return range.end(); }
  friend constexpr bool operator==(const SimpleToken&, const SimpleToken&) = default;
};

}  // namespace vesk
