// Exact decimals and number, percent and currency formatting, against ICU's
// own number formatter on every available locale.
#include "tolvo_i18n/format/number_format.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/ucurr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/format/format_locale.h"

namespace tolvo::i18n {
namespace {

// Prints the parsed fields as "digits high..low" with the written sign in front, or the error
// after "error: ". An explicit plus is kept apart from no sign at all, so "+5" and "5" print
// differently.
std::string decimal_fields(std::string_view text) {
  auto d = read_exact_decimal(text);
  if (!d) return "error: " + std::string(describe(d.error()));
  const char* sign = d->sign == DecimalSign::kMinus ? "-" : d->sign == DecimalSign::kPlus ? "+" : "";
  return sign + d->digits + " " + std::to_string(d->high) + ".." + std::to_string(d->low);
}

TEST(ExactDecimal, ReadsSignDigitsAndWrittenRange) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"007", "007 2..0"},           {"1.50", "150 0..-2"},        {".5", "5 -1..-1"},
      {"-0", "-0 0..0"},             {"+5", "+5 0..0"},            {"1.5e3", "15 3..2"},
      {"1.50e1", "150 1..-1"},       {"1.5E-3", "15 -3..-4"},      {"0e32766", "0 32766..32766"},
      {"", "error: Failed to parse the input string"},   {"5.", "error: Failed to parse the input string"},
      {"-", "error: Failed to parse the input string"},  {"1e", "error: Failed to parse the input string"},
      {"e5", "error: Failed to parse the input string"}, {"1e+5", "error: Failed to parse the input string"},
      {"1,000", "error: Failed to parse the input string"}, {" 1", "error: Failed to parse the input string"},
      {"1..2", "error: Failed to parse the input string"}, {"1e-", "error: Failed to parse the input string"},
      {".", "error: Failed to parse the input string"},  {"1.5e3.2", "error: Failed to parse the input string"},
      {"--1", "error: Failed to parse the input string"}, {"1e--2", "error: Failed to parse the input string"},
      {"1e99999999999", "error: Magnitude or number of digits exceeded"},
      {"1e32768", "error: Magnitude or number of digits exceeded"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(decimal_fields(text), expected) << text;
  // The longest accepted integer has 32768 digits, with its first at position 32767. The substr
  // skips those digits and the space after them.
  EXPECT_EQ(decimal_fields(std::string(32768, '7')).substr(32769), "32767..0");
  EXPECT_EQ(decimal_fields(std::string(32769, '7')), "error: Magnitude or number of digits exceeded");
  // The limit holds on the fraction side too: the last digit here would be at position -32769.
  EXPECT_EQ(decimal_fields("0." + std::string(32769, '1')), "error: Magnitude or number of digits exceeded");
}

// The number in each row is the last position to keep. "9.995" at -2 drops the 5, turns 999 into
// 1000 and so moves high from 0 to 1. A shorter value is filled with zeros, "1" becoming 100, and
// ".4" at 0 still leaves one digit, 0.
TEST(ExactDecimal, RoundsHalfAwayFromZero) {
  const std::tuple<std::string_view, int32_t, std::string_view> cases[] = {
      {"2.5", 0, "3 0..0"},       {"-1.005", -2, "-101 0..-2"}, {"0.005", -2, "001 0..-2"},
      {"9.995", -2, "1000 1..-2"}, {"1", -2, "100 0..-2"},     {"1234.5", 0, "1235 3..0"},
      {".5", 0, "1 0..0"},         {".4", 0, "0 0..0"},         {"0.0049", -2, "000 0..-2"},
  };
  for (const auto& [text, position, expected] : cases) {
    // Rounding changes the decimal in place, so each row reads a fresh one.
    ExactDecimal d = *read_exact_decimal(text);
    round_half_away_from_zero(d, position);
    const char* sign = d.sign == DecimalSign::kMinus ? "-" : "";
    EXPECT_EQ(sign + d.digits + " " + std::to_string(d.high) + ".." + std::to_string(d.low), expected) << text;
  }
}

// Each map holds the single name "default", so any other spelling, such as "Default", is an
// unknown profile.
ProfileMap<NumberProfile> number_profiles() { return {{"default", NumberProfile{}}}; }
ProfileMap<PercentProfile> percent_profiles() { return {{"default", PercentProfile{}}}; }
ProfileMap<EmptyProfile> currency_profiles() { return {{"default", EmptyProfile{}}}; }

// Turns a result into one string, the value or "code message", so that successes and refusals are
// compared in the same way. T must be a string type for both branches to agree.
template <class T>
std::string outcome(const std::expected<T, I18nError>& result) {
  return result ? *result : result.error().code + " " + result.error().message;
}

// The digits shown are those written: "1.50" keeps its zero, "007" its leading zeros, and "1.50e1"
// becomes 15.0 because its last digit stands at -1. Only a missing integer part is filled in, ".5"
// giving 0.5.
TEST(NumberFormat, EnglishNumbers) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1234567.891", "1,234,567.891"}, {"-0", "-0"},   {"+5", "+5"},       {"007", "007"},
      {"1.50", "1.50"},                 {".5", "0.5"},  {"1.5e3", "1,500"}, {"1.50e1", "15.0"},
      {"1.5E-3", "0.0015"},             {"1234", "1,234"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), "en", "default", value)), expected) << value;
  }
  EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), "en-u-nu-thai", "default", "1234.5")),
            "\u0E51,\u0E52\u0E53\u0E54.\u0E55");
  const std::string sevens(32768, '7');
  std::string grouped;
  for (size_t i = 0; i < sevens.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of 3.
    // 32768 leaves 2 over, so the text starts "77,777". The test i > 0 keeps a comma from opening
    // a text whose length divides by 3.
    if (i > 0 && (sevens.size() - i) % 3 == 0) grouped += ',';
    grouped += '7';
  }
  EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), "en", "default", sevens)), grouped);
}

