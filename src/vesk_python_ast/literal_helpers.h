// Helpers for literals shared by the parser and the formatter: the parts of a
// string-like value, their flags in the common token-flag form and the range
// of their text between the quotes, string prefixes and their texts, the
// conversions from token flags to the flags each literal kind stores, and
// integer values from the digits of an integer literal.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "vesk_python_ast/expr.h"
#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/token.h"

namespace vesk {

/// The kind of a string-like literal, or of one of its parts.
enum class StringLikeKind : uint8_t { String, Bytes, FString, TString };

/// One part of a string-like value: a plain string, bytes, f-string or
/// t-string part (a plain string inside an f-string value is a String part).
class StringLikePart {
 public:
  StringLikePart(const StringLiteral& part) : kind_(StringLikeKind::String), part_(&part) {}  // NOLINT
  StringLikePart(const BytesLiteral& part) : kind_(StringLikeKind::Bytes), part_(&part) {}    // NOLINT
  StringLikePart(const FString& part) : kind_(StringLikeKind::FString), part_(&part) {}       // NOLINT
  StringLikePart(const TString& part) : kind_(StringLikeKind::TString), part_(&part) {}       // NOLINT
  StringLikePart(const FStringPart& part);                                                    // NOLINT

  StringLikeKind kind() const { return kind_; }
  /// The part record if it is of type T, else null.
  template <class T>
  const T* get_if() const {
    if constexpr (std::is_same_v<T, StringLiteral>) {
      return kind_ == StringLikeKind::String ? static_cast<const T*>(part_) : nullptr;
    } else if constexpr (std::is_same_v<T, BytesLiteral>) {
      return kind_ == StringLikeKind::Bytes ? static_cast<const T*>(part_) : nullptr;
    } else if constexpr (std::is_same_v<T, FString>) {
      return kind_ == StringLikeKind::FString ? static_cast<const T*>(part_) : nullptr;
    } else if constexpr (std::is_same_v<T, TString>) {
      return kind_ == StringLikeKind::TString ? static_cast<const T*>(part_) : nullptr;
    } else {
      return NodeRef(*this).get_if<T>();
    }
  }
  TextRange range() const {
    switch (kind_) {
      case StringLikeKind::String:
        return static_cast<const StringLiteral*>(part_)->range;
      case StringLikeKind::Bytes:
        return static_cast<const BytesLiteral*>(part_)->range;
      case StringLikeKind::FString:
        return static_cast<const FString*>(part_)->range;
      case StringLikeKind::TString:
        break;
    }
    return static_cast<const TString*>(part_)->range;
  }
  operator NodeRef() const;  // NOLINT(google-explicit-constructor)

 private:
  StringLikeKind kind_;
  const void* part_;
};

/// The parts of a string-like value in source order (one for a value that
/// holds a single part).
class StringLikeParts {
 public:
  StringLikeParts(StringLikeKind kind, const void* first, uint32_t count) : kind_(kind), first_(first), count_(count) {}

  uint32_t size() const { return count_; }
  StringLikePart operator[](uint32_t i) const;

  class iterator {
   public:
    iterator(const StringLikeParts* parts, uint32_t i) : parts_(parts), i_(i) {}
    StringLikePart operator*() const { return (*parts_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& other) const { return i_ == other.i_; }

   private:
    const StringLikeParts* parts_;
    uint32_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, count_}; }

 private:
  StringLikeKind kind_;
  const void* first_;
  uint32_t count_;
};

StringLikeParts string_like_parts(const StringLiteralValue& value);
StringLikeParts string_like_parts(const BytesLiteralValue& value);
StringLikeParts string_like_parts(const FStringValue& value);
StringLikeParts string_like_parts(const TStringValue& value);

/// The flags of a part in the common form (the bit layout of TokenFlags):
/// quotes, triple quotes, unclosed, the kind bit and the prefix bits.
TokenFlags string_part_flags(StringLikePart part);

/// The range of the part's text between its opening and closing quotes. Stops
/// with "assertion failed: start.raw <= end.raw" when the quotes and prefix
/// do not fit in the part's range.
TextRange string_part_content_range(StringLikePart part);
/// As above for a part whose flags, `string_part_flags(part)`, are known.
TextRange string_part_content_range(StringLikePart part, TokenFlags flags);

/// A string prefix: the kind of literal and how it is written.
enum class PrefixKind : uint8_t { Bytes, FString, TString, Regular };
/// `RawLower` (r), `RawUpper` (R), `NotRaw` (no raw letter) and, for regular
/// strings only, `Unicode` (u).
enum class PrefixVariant : uint8_t { RawLower, RawUpper, NotRaw, Unicode };
struct AnyStringPrefix {
  PrefixKind kind;
  PrefixVariant variant;

  /// "", "u", "r", "R" for strings; "b", "rb", "Rb" for bytes; "f", "rf",
  /// "Rf" for f-strings; "t", "rt", "Rt" for t-strings.
  std::string_view text() const;
  friend bool operator==(AnyStringPrefix, AnyStringPrefix) = default;
};

/// The prefix a set of token (or common) flags describes.
AnyStringPrefix prefix_from_flags(TokenFlags flags);

/// The stored flags of a new literal part made from the flags of its token.
/// Each stops with "internal error: entered unreachable code: Should never
/// attempt to convert {prefix} into a regular string" (resp. "a bytestring",
/// "an f-string", "a t-string") when the token is of another literal kind.
StringLiteralFlags into_string_literal_flags(TokenFlags flags);
BytesLiteralFlags into_bytes_literal_flags(TokenFlags flags);
FStringFlags into_fstring_flags(TokenFlags flags);
TStringFlags into_tstring_flags(TokenFlags flags);

/// Appends a string part as it is written in source: the prefix for `flags`,
/// the opening quotes, `contents` unchanged, the closing quotes.
void append_string_part_source(std::string& out, std::string_view contents, TokenFlags flags);

enum class IntFromDigitsError : uint8_t { Empty, InvalidDigit };

/// The value of integer digits in `radix` (2 to 16): the digits of a literal
/// without prefix and underscores, one leading `+` allowed. A value past 64
/// bits is the big form holding a copy of `literal_text`.
std::expected<Int, IntFromDigitsError> int_from_str_radix(std::string_view digits, uint32_t radix,
                                                          std::string_view literal_text);

}  // namespace vesk
