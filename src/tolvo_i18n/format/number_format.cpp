// Formatting exact decimals as numbers, percentages and amounts of money.
#include "tolvo_i18n/format/number_format.h"

#include <unicode/ucurr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>

#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/locale/icu_answer_cache.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

CurrencyFraction ask_currency_fraction(const std::string& code) {
  UChar code16[4] = {static_cast<UChar>(code[0]), static_cast<UChar>(code[1]), static_cast<UChar>(code[2]), 0};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t digits = ucurr_getDefaultFractionDigitsForUsage(code16, UCURR_USAGE_STANDARD, &status);
  const double increment = ucurr_getRoundingIncrementForUsage(code16, UCURR_USAGE_STANDARD, &status);
  CurrencyFraction fraction;
  if (U_SUCCESS(status) && digits >= 0) fraction.digits = static_cast<uint32_t>(digits);
  // ICU gives the increment as a multiple of the smallest fraction unit
  // scaled down; CLDR's datum is that multiple.
  if (U_SUCCESS(status) && increment > 0) {
    double scaled = increment;
    for (uint32_t i = 0; i < fraction.digits; ++i) scaled *= 10;
    fraction.rounding_increment = static_cast<uint32_t>(scaled + 0.5);
  }
  return fraction;
}

// ICU's currency data, kept per code (it never changes).
CurrencyFraction icu_currency_fraction(std::string_view code) {
  static auto* cache = new IcuAnswerCache<CurrencyFraction>();  // never destroyed: usable during exit
  return cache->get(std::string(code), ask_currency_fraction);
}

std::atomic<CurrencyDataSource> currency_data_source{icu_currency_fraction};

std::expected<const NumberStyle*, I18nError> style_for(NumberLocale& locale, NumberKind kind,
                                                      std::string_view kind_word, std::string_view profile,
                                                      std::string_view currency = {}) {
  auto style = locale.style(kind, currency);
  if (style) return *style;
  return std::unexpected(format_data_error(kind_word, profile, style.error()));
}

