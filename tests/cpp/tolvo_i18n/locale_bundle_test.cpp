// TOLVO_TEXT, SLOT, NUMBER and TOLVO_PLURAL in locale bundles.
#include "tolvo_i18n/compiler/locale_bundle.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "test_support/command_output.h"
#include "test_support/required_inputs.h"
#include "vesk_fluent/parser.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

namespace fluent = vesk::fluent;

// The message `m` of `ftl` formatted in a bundle of `locale` with the
// system's functions and the number profile "default"; " [errors]" marks
// collected errors.
std::string format(std::string_view locale, const std::string& ftl, const fluent::FluentArgs& args = {}) {
  // The expected texts in this file hold U+2068 and U+2069 although the bundle's own isolation is
  // switched off here. The marks therefore come from TOLVO_TEXT and NUMBER themselves, and SLOT's
  // output has none.
  fluent::FluentBundle bundle{std::string(locale)};
  bundle.set_use_isolating(false);
  FormatRegistrySpec registry;
  // One profile, with its default settings, is all the registry holds, so a call naming "default"
  // finds it and one naming "other" is refused.
  registry.number.emplace("default", NumberProfile{});
  // An EXPECT rather than an ASSERT, because GoogleTest allows its fatal checks only in functions
  // returning void. The locale is dereferenced unchecked, so callers must pass a tag that the
  // strict parser accepts.
  EXPECT_TRUE(build_locale_bundle(bundle, *parse_locale_strict(locale), registry).has_value());
  fluent::ParseResult parsed = fluent::parse_resource(fluent::source_slice_from_str(ftl));
  EXPECT_TRUE(parsed.errors.empty()) << ftl;
  bundle.add_resource(parsed);
  std::vector<fluent::FormatError> errors;
  // Callers must give a message named m that has a value, as neither lookup is checked before it
  // is dereferenced.
  std::string out = bundle.format_pattern(*bundle.message("m")->value, args, errors);
  // The suffix lets one string comparison check both the fallback text and that an error was
  // collected, but it does not tell how many there were.
  return errors.empty() ? out : out + " [errors]";
}

// The value goes in as text, so digits reach the functions as written: "-1234.50" keeps its last
// zero, and "1.0" stays distinct from "1" when a plural category is chosen.
fluent::FluentArgs with(std::string name, std::string text) {
  fluent::FluentArgs args;
  args.set(std::move(name), std::move(text));
  return args;
}

// TOLVO_TEXT takes one positional value and wraps it in isolates. A named argument or a missing
// value gives the error value, which the formatter prints as the function's name with empty
// parentheses, leaving the text around it (a and b below) in place.
TEST(LocaleBundle, TolvoText) {
  EXPECT_EQ(format("en", "m = { TOLVO_TEXT(\"abc\") }"), "\u2068abc\u2069");
  EXPECT_EQ(format("en", "m = { TOLVO_TEXT(3) }"), "\u20683\u2069");
  EXPECT_EQ(format("en", "m = a{ TOLVO_TEXT(\"abc\", x: \"y\") }b"), "aTOLVO_TEXT()b [errors]");
  EXPECT_EQ(format("en", "m = { TOLVO_TEXT() }"), "TOLVO_TEXT() [errors]");
  // A line feed, a next-line control, a paragraph separator and a left-to-right mark each make the
  // whole value refused. They are not stripped from it.
  for (std::string_view refused : {"a\nb", "a\u0085b", "a\u2029b", "a\u200Eb"}) {
    EXPECT_EQ(format("en", "m = { TOLVO_TEXT($t) }", with("t", std::string(refused))), "TOLVO_TEXT() [errors]");
  }
  // The line separator U+2028 is accepted, unlike the paragraph separator U+2029 above, and comes
  // through unchanged inside the isolates.
  EXPECT_EQ(format("en", "m = { TOLVO_TEXT($t) }", with("t", "a\u2028b")), "\u2068a\u2028b\u2069");
}

// An accepted slot marker comes back byte for byte with nothing added around it. The refused
// values differ from it only at the end: both stop after a single underscore where the marker
// closes with two.
TEST(LocaleBundle, Slot) {
  EXPECT_EQ(format("en", "m = { SLOT($s) }", with("s", "__TOLVO_SLOT__")), "__TOLVO_SLOT__");
  EXPECT_EQ(format("en", "m = { SLOT($s) }", with("s", "__TOLVO_SLOT_ab12__")), "__TOLVO_SLOT_ab12__");
  EXPECT_EQ(format("en", "m = { SLOT($s) }", with("s", "__TOLVO_SLOT_")), "SLOT() [errors]");
  EXPECT_EQ(format("en", "m = { SLOT($s) }", with("s", "__TOLVO_SLOT_x_")), "SLOT() [errors]");
}