TEST(NumberFormat, LocalesWithoutDataUseTheRoot) {
  // Not the process's default locale, whatever the environment says.
  for (std::string_view locale : {"zz", "und-IN", "und"}) {
    // The root groups by threes, so a grouping taken from the region of und-IN would show here as
    // 12,34,567.5.
    EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), locale, "default", "1234567.5")), "1,234,567.5")
        << locale;
  }
}

TEST(NumberFormat, RootDataWhateverTheDefaultLocale) {
  // ICU falls back to the process's default locale (from LANG) for a
  // language it has no data for; the root's data is used instead.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale before = icu::Locale::getDefault();
  // German swaps the two separators, so data taken from the default locale would give 1.234.567,5
  // and fail the comparison.
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (std::string_view locale : {"zzz", "und-KE", "qaa-Latn"}) {
    EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), locale, "default", "1234567.5")), "1,234,567.5")
        << locale;
  }
  // A language that has data is still formatted with its own, and this shows that German data is
  // really present in this run.
  EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), "de", "default", "1234567.5")), "1.234.567,5");
  // The default locale belongs to the whole process, so it is put back for the tests that run
  // after this one.
  icu::Locale::setDefault(before, status);
}

// The first row is wrong in profile, locale and value and reports the profile; the second has a
// good profile and reports the locale. The value is read last.
TEST(NumberFormat, RefusalsInStepOrder) {
  const std::tuple<std::string_view, std::string_view, std::string_view, std::string_view> cases[] = {
      {"en_US", "Default", "x", "I18N_FORMAT_PROFILE_UNKNOWN unknown number format profile \"Default\""},
      {"en_US", "default", "x",
       "I18N_FORMAT_LOCALE invalid format locale \"en_US\": The given language subtag is invalid"},
      {"en", "default", "5.", "I18N_FORMAT_NUMBER_VALUE invalid exact decimal \"5.\": Failed to parse the input string"},
      {"en", "default", " 1", "I18N_FORMAT_NUMBER_VALUE invalid exact decimal \" 1\": Failed to parse the input string"},
  };
  for (const auto& [locale, profile, value, expected] : cases) {
    EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), locale, profile, value)), expected) << value;
  }
  // A huge exponent, a megabyte of digits and every short text over the
  // number alphabet give a text or an error, never a stop.
  EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), "en", "default", "1e99999999999")),
            "I18N_FORMAT_NUMBER_VALUE invalid exact decimal \"1e99999999999\": Magnitude or number of digits exceeded");
  // The message quotes part of the value, so only the code, 24 characters, is compared.
  EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), "en", "default", std::string(1 << 20, '9')))
                .substr(0, 24),
            "I18N_FORMAT_NUMBER_VALUE");
  const std::string alphabet = "01.eE+-,";
  int formatted = 0;
  for (size_t n = 1; n <= 3; ++n) {
    std::string text(n, '0');
    // Counts through every text of length n by reading code as a number in base 8, lowest digit
    // first. For n = 2, code 10 gives 10 % 8 = 2, the point, then 1, the digit 1: ".1". Lengths 1
    // to 3 make 8 + 64 + 512 = 584 texts.
    for (size_t code = 0; code < static_cast<size_t>(std::pow(alphabet.size(), n)); ++code) {
      for (size_t i = 0, c = code; i < n; ++i, c /= alphabet.size()) text[i] = alphabet[c % alphabet.size()];
      for (auto result : {number_formatter_for_profile(number_profiles(), "en", "default", text),
                          format_percent(percent_profiles(), "en", "default", text),
                          format_currency(currency_profiles(), "en", "default", text, "USD")}) {
        formatted += result.has_value();
        if (!result) {
          // Three characters leave room for an exponent of one digit, so a percent ratio never
          // gets too large here and the value error is the only code expected.
          EXPECT_EQ(result.error().code, "I18N_FORMAT_NUMBER_VALUE") << text;
        }
      }
    }
  }
  // Without this the loop would also pass if every text were refused.
  EXPECT_GT(formatted, 100);
  EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), "en", "default", std::string(32769, '1'))),
            "I18N_FORMAT_NUMBER_VALUE invalid exact decimal \"" + std::string(200, '1') +
                "\u2026\": Magnitude or number of digits exceeded");  // the value quoted up to 200 characters
}

