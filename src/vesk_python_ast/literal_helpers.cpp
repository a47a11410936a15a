// String parts, prefixes, flag conversions and integer digits.
#include "vesk_python_ast/literal_helpers.h"

#include <string>
#include <variant>

namespace vesk {
namespace {

// Converts string flags between the token layout and the one-byte layouts stored in tree records,
// finds the text between a part's quotes, rebuilds a part's source and parses integer digits.
// Parts are handled through StringLikePart and StringLikeParts, which pair a kind tag with an
// untyped pointer into the tree; each cast back relies on that tag. Both views own nothing, so the
// tree value must outlive them.
constexpr uint16_t kRawBits = TokenFlags::RAW_STRING;

// Quotes and the unclosed mark, shared by every part kind.
uint16_t common_quote_bits(bool double_quotes, bool triple_quoted, bool unclosed) {
  return (double_quotes ? TokenFlags::DOUBLE_QUOTES : 0) | (triple_quoted ? TokenFlags::TRIPLE_QUOTED_STRING : 0) |
         (unclosed ? TokenFlags::UNCLOSED_STRING : 0);
}

// Maps the two raw spellings to separate token bits, so that `r` and `R` survive a round trip.
uint16_t raw_bits(RawPrefix prefix) {
  switch (prefix) {
    case RawPrefix::RawLower:
      return TokenFlags::RAW_STRING_LOWERCASE;
    case RawPrefix::RawUpper:
      return TokenFlags::RAW_STRING_UPPERCASE;
    case RawPrefix::Regular:
      return 0;
  }
  return 0;
}

template <class Flags>
TokenFlags interpolated_part_flags(Flags flags, uint16_t kind_bit) {
  // The bitwise operators promote to int, so the cast is needed to brace-initialize the 16-bit
  // flags without a narrowing error.
  return {static_cast<uint16_t>(
      common_quote_bits(flags.quote_style() == QuoteStyle::Double, flags.triple_quoted(), flags.unclosed()) |
      kind_bit | raw_bits(flags.prefix()))};
}

// The bits a token's flags share with every stored flag record: double quotes
// 0x01, triple quoted 0x02.
uint8_t quote_bits(TokenFlags flags) {
  // A part in three double quotes gives 0x03, one in three single quotes 0x02.
  return (flags.intersects(TokenFlags::DOUBLE_QUOTES) ? 0x01 : 0) |
         (flags.intersects(TokenFlags::TRIPLE_QUOTED_STRING) ? 0x02 : 0);
}

// The raw letter as bit 0x04 (r) or 0x08 (R), the layout of bytes, f-string
// and t-string flags.
uint8_t raw_prefix_bits(TokenFlags flags) {
  if (flags.intersects(TokenFlags::RAW_STRING_LOWERCASE)) return 0x04;
  if (flags.intersects(TokenFlags::RAW_STRING_UPPERCASE)) return 0x08;
  return 0;
}

// The stored flags of a bytes, f-string or t-string part.
template <class Flags>
Flags raw_prefix_flags_from(TokenFlags flags) {
  uint8_t bits = quote_bits(flags) | raw_prefix_bits(flags);
  // The unclosed bit is taken from `Flags` because it is named by each record type, unlike the
  // quote and raw bits, which are written here as shared numbers.
  if (flags.intersects(TokenFlags::UNCLOSED_STRING)) bits |= Flags::UNCLOSED;
  return {bits};
}

[[noreturn]] void unreachable_conversion(TokenFlags flags, std::string_view into) {
  std::string message = "internal error: entered unreachable code: Should never attempt to convert ";
  message += prefix_from_flags(flags).text();
  message += " into ";
  message += into;
  stop(message);
}

// Letters beyond `f` give 16 to 35 and other characters, such as `_` or `-`, give 99. Both are at
// least the largest radix of 16, so one comparison with the radix rejects them.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

// An f-string value can mix plain and f-string parts. The variant index picks the kind and the
// pointer together, so the pointer always addresses the record itself, not the variant around it.
StringLikePart::StringLikePart(const FStringPart& part)
    : kind_(part.index() == 0 ? StringLikeKind::String : StringLikeKind::FString),
      part_(part.index() == 0 ? static_cast<const void*>(&std::get<0>(part))
                              : static_cast<const void*>(&std::get<1>(part))) {}

StringLikePart::operator NodeRef() const {
  switch (kind_) {
    case StringLikeKind::String:
      return NodeRef(*static_cast<const StringLiteral*>(part_));
    case StringLikeKind::Bytes:
      return NodeRef(*static_cast<const BytesLiteral*>(part_));
    case StringLikeKind::FString:
      return NodeRef(*static_cast<const FString*>(part_));
    case StringLikeKind::TString:
      return NodeRef(*static_cast<const TString*>(part_));
  }
  return NodeRef();
}

// The cast to the real element type comes before the indexing, because the element size sets the
// step. `i` is not checked against the count. In the f-string case an element is a variant, so the
// resulting part may be of kind String.
StringLikePart StringLikeParts::operator[](uint32_t i) const {
  switch (kind_) {
    case StringLikeKind::String:
      return static_cast<const StringLiteral*>(first_)[i];
    case StringLikeKind::Bytes:
      return static_cast<const BytesLiteral*>(first_)[i];
    case StringLikeKind::FString:
      return static_cast<const FStringPart*>(first_)[i];
    case StringLikeKind::TString:
      return static_cast<const TString*>(first_)[i];
  }
  stop("assertion failed: valid StringLikeKind");
}

StringLikeParts string_like_parts(const StringLiteralValue& value) {
  auto parts = value.parts();
  return {StringLikeKind::String, parts.data(), static_cast<uint32_t>(parts.size())};
}
StringLikeParts string_like_parts(const BytesLiteralValue& value) {
  auto parts = value.parts();
  return {StringLikeKind::Bytes, parts.data(), static_cast<uint32_t>(parts.size())};
}
StringLikeParts string_like_parts(const FStringValue& value) {
  auto parts = value.parts();
  return {StringLikeKind::FString, parts.data(), static_cast<uint32_t>(parts.size())};
}
StringLikeParts string_like_parts(const TStringValue& value) {
  auto parts = value.parts();
  return {StringLikeKind::TString, parts.data(), static_cast<uint32_t>(parts.size())};
}

// Rebuilds token flags from a part's stored flags, the reverse of the `into_..._flags` functions
// below.
TokenFlags string_part_flags(StringLikePart part) {
  if (const auto* string = part.get_if<StringLiteral>()) {
    StringLiteralFlags flags = string->flags;
    uint16_t prefix = 0;
    switch (flags.prefix()) {
      case StringLiteralPrefix::Unicode:
        prefix = TokenFlags::UNICODE_STRING;
        break;
      case StringLiteralPrefix::RawLower:
        prefix = TokenFlags::RAW_STRING_LOWERCASE;
        break;
      case StringLiteralPrefix::RawUpper:
        prefix = TokenFlags::RAW_STRING_UPPERCASE;
        break;
      case StringLiteralPrefix::Empty:
        break;
    }
    return {static_cast<uint16_t>(
        common_quote_bits(flags.quote_style() == QuoteStyle::Double, flags.triple_quoted(), flags.unclosed()) |
        prefix)};
  }
  if (const auto* bytes = part.get_if<BytesLiteral>()) return interpolated_part_flags(bytes->flags, TokenFlags::BYTE_STRING);
  if (const auto* fstring = part.get_if<FString>()) return interpolated_part_flags(fstring->flags, TokenFlags::F_STRING);
  // The three earlier tests leave only the t-string kind, so the pointer is used without a check.
  return interpolated_part_flags(part.get_if<TString>()->flags, TokenFlags::T_STRING);
}

TextRange string_part_content_range(StringLikePart part) {
  return string_part_content_range(part, string_part_flags(part));
}

// Takes flags the caller already has, which must describe this part. For `rb"ab"` at 10..16 the
// prefix is 2 and the quote 1, so the content is 13..15.
TextRange string_part_content_range(StringLikePart part, TokenFlags flags) {
  TextRange range = part.range();
  bool raw = flags.intersects(kRawBits);
  // A plain string has a prefix of one letter (`r`, `R` or `u`) or none, and the bool converts to
  // 1 or 0. The other kinds have their own letter plus an optional raw letter.
  TextSize prefix_len = part.kind() == StringLikeKind::String ? (raw || flags.intersects(TokenFlags::UNICODE_STRING))
                                                               : (raw ? 2 : 1);
  bool triple = flags.intersects(TokenFlags::TRIPLE_QUOTED_STRING);
  TextSize quote_len = triple ? 3 : 1;
  // An unclosed part has no closing quotes, so its content runs to the end of the range.
  TextSize closing_len = flags.intersects(TokenFlags::UNCLOSED_STRING) ? 0 : quote_len;
  // Computed in 64 bits so that a range too short for its quotes is caught by
  // the range check instead of wrapping around.
  uint64_t start = uint64_t{range.start()} + prefix_len + quote_len;
  // The 0 avoids unsigned wraparound. As `start` is at least 1, it also makes the check below
  // fail.
  uint64_t end = range.end() >= closing_len ? range.end() - closing_len : 0;
  if (start > end) stop("assertion failed: start.raw <= end.raw");
  return TextRange(static_cast<TextSize>(start), static_cast<TextSize>(end));
}

std::string_view AnyStringPrefix::text() const {
  static constexpr std::string_view kTexts[4][4] = {
      {"rb", "Rb", "b", "b"},
      {"rf", "Rf", "f", "f"},
      {"rt", "Rt", "t", "t"},
      {"r", "R", "", "u"},
  };
  // Rows follow the numbering of PrefixKind and columns that of PrefixVariant, so reordering
  // either enum means reordering the table. Only the regular row has a `u` form; the others repeat
  // their plain text there.
  return kTexts[static_cast<int>(kind)][static_cast<int>(variant)];
}

// Ranks the kinds f-string, t-string, bytes, then regular when several bits are set. The
// conversions below accept flags exactly when this function would pick their kind.
AnyStringPrefix prefix_from_flags(TokenFlags flags) {
  PrefixVariant raw_variant = flags.intersects(TokenFlags::RAW_STRING_LOWERCASE)   ? PrefixVariant::RawLower
                              : flags.intersects(TokenFlags::RAW_STRING_UPPERCASE) ? PrefixVariant::RawUpper
                                                                                   : PrefixVariant::NotRaw;
  if (flags.intersects(TokenFlags::F_STRING)) return {PrefixKind::FString, raw_variant};
  if (flags.intersects(TokenFlags::T_STRING)) return {PrefixKind::TString, raw_variant};
  if (flags.intersects(TokenFlags::BYTE_STRING)) return {PrefixKind::Bytes, raw_variant};
  // A raw bit wins over the unicode bit, as in into_string_literal_flags.
  if (raw_variant == PrefixVariant::NotRaw && flags.intersects(TokenFlags::UNICODE_STRING))
    return {PrefixKind::Regular, PrefixVariant::Unicode};
  return {PrefixKind::Regular, raw_variant};
}

StringLiteralFlags into_string_literal_flags(TokenFlags flags) {
  if (flags.intersects(TokenFlags::BYTE_STRING | TokenFlags::F_STRING | TokenFlags::T_STRING))
    unreachable_conversion(flags, "a regular string");
  uint8_t bits = quote_bits(flags);
  if (flags.intersects(TokenFlags::RAW_STRING_LOWERCASE)) {
    bits |= StringLiteralFlags::R_PREFIX_LOWER;
  } else if (flags.intersects(TokenFlags::RAW_STRING_UPPERCASE)) {
    bits |= StringLiteralFlags::R_PREFIX_UPPER;
  } else if (flags.intersects(TokenFlags::UNICODE_STRING)) {
    bits |= StringLiteralFlags::U_PREFIX;
  }
  if (flags.intersects(TokenFlags::UNCLOSED_STRING)) bits |= StringLiteralFlags::UNCLOSED;
  return {bits};
}

BytesLiteralFlags into_bytes_literal_flags(TokenFlags flags) {
  if (!flags.intersects(TokenFlags::BYTE_STRING) || flags.intersects(TokenFlags::F_STRING | TokenFlags::T_STRING))
    unreachable_conversion(flags, "a bytestring");
  return raw_prefix_flags_from<BytesLiteralFlags>(flags);
}

FStringFlags into_fstring_flags(TokenFlags flags) {
  if (!flags.intersects(TokenFlags::F_STRING)) unreachable_conversion(flags, "an f-string");
  return raw_prefix_flags_from<FStringFlags>(flags);
}

TStringFlags into_tstring_flags(TokenFlags flags) {
  if (!flags.intersects(TokenFlags::T_STRING) || flags.intersects(TokenFlags::F_STRING))
    unreachable_conversion(flags, "a t-string");
  return raw_prefix_flags_from<TStringFlags>(flags);
}

// Copies `contents` as it stands, without escaping, so it must already be in source form.
void append_string_part_source(std::string& out, std::string_view contents, TokenFlags flags) {
  std::string_view quotes = flags.intersects(TokenFlags::TRIPLE_QUOTED_STRING)
                                ? (flags.intersects(TokenFlags::DOUBLE_QUOTES) ? "\"\"\"" : "'''")
                                : (flags.intersects(TokenFlags::DOUBLE_QUOTES) ? "\"" : "'");
  out += prefix_from_flags(flags).text();
  out += quotes;
  out += contents;
  out += quotes;
}

// Returns a small Int when the value fits 64 bits, otherwise a big one holding `literal_text`
// unchanged. Digit separators and base prefixes such as `0x` are not understood, so `digits` must
// come without them.
std::expected<Int, IntFromDigitsError> int_from_str_radix(std::string_view digits, uint32_t radix,
                                                          std::string_view literal_text) {
  VESK_ASSERT(radix >= 2 && radix <= 16);
  if (digits.empty()) return std::unexpected(IntFromDigitsError::Empty);
  if (digits == "+" || digits == "-") return std::unexpected(IntFromDigitsError::InvalidDigit);
  // A lone sign is rejected before this step; otherwise `+` would become empty and parse as 0. A
  // leading `-` stays and fails as an invalid digit.
  if (digits.front() == '+') digits.remove_prefix(1);
  uint64_t value = 0;
  // Sixteen digits of radix 16 or below cannot overflow 64 bits.
  if (digits.size() <= 16) {
    // The bound is exact: sixteen `f` digits in radix 16 give 2^64 - 1, the largest value that
    // fits.
    for (char c : digits) {
      int d = digit_value(c);
      if (d >= static_cast<int>(radix)) return std::unexpected(IntFromDigitsError::InvalidDigit);
      value = value * radix + static_cast<uint64_t>(d);
    }
    return Int::small(value);
  }
  // Length alone does not decide the result, since leading zeros can make a small number long. In
  // radix 10, 18446744073709551615 stays small, while 18446744073709551616 overflows when its last
  // 6 is added and becomes big.
  for (char c : digits) {
    int d = digit_value(c);
    bool valid = d < static_cast<int>(radix);
    // An invalid digit is never added, and it is reported even when the multiplication at that
    // digit overflows. The first overflow on a valid digit ends the scan, so later characters are
    // not read.
    if (__builtin_mul_overflow(value, uint64_t{radix}, &value) ||
        (valid && __builtin_add_overflow(value, static_cast<uint64_t>(d), &value))) {
      if (!valid) return std::unexpected(IntFromDigitsError::InvalidDigit);
      return Int::big(literal_text);
    }
    if (!valid) return std::unexpected(IntFromDigitsError::InvalidDigit);
  }
  return Int::small(value);
}

}  // namespace vesk