// NUMBER needs exactly the option naming a registered profile, and a value that reads as a plain
// decimal. Grouping and decimal signs follow the locale, and the fraction digits of the text are
// kept.
TEST(LocaleBundle, Number) {
  EXPECT_EQ(format("en", "m = { NUMBER($n, profile: \"default\") }", with("n", "1234.5")), "\u20681,234.5\u2069");
  EXPECT_EQ(format("de", "m = { NUMBER($n, profile: \"default\") }", with("n", "-1234.50")), "\u2068-1.234,50\u2069");
  // Here $n is a valid "1", so the first three calls fail only for their options: no profile, an
  // extra option, an unregistered profile. The fourth has a good profile but a decimal comma,
  // which is not accepted as input even though German output uses one.
  for (std::string_view call : {"NUMBER($n)", "NUMBER($n, profile: \"default\", x: \"y\")",
                                "NUMBER($n, profile: \"other\")", "NUMBER(\"1,5\", profile: \"default\")"}) {
    EXPECT_EQ(format("en", "m = a { " + std::string(call) + " } b", with("n", "1")), "a NUMBER() b [errors]") << call;
  }
  // A megabyte of digits is refused by the number reader.
  EXPECT_EQ(format("en", "m = { NUMBER($n, profile: \"default\") }", with("n", std::string(1 << 20, '9'))), "NUMBER() [errors]");
}

// TOLVO_PLURAL($n, options) as a placeable: the category, the exact key,
// or "TOLVO_PLURAL() [errors]" for the error value, which the formatter
// collects as an error.
std::string plural(std::string_view locale, std::string value, std::string_view options = "") {
  // The value is passed as $n and not written into the call, so only the options become Fluent
  // source. For example, mode: "ordinal" gives TOLVO_PLURAL($n, mode: "ordinal"), and empty
  // options leave out the comma too.
  const std::string call = "TOLVO_PLURAL($n" + std::string(options.empty() ? "" : ", ") + std::string(options) + ")";
  return format(locale, "m = { " + call + " }", with("n", std::move(value)));
}

// Exact entries are tried before the plural rules. They are compared by numeric value, so "1.0"
// meets the entry for 1 and "0" the one for -0, while without them "1.0" is "other" in English
// because its fraction digit is visible.
TEST(LocaleBundle, TolvoPlural) {
  // The exact list is read from the left and stops at the first match. With "1:one," the value 1
  // gives "one", but 2 runs on to the empty last entry and gives an error. The bad key in
  // "x:1,2:two" is passed over, and "1:a:b" splits at its first colon. The mode is checked only
  // after the exact list, so "Cardinal" is an error for 5 unless an entry for 5 has already
  // answered.
  const std::tuple<std::string_view, std::string_view, std::string_view, std::string_view> cases[] = {
      {"en", "1", "", "one"},
      {"en", "1.0", "", "other"},
      {"en", "2", "", "other"},
      {"en", "-1", "", "one"},
      {"en", "2", "mode: \"ordinal\"", "two"},
      {"en", "3", "mode: \"ordinal\"", "few"},
      {"en", "1", "exact: \"1:single\"", "single"},
      {"en", "1.0", "exact: \"1:single\"", "single"},
      {"en", "0", "exact: \"-0:none\"", "none"},
      {"en", "2", "exact: \"x:1,2:two\"", "two"},
      {"en", "2", "exact: \"\"", "TOLVO_PLURAL() [errors]"},
      {"en", "2", "exact: \"1:one,\"", "TOLVO_PLURAL() [errors]"},
      {"en", "1", "exact: \"1:one,\"", "one"},
      {"en", "1", "exact: \"1:a:b\"", "a:b"},
      {"en", "5", "mode: \"Cardinal\"", "TOLVO_PLURAL() [errors]"},
      {"en", "5", "mode: \"Cardinal\", exact: \"5:five\"", "five"},
      {"en", "5", "other: \"x\"", "TOLVO_PLURAL() [errors]"},
      {"en", "1e3", "", "TOLVO_PLURAL() [errors]"},
      {"fr", "1.5", "", "one"},
      {"ar", "3", "", "few"},
      // Integers past what a double holds exactly, read by their residues.
      {"fr", "10000000000000000000", "", "many"},
      {"fr", "10000000000000000001", "", "other"},
      {"en", "100000000000000001", "mode: \"ordinal\"", "one"},
      {"en", "1000000000000000000000011.0", "mode: \"ordinal\"", "other"},
      {"ru", "100000000000000000003", "", "few"},
  };
  for (const auto& [locale, value, options, expected] : cases) {
    EXPECT_EQ(plural(locale, std::string(value), options), expected) << locale << " " << value << " " << options;
  }
  EXPECT_EQ(format("en", "m = { TOLVO_PLURAL() }"), "TOLVO_PLURAL() [errors]");
  // As a selector, the error value takes the default variant, and is
  // collected like a placeable's.
  EXPECT_EQ(format("en", "m = { TOLVO_PLURAL($n, mode: \"x\") ->\n    [one] one\n   *[other] default\n}\n", with("n", "1")),
            "default [errors]");
  // Beyond ICU's 999 positions, through a value with the same operands.
  EXPECT_EQ(plural("en", "1." + std::string(1500, '0')), "other");
  // Ten to the power 1500 is a multiple of a million, which French counts as "many". The next
  // value has the same length and differs only in its last digit, so that digit must survive
  // however the number is shortened.
  EXPECT_EQ(plural("fr", "1" + std::string(1500, '0')), "many");
  EXPECT_EQ(plural("fr", "1" + std::string(1499, '0') + "1"), "other");
  EXPECT_EQ(plural("en", std::string(40000, '1')), "TOLVO_PLURAL() [errors]");  // beyond the reader's limits
  EXPECT_EQ(plural("en", std::string(1 << 20, '1')), "TOLVO_PLURAL() [errors]");
  std::string many_entries;
  // The keys run from 10 to 100009, so none equals 7 and the search has to pass 100,000 entries
  // before it reaches the last one.
  for (int i = 0; i < 100000; ++i) many_entries += std::to_string(i + 10) + ":k" + std::to_string(i) + ",";
  many_entries += "7:seven";
  EXPECT_EQ(plural("en", "7", "exact: \"" + many_entries + "\""), "seven");
}