// The ratio is multiplied by moving the point two places, so no digit is lost: "0.2500" gives
// 25.00%. "1e32766" would need position 32768, one past the highest, while zero with the same
// exponent stays 0%. Leading zeros go, unlike in plain numbers.
TEST(NumberFormat, Percentages) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"en", "0.25", "25%"},
      {"en", "1", "100%"},
      {"en", "0.125", "12.5%"},
      {"en", "0", "0%"},
      {"en", "-0.5", "-50%"},
      {"en", "0.2500", "25.00%"},
      {"en", "007", "700%"},
      {"en", "0e32766", "0%"},
      {"en", "1e32766", "I18N_PERCENT_VALUE percent ratio is too large to multiply by 100"},
      {"ar", "0.25", "\u0662\u0665\u066A\u061C"},
      {"ar-u-nu-latn", "0.25", "25\u200E%\u200E"},
      {"ur-IN", "0.25", "\u06F2\u06F5\u066A"},
  };
  for (const auto& [locale, value, expected] : cases) {
    EXPECT_EQ(outcome(format_percent(percent_profiles(), locale, "default", value)), expected) << locale << value;
  }
}

TEST(NumberFormat, Currencies) {
  for (std::string_view code : {"usd", "US", "USDX", "U$D"}) {
    // "en_US" is refused as a locale elsewhere, so getting the currency error here shows that the
    // code is checked before the locale.
    EXPECT_EQ(outcome(format_currency(currency_profiles(), "en_US", "default", "1", code)),
              "I18N_CURRENCY_CODE currency code must be exactly three uppercase ASCII letters; got \"" +
                  std::string(code) + "\"");
  }
  // The currency sets the number of fraction digits, and ties round away from zero: 1234.5 yen
  // becomes 1,235 and -1.005 dollars -$1.01. XYZ has no symbol, so its code is shown, followed by
  // a no-break space.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"JPY", "1234.5", "\u00A51,235"}, {"USD", "1", "$1.00"},        {"USD", "0.005", "$0.01"},
      {"USD", "-1.005", "-$1.01"},      {"XYZ", "1", "XYZ\u00A01.00"}, {"USD", "9.995", "$10.00"},
  };
  for (const auto& [code, value, expected] : cases) {
    EXPECT_EQ(outcome(format_currency(currency_profiles(), "en", "default", value, code)), expected) << value;
  }
  // The call returns the source it replaces, which is kept to be put back below. The 5 is the
  // rounding increment that the refusal quotes.
  CurrencyDataSource before = replace_currency_data_source(
      [](std::string_view code) { return code == "CHF" ? CurrencyFraction{2, 5} : CurrencyFraction{}; });
  EXPECT_EQ(outcome(format_currency(currency_profiles(), "en", "default", "1", "CHF")),
            "I18N_CURRENCY_ROUNDING_UNRATIFIED currency \"CHF\" requires rounding increment 5, which is not checked yet");
  // Later tests compare currencies with ICU's own fraction digits, so the earlier source must be
  // back in place.
  replace_currency_data_source(before);
}

