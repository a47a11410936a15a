// Alias replacement checked against ICU's own canonicalisation, on ICU's
// available locales and on every row of its alias tables.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tolvo_i18n/locale/locale_aliases.h"
#include "tolvo_i18n/locale/locale_id.h"
#include "tolvo_i18n/locale/writing_direction.h"

namespace tolvo::i18n {
namespace {

// The canonical text, or the error message.
std::string canonicalize(std::string_view text) {
  auto locale = parse_canonical_locale(text);
  return locale ? write_canonical(*locale) : "error: " + locale.error();
}

// ICU's canonical tag of `tag` ("" when ICU refuses it).
std::string icu_canonical_tag(const std::string& tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status)) return "";
  locale.canonicalize(status);
  std::string out = locale.toLanguageTag<std::string>(status);
  return U_SUCCESS(status) ? out : "";
}

// Whether ICU's maximized canonical locale of `tag` is written right to left.
bool icu_right_to_left(const std::string& tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  locale.canonicalize(status);
  locale.addLikelySubtags(status);
  return U_SUCCESS(status) && locale.isRightToLeft();
}

// Where our canonical text differs from ICU's on purpose, with ICU's answer
// and ours.
struct KnownDifference {
  std::string_view input;
  std::string_view icu;
  std::string_view ours;
};
constexpr KnownDifference kKnownDifferences[] = {
    // ICU writes the posix variant as a Unicode keyword; we keep the variant.
    {"en-US-posix", "en-US-u-va-posix", "en-US-posix"},
    // ICU's tag parser maps sgn-NO by its own legacy table before CLDR's
    // aliases apply; CLDR 42's row (which canonicalising ICU's locale name
    // applies too) says nsi.
    {"sgn-NO", "nsl", "nsi"},
};

// ICU's canonical tag, with the known differences replaced by our answer.
std::string expected_tag(const std::string& tag) {
  const std::string icu = icu_canonical_tag(tag);
  for (const KnownDifference& known : kKnownDifferences) {
    if (known.input == tag && known.icu == icu) return std::string(known.ours);
  }
  return icu;
}

struct AliasRow {
  std::string table;
  std::string tag;  // the row's source written as a tag
};

// Every row of ICU's alias tables for languages, scripts, regions and
// variants; sources that are not languages get the language "und".
std::vector<AliasRow> icu_alias_rows() {
  std::vector<AliasRow> rows;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* metadata = ures_openDirect(nullptr, "metadata", &status);
  UResourceBundle* alias = ures_getByKey(metadata, "alias", nullptr, &status);
  for (const char* table : {"language", "script", "territory", "variant"}) {
    UResourceBundle* rows_bundle = ures_getByKey(alias, table, nullptr, &status);
    for (int32_t i = 0; U_SUCCESS(status) && i < ures_getSize(rows_bundle); ++i) {
      UResourceBundle* row = ures_getByIndex(rows_bundle, i, nullptr, &status);
      std::string source = ures_getKey(row);
      for (char& c : source) c = c == '_' ? '-' : c;
      rows.push_back({table, std::string_view(table) == "language" ? source : "und-" + source});
      ures_close(row);
    }
    ures_close(rows_bundle);
  }
  ures_close(alias);
  ures_close(metadata);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return rows;
}

