// Lists, unit quantities and relative days.
#include "tolvo_i18n/format/list_unit_format.h"

#include <gtest/gtest.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>

#include <memory>
#include <string>
#include <vector>

#include "tolvo_i18n/format/format_locale.h"

namespace tolvo::i18n {
namespace {

// Turns success and failure into one comparable text: the value, or the error's code, a space and
// its message. Callers that cut it with substr check just the code or the first digits.
template <class T>
std::string outcome(const std::expected<T, I18nError>& result) {
  return result ? *result : result.error().code + " " + result.error().message;
}

// Every locale of ICU's available list as a language tag, with the ICU
// locale that formats it.
std::vector<std::pair<std::string, icu::Locale>> available_locales() {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  std::vector<std::pair<std::string, icu::Locale>> out;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = available[i].toLanguageTag<std::string>(status);
    // The ICU locale is built from the tag, not copied from the list, so the expected text and the
    // code under test start from the same tag. This must come before the tag is moved away below.
    icu::Locale icu_locale = icu_format_locale(*parse_format_locale(tag));
    out.emplace_back(std::move(tag), std::move(icu_locale));
  }
  return out;
}

// Three widths of "and" and one of "or". Each call builds a new map; a range-for over the returned
// value keeps it alive for the whole loop.
ProfileMap<ListProfile> lists() {
  return {{"and", {ListKind::kAnd, ListLength::kWide}},
          {"and-short", {ListKind::kAnd, ListLength::kShort}},
          {"and-narrow", {ListKind::kAnd, ListLength::kNarrow}},
          {"or", {ListKind::kOr, ListLength::kWide}}};
}

TEST(ListFormat, EnglishAndSpanish) {
  const std::vector<std::string_view> rgb = {"red", "green", "blue"};
  // An empty list and a single item have no joint, so the profile leaves no trace in the text.
  for (const auto& [name, profile] : lists()) {
    EXPECT_EQ(outcome(format_list(lists(), "en", name, std::vector<std::string_view>{})), "") << name;
    EXPECT_EQ(outcome(format_list(lists(), "en", name, std::vector<std::string_view>{"x"})), "x") << name;
  }
  // In English the widths differ in the last joint: ", and " when wide, ", & " when short and a
  // bare ", " when narrow.
  EXPECT_EQ(outcome(format_list(lists(), "en", "and", rgb)), "red, green, and blue");
  EXPECT_EQ(outcome(format_list(lists(), "en", "and-short", rgb)), "red, green, & blue");
  EXPECT_EQ(outcome(format_list(lists(), "en", "and-narrow", rgb)), "red, green, blue");
  EXPECT_EQ(outcome(format_list(lists(), "en", "or", rgb)), "red, green, or blue");
  EXPECT_EQ(outcome(format_list(lists(), "en", "and", std::vector<std::string_view>{"a", "b"})), "a and b");
  // Spanish "y" becomes "e" before an i sound, and "o" becomes "u" before an o sound.
  EXPECT_EQ(outcome(format_list(lists(), "es", "and", std::vector<std::string_view>{"español", "inglés"})),
            "español e inglés");
  EXPECT_EQ(outcome(format_list(lists(), "es", "or", std::vector<std::string_view>{"siete", "ocho"})), "siete u ocho");
  // This call and the next both have a bad locale tag. Here the unknown profile is reported
  // instead, so the profile is looked up before the locale is judged.
  EXPECT_EQ(outcome(format_list(lists(), "en_US", "nope", rgb)), "I18N_FORMAT_PROFILE_UNKNOWN unknown list format profile \"nope\"");
  EXPECT_EQ(outcome(format_list(lists(), "en_US", "and", rgb)),
            "I18N_FORMAT_LOCALE invalid format locale \"en_US\": The given language subtag is invalid");
  // The list below holds a view into this string, which must outlive it. The expected size comes
  // to 100000 + 1048576 + 199998 + 6 = 1348580 bytes.
  const std::string long_item(1 << 20, 'y');
  std::vector<std::string_view> many(100000, "x");
  many.push_back(long_item);
  // 100,000 "x" and the long item, 99,999 ", " and one ", and ".
  EXPECT_EQ(outcome(format_list(lists(), "en", "and", many)).size(), 100000 + (1u << 20) + 99999 * 2 + 6);
}

TEST(ListFormat, AgreesWithIcuOnEveryAvailableLocale) {
  // The second set holds items before which some languages change their
  // patterns (Spanish "e" and "u", Hebrew before a non-Hebrew word).
  const std::vector<std::string_view> item_sets[] = {{"α", "b", "c d", "e", "f"}, {"ocho", "inglés", "hielo", "11", "Ozean"}};
  for (const auto& [tag, icu_locale] : available_locales()) {
    UErrorCode status = U_ZERO_ERROR;
    for (const auto& [name, profile] : lists()) {
      // Made once for each locale and profile, then used for all the lists below.
      std::unique_ptr<icu::ListFormatter> icu_list(icu::ListFormatter::createInstance(
          icu_locale, profile.kind == ListKind::kOr ? ULISTFMT_TYPE_OR : ULISTFMT_TYPE_AND,
          profile.length == ListLength::kWide    ? ULISTFMT_WIDTH_WIDE
          : profile.length == ListLength::kShort ? ULISTFMT_WIDTH_SHORT
                                                 : ULISTFMT_WIDTH_NARROW,
          status));
      for (const std::vector<std::string_view>& items : item_sets) {
        // Starts at 2, as shorter lists have no joint. Two items use the pair pattern, three the
        // start and end patterns, and from four on the middle pattern comes in too, so the
        // prefixes of five items reach all of them.
        for (size_t n = 2; n <= items.size(); ++n) {
          std::vector<icu::UnicodeString> u;
          for (size_t k = 0; k < n; ++k) u.push_back(icu::UnicodeString::fromUTF8(icu::StringPiece(items[k].data(), static_cast<int32_t>(items[k].size()))));
          // Fresh for each list, since ICU appends to the string it is given.
          icu::UnicodeString joined;
          icu_list->format(u.data(), static_cast<int32_t>(n), joined, status);
          std::string expected;
          joined.toUTF8String(expected);
          EXPECT_EQ(outcome(format_list(lists(), tag, name, std::span(items.data(), n))), expected)
              << tag << name << n;
        }
      }
    }
  }
}

// The list formatter of ICU that `profile` names in `icu_locale`.
std::unique_ptr<icu::ListFormatter> icu_list_formatter(const icu::Locale& icu_locale, const ListProfile& profile) {
  // createInstance leaves ownership to its caller, so the pointer is wrapped at once. A kind other
  // than kOr gives "and", and a length that is neither wide nor short gives narrow.
  UErrorCode status = U_ZERO_ERROR;
  return std::unique_ptr<icu::ListFormatter>(icu::ListFormatter::createInstance(
      icu_locale, profile.kind == ListKind::kOr ? ULISTFMT_TYPE_OR : ULISTFMT_TYPE_AND,
      profile.length == ListLength::kWide    ? ULISTFMT_WIDTH_WIDE
      : profile.length == ListLength::kShort ? ULISTFMT_WIDTH_SHORT
                                             : ULISTFMT_WIDTH_NARROW,
      status));
}

// Gives ICU's own joining as the expected text. ICU takes a contiguous array of UTF-16 strings, so
// the items are converted first and the result is converted back.
std::string icu_joined(const icu::ListFormatter& formatter, const std::vector<std::string_view>& items) {
  std::vector<icu::UnicodeString> u;
  for (const std::string_view item : items) {
    u.push_back(icu::UnicodeString::fromUTF8(icu::StringPiece(item.data(), static_cast<int32_t>(item.size()))));
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString joined;
  formatter.format(u.data(), static_cast<int32_t>(u.size()), joined, status);
  std::string out;
  joined.toUTF8String(out);
  return out;
}

// Who joins lists of `profile` in `tag`, or the failure.
std::string joined_by(const ListProfile& profile, std::string_view tag) {
  // As a text, a failed lookup shows its code and message in the same comparison that tells the
  // two ways of joining apart.
  auto by_icu = list_joined_by_icu(profile, tag);
  if (!by_icu) return by_icu.error().code + " " + by_icu.error().message;
  return *by_icu ? "ICU" : "kept patterns";
}

// Gives one code point as UTF-8. The cast picks the constructor for a whole code point, so one
// above U+FFFF becomes a surrogate pair and then a single four-byte sequence. Surrogates
// themselves must not be passed; the caller leaves them out.
std::string utf8(char32_t c) {
  std::string out;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(out);
  return out;
}

// The Spanish conjunctions change before some items ("y" to "e", "o" to
// "u") and the Hebrew one loses its hyphen before others: every text of up
// to three characters over the letters those choices read, in Spanish, and
// every character (all below U+3000, a sample above) as the first of an item,
// in Hebrew, join as ICU joins them, last of two and of three.
TEST(ListFormat, NextItemRulesAgreeWithIcu) {
  // 17 letters give 1 + 17 + 289 + 4913 = 5220 texts, the empty one included.
  std::vector<std::string> spanish = {""};
  // Strings and not chars, as í, the combining accent U+0301 and the Hebrew letter take two bytes
  // each in UTF-8. The combining accent also makes texts in which a plain letter is followed by a
  // mark.
  const std::string_view letters[] = {"h", "H", "i", "I", "o", "O", "a", "A", "e",
                                      "E", "8", "1", " ", "x", "í", "\u0301", "\u05D0"};
  for (const std::string_view a : letters) {
    spanish.emplace_back(a);
    for (const std::string_view b : letters) {
      spanish.push_back(std::string(a) + std::string(b));
      for (const std::string_view c : letters) spanish.push_back(std::string(a) + std::string(b) + std::string(c));
    }
  }
  // The loop below puts each character before an "x". These add what it cannot make: no character
  // at all, a Hebrew letter with a hyphen after it, and one behind a hyphen or a space.
  std::vector<std::string> hebrew = {"", "\u05D0-", "-\u05D0", " \u05D0"};
  // Steps by 1 up to U+3000 and by 251 from there to the end of Unicode. The range D800 to DFFF is
  // left out, as surrogates have no UTF-8 form.
  for (char32_t c = 1; c < 0x110000; c += c < 0x3000 ? 1 : 251) {
    if (c < 0xD800 || c > 0xDFFF) hebrew.push_back(utf8(c) + "x");
  }
  const std::pair<std::string_view, const std::vector<std::string>*> cases[] = {
      {"es", &spanish}, {"es-DO", &spanish}, {"he", &hebrew}};
  for (const auto& [tag, items] : cases) {
    const icu::Locale icu_locale = icu_format_locale(*parse_format_locale(tag));
    for (const auto& [name, profile] : lists()) {
      const std::unique_ptr<icu::ListFormatter> formatter = icu_list_formatter(icu_locale, profile);
      // Checked first, because if ICU did the joining itself, the comparison below would set ICU
      // against ICU and prove nothing about the rules applied here.
      ASSERT_EQ(joined_by(profile, tag), "kept patterns") << tag << " " << name;
      for (const std::string& item : *items) {
        // The varied item stands last, right after the conjunction it may change. With two items
        // the pair pattern is at work, with three the end pattern.
        for (std::vector<std::string_view> list : {std::vector<std::string_view>{"uno", item},
                                                   std::vector<std::string_view>{"uno", "dos", item}}) {
          EXPECT_EQ(outcome(format_list(lists(), tag, name, list)), icu_joined(*formatter, list))
              << tag << " " << name << " " << item;
        }
      }
    }
  }
}

// With the rules above, ICU's patterns of every locale are kept and joined
// here; none is handed to ICU call by call.
TEST(ListFormat, EveryAvailableLocaleJoinsWithKeptPatterns) {
  for (const auto& [tag, icu_locale] : available_locales()) {
    for (const auto& [name, profile] : lists()) {
      // EXPECT and not ASSERT, so that one run names each locale and profile that fails.
      EXPECT_EQ(joined_by(profile, tag), "kept patterns") << tag << " " << name;
    }
  }
}

ProfileMap<UnitProfile> units() {
  return {{"u", {UnitWidth::kLong}}, {"short", {UnitWidth::kShort}}, {"narrow", {UnitWidth::kNarrow}}};
}

// Values are decimal texts, and the way they are written counts: "1" takes the singular, while
// "1.0" has a visible fraction digit and takes the English plural. A final zero and a plus sign
// are kept, but "1." does not parse.
TEST(UnitFormat, English) {
  // Each case gives profile, value, unit and expected text. Unit ids fail in two stages: an empty
  // id or a wrong character breaks the spelling rule with I18N_UNIT_ID, while a well-spelled id
  // that names no known unit, foot-meter included, fails with I18N_FORMAT_DATA.
  const std::tuple<std::string_view, std::string_view, std::string_view, std::string_view> cases[] = {
      {"u", "1", "meter", "1 meter"},
      {"u", "1.0", "meter", "1.0 meters"},
      {"u", "-3", "meter", "-3 meters"},
      {"u", "60", "kilometer-per-hour", "60 kilometers per hour"},
      {"short", "5", "meter", "5 m"},
      {"narrow", "5", "meter", "5m"},
      {"u", "1234567.50", "meter", "1,234,567.50 meters"},
      {"u", "+2", "meter", "+2 meters"},
      {"u", "1", "Meter", "I18N_UNIT_ID unit ID \"Meter\" must use lowercase ASCII letters, digits, and '-'"},
      {"u", "1", "meter ", "I18N_UNIT_ID unit ID \"meter \" must use lowercase ASCII letters, digits, and '-'"},
      {"u", "1", "", "I18N_UNIT_ID unit ID \"\" must use lowercase ASCII letters, digits, and '-'"},
      {"u", "1", "no-such-unit", "I18N_FORMAT_DATA could not construct unit profile \"u\": unknown unit \"no-such-unit\""},
      {"u", "1", "foot-meter", "I18N_FORMAT_DATA could not construct unit profile \"u\": unknown unit \"foot-meter\""},
      {"u", "1.", "meter", "I18N_FORMAT_NUMBER_VALUE invalid exact decimal \"1.\": Failed to parse the input string"},
  };
  for (const auto& [profile, value, unit, expected] : cases) {
    EXPECT_EQ(outcome(format_unit(units(), "en", profile, value, unit)), expected) << value << " " << unit;
  }
  // The locale is bad as well, yet the unit id is reported, so its spelling is checked before the
  // locale.
  EXPECT_EQ(outcome(format_unit(units(), "en_US", "u", "1", "Meter")).substr(0, 12), "I18N_UNIT_ID");
  // Far more digits than a built-in integer holds. 32768 is 3 * 10922 + 2, so the first group has
  // two digits.
  const std::string big(32768, '1');
  EXPECT_EQ(outcome(format_unit(units(), "en", "u", big, "meter")).substr(0, 6), "11,111");
  // All lowercase letters, so the id passes the spelling rule and fails later, as an unknown unit.
  EXPECT_EQ(outcome(format_unit(units(), "en", "u", "1", std::string(1 << 20, 'a'))).substr(0, 16), "I18N_FORMAT_DATA");
}

TEST(UnitFormat, IntegersAgreeWithIcu) {
  for (const auto& [tag, icu_locale] : available_locales()) {
    UErrorCode status = U_ZERO_ERROR;
    // The values fall in different plural categories: in Arabic 0, 1, 2, 3, 11 and 100 take six
    // different ones, and in Russian 21 goes with 1 and not with 11. 1234567 adds digit grouping.
    for (int value : {0, 1, 2, 3, 5, 11, 21, 100, 1234567}) {
      std::string expected;
      icu::number::NumberFormatter::withLocale(icu_locale)
          .unit(icu::MeasureUnit::getKilometer())
          .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
          .formatInt(value, status)
          .toString(status)
          .toUTF8String(expected);
      EXPECT_EQ(outcome(format_unit(units(), tag, "u", std::to_string(value), "kilometer")), expected) << tag << value;
    }
  }
}

// The profile fixes its unit as day; callers still pass a unit text, which must match it.
ProfileMap<RelativeTimeProfile> relative() { return {{"r", {RelativeTimeUnit::kDay}}}; }

// Values whose fraction digits ICU writes as we do, in an order that meets
// every plural category with and without visible fraction digits; the last
// ones again, now from the patterns and categories kept.
TEST(UnitAndRelativeTimeFormat, DecimalsAgreeWithIcu) {
  // The number beside each text is its count of fraction digits. ICU is told to show exactly that
  // many, because the numeric value alone would lose trailing zeros: "2.50" with 2 stays "2.50"
  // and does not shrink to "2.5".
  const std::pair<const char*, int32_t> values[] = {
      {"1.0", 1},   {"1", 0},     {"2.50", 2},      {"0.1", 1},  {"21.00", 2}, {"3.5", 1}, {"11.25", 2}, {"0.0", 1},
      {"2", 0},     {"1.5", 1},   {"102.0", 1},     {"6.000", 3}, {"1000000.5", 1}, {"17", 0}, {"1", 0},    {"2", 0},
      {"1.0", 1},   {"21.00", 2}};
  for (const auto& [tag, icu_locale] : available_locales()) {
    UErrorCode status = U_ZERO_ERROR;
    for (const auto& [value, digits] : values) {
      const auto precision = icu::number::Precision::minMaxFraction(digits, digits);
      std::string unit;
      icu::number::NumberFormatter::withLocale(icu_locale)
          .precision(precision)
          .unit(icu::MeasureUnit::getMeter())
          .unitWidth(UNUM_UNIT_WIDTH_SHORT)
          .formatDecimal(value, status)
          .toString(status)
          .toUTF8String(unit);
      EXPECT_EQ(outcome(format_unit(units(), tag, "short", value, "meter")), unit) << tag << " " << value;
      std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(icu_locale, status));
      number->setMinimumFractionDigits(digits);
      number->setMaximumFractionDigits(digits);
      // The formatter takes ownership of the number format, hence release(). Both are made anew
      // for each value, as the digit counts differ.
      icu::RelativeDateTimeFormatter days(icu_locale, number.release(), UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                          status);
      ASSERT_TRUE(U_SUCCESS(status)) << tag;
      // ICU gets the unsigned value and a direction, while format_relative_time gets a signed
      // text. "-0.0" must therefore read as past, although as numbers the two zeros compare equal.
      for (const bool past : {false, true}) {
        icu::UnicodeString text;
        days.format(std::strtod(value, nullptr), past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, UDAT_RELATIVE_DAYS,
                    text, status);
        std::string expected;
        text.toUTF8String(expected);
        EXPECT_EQ(outcome(format_relative_time(relative(), tag, "r", (past ? "-" : "") + std::string(value), "day")),
                  expected)
            << tag << " " << value;
      }
    }
  }
}

// The sign alone picks the direction, even for zero: "0" gives "in 0 days" and "-0" gives "0 days
// ago". A plus is dropped here, whereas units keep it. Fraction digits stay as written, so "1.10"
// keeps its zero.
TEST(RelativeTimeFormat, English) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"-1", "1 day ago"},        {"1", "in 1 day"},          {"+1", "in 1 day"},        {"0", "in 0 days"},
      {"-0", "0 days ago"},       {"2.5", "in 2.5 days"},     {"1.10", "in 1.10 days"},  {"-1234", "1,234 days ago"},
      {"1.0", "in 1.0 days"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(outcome(format_relative_time(relative(), "en", "r", value, "day")), expected) << value;
  }
  // Locale, value and unit are all bad here, and the unit is reported. In the third call the
  // profile is unknown too and wins, so the order is profile, then unit, then the rest. The unit
  // is matched by exact case.
  EXPECT_EQ(outcome(format_relative_time(relative(), "en_US", "r", "x", "days")),
            "I18N_RELATIVE_TIME_UNIT relative-time profile \"r\" requires unit 'day'; got \"days\"");
  EXPECT_EQ(outcome(format_relative_time(relative(), "en_US", "r", "x", "Day")),
            "I18N_RELATIVE_TIME_UNIT relative-time profile \"r\" requires unit 'day'; got \"Day\"");
  EXPECT_EQ(outcome(format_relative_time(relative(), "en_US", "q", "x", "days")),
            "I18N_FORMAT_PROFILE_UNKNOWN unknown relative_time format profile \"q\"");
  const std::string big(32768, '2');
  EXPECT_EQ(outcome(format_relative_time(relative(), "en", "r", big, "day")).substr(0, 9), "in 22,222");
}

TEST(RelativeTimeFormat, IntegersAgreeWithIcu) {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = available[i].toLanguageTag<std::string>(status);
    icu::RelativeDateTimeFormatter icu_format(icu_format_locale(*parse_format_locale(tag)), status);
    ASSERT_TRUE(U_SUCCESS(status)) << tag;
    // 29 values from -100 to 96. The steps go from -2 to 5 and miss 0, whose two signs the English
    // cases cover.
    for (int value = -100; value <= 100; value += 7) {
      icu::UnicodeString text;
      // formatNumeric writes digits where ICU's format may choose a word such as "yesterday"; a
      // negative value means the past.
      icu_format.formatNumeric(value, UDAT_REL_UNIT_DAY, text, status);
      std::string expected;
      text.toUTF8String(expected);
      EXPECT_EQ(outcome(format_relative_time(relative(), tag, "r", std::to_string(value), "day")), expected)
          << tag << " " << value;
    }
  }
}

}  // namespace
}  // namespace tolvo::i18n