TEST(NumberFormat, ParserData) {
  // The numbering system changes the digits only; the separators and the minus sign stay those of
  // English.
  auto thai = number_parser_data(*parse_locale_strict("en-u-nu-thai"), "default");
  ASSERT_TRUE(thai.has_value());
  EXPECT_EQ(thai->digits[0], U'\u0E50');
  EXPECT_EQ(thai->digits[9], U'\u0E59');
  EXPECT_EQ(thai->grouping_separator, ",");
  EXPECT_EQ(thai->decimal_separator, ".");
  EXPECT_EQ(thai->minus_prefix, "-");
  EXPECT_EQ(thai->numbering_system, "thai");
  auto arabic = number_parser_data(*parse_locale_strict("ar"), "default");
  ASSERT_TRUE(arabic.has_value());
  EXPECT_EQ(arabic->digits[0], U'\u0660');
  EXPECT_EQ(arabic->numbering_system, "arab");
  // The Arabic minus comes with the invisible mark U+061C, so a parser has to match the whole
  // prefix and not the sign alone.
  EXPECT_NE(arabic->minus_prefix.find("\u061C"), std::string::npos);
  auto hindi = number_parser_data(*parse_locale_strict("hi-IN"), "default");
  ASSERT_TRUE(hindi.has_value());
  // The last group has three digits and those before it two, as in 12,34,567.
  EXPECT_EQ(hindi->primary_grouping, 3u);
  EXPECT_EQ(hindi->secondary_grouping, 2u);
}

// ICU's formatter set to show every written position of `text` (digits
// with an optional "-"): the oracle.
std::string icu_format(const icu::number::UnlocalizedNumberFormatter& base, const icu::Locale& locale,
                       const std::string& text, int32_t integer_digits, int32_t fraction_digits, bool plus) {
  UErrorCode status = U_ZERO_ERROR;
  // Filling the integer part to its written width keeps leading zeros, and an equal minimum and
  // maximum of fraction digits keeps trailing ones. The text carries no plus, so a written one is
  // shown by asking ICU for a sign in every case.
  icu::number::LocalizedNumberFormatter f =
      base.locale(locale)
          .integerWidth(icu::number::IntegerWidth::zeroFillTo(integer_digits))
          .precision(icu::number::Precision::minMaxFraction(fraction_digits, fraction_digits))
          .sign(plus ? UNUM_SIGN_ALWAYS : UNUM_SIGN_AUTO);
  std::string out;
  f.formatDecimal(icu::StringPiece(text), status).toString(status).toUTF8String(out);
  // The "ICU: " prefix makes a failed oracle differ from every real outcome, so it shows as a
  // mismatch.
  return U_SUCCESS(status) ? out : "ICU: " + std::string(u_errorName(status));
}