// The function is fetched from the bundle and called directly, so no Fluent source is parsed and
// the category is compared as returned. ICU's own rules for the same locale give the expected
// answer.
TEST(LocaleBundle, CardinalCategoriesAgreeWithIcuOnEveryLocale) {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = available[i].toLanguageTag<std::string>(status);
    fluent::FluentBundle bundle{tag};
    ASSERT_TRUE(build_locale_bundle(bundle, *parse_locale_strict(tag), {}).has_value());
    const fluent::FluentFunction& function = *bundle.function("TOLVO_PLURAL");
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(available[i], status));
    for (int n = 0; n <= 201; ++n) {
      // The last round, 201, stands for 1,000,000, which brings in categories that small integers
      // do not reach, such as the French "many".
      const int value = n == 201 ? 1000000 : n;
      std::string expected;
      rules->select(static_cast<double>(value)).toUTF8String(expected);
      const fluent::FluentValue got = function(std::vector<fluent::FluentValue>{std::to_string(value)}, {});
      // An error value holds no string, so std::get would throw here and fail the test instead of
      // comparing.
      EXPECT_EQ(std::get<std::string>(got), expected) << tag << " " << value;
    }
  }
}

TEST(LocaleBundle, PluralDataFailureAndDoubleRegistration) {
  // The replaced loader is shared beyond this bundle, so the previous one is kept to be put back.
  // Only the ordinal load fails; the cardinal one succeeds with an empty pointer, which is enough
  // because no category is selected in this test.
  PluralRulesLoader before = replace_plural_rules_loader(
      [](const LocaleId&, bool ordinal) -> std::expected<std::shared_ptr<const PluralRuleSet>, std::string> {
        if (ordinal) return std::unexpected(std::string("U_MISSING_RESOURCE_ERROR"));
        return std::shared_ptr<const PluralRuleSet>();
      });
  fluent::FluentBundle bundle{"en"};
  // The bundle is made for "en" but the locale given is en-US. The expected message names en-US,
  // which shows that it comes from the locale argument.
  auto built = build_locale_bundle(bundle, *parse_locale_strict("en-US"), {});
  // The loader is restored before the checks, since a failing ASSERT leaves the test at once and
  // later tests would then run with the failing loader.
  replace_plural_rules_loader(before);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), I18nError("I18N_PLURAL_DATA",
                                     "could not load ordinal plural rules for en-US: U_MISSING_RESOURCE_ERROR"));

  // A function name that is already taken ends in an InternalStop exception and not in a returned
  // error, unlike missing plural data above. ADD_FAILURE is reached only if nothing was thrown.
  fluent::FluentBundle twice{"en"};
  twice.add_function("NUMBER", [](auto, auto) -> fluent::FluentValue { return fluent::FluentError{}; });
  try {
    static_cast<void>(build_locale_bundle(twice, *parse_locale_strict("en"), {}));
    ADD_FAILURE() << "no stop";
  } catch (const vesk::InternalStop& stop) {
    EXPECT_EQ(stop.message(), "NUMBER registration failed");
  }
}

}  // namespace
}  // namespace tolvo::i18n

