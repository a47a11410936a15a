// check_canonical_locale: its two errors, and agreement with the canonical
// text canonicalize_locale gives.
#include "tolvo_i18n/compiler/check_canonical_locale.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/locale/locale_aliases.h"
#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {
namespace {

// Both messages open with this label, so its 14 characters are part of each expected text that
// starts with active_locales.
constexpr std::string_view kLabel = "active_locales";

// "ok", or the error's code and message.
std::string check(std::string_view value) {
  auto result = check_canonical_locale(value, kLabel);
  return result ? "ok" : result.error().code + " " + result.error().message;
}

TEST(CheckCanonicalLocale, PassesAndRefuses) {
  // The rows fall into three groups: text already canonical, text that parses but is written
  // differently (letter case, aliases such as iw for he, keywords out of key order, where ca
  // precedes nu), and text that does not parse. The empty value leaves nothing between "locale "
  // and the colon, hence "locale : " in its row.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"en-US", "ok"},
      {"en", "ok"},
      {"de-CH", "ok"},
      {"zh-Hant-TW", "ok"},
      {"sr-Latn", "ok"},
      {"en-u-ca-buddhist", "ok"},
      {"EN", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale en, got EN"},
      {"iw", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale he, got iw"},
      {"de-DD", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale de-DE, got de-DD"},
      {"sgn-BR", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale bzs, got sgn-BR"},
      {"en-latn-us", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale en-Latn-US, got en-latn-us"},
      {"mo", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale ro, got mo"},
      {"sh", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale sr-Latn, got sh"},
      {"en-u-nu-thai-ca-buddhist",
       "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale en-u-ca-buddhist-nu-thai, got "
       "en-u-nu-thai-ca-buddhist"},
      {"en_US", "I18N_LOCALE_INVALID active_locales contains invalid locale en_US: The given language subtag is invalid"},
      {"e", "I18N_LOCALE_INVALID active_locales contains invalid locale e: The given language subtag is invalid"},
      {"", "I18N_LOCALE_INVALID active_locales contains invalid locale : The given language subtag is invalid"},
      {"en-a-bbb-a-ccc", "I18N_LOCALE_INVALID active_locales contains invalid locale en-a-bbb-a-ccc: Duplicated extension"},
      {"en--US", "I18N_LOCALE_INVALID active_locales contains invalid locale en--US: Invalid subtag"},
      {"en-u", "I18N_LOCALE_INVALID active_locales contains invalid locale en-u: Invalid extension"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(check(value), expected) << value;
}

TEST(CheckCanonicalLocale, ErrorsCarryOnlyCodeAndMessage) {
  for (std::string_view value : {"EN", "en_US"}) {
    auto result = check_canonical_locale(value, "artifact manifest locale");
    ASSERT_FALSE(result.has_value());
    std::string json;
    write_i18n_error_json(result.error(), json);
    const std::string code = result.error().code;
    // Code and message are pasted in without escaping, which matches the written JSON only while
    // neither holds a quote, backslash or control character.
    EXPECT_EQ(json, "{\"code\":\"" + code + "\",\"message\":\"" + result.error().message +
                        "\",\"path\":null,\"start\":null,\"end\":null,\"line\":null,\"column\":null,"
                        "\"message_id\":null,\"related\":[]}");
  }
}

// The rule that ties the check to canonicalize_locale, whose canonical text
// and ValueError are those of parse_canonical_locale.
void expect_agreement(std::string_view value) {
  const std::string outcome = check(value);
  auto canonical = parse_canonical_locale(value);
  if (value.empty()) {
    EXPECT_EQ(outcome, "I18N_LOCALE_INVALID active_locales contains invalid locale : "
                       "The given language subtag is invalid");
    return;
  }
  if (!canonical) {
    // The ValueError ends with the reason after the quoted value.
    const std::string& error = canonical.error();
    // Searching for the last quote, colon and space keeps the same characters inside the quoted
    // value from cutting the text too early; the 3 skips them. If they were missing, npos + 3
    // would wrap to 2 and nearly the whole error would be taken as the reason.
    const std::string reason = error.substr(error.rfind("\": ") + 3);
    EXPECT_EQ(outcome, "I18N_LOCALE_INVALID active_locales contains invalid locale " + std::string(value) + ": " +
                           reason)
        << value;
    return;
  }
  const std::string text = write_canonical(*canonical);
  if (text == value) {
    EXPECT_EQ(outcome, "ok") << value;
  } else {
    EXPECT_EQ(outcome, "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale " + text + ", got " +
                           std::string(value))
        << value;
  }
  // Canonical text must be a fixed point: iw is refused in favour of he, and he must then pass.
  // Only values that parse get here, as both earlier branches return.
  EXPECT_EQ(check(text), "ok") << value;
}

TEST(CheckCanonicalLocale, AgreesWithCanonicalizeLocale) {
  // The values of the locale functions' own tables.
  for (std::string_view value :
       {"EN-us", "en-latn-us", "iw", "in", "mo", "sh", "de-DD", "en-BU", "en-UK", "en-ZR", "ar-YD", "en-004",
        "sgn-BR", "sgn-DE", "sgn-US", "sgn-ZA", "und-Qaai", "en-heploc", "el-polytoni", "ru-172", "hy-172",
        "en-US-posix", "en-u-ca-buddhist", "en-u-ca-buddhist-a-foo", "EN-x-ABC", "", "en_US", " ", "en\tUS",
        "en-u-ca-buddhist-u-nu-thai", "en-u", "en--US", "en-Latn-US-Latn", "und", "und-EG", "az-Arab", "ar-Latn",
        "und-Zyyy", "und-Brai", "en-u-kn-true", "en-t-zh-hant-h0-hybrid", "de-1996-1901"}) {
    expect_agreement(value);
  }
  // Generated identifiers: every kind of subtag place, aliases, and subtags
  // that fit nowhere.
  const std::vector<std::string_view> pool = {
      "en", "DE", "und", "iw", "sh", "abcde", "Latn", "hant", "Qaai", "US", "dd", "172", "419", "1901",
      "heploc", "POSIX", "u", "t", "a", "x", "ca", "buddhist", "nu", "kn", "true", "h0", "hybrid", "a1",
      "", "_", "e", "abcd", "toolongtag"};
  // A fixed seed and plain modulo make the values repeatable: the standard fixes the output of
  // mt19937, while its distributions may differ between libraries. Changing the pool or the order
  // of draws changes what is tested.
  std::mt19937 random(57);
  for (int i = 0; i < 5000; ++i) {
    std::string value(pool[random() % pool.size()]);
    // The count is drawn once, before the loop, and adds 0 to 5 subtags to the first. Draws of en,
    // 2, u and the empty entry give "en-u-"; the empty entry with a count of 0 gives the empty
    // value.
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
      value += '-';
      value += pool[random() % pool.size()];
    }
    expect_agreement(value);
  }
}

TEST(CheckCanonicalLocale, IcuAvailableLocales) {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  ASSERT_GT(count, 500);
  for (int32_t i = 0; i < count; ++i) {
    // Set afresh for each locale, since ICU calls do nothing when handed a status that already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = available[i].toLanguageTag<std::string>(status);
    ASSERT_TRUE(U_SUCCESS(status));
    expect_agreement(tag);
    // Every language of the list has 2, 3 or 5 to 8 letters, so none is invalid.
    auto result = check_canonical_locale(tag, kLabel);
    EXPECT_TRUE(result || result.error().code == "I18N_LOCALE_NONCANONICAL") << tag;
  }
}

TEST(CheckCanonicalLocale, RefusesHugeAndBinaryTexts) {
  std::string megabyte;
  while (megabyte.size() < 1'000'000) megabyte += "ab-";
  megabyte += "ab";
  const std::string hyphens(100000, '-');
  // The length is passed because construction from a plain literal stops at the first NUL: this
  // value would shrink to "en-", and the one built in the loop header to "en", which is accepted.
  const std::string with_nul("en-\0US", 6);
  for (const std::string& value : {megabyte, hyphens, with_nul, std::string("en\0", 3)}) {
    auto result = check_canonical_locale(value, kLabel);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "I18N_LOCALE_INVALID");
    // Compares the label's 14 characters and the 25 of the fixed wording, so the expectation need
    // not repeat a megabyte value.
    EXPECT_EQ(result.error().message.substr(0, 39), "active_locales contains invalid locale ");
  }
}

}  // namespace
}  // namespace tolvo::i18n