// Styles are remembered per thread by the locale text as written; repeated
// texts, texts pushed out by many others, and texts known for one kind and
// then used for another give the outcomes of their first use.
TEST(NumberFormat, RepeatedLocaleTextsFormatAsTheFirstTime) {
  // "en" and "EN" name one locale in two spellings, and "en_US" is a text that is refused, so
  // refusals must repeat too.
  const std::string_view locales[] = {"en", "EN", "de", "de-CH", "ar", "en-u-nu-thai", "zz", "hi-IN", "en_US", ""};
  const std::string_view values[] = {"1234567.891", "-0.5", "x"};
  const auto outcomes = [&] {
    std::vector<std::string> out;
    for (std::string_view locale : locales) {
      for (std::string_view value : values) {
        // The kinds take turns on the same locale text, so each text is already known from one
        // kind when the next uses it. Every value adds four outcomes, twelve per locale.
        out.push_back(outcome(number_formatter_for_profile(number_profiles(), locale, "default", value)));
        out.push_back(outcome(format_percent(percent_profiles(), locale, "default", value)));
        out.push_back(outcome(format_currency(currency_profiles(), locale, "default", value, "EUR")));
        out.push_back(outcome(format_currency(currency_profiles(), locale, "default", value, "JPY")));
      }
    }
    return out;
  };
  const std::vector<std::string> first = outcomes();
  EXPECT_EQ(first[0], "1,234,567.891");
  // Twelve outcomes per locale put the first one for "de" at index 24 and the first for "en_US" at
  // 96.
  EXPECT_EQ(first[3 * 4 * 2], "1.234.567,891");  // "de"
  EXPECT_EQ(first[3 * 4 * 8].substr(0, 18), "I18N_FORMAT_LOCALE");  // "en_US"
  // This second round follows at once, while the last one comes after all available locales have
  // been used in between.
  EXPECT_EQ(outcomes(), first);
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = available[i].toLanguageTag<std::string>(status);
    ASSERT_TRUE(number_formatter_for_profile(number_profiles(), tag, "default", "1").has_value()) << tag;
    ASSERT_TRUE(format_currency(currency_profiles(), tag, "default", "1", "EUR").has_value()) << tag;
  }
  EXPECT_EQ(outcomes(), first);
}

