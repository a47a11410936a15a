// TokenSet: a constant set of token kinds, tested with one mask operation.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vesk_python_ast/token.h"

namespace vesk {

/// A set of token kinds as a 128-bit mask (there are 107 kinds).
class TokenSet {
 public:
  constexpr TokenSet() = default;
  constexpr TokenSet(std::initializer_list<PyTokenKind> kinds) {
    for (PyTokenKind kind : kinds) add(kind);
  }

  /// Every kind from `first` to `last`, both included.
  static constexpr TokenSet range(PyTokenKind first, PyTokenKind last) {
    TokenSet set;
    for (int k = static_cast<int>(first); k <= static_cast<int>(last); ++k) set.add(static_cast<PyTokenKind>(k));
    return set;
  }

  constexpr bool contains(PyTokenKind kind) const {
    const unsigned k = static_cast<unsigned>(kind);
    return k < 64 ? (low_ >> k) & 1 : (high_ >> (k - 64)) & 1;
  }
  constexpr TokenSet operator|(TokenSet other) const {
    TokenSet set;
    set.low_ = low_ | other.low_;
    set.high_ = high_ | other.high_;
    return set;
  }
  constexpr TokenSet with(PyTokenKind kind) const {
    TokenSet set = *this;
    set.add(kind);
    return set;
  }

 private:
  constexpr void add(PyTokenKind kind) {
    const unsigned k = static_cast<unsigned>(kind);
    if (k < 64)
      low_ |= uint64_t{1} << k;
    else
      high_ |= uint64_t{1} << (k - 64);
  }

  uint64_t low_ = 0;
  uint64_t high_ = 0;
};

namespace token_sets {

using K = PyTokenKind;

/// The soft keywords `case`, `lazy`, `match`, `type`.
inline constexpr TokenSet kSoftKeywords = TokenSet::range(K::Case, K::Type);

/// The kinds that can start an expression (`at_expr`).
inline constexpr TokenSet kExpressionStart =
    TokenSet{K::Name,  K::Int,   K::Float,      K::Complex, K::String, K::FStringStart, K::TStringStart,
             K::IpyEscapeCommand, K::Lpar, K::Lsqb, K::Plus, K::Minus,  K::Star,   K::Lbrace,
             K::Tilde, K::DoubleStar, K::Ellipsis, K::Await, K::False, K::Lambda, K::None,
             K::Not,   K::True,  K::Yield} |
    kSoftKeywords;

/// The kinds that can start a statement.
inline constexpr TokenSet kStatementStart =
    kExpressionStart | TokenSet{K::At,     K::Assert, K::Async,    K::Break, K::Class,  K::Continue, K::Def,
                                K::Del,    K::For,    K::From,     K::Global, K::If,    K::Import,   K::Nonlocal,
                                K::Pass,   K::Raise,  K::Return,   K::Try,   K::While, K::With};

/// The kinds that can start a simple statement (soft keywords included).
inline constexpr TokenSet kSimpleStatementStart =
    kExpressionStart | TokenSet{K::Assert, K::Break,  K::Continue, K::Del,   K::From,
                                K::Global, K::Import, K::Nonlocal, K::Pass,  K::Raise, K::Return};

/// The kinds that start a compound statement, `match` included.
inline constexpr TokenSet kCompoundStatementStart = {K::At,  K::Async, K::Class, K::Def,  K::For,
                                                     K::If,  K::Try,   K::While, K::With, K::Match};

/// The kinds after the first element of a list or set display at which no
/// comma is demanded.
inline constexpr TokenSet kSequenceEnd = {K::Newline, K::Dedent, K::EndOfFile, K::Exclamation, K::Rpar, K::Rsqb,
                                          K::Colon,   K::Semi,   K::Equal,     K::Rbrace,      K::As,   K::Async,
                                          K::Else,    K::For,    K::From,      K::If,          K::In};

}  // namespace token_sets

}  // namespace vesk