namespace tolvo::i18n {
namespace {

// Cardinal categories with visible fraction digits ("N.0", "N.50") and
// ordinal categories against the pinned Babel (CLDR 47), for 0..200 and
// integers of 16 to 40 digits (the oracle's LARGE) in the
// locales both know.
TEST(LocaleBundle, CategoriesAgreeWithBabel) {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  std::vector<std::string> tags;
  std::string list;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    // Rules follow the language: the bare languages, and every Portuguese
    // locale (pt-PT has rules of its own).
    const std::string tag = available[i].toLanguageTag<std::string>(status);
    // Keeps "de" and "pt-AO", for example, and drops "de-AT".
    if (tag.find('-') != std::string::npos && !tag.starts_with("pt-")) continue;
    tags.push_back(tag);
    list += tag + "\n";
  }
  const std::string input = ::testing::TempDir() + "/plural_oracle_tags.txt";
  {
    // The inner block closes the file, and so flushes it, before the script reads it as its
    // standard input.
    std::ofstream file(input);
    file << list;
  }
  const std::string script = TOLVO_PLURAL_ORACLE_SCRIPT;
  // Checked before the script runs, because empty output is taken below to mean that Babel is
  // missing. An absent script would otherwise skip the test instead of failing it.
  ASSERT_TRUE(std::filesystem::exists(script)) << script;
  const std::string output = tolvo_test::python_output(script + " < " + input);
  if (output.empty()) TOLVO_SKIP_MISSING_TEST_INPUT("Babel is not installed");
  const nlohmann::json babel = nlohmann::json::parse(output);
  // A floor on the number of locales, so that a nearly empty answer cannot pass by leaving little
  // to compare.
  ASSERT_GT(babel.size(), 200u);
  std::map<std::string, int> differences;
  for (const std::string& tag : tags) {
    if (!babel.contains(tag)) continue;
    fluent::FluentBundle bundle{tag};
    ASSERT_TRUE(build_locale_bundle(bundle, *parse_locale_strict(tag), {}).has_value());
    const fluent::FluentFunction& function = *bundle.function("TOLVO_PLURAL");
    // A key is the number as text, with a leading "o" for ordinals: "o21" asks for the ordinal
    // category of 21, "1.50" for the cardinal one of 1.50.
    for (const auto& [key, expected] : babel[tag].items()) {
      const bool ordinal = key[0] == 'o';
      const std::string value = ordinal ? key.substr(1) : key;
      std::vector<fluent::NamedValue> options;
      if (ordinal) options.push_back({"mode", std::string("ordinal")});
      const fluent::FluentValue got = function(std::vector<fluent::FluentValue>{value}, options);
      // Mismatches are counted per locale and kind instead of failing at once, so that the whole
      // set can be compared with the known differences at the end.
      if (std::get<std::string>(got) != expected.get<std::string>()) ++differences[tag + (ordinal ? " ordinal" : " cardinal")];
    }
  }
  std::string report;
  for (const auto& [where, n] : differences) report += where + " (" + std::to_string(n) + ")\n";
  // The regional Portuguese locales other than pt-PT have the parent
  // locale pt-PT in ICU's data, whose rule for "one" is "i = 1 and v = 0";
  // Babel gives them pt's "i = 0..1" (0, 0.0, 0.50, 1.0 and 1.50 differ).
  std::string expected;
  // The regions are in alphabetical order because the report follows the map's sorted keys. The
  // texts must be equal, so the test fails on a new difference and also when a known one
  // disappears or its count changes.
  for (const char* region : {"AO", "CH", "CV", "GQ", "GW", "LU", "MO", "MZ", "ST", "TL"}) {
    expected += "pt-" + std::string(region) + " cardinal (5)\n";
  }
  EXPECT_EQ(report, expected);
}

}  // namespace
}  // namespace tolvo::i18n