TEST(NumberFormat, AgreesWithIcuOnEveryAvailableLocale) {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  // The fixed seed repeats the same values in each run. All draws come from this one sequence, so
  // adding or moving a draw changes every later value.
  std::mt19937 random(59);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  const char* const currencies[] = {"USD", "EUR", "JPY", "BHD", "XYZ"};
  // 40 values per locale keep the run short; TOLVO_NUMBER_ORACLE_VALUES=200 runs the whole check.
  const char* values_env = std::getenv("TOLVO_NUMBER_ORACLE_VALUES");
  // atoi gives 0 for a text that is not a number, and max turns that into one value per locale.
  const int values_per_locale = values_env != nullptr ? std::max(1, std::atoi(values_env)) : 40;
  int checked = 0;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = available[i].toLanguageTag<std::string>(status);
    const LocaleId locale = *parse_locale_strict(tag);
    // The oracle gets the locale that icu_format_locale makes, so a difference comes from the
    // formatting and not from the choice of data.
    const icu::Locale icu_locale = icu_format_locale(locale);
    UErrorCode system_status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(icu_locale, system_status));
    // The view points into the numbering system, which has to live as long as the name is used.
    const std::string_view system_name = system->getName();
    const bool arabic_digits = system_name == "arab" || system_name == "arabext";
    for (int n = 0; n < values_per_locale; ++n) {
      // Up to 30 integer and 20 fraction digits are far more than a double holds, so both sides
      // have to work on the decimal text.
      const int integer = 1 + static_cast<int>(random() % 30);
      const int fraction = static_cast<int>(random() % 21);
      const std::string int_part = digits(integer);
      const std::string frac_part = digits(fraction);
      const int sign = static_cast<int>(random() % 3);  // none, minus, plus
      const std::string body = int_part + (fraction > 0 ? "." + frac_part : "");
      const std::string value = (sign == 1 ? "-" : sign == 2 ? "+" : "") + body;
      const std::string icu_text = (sign == 1 ? "-" : "") + body;

      EXPECT_EQ(outcome(number_formatter_for_profile(number_profiles(), tag, "default", value)),
                icu_format(icu::number::NumberFormatter::with(), icu_locale, icu_text, integer, fraction, sign == 2))
          << tag << " " << value;

      // The ratio times 100, written by moving the point: leading zeros go,
      // fraction digits beyond the second stay.
      std::string shifted = int_part + frac_part.substr(0, std::min(fraction, 2)) + std::string(std::max(0, 2 - fraction), '0');
      // An all-zero text gives npos, and min then keeps its last zero. "007.5" becomes "00750" and
      // then "750"; "000" becomes "0".
      const size_t first = std::min(shifted.find_first_not_of('0'), shifted.size() - 1);
      shifted = shifted.substr(first);
      const int percent_fraction = std::max(0, fraction - 2);
      // The digits after the second go behind the point: 0.125 gives "12" and "5", so 12.5. The
      // substr runs only when there are more than two fraction digits.
      const std::string percent_text =
          (sign == 1 ? "-" : "") + shifted + (percent_fraction > 0 ? "." + frac_part.substr(2) : "");
      std::string percent =
          icu_format(icu::number::NumberFormatter::with().unit(icu::NoUnit::percent()), icu_locale, percent_text,
                     static_cast<int32_t>(shifted.size()), percent_fraction, sign == 2);
      if (arabic_digits) {
        // By design: the Arabic percent sign where ICU writes "%".
        for (size_t at = percent.find('%'); at != std::string::npos; at = percent.find('%', at)) {
          // The new sign contains no "%", so searching again from the same place moves on and the
          // loop ends.
          percent.replace(at, 1, "\u066A");
        }
      }
      EXPECT_EQ(outcome(format_percent(percent_profiles(), tag, "default", value)), percent) << tag << " " << value;

      const char* code = currencies[random() % std::size(currencies)];
      UErrorCode unit_status = U_ZERO_ERROR;
      const icu::CurrencyUnit unit(icu::UnicodeString(code).getTerminatedBuffer(), unit_status);
      std::string theirs;
      {
        UErrorCode s = U_ZERO_ERROR;
        const int32_t d = ucurr_getDefaultFractionDigits(icu::UnicodeString(code).getTerminatedBuffer(), &s);
        // ICU rounds ties to even unless told otherwise; half up takes them away from zero, as
        // format_currency does, so 0.005 dollars is $0.01 on both sides.
        icu::number::LocalizedNumberFormatter f =
            icu::number::NumberFormatter::withLocale(icu_locale)
                .unit(unit)
                .roundingMode(UNUM_ROUND_HALFUP)
                .integerWidth(icu::number::IntegerWidth::zeroFillTo(integer))
                .precision(icu::number::Precision::fixedFraction(d))
                .sign(sign == 2 ? UNUM_SIGN_ALWAYS : UNUM_SIGN_AUTO);
        f.formatDecimal(icu::StringPiece(icu_text), s).toString(s).toUTF8String(theirs);
      }
      EXPECT_EQ(outcome(format_currency(currency_profiles(), tag, "default", value, code)), theirs)
          << tag << " " << value << " " << code;
      ++checked;
    }
  }
  // At 40 values each this takes more than 750 locales, so a run with little ICU locale data fails
  // instead of passing on a few.
  EXPECT_GT(checked, 30000);
}

}  // namespace
}  // namespace tolvo::i18n
