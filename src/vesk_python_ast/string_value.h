// Values of string, bytes, f-string and t-string literals.
//
// A value holds one part directly (`Single`) or two or more implicitly
// concatenated parts (`Concatenated`), in source order. Each part records how
// it was written in an 8-bit flag set. The f-string and t-string parts hold
// their elements: literal pieces and `{...}` interpolations with conversion,
// format specification and self-documenting text.
//
// Interpolations hold expressions, so code that builds or destroys these
// records includes vesk_python_ast/expr.h (which includes this header).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "vesk_python_ast/box.h"
#include "vesk_python_ast/compact_text.h"
#include "vesk_python_ast/node_index.h"
#include "vesk_python_ast/thin_list.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

class PyExpr;

enum class QuoteStyle : uint8_t { Single, Double };

/// The prefix of a plain string part: none, `u`, `r` or `R`.
enum class StringLiteralPrefix : uint8_t { Empty, Unicode, RawLower, RawUpper };
/// The prefix of a bytes, f-string or t-string part besides its kind letter:
/// not raw, raw with `r`, raw with `R`.
enum class RawPrefix : uint8_t { Regular, RawLower, RawUpper };

/// How a plain string part was written. `INVALID` marks a part whose escapes
/// could not be decoded (it is then empty) or a placeholder part.
struct StringLiteralFlags {
  static constexpr uint8_t DOUBLE_QUOTES = 0x01;
  static constexpr uint8_t TRIPLE_QUOTED = 0x02;
  static constexpr uint8_t U_PREFIX = 0x04;
  static constexpr uint8_t R_PREFIX_LOWER = 0x08;
  static constexpr uint8_t R_PREFIX_UPPER = 0x10;
  static constexpr uint8_t INVALID = 0x20;
  static constexpr uint8_t UNCLOSED = 0x40;

  uint8_t bits = 0;

  QuoteStyle quote_style() const { return bits & DOUBLE_QUOTES ? QuoteStyle::Double : QuoteStyle::Single; }
  StringLiteralPrefix prefix() const {
    if (bits & U_PREFIX) return StringLiteralPrefix::Unicode;
    if (bits & R_PREFIX_LOWER) return StringLiteralPrefix::RawLower;
    if (bits & R_PREFIX_UPPER) return StringLiteralPrefix::RawUpper;
    return StringLiteralPrefix::Empty;
  }
  bool triple_quoted() const { return bits & TRIPLE_QUOTED; }
  bool unclosed() const { return bits & UNCLOSED; }
  bool invalid() const { return bits & INVALID; }
  StringLiteralFlags with_invalid() const { return {static_cast<uint8_t>(bits | INVALID)}; }
  friend bool operator==(StringLiteralFlags, StringLiteralFlags) = default;
};

/// How a bytes, f-string or t-string part was written: one layout with the
/// raw letter at 0x04 (`r`) or 0x08 (`R`). Bytes parts also carry the parser's
/// invalid mark, which moves their unclosed bit up; the tag keeps the kinds
/// apart.
template <class Tag, uint8_t kInvalid, uint8_t kUnclosed>
struct RawPrefixFlags {
  static constexpr uint8_t DOUBLE_QUOTES = 0x01;
  static constexpr uint8_t TRIPLE_QUOTED = 0x02;
  static constexpr uint8_t R_PREFIX_LOWER = 0x04;
  static constexpr uint8_t R_PREFIX_UPPER = 0x08;
  static constexpr uint8_t INVALID = kInvalid;
  static constexpr uint8_t UNCLOSED = kUnclosed;

  uint8_t bits = 0;

  QuoteStyle quote_style() const { return bits & DOUBLE_QUOTES ? QuoteStyle::Double : QuoteStyle::Single; }
  RawPrefix prefix() const {
    if (bits & R_PREFIX_LOWER) return RawPrefix::RawLower;
    if (bits & R_PREFIX_UPPER) return RawPrefix::RawUpper;
    return RawPrefix::Regular;
  }
  bool triple_quoted() const { return bits & TRIPLE_QUOTED; }
  bool unclosed() const { return bits & UNCLOSED; }
  bool invalid() const
    requires(kInvalid != 0)
  {
    return bits & INVALID;
  }
  RawPrefixFlags with_invalid() const
    requires(kInvalid != 0)
  {
    return {static_cast<uint8_t>(bits | INVALID)};
  }
  friend bool operator==(RawPrefixFlags, RawPrefixFlags) = default;
};
using BytesLiteralFlags = RawPrefixFlags<struct BytesTag, 0x10, 0x20>;
using FStringFlags = RawPrefixFlags<struct FStringTag, 0, 0x10>;
using TStringFlags = RawPrefixFlags<struct TStringTag, 0, 0x10>;

/// One plain string part: its contents after escape processing.
struct StringLiteral {
  TextRange range;
  NodeIndex node_index;
  Text value;
  StringLiteralFlags flags;
};

/// One bytes part: its bytes after escape processing.
struct BytesLiteral {
  TextRange range;
  NodeIndex node_index;
  Text value;
  BytesLiteralFlags flags;
};

/// The conversion of a replacement field; the value is the conversion letter.
enum class ConversionFlag : int8_t { None = -1, Str = 's', Ascii = 'a', Repr = 'r' };

/// The source of a self-documenting replacement field (`{x = }`): one text and
/// two offsets a <= b into it. `leading` is text[0..a], `expression`
/// text[a..b], `trailing` text[b..].
class DebugText {
 public:
  /// Stops unless a <= b <= text.size() and both offsets fall on character
  /// boundaries.
  DebugText(std::string_view text, uint32_t leading_end, uint32_t expression_end);

