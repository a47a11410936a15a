// Formatting exact decimals as numbers, percentages and amounts of money
// with a locale's digits, separators, grouping and signs.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/format/exact_decimal.h"
#include "tolvo_i18n/format/number_style.h"

namespace tolvo::i18n {

/// The fraction data of one currency (CLDR, standard usage).
struct CurrencyFraction {
  uint32_t digits = 2;              // fraction digits
  uint32_t rounding_increment = 0;  // 0: none
};

/// Where `format_currency` reads currency fraction data; tests replace it.
using CurrencyDataSource = CurrencyFraction (*)(std::string_view code);

/// Installs `source` (ICU's data when null) and returns the one before.
CurrencyDataSource replace_currency_data_source(CurrencyDataSource source);

/// Lays `value` out in `style`: every written position shown (at least the
/// units), groups by the style's sizes and minimum grouping digits, the
/// locale's digits, between the affixes of the value's written sign.
std::string layout_number(const DecimalDigits& value, const NumberStyle& style);
inline std::string layout_number(const ExactDecimal& value, const NumberStyle& style) {
  return layout_number(value.view(), style);
}

/// Formats `value` for `locale` through the number profile `profile`: the
/// profile, the locale, then the value are checked in that order.
std::expected<std::string, I18nError> number_formatter_for_profile(const ProfileMap<NumberProfile>& profiles,
                                                                   std::string_view locale, std::string_view profile,
                                                                   std::string_view value);

/// Formats the ratio `value` (0.25 is 25 per cent) as a percentage.
std::expected<std::string, I18nError> format_percent(const ProfileMap<PercentProfile>& profiles,
                                                     std::string_view locale, std::string_view profile,
                                                     std::string_view value);

/// Formats `value` as an amount of `currency` (an ISO 4217 code), rounded
/// half away from zero to the currency's fraction digits.
std::expected<std::string, I18nError> format_currency(const ProfileMap<EmptyProfile>& profiles,
                                                      std::string_view locale, std::string_view profile,
                                                      std::string_view value, std::string_view currency);

}  // namespace tolvo::i18n