std::string random_case(std::string text, std::mt19937& random) {
  for (char& c : text) {
    if (random() % 2 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

TEST(LocaleAliasesOracle, AvailableLocalesMatchIcu) {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  ASSERT_GT(count, 500);
  std::mt19937 random(20261212);
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = available[i].toLanguageTag<std::string>(status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string expected = icu_canonical_tag(tag);
    const std::string written = random_case(tag, random);
    const std::string ours = canonicalize(written);
    EXPECT_EQ(ours, expected) << written;
    EXPECT_EQ(canonicalize(ours), ours) << "not a fixed point: " << written;
    auto locale = parse_canonical_locale(written);
    ASSERT_TRUE(locale.has_value()) << written;
    EXPECT_EQ(locale_direction(locale->id) == WritingDirection::kRightToLeft, icu_right_to_left(tag)) << tag;
  }
}

TEST(LocaleAliasesOracle, KnownDifferencesFromIcu) {
  for (const KnownDifference& known : kKnownDifferences) {
    EXPECT_EQ(icu_canonical_tag(std::string(known.input)), known.icu) << known.input;
    EXPECT_EQ(canonicalize(known.input), known.ours) << known.input;
  }
}

// For review, not asserted: node 20's Intl.getCanonicalLocales (a newer ICU
// and CLDR) over the same alias rows and available locales differs from us
// on six rows, all of them CLDR data changes or ICU's legacy tag table:
//   bh: ours bho, node bh          knn: ours kok, node knn
//   mnk: ours man, node mnk        nbx: ours ekc, node gll
//   sgn-NO: ours nsi, node nsl     tw: ours ak, node tw
// and every row source we refuse, node refuses too.
TEST(LocaleAliasesOracle, AliasTableRowsMatchIcu) {
  const std::vector<AliasRow> rows = icu_alias_rows();
  ASSERT_GT(rows.size(), 1000u);
  // The syntax of a language identifier, to tell which row sources the strict
  // parser must take (ICU's tag parser is lenient: `i-klingon`, `zh-min-nan`,
  // `und-AAA`).
  const std::regex language_id(
      "([a-z]{2,3}|[a-z]{5,8})(-[a-z]{4})?(-([a-z]{2}|[0-9]{3}))?(-([a-z0-9]{5,8}|[0-9][a-z0-9]{3}))*",
      std::regex::icase | std::regex::optimize);
  std::set<std::string> tables;
  for (const AliasRow& row : rows) {
    tables.insert(row.table);
    const bool well_formed = std::regex_match(row.tag, language_id);
    auto locale = parse_canonical_locale(row.tag);
    ASSERT_EQ(locale.has_value(), well_formed) << row.tag;
    if (!well_formed) continue;
    const std::string ours = write_canonical(*locale);
    EXPECT_EQ(ours, expected_tag(row.tag)) << row.table << " " << row.tag;
    EXPECT_EQ(canonicalize(ours), ours) << "not a fixed point: " << row.tag;
    EXPECT_EQ(locale_direction(locale->id) == WritingDirection::kRightToLeft, icu_right_to_left(row.tag)) << row.tag;
  }
  EXPECT_EQ(tables.size(), 4u);
}

}  // namespace
}  // namespace tolvo::i18n

namespace tolvo::i18n {
namespace {

TEST(LocaleAliases, ManyVariantsKeepTheirOrderAndAliases) {
  // 100,000 variants reach ICU by its locale name, which it reads in linear
  // time; the variant alias still applies among them.
  std::string tag = "IW-dd";
  for (int i = 0; i < 100000; ++i) tag += "-v" + std::to_string(200000 - i);
  tag += "-heploc";
  auto locale = parse_canonical_locale(tag);
  ASSERT_TRUE(locale.has_value());
  EXPECT_EQ(locale->id.language, "he");
  EXPECT_EQ(locale->id.region, "DE");
  ASSERT_EQ(locale->id.variants.size(), 100001u);
  EXPECT_EQ(locale->id.variants.front(), "alalc97");
  EXPECT_EQ(locale->id.variants.back(), "v200000");
  EXPECT_TRUE(std::is_sorted(locale->id.variants.begin(), locale->id.variants.end()));
}

}  // namespace
}  // namespace tolvo::i18n

namespace tolvo::i18n {
namespace {

TEST(LocaleAliases, ThreadsShareTheAnswersOfIcu) {
  // Four threads canonicalise the same locales at once through the shared
  // per-process answers; each sees what one thread alone sees.
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  std::vector<std::string> tags;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    tags.push_back(available[i].toLanguageTag<std::string>(status) + "-x-" + std::to_string(i % 7));
  }
  auto run = [&tags] {
    std::string all;
    for (const std::string& tag : tags) {
      auto locale = parse_canonical_locale(tag);
      all += locale ? write_canonical(*locale) + (locale_direction(locale->id) ? "+" : "-") : locale.error();
      all += '\n';
    }
    return all;
  };
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::string& result : results) threads.emplace_back([&result, &run] { result = run(); });
  for (std::thread& thread : threads) thread.join();
  const std::string alone = run();
  for (const std::string& result : results) EXPECT_EQ(result, alone);
}

}  // namespace
}  // namespace tolvo::i18n