  std::string_view text() const { return text_.view(); }
  uint32_t leading_end() const { return leading_end_; }
  uint32_t expression_end() const { return expression_end_; }
  std::string_view leading() const { return text().substr(0, leading_end_); }
  std::string_view expression() const { return text().substr(leading_end_, expression_end_ - leading_end_); }
  std::string_view trailing() const { return text().substr(expression_end_); }

 private:
  Text text_;
  uint32_t leading_end_;
  uint32_t expression_end_;
};

struct InterpolatedStringFormatSpec;

/// A replacement field `{expression=!r:spec}`.
struct InterpolatedElement {
  TextRange range;
  NodeIndex node_index;
  Box<PyExpr> expression;
  /// Present for a self-documenting field (the expression is followed by `=`).
  std::optional<DebugText> debug_text;
  ConversionFlag conversion = ConversionFlag::None;
  /// Present when the field has a `:` specification.
  OptBox<InterpolatedStringFormatSpec> format_spec;
};

/// The literal text between replacement fields.
struct InterpolatedStringLiteralElement {
  TextRange range;
  NodeIndex node_index;
  Text value;
};

/// One element of an f-string, a t-string or a format specification:
/// `Interpolation` (index 0) or `Literal` (index 1).
using InterpolatedStringElement = std::variant<InterpolatedElement, InterpolatedStringLiteralElement>;

/// The format specifier after `:` in a replacement field.
struct InterpolatedStringFormatSpec {
  TextRange range;
  NodeIndex node_index;
  ThinList<InterpolatedStringElement> elements;
};

/// One f-string part.
struct FString {
  TextRange range;
  NodeIndex node_index;
  ThinList<InterpolatedStringElement> elements;
  FStringFlags flags;
};

/// One t-string part.
struct TString {
  TextRange range;
  NodeIndex node_index;
  ThinList<InterpolatedStringElement> elements;
  TStringFlags flags;
};

/// One part of an f-string value: `Literal` (a plain string implicitly
/// concatenated with f-strings, index 0) or `FString` (index 1).
using FStringPart = std::variant<StringLiteral, FString>;

/// Two or more implicitly concatenated plain string parts. The joined text is
/// not built by the parser: the first call of `value()` builds it once and
/// keeps it for the life of the record; concurrent first calls wait for the
/// one that builds it.
class ConcatenatedStringLiteral {
 public:
  /// Stops with "assertion failed: strings.len() > 1" for fewer than two.
  explicit ConcatenatedStringLiteral(ThinList<StringLiteral> strings);
  ConcatenatedStringLiteral(ConcatenatedStringLiteral&& other) noexcept;
  ConcatenatedStringLiteral& operator=(ConcatenatedStringLiteral&& other) noexcept;
  ~ConcatenatedStringLiteral();

  const ThinList<StringLiteral>& strings() const { return strings_; }
  /// The parts' values joined in order.
  std::string_view value() const;
  /// Test observer: whether the joined text has been built, which happens
  /// on the first `value()` and not before.
  bool has_joined_value() const;

 private:
  ThinList<StringLiteral> strings_;
  // 0: not built; kBuilding: being built; otherwise the address of the text.
  mutable std::atomic<uintptr_t> joined_{0};
};

/// The value of a plain string literal.
struct StringLiteralValue {
  std::variant<StringLiteral, ConcatenatedStringLiteral> inner;

  static StringLiteralValue single(StringLiteral part);
  /// Stops with "Use `StringLiteralValue::single` to create single-part
  /// strings" for fewer than two parts.
  static StringLiteralValue concatenated(ThinList<StringLiteral> parts);

  bool is_implicit_concatenated() const { return inner.index() == 1; }
  /// The parts in source order.
  std::span<const StringLiteral> parts() const;
  /// The whole value as one text (joined on first request when concatenated).
  std::string_view to_str() const;
};

/// The value of a bytes literal.
struct BytesLiteralValue {
  std::variant<BytesLiteral, ThinList<BytesLiteral>> inner;

  static BytesLiteralValue single(BytesLiteral part);
  /// Stops with "Use `BytesLiteralValue::single` to create single-part
  /// bytestrings" for fewer than two parts.
  static BytesLiteralValue concatenated(ThinList<BytesLiteral> parts);

  bool is_implicit_concatenated() const { return inner.index() == 1; }
  std::span<const BytesLiteral> parts() const;
};

/// The value of an f-string (possibly concatenated with plain strings).
struct FStringValue {
  std::variant<FStringPart, ThinList<FStringPart>> inner;

  static FStringValue single(FStringPart part);
  /// Stops with "Use `FStringValue::single` to create single-part f-strings"
  /// for fewer than two parts.
  static FStringValue concatenated(ThinList<FStringPart> parts);

  bool is_implicit_concatenated() const { return inner.index() == 1; }
  std::span<const FStringPart> parts() const;
};

/// The value of a t-string.
struct TStringValue {
  std::variant<TString, ThinList<TString>> inner;

  static TStringValue single(TString part);
  /// Stops with "Use `TStringValue::single` to create single-part t-strings"
  /// for fewer than two parts.
  static TStringValue concatenated(ThinList<TString> parts);

  bool is_implicit_concatenated() const { return inner.index() == 1; }
  std::span<const TString> parts() const;
};

}  // namespace vesk
