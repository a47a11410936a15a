// What formatting a number in one locale needs of ICU's data, prepared once
// per locale and kind and kept: digits, separators, grouping and the texts
// around the digits for each sign.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

enum class NumberKind : uint8_t { kDecimal, kPercent, kCurrency };

/// The texts before and after the digits of a number of one sign.
struct Affixes {
  std::string prefix;
  std::string suffix;
};

/// The prepared data of one locale and kind (and currency code).
struct NumberStyle {
  std::array<std::string, 10> digits;  // the characters for 0-9, UTF-8
  /// The digits as single bytes when every digit is one byte (ASCII
  /// digits); `narrow` tells whether they are.
  std::array<char, 10> narrow_digits{};
  bool narrow = false;
  std::string numbering_system;        // "latn", "arab", ...
  std::string decimal_separator;       // the monetary one for currency
  std::string grouping_separator;      // the monetary one for currency
  uint32_t primary_grouping = 0;       // 0: no grouping
  uint32_t secondary_grouping = 0;     // the primary size when the pattern has none
  uint32_t minimum_grouping_digits = 1;
  Affixes unsigned_affixes;  // no sign written
  Affixes minus_affixes;
  Affixes plus_affixes;
};

/// The style of `locale` for `kind` (`currency` only for kCurrency: three
/// capital letters), from a per-process cache filled from ICU on first use
/// (least recently used out, 512 entries per kind). Fails with ICU's
/// description of the failure; failures are not kept.
std::expected<std::shared_ptr<const NumberStyle>, std::string> number_style(const LocaleId& locale, NumberKind kind,
                                                                            std::string_view currency = {});

/// The number styles one thread used lately (defined where they are kept).
class NumberStyleMemo;

/// The locale argument of one formatting call as written, checked once per
/// thread: the styles this thread used lately are kept by the argument's
/// text (and kind and currency code), so a repeated argument needs neither
/// the locale parse nor the shared cache. Only styles that loaded are kept,
/// so results and failures, and their order, are those of the full path.
class NumberLocale {
 public:
  /// Checks the locale argument `text`, which the call will format with for
  /// `kind` (and `currency`): "I18N_FORMAT_LOCALE" as `parse_format_locale`
  /// unless this thread already formatted with the same text.
  static std::expected<NumberLocale, I18nError> check(std::string_view text, NumberKind kind,
                                                      std::string_view currency = {});

  /// The style of the checked locale for `kind` (and `currency`); fails
  /// with ICU's description. The style stays valid until this thread asks
  /// for a style of the same kind again.
  std::expected<const NumberStyle*, std::string> style(NumberKind kind, std::string_view currency = {});

 private:
  using Memos = std::array<NumberStyleMemo, 3>;

  // Frees memos made for one check, out of line: `NumberStyleMemo` is
  // defined where the memos are kept.
  struct FreeMemos {
    void operator()(Memos* memos) const noexcept;
  };

  std::string_view text_;
  Memos* memos_ = nullptr;  // this thread's memos, one per kind, or `own_memos_`
  // The memos of a check made after the thread's own went (from a
  // thread-exit hook), freed with the locale; none on every other call.
  std::unique_ptr<Memos, FreeMemos> own_memos_;
  const NumberStyle* known_ = nullptr;  // the style `check` found in the memo
  NumberKind known_kind_ = NumberKind::kDecimal;
  std::string_view known_currency_;
  std::optional<LocaleId> parsed_;  // parsed when the memo did not know the text
};

/// The number symbols of one locale, for the input parsers.
struct NumberParserData {
  std::string decimal_separator;
  std::string grouping_separator;
  std::string minus_prefix;
  std::string minus_suffix;
  std::string plus_prefix;
  std::string plus_suffix;
  std::string numbering_system;
  std::array<char32_t, 10> digits{};
  uint32_t primary_grouping = 0;    // 0: the locale does not group
  uint32_t secondary_grouping = 0;  // the primary size when the data gives none

  bool operator==(const NumberParserData&) const = default;
};

/// The number symbols of `locale`; `profile` names the profile in messages:
/// "I18N_FORMAT_DATA" "could not construct number parser profile <profile>:
/// <description>" (profile quoted) when ICU cannot serve them.
std::expected<NumberParserData, I18nError> number_parser_data(const LocaleId& locale, std::string_view profile);

}  // namespace tolvo::i18n
