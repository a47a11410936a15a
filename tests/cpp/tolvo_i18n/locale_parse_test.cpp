// The strict locale parser and the canonical writer, without alias
// replacement.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {
namespace {

// Success and failure both come back as one string, so a table can hold either. The "error: "
// prefix cannot be mistaken for canonical text, which has no colon or space.
std::string canonical(std::string_view text) {
  auto parsed = parse_locale_strict(text);
  if (!parsed) return "error: " + std::string(describe(parsed.error()));
  return write_canonical(*parsed);
}

TEST(LocaleParse, WritesTheCanonicalText) {
  // Two-character subtags open keywords, so in "u-foo-bar-foo-ca-gregory" the attributes end at
  // "ca" and become bar, foo. "true" is dropped only when it is the whole type, hence
  // "kn-true-abc" stays. Singletons sort with digits before letters (0, 9, b, y), and everything
  // after x is private use, so the u in "x-abc-1-a-u-ca-buddhist" opens no extension and is not
  // moved.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"en", "en"},
      {"EN-us", "en-US"},
      {"en-latn-us", "en-Latn-US"},
      {"ZH-hANT-tw", "zh-Hant-TW"},
      {"es-419", "es-419"},
      {"abcdefgh", "abcdefgh"},
      {"und", "und"},
      // Variants: lower case, sorted; a digit-led variant of four.
      {"de-CH-1996-1901", "de-CH-1901-1996"},
      {"sl-ROZAJ-biske-1994", "sl-1994-biske-rozaj"},
      {"en-US-POSIX", "en-US-posix"},
      // Unicode extension: attributes sorted and kept once, keywords by key
      // with the first of a repeated key, the type "true" dropped.
      {"en-u-ca-buddhist", "en-u-ca-buddhist"},
      {"en-u-nu-thai-ca-buddhist", "en-u-ca-buddhist-nu-thai"},
      {"en-u-ca-buddhist-ca-gregory", "en-u-ca-buddhist"},
      {"en-u-kn-true", "en-u-kn"},
      {"en-u-kn-true-abc", "en-u-kn-true-abc"},
      {"en-u-foo-bar-foo-ca-gregory", "en-u-bar-foo-ca-gregory"},
      {"en-u-attr", "en-u-attr"},
      {"en-u-KA-Noignore-kb", "en-u-ka-noignore-kb"},
      {"en-u-1a-abc", "en-u-1a-abc"},
      // Transformed extension: its language in lower case, fields by key.
      {"en-t-ZH-hant-TW-pinyin", "en-t-zh-hant-tw-pinyin"},
      {"en-t-m0-ungegn-h0-hybrid", "en-t-h0-hybrid-m0-ungegn"},
      {"und-t-h0-hybrid-m0-abc-def", "und-t-h0-hybrid-m0-abc-def"},
      {"en-t-und-biske-1994", "en-t-und-1994-biske"},
      // Extensions by singleton, private use last; other subtags keep their
      // order.
      {"en-u-ca-buddhist-a-foo", "en-a-foo-u-ca-buddhist"},
      {"en-z-zz-x-abc-1-a-u-ca-buddhist", "en-z-zz-x-abc-1-a-u-ca-buddhist"},
      {"en-y-yy-0-zz-b-bb-cc-9-nine", "en-0-zz-9-nine-b-bb-cc-y-yy"},
      {"en-x-u-t-x", "en-x-u-t-x"},
      {"EN-x-ABC", "en-x-abc"},
      {"en-u-ca-gregory-t-zh-a-aa", "en-a-aa-t-zh-u-ca-gregory"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(canonical(input), expected) << input;
}

// Parsing ends at the first fault, so an input with several faults gives the message of the
// leftmost. In "en-u-a-bbb-a-ccc" the u is empty because a singleton follows it, and that is
// reported before the repeated a is reached.
TEST(LocaleParse, RefusesWithTheFirstFaultFromTheLeft) {
  // These texts include the prefix that canonical() puts before the parser's own description.
  const std::string_view language = "error: The given language subtag is invalid";
  const std::string_view subtag = "error: Invalid subtag";
  const std::string_view extension = "error: Invalid extension";
  const std::string_view duplicated = "error: Duplicated extension";
  // The same fault is named by where it stands: a repeated variant is an invalid subtag in the
  // main language but an invalid extension inside t. An empty subtag is an invalid subtag even
  // within an extension, as in "en-u-ca--nu". In "en-a-bbb-a" the second a is both repeated and
  // empty, and the repetition is what gets reported. Key shapes differ too: u refuses "a1" though
  // it takes "1a", while t refuses "0h" and takes "h0".
  const std::pair<std::string_view, std::string_view> cases[] = {
      // The first subtag.
      {"", language},
      {" ", language},
      {" en", language},
      {"en_US", language},
      {"e", language},
      {"abcd", language},
      {"root", language},
      {"abcdefghi", language},
      {"e1", language},
      {"x-abc", language},
      {"i-klingon", language},
      {"-en", language},
      {"\xc3\xa9n", language},
      // Later subtags.
      {"en--US", subtag},
      {"en-", subtag},
      {"en-US-", subtag},
      {"en-Latn-US-Latn", subtag},
      {"en-US-Latn", subtag},
      {"en-US-GB", subtag},
      {"en-abc", subtag},
      {"en-1901-1901", subtag},
      {"en-US-abc", subtag},
      {"en-US ", subtag},
      {"en-_", subtag},
      {"en-\t", subtag},
      {"en-toolongvar", subtag},
      {"en-1901-abcd-u-ca", subtag},
      {"en-u-ca--nu", subtag},
      {"en-x-", subtag},
      {"en-x-abc--", subtag},
      // Extensions.
      {"en-u", extension},
      {"en-x", extension},
      {"en-t", extension},
      {"en-a", extension},
      {"en-u-x-abc", extension},
      {"en-a-x", extension},
      {"en-a-b", extension},
      {"en-u-a1", extension},
      {"en-u-ca-toolongtype", extension},
      {"en-u-ca-bu_d", extension},
      {"en-u-_", extension},
      {"en-t-h0", extension},
      {"en-t-h0-u-ca-buddhist", extension},
      {"en-t-0h-abc", extension},
      {"en-t-abc1", extension},
      {"en-t-zh-1901-1901", extension},
      {"en-t-zh-hant-hant", extension},
      {"en-t-zh-h0", extension},
      {"en-a-toolongsub", extension},
      {"en-a-bbb-_", extension},
      {"en-x-toolongpu", extension},
      {"en-x-a_b", extension},
      // A repeated singleton, in either letter case.
      {"en-a-bbb-a-ccc", duplicated},
      {"en-u-ca-buddhist-u-nu-thai", duplicated},
      {"en-t-zh-T-ja", duplicated},
      {"en-u-ca-buddhist-U-nu-thai", duplicated},
      // First fault from the left.
      {"en-a-bbb-a", duplicated},
      {"en-u-a-bbb-a-ccc", extension},
      {"en-US-Latn-u", subtag},
      {"en-1901-1901-a-b-a", subtag},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(canonical(input), expected) << input;
}

TEST(LocaleParse, KeepsEveryPartInItsField) {
  // "attr" follows the key ca, so it belongs to that keyword's type and is no attribute. After x,
  // the "a" is a plain private subtag and opens no extension, which is why the attributes and the
  // other extensions are both expected empty.
  auto parsed = parse_locale_strict("SR-latn-rs-Ekavsk-u-CA-gregory-attr-t-zh-x-Private-a-foo");
  ASSERT_TRUE(parsed.has_value());
  // The fields already hold canonical letter case, so the parser does the folding and callers may
  // compare fields without writing the locale first.
  EXPECT_EQ(parsed->id, (LanguageId{"sr", "Latn", "RS", {"ekavsk"}}));
  const LocaleExtensions& ext = parsed->extensions;
  EXPECT_TRUE(ext.has_unicode);
  EXPECT_TRUE(ext.unicode_attributes.empty());
  EXPECT_EQ(ext.unicode_keywords, (std::vector<UnicodeKeyword>{{"ca", "gregory-attr"}}));
  // The t extension here has a language and no fields, which is allowed; "en-t" with neither is
  // refused.
  EXPECT_TRUE(ext.has_transformed && ext.has_transformed_language);
  EXPECT_EQ(ext.transformed_language, (LanguageId{"zh", "", "", {}}));
  EXPECT_EQ(ext.private_use, (std::vector<std::string>{"private", "a", "foo"}));
  EXPECT_TRUE(ext.others.empty());
  EXPECT_EQ(write_language_identifier(*parsed), "sr-Latn-RS-ekavsk");
  // The extensions are written by singleton and not in input order, so t comes before u although u
  // was read first.
  EXPECT_EQ(write_canonical(*parsed), "sr-Latn-RS-ekavsk-t-zh-u-ca-gregory-attr-x-private-a-foo");
}

// Values are compared here and not texts, so a part that the writer dropped or moved to another
// field would show as a difference even if the text looked plausible.
TEST(LocaleParse, CanonicalTextParsesToTheSameValue) {
  for (std::string_view input : {"en-Latn-US-1901-u-ca-buddhist-t-zh-hant-h0-hybrid-a-bb-x-1",
                                 "und-419-u-aaa-bbb-kn-t-h0-abc", "de-DE-1901-1996-x-a"}) {
    auto first = parse_locale_strict(input);
    ASSERT_TRUE(first.has_value()) << input;
    auto second = parse_locale_strict(write_canonical(*first));
    ASSERT_TRUE(second.has_value()) << input;
    EXPECT_EQ(*first, *second) << input;
  }
}

// No time is measured. Work that grows with the square of the length would show only as a very
// slow run.
TEST(LocaleParse, LongInputsAreLinear) {
  // A megabyte of one-letter subtags, and only hyphens: the first subtag fails.
  std::string pairs;
  for (int i = 0; i < 500000; ++i) pairs += "a-";
  EXPECT_EQ(canonical(pairs), "error: The given language subtag is invalid");
  EXPECT_EQ(canonical(std::string(100000, '-')), "error: The given language subtag is invalid");
  // "en" is a valid language, so the fault moves on to the empty subtag after the first hyphen and
  // the message changes.
  EXPECT_EQ(canonical("en" + std::string(100000, '-')), "error: Invalid subtag");

  // 100,000 distinct variants written in reverse order come back sorted; one
  // repeat at the end is found.
  std::string variants = "en";
  // Runs from v199999 down to v100000. The numbers all have six digits, so the order of the texts
  // is the order of the numbers and the input is exactly reversed.
  for (int i = 99999; i >= 0; --i) variants += "-v" + std::to_string(100000 + i);
  auto parsed = parse_locale_strict(variants);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->id.variants.size(), 100000u);
  EXPECT_TRUE(std::is_sorted(parsed->id.variants.begin(), parsed->id.variants.end()));
  // The same variant may not occur twice, even among 100,000 others. Here v100000 repeats the last
  // one written, and the text is refused instead of being reduced to one copy.
  EXPECT_EQ(canonical(variants + "-v100000"), "error: Invalid subtag");

  // A megabyte of private use.
  std::string private_use = "en-x";
  // Private use is neither sorted nor freed of repeats, so 250,000 equal subtags come back
  // unchanged and the text equals its own canonical form.
  for (int i = 0; i < 250000; ++i) private_use += "-abc";
  EXPECT_EQ(canonical(private_use), private_use);
}

}  // namespace
}  // namespace tolvo::i18n