bool is_currency_code(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

CurrencyDataSource replace_currency_data_source(CurrencyDataSource source) {
  return currency_data_source.exchange(source != nullptr ? source : icu_currency_fraction);
}

namespace {

// Writes the layout of `value` at `data` (see layout_number) and returns
// its size; `Narrow`: every digit of the style is one byte.
template <bool Narrow>
size_t write_number(const DecimalDigits& value, const NumberStyle& style, const Affixes& affixes, int32_t high,
                    int32_t low, size_t separators, char* data) {
  char* at = data;
  // Separators, affixes and wide digits are a few bytes each: copied
  // without a call.
  const auto put = [&at](const std::string& text) {
    for (const char c : text) *at++ = c;
  };
  const auto put_digit = [&](char c) {
    if constexpr (Narrow) {
      *at++ = style.narrow_digits[static_cast<size_t>(c - '0')];
    } else {
      put(style.digits[static_cast<size_t>(c - '0')]);
    }
  };
  const std::string_view head = value.head;
  const std::string_view tail = value.tail;
  // The digits of positions `from` down to `to` (from >= to): zeros outside
  // the written range, the written ones from the text's two runs.
  const auto put_digits = [&](int32_t from, int32_t to) {
    int32_t p = from;
    for (; p > value.high && p >= to; --p) put_digit('0');
    // Written digits: index high - p into head, then tail.
    for (; p >= to && p >= value.low; --p) {
      const auto k = static_cast<size_t>(value.high - p);
      put_digit(k < head.size() ? head[k] : tail[k - head.size()]);
    }
    for (; p >= to; --p) put_digit('0');
  };
  put(affixes.prefix);
  // The integer positions, group by group: down to each separator, then
  // the rest.
  int32_t position = high;
  if (separators > 0) {
    const int64_t primary = style.primary_grouping;
    const int64_t secondary = std::max<uint32_t>(style.secondary_grouping, 1);
    for (int64_t next = primary + static_cast<int64_t>(separators - 1) * secondary; next >= primary;
         next -= secondary) {
      put_digits(position, static_cast<int32_t>(next));
      put(style.grouping_separator);
      position = static_cast<int32_t>(next) - 1;
    }
  }
  put_digits(position, 0);
  if (low < 0) {
    put(style.decimal_separator);
    put_digits(-1, low);
  }
  put(affixes.suffix);
  return static_cast<size_t>(at - data);
}

}  // namespace

std::string layout_number(const DecimalDigits& value, const NumberStyle& style) {
  const Affixes& affixes = value.sign == DecimalSign::kMinus  ? style.minus_affixes
                           : value.sign == DecimalSign::kPlus ? style.plus_affixes
                                                              : style.unsigned_affixes;
  const int32_t high = std::max(value.high, 0);
  const int32_t low = std::min(value.low, 0);
  // A separator follows the digit at position p (p >= 1) when p is the
  // primary size above the units or a multiple of the secondary size above
  // that, and the number has enough integer digits.
  const int64_t primary = style.primary_grouping;
  const int64_t secondary = std::max<uint32_t>(style.secondary_grouping, 1);
  const bool groups = primary > 0 && high - primary + 1 >= static_cast<int64_t>(style.minimum_grouping_digits);
  const size_t separators = groups && high >= primary ? static_cast<size_t>((high - primary) / secondary + 1) : 0;
  size_t digit_bytes = 1;
  if (!style.narrow) {
    for (const std::string& digit : style.digits) digit_bytes = std::max(digit_bytes, digit.size());
  }
  const size_t positions = static_cast<size_t>(high - low + 1);
  const size_t capacity = affixes.prefix.size() + affixes.suffix.size() + positions * digit_bytes +
                          separators * style.grouping_separator.size() +
                          (low < 0 ? style.decimal_separator.size() : 0);

  // Written into a buffer sized for the widest digits, then cut to length.
  std::string out;
  out.resize_and_overwrite(capacity, [&](char* data, size_t) {
    return style.narrow ? write_number<true>(value, style, affixes, high, low, separators, data)
                        : write_number<false>(value, style, affixes, high, low, separators, data);
  });
  return out;
}

std::expected<std::string, I18nError> number_formatter_for_profile(const ProfileMap<NumberProfile>& profiles,
                                                                   std::string_view locale, std::string_view profile,
                                                                   std::string_view value) {
  TOLVO_TRY_VOID(lookup_format_profile(profiles, "number", profile));
  NumberLocale checked = TOLVO_TRY(NumberLocale::check(locale, NumberKind::kDecimal));
  const DecimalDigits digits = TOLVO_TRY(read_format_digits(value));
  const NumberStyle* style = TOLVO_TRY(style_for(checked, NumberKind::kDecimal, "number", profile));
  return layout_number(digits, *style);
}

std::expected<std::string, I18nError> format_percent(const ProfileMap<PercentProfile>& profiles,
                                                     std::string_view locale, std::string_view profile,
                                                     std::string_view value) {
  TOLVO_TRY_VOID(lookup_format_profile(profiles, "percent", profile));
  NumberLocale checked = TOLVO_TRY(NumberLocale::check(locale, NumberKind::kDecimal));
  // The locale's number symbols must load (as for input parsing); only
  // their numbering system is needed here.
  auto symbols = checked.style(NumberKind::kDecimal);
  if (!symbols) {
    return std::unexpected(I18nError("I18N_FORMAT_DATA", "could not construct number parser profile " +
                                                             quoted_form(profile) + ": " + symbols.error()));
  }
  ExactDecimal ratio = TOLVO_TRY(read_format_value(value));
  if (ratio.is_zero()) {
    // Zero is never too large: it keeps its fraction positions below the
    // second and shows the units.
    const int32_t low = std::min(ratio.low + 2, 0);
    ratio.digits.assign(static_cast<size_t>(1 - low), '0');
    ratio.high = 0;
    ratio.low = low;
  } else if (!shift_up(ratio, 2)) {
    return std::unexpected(I18nError("I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100"));
  }
  drop_leading_zeros(ratio);
  const NumberStyle* style = TOLVO_TRY(style_for(checked, NumberKind::kPercent, "percent", profile));
  std::string text = layout_number(ratio, *style);
  const std::string& system = (*symbols)->numbering_system;
  if (system == "arab" || system == "arabext") {
    // ICU writes "%" for some of these locales; the Arabic percent sign
    // belongs with their digits.
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
      text.replace(at, 1, "\xD9\xAA");
    }
  }
  return text;
}

std::expected<std::string, I18nError> format_currency(const ProfileMap<EmptyProfile>& profiles,
                                                      std::string_view locale, std::string_view profile,
                                                      std::string_view value, std::string_view currency) {
  TOLVO_TRY_VOID(lookup_format_profile(profiles, "currency", profile));
  if (!is_currency_code(currency)) {
    return std::unexpected(I18nError("I18N_CURRENCY_CODE",
                                     "currency code must be exactly three uppercase ASCII letters; got " +
                                         quoted_form(currency)));
  }
  NumberLocale checked = TOLVO_TRY(NumberLocale::check(locale, NumberKind::kCurrency, currency));
  ExactDecimal amount = TOLVO_TRY(read_format_value(value));
  const CurrencyFraction fraction = currency_data_source.load()(currency);
  if (fraction.rounding_increment != 0) {
    return std::unexpected(I18nError("I18N_CURRENCY_ROUNDING_UNRATIFIED",
                                     "currency " + quoted_form(currency) + " requires rounding increment " +
                                         std::to_string(fraction.rounding_increment) + ", which is not checked yet"));
  }
  round_half_away_from_zero(amount, -static_cast<int32_t>(fraction.digits));
  const NumberStyle* style = TOLVO_TRY(style_for(checked, NumberKind::kCurrency, "currency", profile, currency));
  return layout_number(amount, *style);
}

}  // namespace tolvo::i18n
